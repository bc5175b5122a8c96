# Fails when a shared library exports a symbol of the standard library: what it exports is its
# own interface. usage: cmake -DNM=nm -DLIBRARIES="a.so;b.so" -P exports_only_interfaces.cmake
set(leaks "")
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} -D --defined-only ${library} OUTPUT_VARIABLE symbols
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${NM} could not read ${library}")
  endif()
  string(REGEX MATCHALL "[^\n ]*_Z[NZ]?K?St[^\n]*" found "${symbols}")
  foreach(symbol IN LISTS found)
    string(APPEND leaks "${library}: ${symbol}\n")
  endforeach()
endforeach()
if(leaks)
  message(FATAL_ERROR "standard library symbols exported:\n${leaks}")
endif()

# dynamic_symbols(<out> <nm> <library> [<types>]) sets <out> to the names, without their version,
# of the symbols that a shared library defines in its dynamic table, of those whose nm type
# letter is one of <types> (a regular expression's bracket list; any letter by default).
function(dynamic_symbols out nm library)
  set(types "A-Za-z")
  if(ARGC GREATER 3)
    set(types "${ARGV3}")
  endif()
  execute_process(COMMAND ${nm} -D --defined-only ${library} OUTPUT_VARIABLE symbols
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${nm} could not read ${library}")
  endif()
  string(REGEX MATCHALL "[0-9a-fA-F]+ [${types}] [^\n]+" entries "${symbols}")
  set(names "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^[0-9a-fA-F]+ . ([^@]+).*" "\\1" name "${entry}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

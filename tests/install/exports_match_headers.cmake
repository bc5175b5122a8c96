# Fails unless a shared library's dynamic symbols are exactly the functions its public headers
# declare with the export macro: none missing, none extra.
# usage: cmake -DNM=nm -DLIBRARY=x.so -DMACRO=X_API -DHEADERS="a.h;b.h" -P exports_match_headers.cmake
set(declared "")
foreach(header IN LISTS HEADERS)
  file(STRINGS ${header} lines REGEX "^${MACRO} ")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^${MACRO} [^(]*[ *]([A-Za-z_][A-Za-z0-9_]*)\\(")
      message(FATAL_ERROR "${header}: cannot read the name of: ${line}")
    endif()
    list(APPEND declared ${CMAKE_MATCH_1})
  endforeach()
endforeach()
if(NOT declared)
  message(FATAL_ERROR "no ${MACRO} declarations in ${HEADERS}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/dynamic_symbols.cmake)
dynamic_symbols(functions ${NM} ${LIBRARY} TWiV)
set(exported "")
foreach(name IN LISTS functions)
  # The undefined-behaviour sanitizer's checks of calls through pointers give function types a
  # type description (typeinfo and its name), which the library then exports: not a function.
  if(name MATCHES "^_ZT[IS]")
    continue()
  endif()
  list(APPEND exported ${name})
endforeach()

set(missing ${declared})
list(REMOVE_ITEM missing ${exported})
set(extra ${exported})
list(REMOVE_ITEM extra ${declared})
if(missing OR extra)
  message(FATAL_ERROR "${LIBRARY}:\n declared but not exported: ${missing}\n"
                      " exported but not declared: ${extra}")
endif()

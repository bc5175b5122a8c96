# tev_generate(TARGET t LANGUAGE C|CXX SIDE CLIENT|SERVER|BOTH FILES x.tdf ... [INCLUDE_DIRS dir ...])
#
# Generates the stubs of each interface file at build time and adds them to target t, with the
# directory of the generated headers on its include path. An interface file holds one interface
# named as the file. The stubs are made again when the file or any interface it imports, directly
# or not, changes: a depfile lists them, from the banner of the generated header and the IMPORTS
# of each file found in the interface directories.
set(TEV_GENERATE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(tev_generate)
  cmake_parse_arguments(ARG "" "TARGET;LANGUAGE;SIDE" "FILES;INCLUDE_DIRS" ${ARGN})
  if(NOT ARG_TARGET OR NOT ARG_FILES)
    message(FATAL_ERROR "tev_generate: TARGET and FILES are required")
  endif()
  if(ARG_LANGUAGE STREQUAL "CXX")
    tev_generate_cxx(${ARGN})
    return()
  endif()
  if(NOT ARG_LANGUAGE STREQUAL "C")
    message(FATAL_ERROR "tev_generate: LANGUAGE ${ARG_LANGUAGE} is not supported; use C or CXX")
  endif()
  if(ARG_SIDE STREQUAL "CLIENT")
    set(selection -headers -common -surrogate)
    set(suffixes .h -common.c -surrogate.c)
  elseif(ARG_SIDE STREQUAL "SERVER")
    set(selection -headers -common -true)
    set(suffixes .h -common.c -true.c)
  elseif(ARG_SIDE STREQUAL "BOTH")
    set(selection)
    set(suffixes .h -common.c -surrogate.c -true.c)
  else()
    message(FATAL_ERROR "tev_generate: SIDE must be CLIENT, SERVER or BOTH")
  endif()
  if(TARGET tevcgen)
    set(tool $<TARGET_FILE:tevcgen>)
  elseif(TARGET tev::tevcgen)
    set(tool $<TARGET_FILE:tev::tevcgen>)
  else()
    message(FATAL_ERROR "tev_generate: the tevcgen tool is not known; find_package(tev) first")
  endif()

  set(out ${CMAKE_CURRENT_BINARY_DIR}/tev_generated/${ARG_TARGET})
  set(search_dirs)
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(path ${file} ABSOLUTE)
    get_filename_component(dir ${path} DIRECTORY)
    list(APPEND search_dirs ${dir})
  endforeach()
  foreach(dir IN LISTS ARG_INCLUDE_DIRS)
    get_filename_component(dir ${dir} ABSOLUTE)
    list(APPEND search_dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES search_dirs)
  set(search)
  foreach(dir IN LISTS search_dirs)
    list(APPEND search -I ${dir})
  endforeach()
  string(REPLACE ";" "|" search_text "${search_dirs}")

  foreach(file IN LISTS ARG_FILES)
    get_filename_component(path ${file} ABSOLUTE)
    get_filename_component(name ${file} NAME_WE)
    set(outputs)
    foreach(suffix IN LISTS suffixes)
      list(APPEND outputs ${out}/${name}${suffix})
    endforeach()
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
      COMMAND ${tool} -batch -dir ${out} ${search} ${selection} ${path} > ${out}/${name}.log
      COMMAND ${CMAKE_COMMAND} -DHEADER=${out}/${name}.h -DDEPFILE=${out}/${name}.d
              -DOUTPUT=${out}/${name}.h -DSEARCH=${search_text}
              -P ${TEV_GENERATE_DIR}/TevGenerateDepfile.cmake
      DEPENDS ${path} ${tool}
      DEPFILE ${out}/${name}.d
      COMMENT "Generating the C stubs of ${name}"
      VERBATIM)
    target_sources(${ARG_TARGET} PRIVATE ${outputs})
  endforeach()
  target_include_directories(${ARG_TARGET} PRIVATE ${out})
endfunction()

# The C++ stubs: the header and code file for a client, and the server-stubs file too for a
# server. tevcxxgen searches "." and TEVPATH for imports, so the directories go through TEVPATH.
function(tev_generate_cxx)
  cmake_parse_arguments(ARG "" "TARGET;LANGUAGE;SIDE" "FILES;INCLUDE_DIRS" ${ARGN})
  if(ARG_SIDE STREQUAL "CLIENT")
    set(suffixes .hh .cpp)
  elseif(ARG_SIDE STREQUAL "SERVER" OR ARG_SIDE STREQUAL "BOTH")
    set(suffixes .hh .cpp -server-stubs.cpp)
  else()
    message(FATAL_ERROR "tev_generate: SIDE must be CLIENT, SERVER or BOTH")
  endif()
  if(TARGET tevcxxgen)
    set(tool $<TARGET_FILE:tevcxxgen>)
  elseif(TARGET tev::tevcxxgen)
    set(tool $<TARGET_FILE:tev::tevcxxgen>)
  else()
    message(FATAL_ERROR "tev_generate: the tevcxxgen tool is not known; find_package(tev) first")
  endif()

  set(out ${CMAKE_CURRENT_BINARY_DIR}/tev_generated/${ARG_TARGET})
  set(search)
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(path ${file} ABSOLUTE)
    get_filename_component(dir ${path} DIRECTORY)
    list(APPEND search ${dir})
  endforeach()
  foreach(dir IN LISTS ARG_INCLUDE_DIRS)
    get_filename_component(dir ${dir} ABSOLUTE)
    list(APPEND search ${dir})
  endforeach()
  list(REMOVE_DUPLICATES search)
  string(REPLACE ";" ":" tevpath "${search}")
  string(REPLACE ";" "|" search_text "${search}")

  foreach(file IN LISTS ARG_FILES)
    get_filename_component(path ${file} ABSOLUTE)
    get_filename_component(name ${file} NAME_WE)
    set(outputs)
    foreach(suffix IN LISTS suffixes)
      list(APPEND outputs ${out}/${name}${suffix})
    endforeach()
    # For a client the server-stubs file is made as well and left out of the target.
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
      COMMAND ${CMAKE_COMMAND} -E env TEVPATH=${tevpath} ${tool} -batch -dir ${out} ${path} > ${out}/${name}.log
      COMMAND ${CMAKE_COMMAND} -DHEADER=${out}/${name}.hh -DDEPFILE=${out}/${name}.d
              -DOUTPUT=${out}/${name}.hh -DSEARCH=${search_text}
              -P ${TEV_GENERATE_DIR}/TevGenerateDepfile.cmake
      DEPENDS ${path} ${tool}
      DEPFILE ${out}/${name}.d
      COMMENT "Generating the C++ stubs of ${name}"
      VERBATIM)
    target_sources(${ARG_TARGET} PRIVATE ${outputs})
  endforeach()
  target_include_directories(${ARG_TARGET} PRIVATE ${out})
endfunction()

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
  if(NOT ARG_SIDE MATCHES "^(CLIENT|SERVER|BOTH)$")
    message(FATAL_ERROR "tev_generate: SIDE must be CLIENT, SERVER or BOTH")
  endif()

  # What each language's generator makes of one interface, and how it is told where to look.
  if(ARG_LANGUAGE STREQUAL "C")
    set(generator tevcgen)
    set(header .h)
    set(language_name C)
    if(ARG_SIDE STREQUAL "CLIENT")
      set(selection -headers -common -surrogate)
      set(suffixes .h -common.c -surrogate.c)
    elseif(ARG_SIDE STREQUAL "SERVER")
      set(selection -headers -common -true)
      set(suffixes .h -common.c -true.c)
    else()
      set(selection)
      set(suffixes .h -common.c -surrogate.c -true.c)
    endif()
  elseif(ARG_LANGUAGE STREQUAL "CXX")
    set(generator tevcxxgen)
    set(header .hh)
    set(language_name C++)
    # For a client the server-stubs file is made as well and left out of the target.
    if(ARG_SIDE STREQUAL "CLIENT")
      set(suffixes .hh .cpp)
    else()
      set(suffixes .hh .cpp -server-stubs.cpp)
    endif()
  else()
    message(FATAL_ERROR "tev_generate: LANGUAGE ${ARG_LANGUAGE} is not supported; use C or CXX")
  endif()
  if(TARGET ${generator})
    set(tool $<TARGET_FILE:${generator}>)
  elseif(TARGET tev::${generator})
    set(tool $<TARGET_FILE:tev::${generator}>)
  else()
    message(FATAL_ERROR "tev_generate: the ${generator} tool is not known; find_package(tev) first")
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
  string(REPLACE ";" "|" search_text "${search_dirs}")
  # tevcgen takes the directories as -I options; tevcxxgen searches "." and TEVPATH.
  if(ARG_LANGUAGE STREQUAL "C")
    set(search)
    foreach(dir IN LISTS search_dirs)
      list(APPEND search -I ${dir})
    endforeach()
    set(run ${tool} -batch -dir ${out} ${search} ${selection})
  else()
    string(REPLACE ";" ":" tevpath "${search_dirs}")
    set(run ${CMAKE_COMMAND} -E env TEVPATH=${tevpath} ${tool} -batch -dir ${out})
  endif()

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
      COMMAND ${run} ${path} > ${out}/${name}.log
      COMMAND ${CMAKE_COMMAND} -DHEADER=${out}/${name}${header} -DDEPFILE=${out}/${name}.d
              -DOUTPUT=${out}/${name}${header} -DSEARCH=${search_text}
              -P ${TEV_GENERATE_DIR}/TevGenerateDepfile.cmake
      DEPENDS ${path} ${tool}
      DEPFILE ${out}/${name}.d
      COMMENT "Generating the ${language_name} stubs of ${name}"
      VERBATIM)
    target_sources(${ARG_TARGET} PRIVATE ${outputs})
  endforeach()
  target_include_directories(${ARG_TARGET} PRIVATE ${out})
endfunction()

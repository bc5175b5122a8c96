# How every TEV target is built: warnings, sanitizers, visibility, installation.

# Source positions in messages, traces and error values name files from the top of the tree, so
# that they (and the minor codes made from them) do not depend on where the tree was built.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)

set(TEV_WARNINGS -Wall -Wextra -Wshadow -Wformat=2 -Wundef)
set(TEV_CXX_WARNINGS -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)

if(TEV_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TEV_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT TEV_SANITIZE STREQUAL "")
  message(FATAL_ERROR "TEV_SANITIZE must be address, thread or empty, not '${TEV_SANITIZE}'")
endif()

# The fuzzers need coverage of everything they run, and the address sanitizer beside it.
if(TEV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT TEV_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "TEV_FUZZ needs clang and TEV_SANITIZE=address (the preset \"fuzz\")")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Warnings for code of our own; generated and third-party code does not get -Werror.
function(tev_defaults target)
  target_compile_options(${target} PRIVATE ${TEV_WARNINGS}
                         $<$<COMPILE_LANGUAGE:CXX>:${TEV_CXX_WARNINGS}>)
  if(TEV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# tev_add_library(name SOURCES ... [INCLUDE dir] [LINK ...] [PRIVATE_LINK ...]
#                 [PKG_REQUIRES ...] [DESCRIPTION text])
# A shared library with its public headers in INCLUDE, installed into include/tev, with a
# pkg-config file of the same name and a place in the CMake package as tev::<name>.
function(tev_add_library name)
  cmake_parse_arguments(ARG "" "INCLUDE;DESCRIPTION" "SOURCES;LINK;PRIVATE_LINK;PKG_REQUIRES" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  add_library(tev::${name} ALIAS ${name})
  tev_defaults(${name})
  set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  # Sanitizer runtimes come with the executable, so only a plain build can refuse undefined symbols.
  if(TEV_SANITIZE STREQUAL "")
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set(map ${PROJECT_SOURCE_DIR}/cmake/shared_library.map)
  target_link_options(${name} PRIVATE -Wl,--version-script=${map})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
  if(ARG_INCLUDE)
    target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${ARG_INCLUDE}>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/tev>)
    install(DIRECTORY ${ARG_INCLUDE}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tev
            FILES_MATCHING PATTERN "*.h" PATTERN "*.hh")
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE ${ARG_PRIVATE_LINK})
  set_property(GLOBAL APPEND PROPERTY TEV_EXPORTED_TARGETS ${name})
  install(TARGETS ${name} EXPORT tevTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The prefix is found from where the file lies, however deep the library directory is
  # (lib/x86_64-linux-gnu under /usr), so that the tree can be moved.
  if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(PKG_PREFIX "${CMAKE_INSTALL_PREFIX}")
  else()
    string(REGEX REPLACE "[^/]+" ".." PKG_UP "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
    set(PKG_PREFIX "\${pcfiledir}/${PKG_UP}")
  endif()
  list(JOIN ARG_PKG_REQUIRES " " PKG_REQUIRES)
  set(PKG_NAME ${name})
  set(PKG_DESCRIPTION "${ARG_DESCRIPTION}")
  set(PKG_LIB ${name})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/tev.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# tev_add_tool(name SOURCES ... [LINK ...]): a program installed into bin.
function(tev_add_tool name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  add_executable(tev::${name} ALIAS ${name})
  tev_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  set_property(GLOBAL APPEND PROPERTY TEV_EXPORTED_TARGETS ${name})
  install(TARGETS ${name} EXPORT tevTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

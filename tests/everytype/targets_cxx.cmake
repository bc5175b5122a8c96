# The C++ server and client of the suite, each with the stubs of its own side, and the C++ server
# again with threads (language cxxthreads, a server only). The generated code is held to the rule
# for generated code (-Wall, unused labels and variables aside).
foreach(program server_cxx client_cxx server_cxxthreads)
  string(REGEX REPLACE "_.*" "" side ${program})
  string(TOUPPER ${side} SIDE)
  add_executable(everytype_${program} ${side}_cxx.cpp values_cxx.cpp)
  tev_generate(TARGET everytype_${program} LANGUAGE CXX SIDE ${SIDE}
               FILES ${CMAKE_CURRENT_LIST_DIR}/kinds.tdf ${CMAKE_CURRENT_LIST_DIR}/shapes.tdf)
  target_include_directories(everytype_${program} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(everytype_${program} PRIVATE tevcxxrun)
  target_compile_options(everytype_${program} PRIVATE -Wall -Wno-unused-label
                         -Wno-unused-variable $<$<BOOL:${TEV_WERROR}>:-Werror>)
endforeach()
target_compile_definitions(everytype_server_cxxthreads PRIVATE EVERYTYPE_SERVER_THREADS)

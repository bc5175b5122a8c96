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

# For the same values the C and the C++ client send the same bytes, request by request, to one
# server that dumps what it reads.
find_program(TEV_TEST_PYTHON NAMES python3)
if(TEV_TEST_PYTHON)
  foreach(pinfo sunrpc brantle)
    add_test(NAME everytype.same_bytes.${pinfo}_tcp
             COMMAND ${TEV_TEST_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/same_bytes_cxx.py
                     $<TARGET_FILE:everytype_server_c> $<TARGET_FILE:everytype_client_c>
                     $<TARGET_FILE:everytype_client_cxx> ${pinfo} sunrpcrm tcp_127.0.0.1_0)
    set_tests_properties(everytype.same_bytes.${pinfo}_tcp PROPERTIES TIMEOUT 300)
  endforeach()
endif()

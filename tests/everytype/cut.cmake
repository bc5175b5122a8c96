# Every request of the suite cut short at each byte, through a relay, on the stream rows.
add_executable(everytype_cut_c cut_client.c)
target_link_libraries(everytype_cut_c PRIVATE everytype_calls_c tev_test_relay)
set_target_properties(everytype_cut_c PROPERTIES C_STANDARD 11 C_EXTENSIONS OFF)
target_compile_options(everytype_cut_c PRIVATE ${everytype_c_options})

# The sanitizer runtimes of the C++ libraries come with a C++ link.
set_target_properties(everytype_server_c everytype_client_c everytype_cut_c
                      PROPERTIES LINKER_LANGUAGE CXX)

# everytype_cut(NAME PINFO TINFO...): the cut test of a stream row, against the C server.
function(everytype_cut name pinfo)
  add_test(NAME everytype_cut.${name}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_row.sh $<TARGET_FILE:everytype_server_c>
                   $<TARGET_FILE:everytype_cut_c> 0 ${pinfo} ${ARGN})
  set_tests_properties(everytype_cut.${name} PROPERTIES TIMEOUT 300)
endfunction()

everytype_cut(sunrpc_tcp sunrpc sunrpcrm tcp_127.0.0.1_0)
everytype_cut(bsunrpc_tcp bsunrpc sunrpcrm tcp_127.0.0.1_0)
everytype_cut(iiop_tcp iiop_1_0_1 tcp_127.0.0.1_0)

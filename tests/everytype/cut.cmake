# Every request of the suite cut short at each byte, through a relay, on the stream rows.
add_executable(everytype_cut_c cut_client.c)
target_link_libraries(everytype_cut_c PRIVATE everytype_calls_c tev_test_relay)
set_target_properties(everytype_cut_c PROPERTIES C_STANDARD 11 C_EXTENSIONS OFF)
target_compile_options(everytype_cut_c PRIVATE ${everytype_c_options})

# The sanitizer runtimes of the C++ libraries come with a C++ link.
set_target_properties(everytype_server_c everytype_client_c everytype_cut_c
                      PROPERTIES LINKER_LANGUAGE CXX)

# everytype_cut(NAME name SERVERS language... STACK pinfo tinfo...): the cut test of a stream
# row against the server of each language given.
function(everytype_cut)
  cmake_parse_arguments(ARG "" "NAME" "SERVERS;STACK" ${ARGN})
  foreach(server IN LISTS ARG_SERVERS)
    add_test(NAME everytype_cut.${ARG_NAME}.${server}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_row.sh $<TARGET_FILE:everytype_server_${server}>
                     none $<TARGET_FILE:everytype_cut_c> 0 ${ARG_STACK})
    set_tests_properties(everytype_cut.${ARG_NAME}.${server} PROPERTIES TIMEOUT 300
                         ENVIRONMENT EVERYTYPE_CLIENT_SECONDS=240)
  endforeach()
endfunction()

everytype_cut(NAME sunrpc_tcp SERVERS c cxx STACK sunrpc sunrpcrm tcp_127.0.0.1_0)
everytype_cut(NAME brantle_tcp SERVERS c STACK brantle sunrpcrm tcp_127.0.0.1_0)
everytype_cut(NAME iiop_tcp SERVERS c STACK iiop tcp_127.0.0.1_0)
everytype_cut(NAME http_tcp SERVERS c STACK http tcp_127.0.0.1_0)

# The C and the C++ client send the same bytes for the same values, in the same order, recorded
# through relays.
add_executable(everytype_same_bytes same_bytes.cpp)
tev_defaults(everytype_same_bytes)
target_link_libraries(everytype_same_bytes PRIVATE tev_test_relay)
target_compile_definitions(everytype_same_bytes PRIVATE
                           EVERYTYPE_CLIENT_C="$<TARGET_FILE:everytype_client_c>"
                           EVERYTYPE_CLIENT_CXX="$<TARGET_FILE:everytype_client_cxx>")
add_dependencies(everytype_same_bytes everytype_client_c everytype_client_cxx)

# everytype_same_bytes(NAME PINFO TINFO...): the comparison on a stream row, against the C server.
function(everytype_same_bytes name pinfo)
  add_test(NAME everytype.same_bytes.${name}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/run_row.sh $<TARGET_FILE:everytype_server_c>
                   none $<TARGET_FILE:everytype_same_bytes> 0 ${pinfo} ${ARGN})
  set_tests_properties(everytype.same_bytes.${name} PROPERTIES TIMEOUT 120)
endfunction()

everytype_same_bytes(sunrpc_tcp sunrpc sunrpcrm tcp_127.0.0.1_0)
everytype_same_bytes(brantle_tcp brantle sunrpcrm tcp_127.0.0.1_0)
everytype_same_bytes(iiop_tcp iiop tcp_127.0.0.1_0)

# The C++ server and client of the suite, each with the stubs of its own side. The generated code
# is held to the rule for generated code (-Wall, unused labels and variables aside).
foreach(side server client)
  string(TOUPPER ${side} SIDE)
  add_executable(everytype_${side}_cxx ${side}_cxx.cpp values_cxx.cpp)
  tev_generate(TARGET everytype_${side}_cxx LANGUAGE CXX SIDE ${SIDE}
               FILES ${CMAKE_CURRENT_LIST_DIR}/kinds.tdf ${CMAKE_CURRENT_LIST_DIR}/shapes.tdf)
  target_include_directories(everytype_${side}_cxx PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(everytype_${side}_cxx PRIVATE tevcxxrun)
  target_compile_options(everytype_${side}_cxx PRIVATE -Wall -Wno-unused-label
                         -Wno-unused-variable $<$<BOOL:${TEV_WERROR}>:-Werror>)
endforeach()

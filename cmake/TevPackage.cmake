# The CMake package: find_package(tev) gives the targets tev::<library> and tev::<tool>.
include(CMakePackageConfigHelpers)

set(TEV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tev)
get_property(tev_exports GLOBAL PROPERTY TEV_EXPORTED_TARGETS)
if(tev_exports)
  install(EXPORT tevTargets NAMESPACE tev:: DESTINATION ${TEV_CMAKE_DIR})
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tevConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/tevConfig.cmake INSTALL_DESTINATION ${TEV_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tevConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tevConfig.cmake ${PROJECT_BINARY_DIR}/tevConfigVersion.cmake
        DESTINATION ${TEV_CMAKE_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/TevGenerate.cmake ${PROJECT_SOURCE_DIR}/cmake/TevGenerateDepfile.cmake
        DESTINATION ${TEV_CMAKE_DIR})

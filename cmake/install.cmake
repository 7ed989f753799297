# Everything `cmake --install` and cpack ship, in one place.
#
#   programs      intake_suite and jex in bin/, the README: what the cpack archive holds
#   development   the runner library and the platform and text libraries it needs, their headers
#                 under include/intake/, the exported targets intake::runner, intake::platform
#                 and intake::text,
#                 the package config and the case discovery module
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(INTAKE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/intake)
set(INTAKE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/intake)

install(TARGETS intake_suite jex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)

# The libraries' headers include each other by their folder: "runner/...", "platform/...".
set_target_properties(intake_runner PROPERTIES EXPORT_NAME runner)
set_target_properties(intake_platform PROPERTIES EXPORT_NAME platform)
set_target_properties(intake_text PROPERTIES EXPORT_NAME text)
install(TARGETS intake_runner intake_platform intake_text EXPORT intake_targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${INTAKE_INSTALL_INCLUDEDIR})
# Each library's public headers are its include/ folder; the private ones under src/ stay.
install(DIRECTORY runner/include/ platform/include/ text/include/ DESTINATION ${INTAKE_INSTALL_INCLUDEDIR}
  COMPONENT development FILES_MATCHING PATTERN "*.hpp")
install(EXPORT intake_targets NAMESPACE intake:: FILE intake-targets.cmake
  DESTINATION ${INTAKE_INSTALL_CMAKEDIR} COMPONENT development)

configure_package_config_file(cmake/intake-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/intake-config.cmake
  INSTALL_DESTINATION ${INTAKE_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/intake-config-version.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/intake-config.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/intake-config-version.cmake
  ${PROJECT_BINARY_DIR}/cmake/intake_discover_cases.cmake
  DESTINATION ${INTAKE_INSTALL_CMAKEDIR} COMPONENT development)

# The downloadable archive is for running the suite: the programs and the README only.
set(CPACK_PACKAGE_NAME intake)
set(CPACK_PACKAGE_VENDOR intake)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Acceptance tests for jex new-alarm")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};intake;programs;/")
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

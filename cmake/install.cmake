# Everything `cmake --install` and cpack ship, in one place.
#
#   programs      intake_suite and jex side by side in libexec/intake/, stripped, and the
#                 README: what the cpack archive holds
#   development   the runner library and the platform and text libraries it needs; the runner's
#                 public headers in include/intake/runner/ (included as "intake/runner/..."),
#                 the platform's and the text library's in include/intake/platform/ and
#                 include/intake/text/ (included as "platform/..." and "text/..."); the exported
#                 targets intake::runner, intake::platform and intake::text, the package config
#                 and the case discovery module
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(INTAKE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/intake)
set(INTAKE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/intake)

# Not bin/: a system prefix puts bin/ on PATH, where the stand-in jex would shadow the real
# tool. The suite finds the stand-in beside itself, as it does in the build tree.
set(INTAKE_INSTALL_PROGRAMDIR ${CMAKE_INSTALL_LIBEXECDIR}/intake)
install(TARGETS intake_suite jex RUNTIME DESTINATION ${INTAKE_INSTALL_PROGRAMDIR}
  COMPONENT programs)
# Shipped stripped: the symbols are most of a program's size (a static Windows suite is 48 MB
# with them, 2 MB without); the build tree's programs keep theirs.
if(CMAKE_STRIP)
  if(IS_ABSOLUTE "${INTAKE_INSTALL_PROGRAMDIR}")
    set(installed_programs "\$ENV{DESTDIR}${INTAKE_INSTALL_PROGRAMDIR}")
  else()
    set(installed_programs "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${INTAKE_INSTALL_PROGRAMDIR}")
  endif()
  foreach(program IN ITEMS intake_suite jex)
    install(CODE "execute_process(COMMAND \"${CMAKE_STRIP}\"
      \"${installed_programs}/$<TARGET_FILE_NAME:${program}>\" COMMAND_ERROR_IS_FATAL ANY)"
      COMPONENT programs)
  endforeach()
else()
  message(WARNING "no strip program found: the installed programs keep their symbols")
endif()
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT programs)

# The runner's headers are included by the project's name, "intake/runner/...", from
# include/; the lower libraries' by their own folder, "platform/..." and "text/...", from
# include/intake/.
set_target_properties(intake_runner PROPERTIES EXPORT_NAME runner)
set_target_properties(intake_platform PROPERTIES EXPORT_NAME platform)
set_target_properties(intake_text PROPERTIES EXPORT_NAME text)
install(TARGETS intake_runner EXPORT intake_targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS intake_platform intake_text EXPORT intake_targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  INCLUDES DESTINATION ${INTAKE_INSTALL_INCLUDEDIR})
# Each library's public headers are its include/ folder; what lives under src/ stays, and so
# does the platform's testing library.
install(DIRECTORY runner/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development FILES_MATCHING PATTERN "*.hpp")
install(DIRECTORY platform/include/ text/include/ DESTINATION ${INTAKE_INSTALL_INCLUDEDIR}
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
# The archive and cpack's work folder go into the build folder, whatever folder cpack is
# started in (-B still chooses another).
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

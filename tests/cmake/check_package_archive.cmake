# Makes the cpack archive of the build, checks that it holds exactly the two programs and the
# README, and runs the unpacked suite, which must find the unpacked tool beside itself.
#
#   cmake -DBUILD=... -DWORK=... -DCPACK=... -DEXE_SUFFIX=... -DEXTENSION=tar.gz|zip
#         [-DEMULATOR=...] -DCLEAR="NAME;..." -P check_package_archive.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/checked_run.cmake)
set(RUN_DIRECTORY "${WORK}")

foreach(name IN LISTS CLEAR ITEMS INTAKE_BIN_jex)
  unset(ENV{${name}})
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/unpacked")
run("${CPACK}" --config "${BUILD}/CPackConfig.cmake" -B "${WORK}")
file(GLOB archives "${WORK}/*.${EXTENSION}")
list(LENGTH archives count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .${EXTENSION} archive, found: ${archives}\n${output}")
endif()

run(${CMAKE_COMMAND} -E tar tf "${archives}")
string(REGEX MATCHALL "[^\n]+" entries "${output}")
set(files "")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "/$")
    # The archive's one top folder, intake-VERSION-SYSTEM/, is left out.
    string(REGEX MATCH "^[^/]+/(.*)$" entry "${entry}")
    list(APPEND files "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT files)
set(expected bin/intake_suite${EXE_SUFFIX} bin/jex${EXE_SUFFIX} share/doc/intake/README.md)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "the archive holds\n  ${files}\ninstead of\n  ${expected}")
endif()

run(${CMAKE_COMMAND} -E chdir "${WORK}/unpacked" ${CMAKE_COMMAND} -E tar xf "${archives}")
file(GLOB suite "${WORK}/unpacked/*/bin/intake_suite${EXE_SUFFIX}")
run(${EMULATOR} "${suite}")
string(FIND "${output}" "test result: ok. 3 passed; 0 failed;" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the unpacked suite did not pass its three cases:\n${output}")
endif()

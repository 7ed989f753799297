# Installs the build into a folder of its own, checks the layout, builds examples/ against
# that prefix alone and runs its cases through ctest, and runs the installed suite.
#
#   cmake -DBUILD=... -DWORK=... -DEXAMPLE=... -DGENERATOR=... -DCXX_COMPILER=...
#         -DBUILD_TYPE=... -DLIBDIR=... -DPROGRAMDIR=... -DEXE_SUFFIX=... -DCLEAR="NAME;..."
#         -P check_example_consumer.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/checked_run.cmake)

# Nothing of the calling shell chooses the package or changes how the programs run.
foreach(name IN LISTS CLEAR ITEMS CMAKE_PREFIX_PATH intake_DIR INTAKE_BIN_jex)
  unset(ENV{${name}})
endforeach()

set(prefix "${WORK}/prefix")
file(REMOVE_RECURSE "${WORK}")
run(${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}")
foreach(file
    ${PROGRAMDIR}/intake_suite${EXE_SUFFIX} ${PROGRAMDIR}/jex${EXE_SUFFIX}
    share/doc/intake/README.md
    include/intake/runner/run/run_main.hpp include/intake/platform/environment.hpp
    ${LIBDIR}/cmake/intake/intake-config.cmake ${LIBDIR}/cmake/intake/intake-config-version.cmake
    ${LIBDIR}/cmake/intake/intake_discover_cases.cmake)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()
file(GLOB_RECURSE private_headers "${prefix}/include/*/posix/*" "${prefix}/include/*/win32/*")
if(private_headers)
  message(FATAL_ERROR "backend headers are installed: ${private_headers}")
endif()

run(${CMAKE_COMMAND} -S "${EXAMPLE}" -B "${WORK}/build" -G "${GENERATOR}"
  "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
file(STRINGS "${WORK}/build/CMakeCache.txt" found REGEX "^intake_DIR:")
if(NOT found STREQUAL "intake_DIR:PATH=${prefix}/${LIBDIR}/cmake/intake")
  message(FATAL_ERROR "the example found another package: ${found}")
endif()
run(${CMAKE_COMMAND} --build "${WORK}/build" -j 2)

run(${CMAKE_CTEST_COMMAND} --test-dir "${WORK}/build" --no-tests=error -L example -j 3)
foreach(expected
    "example::hours_and_minutes" "example::seconds" "example::sign_and_unit_required"
    "100% tests passed, 0 tests failed out of 3")
  string(FIND "${output}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the example's ctest run lacks `${expected}`:\n${output}")
  endif()
endforeach()

# The installed suite finds the installed tool beside itself.
run("${prefix}/${PROGRAMDIR}/intake_suite${EXE_SUFFIX}")
string(FIND "${output}" "test result: ok. 3 passed; 0 failed;" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed suite did not pass its three cases:\n${output}")
endif()

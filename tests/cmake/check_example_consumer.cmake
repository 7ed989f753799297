# Installs the build into a folder of its own and checks the layout: include/ holds the
# runner's public headers and the platform's and text library's, and nothing else, and each of
# them compiles on its own with the package's include folders alone. Then builds examples/ and
# a second consumer (tests/consumer/) against that prefix alone, runs the example's cases
# through ctest and the consumer's program, and runs the installed suite.
#
#   cmake -DBUILD=... -DWORK=... -DEXAMPLE=... -DCONSUMER=... -DSOURCE=... -DGENERATOR=...
#         -DCXX_COMPILER=... -DBUILD_TYPE=... -DLIBDIR=... -DPROGRAMDIR=... -DEXE_SUFFIX=...
#         -DCLEAR="NAME;..." -P check_example_consumer.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/checked_run.cmake)

# Nothing of the calling shell chooses the package or changes how the programs run.
foreach(name IN LISTS CLEAR ITEMS CMAKE_PREFIX_PATH intake_DIR INTAKE_BIN_jex CONSUMER_MARK)
  unset(ENV{${name}})
endforeach()

set(prefix "${WORK}/prefix")
file(REMOVE_RECURSE "${WORK}")
run(${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}")
foreach(file
    ${PROGRAMDIR}/intake_suite${EXE_SUFFIX} ${PROGRAMDIR}/jex${EXE_SUFFIX}
    share/doc/intake/README.md
    ${LIBDIR}/cmake/intake/intake-config.cmake ${LIBDIR}/cmake/intake/intake-config-version.cmake
    ${LIBDIR}/cmake/intake/intake_discover_cases.cmake)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()

# What a program built on the runner writes against, and nothing of its parts.
set(runner_headers bencher capture exit_cleanup failure run_main setting_list settings
  source_location test_case)
list(TRANSFORM runner_headers PREPEND "intake/runner/")
list(TRANSFORM runner_headers APPEND ".hpp")
# The lower libraries' public folders as they are, without the platform's backends or its
# testing library.
file(GLOB_RECURSE lower_headers RELATIVE "${SOURCE}/platform/include" "${SOURCE}/platform/include/*")
file(GLOB_RECURSE text_headers RELATIVE "${SOURCE}/text/include" "${SOURCE}/text/include/*")
list(APPEND lower_headers ${text_headers})
list(TRANSFORM lower_headers PREPEND "intake/")
set(expected ${runner_headers} ${lower_headers})
list(SORT expected)
file(GLOB_RECURSE installed RELATIVE "${prefix}/include" "${prefix}/include/*")
list(SORT installed)
if(NOT installed STREQUAL expected)
  set(extra ${installed})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${installed})
  message(FATAL_ERROR "the installed include/ is not the public headers:\n"
    "  not public: ${extra}\n  missing: ${missing}")
endif()
foreach(header IN LISTS expected)
  if(header MATCHES "/(posix|win32|testing)/")
    message(FATAL_ERROR "a header no user may include is installed: ${header}")
  endif()
endforeach()

# Each installed header on its own, with the include folders the package gives its users: one
# that needs a header left behind, or forgets one of its own includes, does not compile.
set(header_failures "")
foreach(header IN LISTS expected)
  string(MAKE_C_IDENTIFIER "${header}" name)
  file(WRITE "${WORK}/headers/${name}.cpp" "#include \"${header}\"\n")
  execute_process(COMMAND "${CXX_COMPILER}" -std=c++20 -fsyntax-only
      "-I${prefix}/include" "-I${prefix}/include/intake" "${WORK}/headers/${name}.cpp"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(APPEND header_failures "${header}:\n${out}\n")
  endif()
endforeach()
if(header_failures)
  message(FATAL_ERROR "installed headers that do not compile on their own:\n${header_failures}")
endif()

# Configures and builds a project against the prefix alone.
function(build_consumer source build)
  run(${CMAKE_COMMAND} -S "${source}" -B "${build}" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
  file(STRINGS "${build}/CMakeCache.txt" found REGEX "^intake_DIR:")
  if(NOT found STREQUAL "intake_DIR:PATH=${prefix}/${LIBDIR}/cmake/intake")
    message(FATAL_ERROR "${source} found another package: ${found}")
  endif()
  run(${CMAKE_COMMAND} --build "${build}" -j 2)
endfunction()

build_consumer("${EXAMPLE}" "${WORK}/build")

# Fails unless the run described by `what` ended with `wanted` and printed each of the texts
# after the first four arguments.
function(expect_run what status wanted out)
  foreach(expected IN LISTS ARGN)
    string(FIND "${out}" "${expected}" at)
    if(NOT status EQUAL wanted OR at EQUAL -1)
      message(FATAL_ERROR "${what} (status ${status}) lacks `${expected}`:\n${out}")
    endif()
  endforeach()
endfunction()

# Runs the program with the arguments and the environment variable CONSUMER_MARK set to `mark`.
function(run_consumer mark)
  set(ENV{CONSUMER_MARK} "${mark}")
  execute_process(COMMAND "${consumer}" ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
  unset(ENV{CONSUMER_MARK})
  set(status "${status}" PARENT_SCOPE)
  set(output "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_CTEST_COMMAND} --test-dir "${WORK}/build" --no-tests=error -L example -j 3)
expect_run("the example's ctest run" 0 0 "${output}"
  "example::hours_and_minutes" "example::seconds" "example::sign_and_unit_required"
  "100% tests passed, 0 tests failed out of 3")

build_consumer("${CONSUMER}" "${WORK}/consumer")
set(consumer "${WORK}/consumer/consumer_cases${EXE_SUFFIX}")
# ok: the case's thread printed into its output, which --show-output shows; the expected
# failure passed, the benchmark ran once as a test; the program's settings reached its check
# before the run.
run_consumer(seen --show-output --test-threads 2)
expect_run("the consumer's run" "${status}" 0 "${output}"
  "---- prints_from_its_thread stdout ----\nprinted on helper\n"
  "test result: ok. 4 passed; 0 failed;" "after the run, mark seen")
# A failed case fails the run with its message, and the program's clean-up runs as the process
# ends.
run_consumer(fail)
expect_run("the consumer's failed run" "${status}" 101 "${output}"
  "failed as CONSUMER_MARK asks" "test result: FAILED. 3 passed; 1 failed;"
  "cleaned up at the end")
# A value the check refuses ends the run before any case.
run_consumer(refuse)
expect_run("the consumer's refused run" "${status}" 101 "${output}"
  "CONSUMER_MARK refuses the run")
if(output MATCHES "running [0-9]+ test")
  message(FATAL_ERROR "the consumer's refused run ran cases:\n${output}")
endif()

# The installed suite finds the installed tool beside itself.
run("${prefix}/${PROGRAMDIR}/intake_suite${EXE_SUFFIX}")
expect_run("the installed suite" 0 0 "${output}" "test result: ok. 3 passed; 0 failed;")

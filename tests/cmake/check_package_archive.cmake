# Makes the cpack archive of the build the way a person does, from a folder of their own, and
# checks it: nothing is left in that folder or in the source tree, the archive holds exactly
# the two programs and the README, both programs are stripped, the archive is within its size,
# and the unpacked suite finds the unpacked tool beside itself. An install of the programs to
# a prefix puts nothing named jex into its bin/, which a system prefix has on PATH.
#
#   cmake -DBUILD=... -DSOURCE=... -DWORK=... -DCPACK=... -DNM=... -DEXE_SUFFIX=...
#         -DEXTENSION=tar.gz|zip -DPROGRAMDIR=... -DMAX_BYTES=... [-DEMULATOR=...]
#         -DCLEAR="NAME;..." -P check_package_archive.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/checked_run.cmake)

foreach(name IN LISTS CLEAR ITEMS INTAKE_BIN_jex)
  unset(ENV{${name}})
endforeach()

file(REMOVE_RECURSE "${WORK}" "${BUILD}/package")
file(MAKE_DIRECTORY "${WORK}/started_here" "${WORK}/unpacked")

file(GLOB source_entries_before LIST_DIRECTORIES true "${SOURCE}/*" "${SOURCE}/.*")
set(RUN_DIRECTORY "${WORK}/started_here")
run("${CPACK}" --config "${BUILD}/CPackConfig.cmake")
file(GLOB left_here LIST_DIRECTORIES true "${WORK}/started_here/*" "${WORK}/started_here/.*")
if(left_here)
  message(FATAL_ERROR "cpack left in the folder it was started in: ${left_here}")
endif()
file(GLOB source_entries_after LIST_DIRECTORIES true "${SOURCE}/*" "${SOURCE}/.*")
if(NOT source_entries_after STREQUAL source_entries_before)
  list(REMOVE_ITEM source_entries_after ${source_entries_before})
  message(FATAL_ERROR "cpack changed the source tree: ${source_entries_after}")
endif()
set(RUN_DIRECTORY "${WORK}")

file(GLOB archives "${BUILD}/package/*.${EXTENSION}")
list(LENGTH archives count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .${EXTENSION} archive in ${BUILD}/package, found: ${archives}")
endif()
file(SIZE "${archives}" archive_bytes)
if(archive_bytes GREATER MAX_BYTES)
  message(FATAL_ERROR "the archive has ${archive_bytes} bytes, more than ${MAX_BYTES}")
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
set(expected ${PROGRAMDIR}/intake_suite${EXE_SUFFIX} ${PROGRAMDIR}/jex${EXE_SUFFIX}
  share/doc/intake/README.md)
list(SORT expected)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "the archive holds\n  ${files}\ninstead of\n  ${expected}")
endif()

# A stripped program has no symbol table left for nm to list.
function(check_stripped program)
  execute_process(COMMAND "${NM}" "${program}" RESULT_VARIABLE status OUTPUT_VARIABLE symbols
    ERROR_VARIABLE nm_error)
  if(NOT symbols STREQUAL "")
    message(FATAL_ERROR "${program} is not stripped: nm lists symbols")
  endif()
  if(NOT nm_error MATCHES "no symbols")
    message(FATAL_ERROR "nm could not read ${program} (${status}): ${nm_error}")
  endif()
endfunction()

run(${CMAKE_COMMAND} -E chdir "${WORK}/unpacked" ${CMAKE_COMMAND} -E tar xf "${archives}")
file(GLOB programs_dir LIST_DIRECTORIES true "${WORK}/unpacked/*/${PROGRAMDIR}")
foreach(program IN ITEMS intake_suite jex)
  check_stripped("${programs_dir}/${program}${EXE_SUFFIX}")
endforeach()
run(${EMULATOR} "${programs_dir}/intake_suite${EXE_SUFFIX}")
string(FIND "${output}" "test result: ok. 3 passed; 0 failed;" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the unpacked suite did not pass its three cases:\n${output}")
endif()

set(prefix "${WORK}/system")
run(${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}" --component programs)
file(GLOB_RECURSE on_path "${prefix}/bin/*")
foreach(file IN LISTS on_path)
  get_filename_component(name "${file}" NAME_WE)
  if(name STREQUAL "jex")
    message(FATAL_ERROR "the install puts a jex on PATH: ${file}")
  endif()
endforeach()
foreach(program IN ITEMS intake_suite jex)
  check_stripped("${prefix}/${PROGRAMDIR}/${program}${EXE_SUFFIX}")
endforeach()

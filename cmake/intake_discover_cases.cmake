# intake_discover_cases(TARGET
#     [TEST_PREFIX text] [TEST_SUFFIX text]
#     [EXTRA_ARGS arg...]            arguments of every case run, before `--exact -- NAME`
#     [DISCOVERY_EXTRA_ARGS arg...]  arguments of the listing run only (a filter, `--skip`)
#     [LABELS label...]
#     [ENVIRONMENT NAME=VALUE...]    for the listing run and for every case run
#     [PROPERTIES name value...]     further test properties, one value each
#     [WORKING_DIRECTORY dir]        of the listing and the case runs (default: this binary dir)
#     [DISCOVERY_TIMEOUT seconds])   of the listing run (default 60)
#
# Adds one CTest test per case of a program built on the intake runner. The cases are not
# known when the project is configured: when ctest starts, it asks the built program (through
# the target's cross-compiling emulator, if any) for `--list --format terse`, and adds a test
# named TEST_PREFIX + case name + TEST_SUFFIX that runs `--exact -- NAME`. The listing is kept
# until the program is rebuilt. A case that the runner reports as ignored shows as skipped.
# When the program is missing or its listing fails, a failing test in its place says why.

function(intake_discover_cases target)
  cmake_parse_arguments(PARSE_ARGV 1 arg ""
    "TEST_PREFIX;TEST_SUFFIX;WORKING_DIRECTORY;DISCOVERY_TIMEOUT"
    "EXTRA_ARGS;DISCOVERY_EXTRA_ARGS;LABELS;ENVIRONMENT;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "intake_discover_cases: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "intake_discover_cases: `${target}` is not a target")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()
  list(LENGTH arg_PROPERTIES property_words)
  math(EXPR odd "${property_words} % 2")
  if(odd)
    message(FATAL_ERROR "intake_discover_cases: PROPERTIES takes pairs of name and value")
  endif()

  # The parts of every added test that are known now, as CMake code.
  set(arguments_code "")
  foreach(word IN LISTS arg_EXTRA_ARGS)
    _intake_bracket(quoted "${word}")
    string(APPEND arguments_code " ${quoted}")
  endforeach()
  set(listing_arguments_code "")
  foreach(word IN LISTS arg_DISCOVERY_EXTRA_ARGS)
    _intake_bracket(quoted "${word}")
    string(APPEND listing_arguments_code " ${quoted}")
  endforeach()
  set(environment_code "")
  foreach(entry IN LISTS arg_ENVIRONMENT)
    _intake_bracket(quoted "${entry}")
    string(APPEND environment_code " ${quoted}")
  endforeach()
  _intake_bracket(quoted_directory "${arg_WORKING_DIRECTORY}")
  # A single case run under `--exact` that was ignored passes nothing and ignores one.
  set(properties_code
    " WORKING_DIRECTORY ${quoted_directory} SKIP_REGULAR_EXPRESSION [[ok\\. 0 passed. 0 failed. 1 ignored.]]")
  # The arguments come as parsed, where a `;` inside one argument is escaped; a property
  # value is a plain list again.
  foreach(property IN ITEMS LABELS ENVIRONMENT)
    if(arg_${property})
      set(value "")
      foreach(item IN LISTS arg_${property})
        string(APPEND value ";${item}")
      endforeach()
      string(SUBSTRING "${value}" 1 -1 value)
      _intake_bracket(quoted "${value}")
      string(APPEND properties_code " ${property} ${quoted}")
    endif()
  endforeach()
  foreach(word IN LISTS arg_PROPERTIES)
    _intake_bracket(quoted "${word}")
    string(APPEND properties_code " ${quoted}")
  endforeach()

  # One set of files per call, also when a target is discovered twice.
  get_property(count TARGET ${target} PROPERTY INTAKE_DISCOVERY_COUNT)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(TARGET ${target} PROPERTY INTAKE_DISCOVERY_COUNT ${count})
  set(prefix "${arg_TEST_PREFIX}")
  set(suffix "${arg_TEST_SUFFIX}")
  set(directory "${arg_WORKING_DIRECTORY}")
  set(timeout "${arg_DISCOVERY_TIMEOUT}")
  string(MAKE_C_IDENTIFIER "${target}" stem)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${stem}_cases_${count}")

  # ctest reads its files under the oldest policies; this one runs under today's.
  set(script "# Written by intake_discover_cases for ${target}; read by ctest.\n")
  string(APPEND script "cmake_policy(VERSION 3.25)\n")
  foreach(name IN ITEMS prefix suffix target directory timeout arguments_code
                        listing_arguments_code environment_code properties_code)
    _intake_bracket(quoted "${${name}}")
    string(APPEND script "set(_intake_${name} ${quoted})\n")
  endforeach()
  # Paths that are only known per configuration. The emulator is a list of words.
  string(APPEND script
    "set(_intake_program [==[$<TARGET_FILE:${target}>]==])\n"
    "set(_intake_emulator [==[$<$<BOOL:${CMAKE_CROSSCOMPILING}>:"
    "$<TARGET_PROPERTY:${target},CROSSCOMPILING_EMULATOR>>]==])\n"
    "set(_intake_listing [==[${base}_$<CONFIG>_listing.cmake]==])\n"
    "set(_intake_cmake [==[${CMAKE_COMMAND}]==])\n"
    "include([==[${CMAKE_CURRENT_FUNCTION_LIST_FILE}]==])\n"
    "_intake_add_discovered_cases()\n")
  file(GENERATE OUTPUT "${base}_$<CONFIG>.cmake" CONTENT "${script}")

  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    file(WRITE "${base}_include.cmake"
      "include(\"${base}_\${CTEST_CONFIGURATION_TYPE}.cmake\" OPTIONAL RESULT_VARIABLE found)\n"
      "if(NOT found)\n"
      "  add_test([==[${arg_TEST_PREFIX}${target}_NOT_BUILT${arg_TEST_SUFFIX}]==] "
      "[==[${CMAKE_COMMAND}]==] -E false)\n"
      "endif()\n")
  else()
    file(WRITE "${base}_include.cmake" "include([==[${base}_${CMAKE_BUILD_TYPE}.cmake]==])\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# Sets `out` to `text` as a bracket argument, whose content CMake takes literally.
function(_intake_bracket out text)
  set(equals "")
  while(text MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${text}]${equals}]" PARENT_SCOPE)
endfunction()

# Adds a failing test in place of the cases, whose output is `reason`.
function(_intake_add_placeholder suffix reason)
  set(script "${_intake_listing}.${suffix}.cmake")
  _intake_bracket(quoted "${reason}")
  # The reason as it is, not reflowed as an error message would be.
  file(WRITE "${script}" "message(${quoted})\nmessage(FATAL_ERROR \"no cases to run\")\n")
  _intake_bracket(name "${_intake_prefix}${_intake_target}_${suffix}${_intake_suffix}")
  _intake_bracket(cmake "${_intake_cmake}")
  _intake_bracket(script "${script}")
  cmake_language(EVAL CODE "add_test(${name} ${cmake} -P ${script})")
endfunction()

# Runs at ctest time, from the script that intake_discover_cases wrote.
function(_intake_add_discovered_cases)
  if(NOT EXISTS "${_intake_program}")
    _intake_add_placeholder(NOT_BUILT "`${_intake_program}` does not exist: build it first")
    return()
  endif()
  if(EXISTS "${_intake_listing}"
     AND NOT "${_intake_program}" IS_NEWER_THAN "${_intake_listing}"
     AND NOT "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${_intake_listing}"
     AND NOT "${CMAKE_CURRENT_FUNCTION_LIST_FILE}" IS_NEWER_THAN "${_intake_listing}")
    include("${_intake_listing}")
    return()
  endif()

  set(command_code "")
  foreach(word IN LISTS _intake_emulator)
    _intake_bracket(quoted "${word}")
    string(APPEND command_code " ${quoted}")
  endforeach()
  _intake_bracket(quoted "${_intake_program}")
  string(APPEND command_code " ${quoted}")
  # The listing run sees the tests' environment, without changing ctest's own.
  set(prefix_code "")
  if(_intake_environment_code)
    _intake_bracket(cmake "${_intake_cmake}")
    set(prefix_code "${cmake} -E env ${_intake_environment_code} --")
  endif()
  cmake_language(EVAL CODE "
    execute_process(COMMAND ${prefix_code} ${command_code} --list --format terse
                            ${_intake_listing_arguments_code}
      WORKING_DIRECTORY [==[${_intake_directory}]==]
      TIMEOUT ${_intake_timeout}
      RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)")
  if(NOT status STREQUAL "0")
    _intake_add_placeholder(DISCOVERY_FAILED
      "listing the cases of `${_intake_program}` failed (${status}):\n${listing}${errors}")
    return()
  endif()

  # Line by line without turning the text into a list, which would split names at `;`.
  set(code "")
  while(NOT listing STREQUAL "")
    string(FIND "${listing}" "\n" end)
    if(end EQUAL -1)
      set(line "${listing}")
      set(listing "")
    else()
      string(SUBSTRING "${listing}" 0 ${end} line)
      math(EXPR rest "${end} + 1")
      string(SUBSTRING "${listing}" ${rest} -1 listing)
    endif()
    string(REGEX REPLACE "\r$" "" line "${line}")
    if(line MATCHES ": test$")
      string(LENGTH "${line}" length)
      math(EXPR length "${length} - 6")
    elseif(line MATCHES ": benchmark$")
      string(LENGTH "${line}" length)
      math(EXPR length "${length} - 11")
    else()
      _intake_add_placeholder(DISCOVERY_FAILED
        "`${_intake_program}` listed a line that names no case: `${line}`")
      return()
    endif()
    string(SUBSTRING "${line}" 0 ${length} case_name)
    _intake_bracket(test_name "${_intake_prefix}${case_name}${_intake_suffix}")
    _intake_bracket(case_name "${case_name}")
    string(APPEND code
      "add_test(${test_name}${command_code}${_intake_arguments_code} --exact -- ${case_name})\n"
      "set_tests_properties(${test_name} PROPERTIES${_intake_properties_code})\n")
  endwhile()
  string(RANDOM LENGTH 8 token)
  file(WRITE "${_intake_listing}.${token}" "${code}")
  file(RENAME "${_intake_listing}.${token}" "${_intake_listing}")
  include("${_intake_listing}")
endfunction()

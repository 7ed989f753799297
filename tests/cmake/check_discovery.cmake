# Configures tests/cmake/discovery around a copy of the awkward_names program and checks what
# ctest then sees and runs: a test per case with the name and the arguments intact, the
# options of the discovery call on every test, a failing test in place of a program that does
# not list or does not exist, and a listing that is read again only when the program changes.
# ctest runs as if inside an outside test runner's sharded test, whose protocol settings must
# reach neither the listing nor a case run; and a case that is gone since it was listed fails,
# saying so.
#
#   cmake -DPROGRAM=... -DWORK=... -DMODULE=... -DSOURCE=... -DGENERATOR=...
#         [-DEMULATOR=...] -DCLEAR="NAME;..." -P check_discovery.cmake
cmake_minimum_required(VERSION 3.25)

# Fails with the message unless the condition, text in the syntax of if(), holds.
function(check condition message)
  cmake_language(EVAL CODE "if(NOT (${condition}))\n message(FATAL_ERROR [===[${message}]===])\nendif()")
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(program_name "${PROGRAM}" NAME)
file(COPY "${PROGRAM}" DESTINATION "${WORK}")
set(program "${WORK}/${program_name}")
foreach(name IN LISTS CLEAR ITEMS AWKWARD_EXTRA AWKWARD_MARK)
  unset(ENV{${name}})
endforeach()
# Each of these would make a run skip its case or write where it must not.
set(ENV{TEST_TOTAL_SHARDS} 2)
set(ENV{TEST_SHARD_INDEX} 1)
set(ENV{TEST_SHARD_STATUS_FILE} "${WORK}/outer.shard")
set(ENV{XML_OUTPUT_FILE} "${WORK}/outer.xml")
set(ENV{TESTBRIDGE_TEST_ONLY} "no such case")
set(ENV{TESTBRIDGE_TEST_RUNNER_FAIL_FAST} 1)
set(ENV{TEST_PREMATURE_EXIT_FILE} "${WORK}/outer.exited")

set(cross "")
if(EMULATOR)
  set(cross -DCMAKE_SYSTEM_NAME=Windows "-DCMAKE_CROSSCOMPILING_EMULATOR=${EMULATOR}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/build" -G "${GENERATOR}"
          "-DMODULE=${MODULE}" "-DPROGRAM=${program}" ${cross}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
check("status EQUAL 0" "configuring the discovery project failed:\n${out}")

# The tests ctest shows, one line each in ctest's order: the case a test runs (the last word of
# its command), or the name of a test that stands for a program that cannot be listed. Names are
# never held in CMake lists, which would split them at `;` or keep `[` unbalanced.
set(expected_tests [==[
$starts with a dollar
-starts-with-a-dash
;starts with a semicolon
[opens and never closes
\starts with a backslash
]starts with a bracket
back\slash\
bench::measured
brackets [a] ]] ]=] [==[
dollar ${HOME} $ENV{PATH} @ONLY@
ends in $
ends in ;
ends in ]=]
ends in two ]]
ends like a listing: test
fails
hash # and (parens)
ignored case
naïve ünïcöde ✓
parse[hex]
quote " and  two spaces
semi;colon;;twice
refuses_DISCOVERY_FAILED
missing_NOT_BUILT
]==])
string(REGEX MATCHALL "\n" lines "${expected_tests}")
list(LENGTH lines expected_count)

function(shown_tests out)
  execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir "${WORK}/build" --show-only=json-v1
    RESULT_VARIABLE status OUTPUT_VARIABLE json ERROR_VARIABLE errors)
  check("status EQUAL 0" "ctest --show-only failed:\n${errors}")
  set(${out} "${json}" PARENT_SCOPE)
endfunction()

shown_tests(json)
string(JSON count LENGTH "${json}" tests)
check("count EQUAL expected_count" "expected ${expected_count} tests, ctest shows ${count}:\n${json}")

set(seen "")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON name GET "${json}" tests ${index} name)
  if(name MATCHES "^(refuses_DISCOVERY_FAILED|missing_NOT_BUILT)$")
    string(APPEND seen "${name}\n")
    continue()
  endif()
  # The command ends with the extra arguments and the exact case name.
  string(JSON words LENGTH "${json}" tests ${index} command)
  math(EXPR at "${words} - 1")
  string(JSON argument GET "${json}" tests ${index} command ${at})
  check("\"pre \${argument} [post]\" STREQUAL name" "test `${name}` runs the case `${argument}`")
  string(APPEND seen "${argument}\n")
  set(tail "")
  foreach(back 5 4 3 2)
    math(EXPR at "${words} - ${back}")
    string(JSON word GET "${json}" tests ${index} command ${at})
    string(APPEND tail "${word} ")
  endforeach()
  check("tail STREQUAL \"--test-threads 1 --exact -- \"" "test `${name}` ends with `${tail}`")

  set(properties "")
  string(JSON entries LENGTH "${json}" tests ${index} properties)
  math(EXPR last_entry "${entries} - 1")
  foreach(entry RANGE ${last_entry})
    string(JSON key GET "${json}" tests ${index} properties ${entry} name)
    string(JSON value GET "${json}" tests ${index} properties ${entry} value)
    string(APPEND properties "${key}=${value}\n")
  endforeach()
  foreach(expected_property
      [=[LABELS=[ "one", "two" ]]=] [=[ENVIRONMENT=[ "AWKWARD_MARK=set" ]]=]
      [=["AWKWARD_EXTRA=unset:"]=] [=["AWKWARD_OTHER=set:1"]=]
      "TIMEOUT=120")
    string(FIND "${properties}" "${expected_property}" found)
    check("NOT found EQUAL -1" "test `${name}` lacks ${expected_property}:\n${properties}")
  endforeach()
endforeach()
check("seen STREQUAL expected_tests" "the tests run the cases\n${seen}instead of\n${expected_tests}")

# Running them: the failing case, the ignored one and the placeholders show as such in the
# JUnit file of ctest, the others pass.
execute_process(
  COMMAND ${CMAKE_CTEST_COMMAND} --test-dir "${WORK}/build" -j 4 --output-on-failure
          --output-junit "${WORK}/junit.xml"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
check("NOT status EQUAL 0" "ctest passed although a case fails:\n${out}")
file(READ "${WORK}/junit.xml" junit)
set(verdicts "")
while(junit MATCHES "<testcase name=\"([^\"]*)\"[^>]*status=\"([a-z]+)\"")
  string(REPLACE "&quot;" "\"" name "${CMAKE_MATCH_1}")
  string(APPEND verdicts "${CMAKE_MATCH_2} ${name}\n")
  string(FIND "${junit}" "${CMAKE_MATCH_0}" at)
  string(LENGTH "${CMAKE_MATCH_0}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${junit}" ${at} -1 junit)
endwhile()
set(expected_verdicts [==[
run pre $starts with a dollar [post]
run pre -starts-with-a-dash [post]
run pre ;starts with a semicolon [post]
run pre [opens and never closes [post]
run pre \starts with a backslash [post]
run pre ]starts with a bracket [post]
run pre back\slash\ [post]
run pre bench::measured [post]
run pre brackets [a] ]] ]=] [==[ [post]
run pre dollar ${HOME} $ENV{PATH} @ONLY@ [post]
run pre ends in $ [post]
run pre ends in ; [post]
run pre ends in ]=] [post]
run pre ends in two ]] [post]
run pre ends like a listing: test [post]
fail pre fails [post]
run pre hash # and (parens) [post]
notrun pre ignored case [post]
run pre naïve ünïcöde ✓ [post]
run pre parse[hex] [post]
run pre quote " and  two spaces [post]
run pre semi;colon;;twice [post]
fail refuses_DISCOVERY_FAILED
fail missing_NOT_BUILT
]==])
check("verdicts STREQUAL expected_verdicts"
  "ctest's verdicts are\n${verdicts}instead of\n${expected_verdicts}\n${out}")
foreach(reason "does not exist: build it first" "listing the cases of")
  string(FIND "${out}" "${reason}" found)
  check("NOT found EQUAL -1" "no test says `${reason}`:\n${out}")
endforeach()
foreach(file outer.shard outer.xml outer.exited)
  check("NOT EXISTS \"${WORK}/${file}\"" "a case run wrote the outer test's ${file}")
endforeach()

# The listing is kept while the program is unchanged, and read again once it changes.
set(ENV{AWKWARD_EXTRA} 1)
shown_tests(json)
string(JSON count LENGTH "${json}" tests)
check("count EQUAL expected_count" "the program was listed again although it did not change")
file(TOUCH "${program}")
shown_tests(json)
string(JSON count LENGTH "${json}" tests)
math(EXPR expected "${expected_count} + 1")
check("count EQUAL expected" "the changed program was not listed again (${count} tests)")

# The listing that named `extra` is kept, but the case runs clear AWKWARD_EXTRA: the case is
# gone, and its test says so and how to mend it.
execute_process(
  COMMAND ${CMAKE_CTEST_COMMAND} --test-dir "${WORK}/build" -R "^pre extra" --output-on-failure
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
check("NOT status EQUAL 0" "the test of a case that is gone passed:\n${out}")
foreach(expected "no case matches `extra` any more" "is out of date")
  string(FIND "${out}" "${expected}" found)
  check("NOT found EQUAL -1" "the gone case's test does not say `${expected}`:\n${out}")
endforeach()

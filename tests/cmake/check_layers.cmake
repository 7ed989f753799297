# Checks that the build keeps the layers apart: with the include directories of a library's
# own sources, its own headers are in reach and those of the layers above it are not.
#
#   cmake -DCXX=<compiler> -DWORK=<dir> -DTEXT=<dirs> -DPLATFORM=<dirs> -DRUNNER=<dirs> -DJEX=<dirs>
#         -DSUITE=<dirs> -P check_layers.cmake        (each <dirs> separated by "|")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

set(text_header "text/utf8.hpp")
set(platform_header "platform/error.hpp")
set(runner_header "runner/model/test_case.hpp")
set(jex_header "jex/json.hpp")
set(suite_header "suite/case_table.hpp")

# library:the layer of its own headers:the layers it must not reach
set(rules
  "TEXT:text:platform,runner,jex,suite"
  "PLATFORM:platform:runner,jex,suite"
  "RUNNER:runner:jex,suite"
  "JEX:jex:runner,suite"
  "SUITE:suite:jex")
set(failures "")
foreach(rule IN LISTS rules)
  string(REPLACE ":" ";" parts "${rule}")
  list(GET parts 0 variable)
  list(GET parts 1 own)
  list(GET parts 2 above)
  string(REPLACE "," ";" above "${above}")
  string(REPLACE "|" ";" dirs "${${variable}}")
  set(probe "#if !__has_include(\"${${own}_header}\")\n#error own headers out of reach\n#endif\n")
  foreach(layer IN LISTS above)
    string(APPEND probe "#if __has_include(\"${${layer}_header}\")\n"
      "#error ${layer} headers in reach\n#endif\n")
  endforeach()
  string(TOLOWER "${variable}" name)
  file(WRITE "${WORK}/${name}_probe.cpp" "${probe}")
  set(arguments "")
  foreach(dir IN LISTS dirs)
    list(APPEND arguments "-I${dir}")
  endforeach()
  execute_process(COMMAND "${CXX}" -std=c++20 -fsyntax-only ${arguments} "${WORK}/${name}_probe.cpp"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status STREQUAL "0")
    string(APPEND failures "${name}:\n${output}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "include directories cross the layers:\n${failures}")
endif()

# Checks that the build keeps the layers apart: with the include directories of a library's
# own sources, its own headers are in reach and those of the layers above it are not; what a
# user of the runner library is given reaches its public headers and none of its parts. Then
# that inside the runner no file includes a header of a part above its own.
#
#   cmake -DCXX=<compiler> -DWORK=<dir> -DTEXT=<dirs> -DPLATFORM=<dirs> -DRUNNER=<dirs> -DJEX=<dirs>
#         -DSUITE=<dirs> -DRUNNER_USER=<dirs> -DRUNNER_SOURCE=<runner folder>
#         -P check_layers.cmake        (each <dirs> separated by "|")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

set(text_header "text/utf8.hpp")
set(platform_header "platform/error.hpp")
set(runner_header "intake/runner/test_case.hpp")
# One of the runner's own headers, which only the runner and its white-box tests reach.
set(runner_part_header "run/run_loop.hpp")
set(jex_header "jex/json.hpp")
set(suite_header "suite/case_table.hpp")

# library:the layer of its own headers:the layers it must not reach
set(rules
  "TEXT:text:platform,runner,runner_part,jex,suite"
  "PLATFORM:platform:runner,runner_part,jex,suite"
  "RUNNER:runner:jex,suite"
  "RUNNER_USER:runner:runner_part,jex,suite"
  "JEX:jex:runner,runner_part,suite"
  "SUITE:suite:runner_part,jex")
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

# The runner's parts share one include root (src/), so their order is checked on the includes
# themselves. From the bottom: the public headers, then each part; a file may include the
# public headers, the lower libraries and the parts up to its own.
set(part_order public model quoting config execution timing command_line selection
  formats/terminal formats run)
function(part_of path out)
  # The longest part that is a prefix of the path's folder: formats/terminal before formats.
  set(found "")
  foreach(part IN LISTS part_order)
    if(path MATCHES "^${part}/" AND NOT part MATCHES "^public$")
      string(LENGTH "${part}" length)
      string(LENGTH "${found}" found_length)
      if(length GREATER found_length)
        set(found "${part}")
      endif()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE public_files RELATIVE "${RUNNER_SOURCE}/include"
  "${RUNNER_SOURCE}/include/*")
file(GLOB_RECURSE part_files RELATIVE "${RUNNER_SOURCE}/src" "${RUNNER_SOURCE}/src/*")
set(files "")
foreach(file IN LISTS public_files)
  if(NOT file MATCHES "^intake/runner/[^/]+\\.hpp$")
    string(APPEND failures "include/${file}: the public headers are include/intake/runner/*.hpp\n")
  endif()
  list(APPEND files "include/${file}")
endforeach()
foreach(file IN LISTS part_files)
  list(APPEND files "src/${file}")
endforeach()

foreach(file IN LISTS files)
  if(file MATCHES "^include/")
    set(part public)
  else()
    string(REGEX REPLACE "^src/" "" path "${file}")
    part_of("${path}" part)
    if(part STREQUAL "")
      string(APPEND failures "${file}: in no part of the runner's order\n")
      continue()
    endif()
  endif()
  list(FIND part_order "${part}" rank)
  file(STRINGS "${RUNNER_SOURCE}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
    if(included MATCHES "^(intake/runner|platform|text)/")
      continue()
    endif()
    part_of("${included}" included_part)
    if(included_part STREQUAL "")
      string(APPEND failures "${file}: includes \"${included}\", which is no part of the runner\n")
    elseif(part STREQUAL "public")
      string(APPEND failures "${file}: a public header includes \"${included}\"\n")
    else()
      list(FIND part_order "${included_part}" included_rank)
      if(included_rank GREATER rank)
        string(APPEND failures
          "${file}: ${part} includes \"${included}\" of ${included_part}, a part above it\n")
      endif()
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "the runner's parts are out of order:\n${failures}")
endif()

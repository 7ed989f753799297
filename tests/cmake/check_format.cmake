# Fails when a C++ file of the project differs from what clang-format makes of it.
#
#   cmake -DSOURCE=<project root> -DCLANG_FORMAT=<program> -P check_format.cmake
#
# The files are found when the check runs, so a new file is checked without reconfiguring.
set(files "")
foreach(folder IN ITEMS platform runner suite jex tests bench fuzz examples scripts)
  file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${SOURCE}"
    "${SOURCE}/${folder}/*.cpp" "${SOURCE}/${folder}/*.hpp")
  list(APPEND files ${found})
endforeach()
list(SORT files)
list(LENGTH files count)
if(count EQUAL 0)
  message(FATAL_ERROR "no C++ files found under ${SOURCE}")
endif()
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror ${files}
  WORKING_DIRECTORY "${SOURCE}" RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "clang-format: the files above differ from their formatted text "
    "(run `clang-format -i` on them)")
endif()
message(STATUS "${count} files follow .clang-format")

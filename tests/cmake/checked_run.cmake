# run(COMMAND ARG...): runs the command, in RUN_DIRECTORY when that is set; a failure ends the
# check with the command and what it printed, which is otherwise left in `output`.
function(run)
  set(directory "")
  if(DEFINED RUN_DIRECTORY)
    set(directory WORKING_DIRECTORY "${RUN_DIRECTORY}")
  endif()
  execute_process(COMMAND ${ARGN} ${directory}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "`${command}` failed (${status}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# intake_read_setting_names(HEADERS PREFIX)
#
# Reads the settings lists (runner/include/intake/runner/setting_list.hpp and the list of each
# program built on the runner, suite/include/suite/setting_list.hpp), one entry a line, and sets
# in the caller's scope:
#   PREFIX_NAMES               every setting's name
#   PREFIX_NAME_<Id>           the name of the setting Id (its C++ enumerator)
#   PREFIX_ROLE_<role>         the names of one role (Runner, Program, Protocol, ProtocolShared)
#   PREFIX_FAMILIES            the prefixes of the families of names (INTAKE_BIN_, ...)
#   PREFIX_FAMILY_<Id>         the prefix of the family Id
# HEADERS is a list; `|` separates its items too, for a list handed over on a command line. A line
# of a list that does not read as an entry is an error, so that an entry cannot be left out of the
# lists unnoticed.
function(intake_read_setting_names headers prefix)
  string(REPLACE "|" ";" headers "${headers}")
  set(names "")
  set(families "")
  set(roles "")
  foreach(header IN LISTS headers)
    # The entries up to their closing parenthesis: the line's continuation `\` would escape a
    # list's separator.
    file(READ "${header}" text)
    string(REGEX MATCHALL "\n *(SETTING|FAMILY)\\([^)\n]*\\)" lines "${text}")
    if(NOT lines)
      message(FATAL_ERROR "${header} lists no setting")
    endif()
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "^\n *(SETTING|FAMILY)\\(([A-Za-z0-9]+), \"([A-Za-z0-9_]+)\", ([A-Za-z]+)\\)")
        message(FATAL_ERROR "${header}: an entry of the settings list that cannot be read: ${line}")
      endif()
      if(CMAKE_MATCH_1 STREQUAL "SETTING")
        list(APPEND names "${CMAKE_MATCH_3}")
        set(${prefix}_NAME_${CMAKE_MATCH_2} "${CMAKE_MATCH_3}" PARENT_SCOPE)
        list(APPEND roles "${CMAKE_MATCH_4}")
        list(APPEND ${prefix}_ROLE_${CMAKE_MATCH_4} "${CMAKE_MATCH_3}")
      else()
        list(APPEND families "${CMAKE_MATCH_3}")
        set(${prefix}_FAMILY_${CMAKE_MATCH_2} "${CMAKE_MATCH_3}" PARENT_SCOPE)
      endif()
    endforeach()
  endforeach()
  set(duplicates ${names} ${families})
  list(REMOVE_DUPLICATES duplicates)
  list(LENGTH duplicates distinct)
  list(LENGTH names name_count)
  list(LENGTH families family_count)
  math(EXPR count "${name_count} + ${family_count}")
  if(NOT distinct EQUAL count)
    message(FATAL_ERROR "a name is listed twice in ${headers}")
  endif()
  list(REMOVE_DUPLICATES roles)
  foreach(role IN LISTS roles)
    set(${prefix}_ROLE_${role} "${${prefix}_ROLE_${role}}" PARENT_SCOPE)
  endforeach()
  set(${prefix}_NAMES "${names}" PARENT_SCOPE)
  set(${prefix}_FAMILIES "${families}" PARENT_SCOPE)
endfunction()

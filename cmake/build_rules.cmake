# The rules every target of this project is built by, apart from what each target says
# for itself. intake_apply_build_rules() gives them to the targets defined under the
# project's own source tree (not to GoogleTest built from source); call it once, after the
# last add_subdirectory.

option(INTAKE_WARNINGS_AS_ERRORS "Fail the build on a compiler warning (CI turns it on)" OFF)

# The compiler's target triple names the command-prefix variable of the tool location.
if(CMAKE_CXX_COMPILER_TARGET)
  set(INTAKE_TARGET_TRIPLE "${CMAKE_CXX_COMPILER_TARGET}")
else()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
    OUTPUT_VARIABLE INTAKE_TARGET_TRIPLE OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE triple_status ERROR_QUIET)
  if(NOT triple_status STREQUAL "0" OR INTAKE_TARGET_TRIPLE STREQUAL "")
    message(FATAL_ERROR "The compiler does not tell its target triple (-dumpmachine): "
      "set CMAKE_CXX_COMPILER_TARGET")
  endif()
endif()

# Warnings are our own business: a consumer of the installed package chooses its own.
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
  set(intake_warning_options -Wall -Wextra -Wpedantic)
  set(intake_error_option -Werror)
elseif(MSVC)
  set(intake_warning_options /W4)
  set(intake_error_option /WX)
else()
  set(intake_warning_options "")
  set(intake_error_option "")
endif()
if(INTAKE_WARNINGS_AS_ERRORS)
  list(APPEND intake_warning_options ${intake_error_option})
endif()

# A behaviour, not a warning: failure locations and the source paths of cases are shown
# relative to the project root.
if(CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang)$")
  set(intake_source_path_options -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
else()
  set(intake_source_path_options "")
endif()

# How the whole build is instrumented or linked.
set(intake_build_compile_options "")
set(intake_build_link_options "")
if(INTAKE_SANITIZE)
  list(APPEND intake_build_compile_options -fsanitize=${INTAKE_SANITIZE} -fno-omit-frame-pointer)
  list(APPEND intake_build_link_options -fsanitize=${INTAKE_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Under the sanitizers' instrumentation g++ reports uninitialised reads inside the
    # standard library's <regex> that are not there; the other builds keep the warning.
    list(APPEND intake_build_compile_options -Wno-maybe-uninitialized)
  endif()
endif()
if(INTAKE_BUILD_FUZZ)
  # Everything the fuzz targets call is instrumented for coverage; the fuzzer's own main is
  # linked into the targets alone.
  list(APPEND intake_build_compile_options
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  list(APPEND intake_build_link_options -fsanitize=address,undefined)
endif()
# Debug sections compressed where the object format allows it: a whole build with its
# sanitizer builds otherwise takes several gigabytes, most of it debug information.
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  include(CheckCXXCompilerFlag)
  include(CheckLinkerFlag)
  check_cxx_compiler_flag(-gz INTAKE_COMPILER_COMPRESSES_DEBUG)
  check_linker_flag(CXX -gz INTAKE_LINKER_COMPRESSES_DEBUG)
  if(INTAKE_COMPILER_COMPRESSES_DEBUG AND INTAKE_LINKER_COMPRESSES_DEBUG)
    list(APPEND intake_build_compile_options -gz)
    list(APPEND intake_build_link_options -gz)
  endif()
  # Each function and object in a section of its own, so that the link of a program can leave
  # out what it never refers to and place the rest in the order its start-up needs.
  list(APPEND intake_build_compile_options -ffunction-sections -fdata-sections)
endif()
set(intake_program_sources "")
if(WIN32)
  # A console program that needs no MinGW runtime DLLs beside it.
  list(APPEND intake_build_link_options -static -static-libgcc -static-libstdc++)
  # Every program carries the manifest that opts in to long paths.
  enable_language(RC)
  set(intake_program_sources ${PROJECT_SOURCE_DIR}/cmake/long_paths.rc)
endif()

# The targets defined in `dir` and in its subdirectories inside the project's source tree.
function(_intake_project_targets dir out)
  get_property(found DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subdirectory}" NORMALIZE inside)
    if(inside)
      _intake_project_targets("${subdirectory}" more)
      list(APPEND found ${more})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(intake_apply_build_rules)
  _intake_project_targets("${PROJECT_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      target_compile_options(${target} PRIVATE
        ${intake_warning_options} ${intake_source_path_options} ${intake_build_compile_options})
    endif()
    if(type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      target_link_options(${target} PRIVATE ${intake_build_link_options})
    endif()
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${intake_program_sources})
    endif()
  endforeach()
endfunction()

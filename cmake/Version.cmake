# SPDX-License-Identifier: Apache-2.0
# The version the three programs print: the project's version and, when the source is a git
# checkout and git is found, what `git describe --always --dirty` says of it at configure time.
# The header is generated into the build directory, never into the source tree.
set(FARE_VERSION_TEXT "${PROJECT_VERSION}")
if(EXISTS "${PROJECT_SOURCE_DIR}/.git")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(
      COMMAND "${GIT_EXECUTABLE}" describe --always --dirty
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
      OUTPUT_VARIABLE fare_git_describe
      RESULT_VARIABLE fare_git_result
      OUTPUT_STRIP_TRAILING_WHITESPACE
      ERROR_QUIET)
    if(fare_git_result EQUAL 0 AND NOT fare_git_describe STREQUAL "")
      string(APPEND FARE_VERSION_TEXT " (git ${fare_git_describe})")
    endif()
  endif()
endif()

# The time the build's dated files (the manual pages, the package's archive entries) carry:
# SOURCE_DATE_EPOCH when it is set, else the time of the commit checked out, else none (then
# they carry the build's time).
set(FARE_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if(FARE_SOURCE_DATE_EPOCH STREQUAL "" AND GIT_FOUND)
  execute_process(
    COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    OUTPUT_VARIABLE FARE_SOURCE_DATE_EPOCH
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/Fare_Version.h.in
               ${CMAKE_BINARY_DIR}/generated/Fare_Version.h @ONLY)
add_library(fare_version INTERFACE)
target_include_directories(fare_version INTERFACE ${CMAKE_BINARY_DIR}/generated)

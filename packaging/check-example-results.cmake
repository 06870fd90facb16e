# SPDX-License-Identifier: Apache-2.0
# Settles the example batch with the real program in a fresh directory, the go-ahead already in
# enable.txt, and compares every file of the shipped results with what the run wrote; in the two
# reports and the page the values that differ from run to run (version, start and finish time) are masked.
# Usage: cmake -DPROGRAM=fare-settle -DBATCH=dir -DRESULTS=dir -DWORK=scratch-dir -P this-file
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(GLOB inputs "${BATCH}/paymentData_*.txt")
file(COPY ${inputs} DESTINATION "${WORK}")
file(WRITE "${WORK}/enable.txt" "1")

execute_process(COMMAND "${PROGRAM}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status
                OUTPUT_VARIABLE console ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${status} in ${WORK}: ${errors}")
endif()

file(GLOB expected RELATIVE "${RESULTS}" "${RESULTS}/*")
list(LENGTH expected count)
if(count EQUAL 0)
  message(FATAL_ERROR "${RESULTS} holds no result files")
endif()
# Reads file into var with the run identity's values replaced by "<varies>".
function(read_masked file var)
  file(READ "${file}" text)
  string(REGEX REPLACE "(\n|\"|^)(version|business date|business_date|batch directory|directory|started|finished)(\"?: \"?)[^\n\"]*" "\\1\\2\\3<varies>"
                       text "${text}")
  # The page's run line: "fare-settle V &middot; started S &middot; finished F &middot; ..."
  string(REGEX REPLACE "<div class=\"run batch\">[^\n]*" "<div class=\"run batch\"><varies>"
                       text "${text}")
  string(REGEX REPLACE "(<div class=\"run\">fare-settle | started | finished )[^&\n]*"
                       "\\1<varies> " text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

set(stale)
foreach(name ${expected})
  if(name MATCHES "^Settlement_Report\\.")
    read_masked("${RESULTS}/${name}" want)
    read_masked("${WORK}/${name}" got)
    if(NOT want STREQUAL got)
      list(APPEND stale ${name})
    endif()
    continue()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${RESULTS}/${name}" "${WORK}/${name}"
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    list(APPEND stale ${name})
  endif()
endforeach()
if(stale)
  message(FATAL_ERROR "${RESULTS}: ${stale} differ from the run in ${WORK}; copy the new files "
                      "there if the change is intended")
endif()
file(READ "${WORK}/enable.txt" flag)
if(NOT flag STREQUAL "0")
  message(FATAL_ERROR "${WORK}/enable.txt holds \"${flag}\" after the run, not 0")
endif()
message(STATUS "${count} result files match the run of ${BATCH}")
file(REMOVE_RECURSE "${WORK}")

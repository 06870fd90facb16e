# SPDX-License-Identifier: Apache-2.0
# Turns one scdoc source into a gzip-compressed roff manual page: scdoc, then
# drop-empty-paragraphs.awk (so that mandoc's lint is clean), then gzip -9n.
# Usage: cmake -DSCDOC=scdoc -DAWK=awk -DGZIP=gzip -DINPUT=page.1.scd -DOUTPUT=page.1.gz
#              [-DEPOCH=SECONDS] -P build-man-page.cmake
# EPOCH, when given, is the page's date (as SOURCE_DATE_EPOCH), so that the page is the same
# bytes whenever it is built.
string(REGEX REPLACE "\\.gz$" "" roff "${OUTPUT}")
get_filename_component(here "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)
if(NOT EPOCH STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${EPOCH}")
endif()
execute_process(COMMAND "${SCDOC}" COMMAND "${AWK}" -f "${here}/drop-empty-paragraphs.awk"
                INPUT_FILE "${INPUT}" OUTPUT_FILE "${roff}" RESULTS_VARIABLE statuses)
if(NOT statuses STREQUAL "0;0")
  file(REMOVE "${roff}")
  message(FATAL_ERROR "${INPUT}: scdoc or awk failed (${statuses})")
endif()
execute_process(COMMAND "${GZIP}" -9 -n -c "${roff}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${roff}: gzip failed (${status})")
endif()

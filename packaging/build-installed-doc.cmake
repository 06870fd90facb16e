# SPDX-License-Identifier: Apache-2.0
# Makes the installed copy of one Markdown document: its links rewritten to installed paths by
# link-installed-paths.awk (an error for a link to a file the package does not hold), then
# gzip -9n.
# Usage: cmake -DAWK=awk -DGZIP=gzip -DINPUT=/src/doc/operations.md -DDOC=doc/operations.md
#              -DMAP=installed-paths.txt -DOUTPUT=operations.md.gz -P build-installed-doc.cmake
set(text "${OUTPUT}.part")
get_filename_component(here "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)
execute_process(COMMAND "${AWK}" -v "doc=${DOC}" -v "map=${MAP}"
                        -f "${here}/link-installed-paths.awk" "${INPUT}"
                OUTPUT_FILE "${text}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${text}")
  message(FATAL_ERROR "${DOC}: its links cannot all point at installed files (${status})")
endif()
execute_process(COMMAND "${GZIP}" -9 -n -c "${text}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
file(REMOVE "${text}")
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${DOC}: gzip failed (${status})")
endif()

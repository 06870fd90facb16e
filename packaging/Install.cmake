# SPDX-License-Identifier: Apache-2.0
# Install rules. On Linux: the programs in bin/, the manual pages (doc/) in share/man/man1, the
# README and the documents of doc/ (compressed, as Debian wants them), the licence, the example
# batch, the results of its run, the systemd examples and the Prometheus alert rules in
# share/doc/fare-settle. On Windows
# (the .zip): the four .exe files, the README, windows.md, the licence and the example batch side
# by side at the top of the tree.

# Directories are created 0755 whatever the umask of the build, as a package's must be.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(fare_bin_dir .)
  set(fare_doc_dir .)
else()
  set(fare_bin_dir ${CMAKE_INSTALL_BINDIR})
  set(fare_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/fare-settle)
endif()

install(TARGETS fare-settle fare-terminal fare-gen fare-report RUNTIME DESTINATION ${fare_bin_dir})
if(WIN32)
  install(FILES README.md doc/windows.md DESTINATION ${fare_doc_dir})
  install(FILES LICENSE DESTINATION ${fare_doc_dir} RENAME LICENSE.txt)
endif()
install(DIRECTORY examples/typical/ DESTINATION ${fare_doc_dir}/examples/typical
        FILES_MATCHING PATTERN "paymentData_*.txt")

if(NOT WIN32)
  # What a run of the example batch writes; the Example_Results test keeps it current.
  install(DIRECTORY examples/typical-results/ DESTINATION ${fare_doc_dir}/examples/typical-results)
  install(FILES packaging/systemd/fare-settle.service packaging/systemd/fare-settle.timer
          DESTINATION ${fare_doc_dir}/examples/systemd)
  install(FILES packaging/prometheus/fare-settle.rules.yml
                packaging/prometheus/fare-settle.rules.test.yml
          DESTINATION ${fare_doc_dir}/examples/prometheus)
  install(FILES packaging/copyright DESTINATION ${fare_doc_dir})
  # Compressed with gzip -9n (no name, no time stamp), so that two builds give the same bytes.
  find_program(GZIP_PROGRAM gzip REQUIRED)
  set(fare_compressed_docs)
  foreach(doc packaging/changelog README.md doc/operations.md doc/report-format.md doc/windows.md)
    get_filename_component(name ${doc} NAME)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/compressed-doc/${name}.gz)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/compressed-doc
      COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/${doc} > ${output}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${doc}
      COMMENT "Compressing ${doc}")
    list(APPEND fare_compressed_docs ${output})
  endforeach()
  add_custom_target(compressed-docs ALL DEPENDS ${fare_compressed_docs})
  install(FILES ${fare_compressed_docs} DESTINATION ${fare_doc_dir})
endif()

# The shipped results of the example batch must be what the program writes today.
if(FARE_TESTS)
  add_test(NAME Example_Results
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:fare-settle>
                   -DBATCH=${CMAKE_CURRENT_SOURCE_DIR}/examples/typical
                   -DRESULTS=${CMAKE_CURRENT_SOURCE_DIR}/examples/typical-results
                   -DWORK=${CMAKE_CURRENT_BINARY_DIR}/example-results-check
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/check-example-results.cmake)
endif()

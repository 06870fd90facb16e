# Install rules. On Linux: the programs in bin/, the manual pages (doc/) in share/man/man1, the
# README, the example batch, the results of its run and the systemd examples in
# share/doc/fare-settle. On Windows (the .zip): the three .exe files, the README and the example
# batch side by side at the top of the tree.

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
install(FILES README.md DESTINATION ${fare_doc_dir})
install(DIRECTORY examples/typical/ DESTINATION ${fare_doc_dir}/examples/typical
        FILES_MATCHING PATTERN "paymentData_*.txt")

if(NOT WIN32)
  # What a run of the example batch writes; the Example_Results test keeps it current.
  install(DIRECTORY examples/typical-results/ DESTINATION ${fare_doc_dir}/examples/typical-results)
  install(FILES packaging/systemd/fare-settle.service packaging/systemd/fare-settle.timer
          DESTINATION ${fare_doc_dir}/examples/systemd)
  install(FILES packaging/copyright DESTINATION ${fare_doc_dir})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${fare_doc_dir})
  find_program(GZIP_PROGRAM gzip REQUIRED)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog >
            ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog
    COMMENT "Compressing the changelog")
  add_custom_target(changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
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

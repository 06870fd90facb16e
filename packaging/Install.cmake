# SPDX-License-Identifier: Apache-2.0
# Install rules. On Linux: the programs in bin/, the manual pages (doc/) in share/man/man1, the
# README and the documents of doc/ (compressed, as Debian wants them), the licence, the example
# batch and the results of its run, the Prometheus alert rules in share/doc/fare-settle, the
# systemd units in lib/systemd/system and their user and directories in lib/sysusers.d and
# lib/tmpfiles.d. On Windows (the .zip): the four .exe files, the README, windows.md, the licence
# and the example batch side by side at the top of the tree.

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
  # The units, installed and enabled by no one but the operator; the user and the directories
  # they need (the postinst applies both files).
  install(FILES packaging/systemd/fare-settle.service packaging/systemd/fare-settle.timer
          DESTINATION lib/systemd/system)
  install(FILES packaging/systemd/fare-settle.sysusers DESTINATION lib/sysusers.d
          RENAME fare-settle.conf)
  install(FILES packaging/systemd/fare-settle.tmpfiles DESTINATION lib/tmpfiles.d
          RENAME fare-settle.conf)
  install(FILES packaging/prometheus/fare-settle.rules.yml
                packaging/prometheus/fare-settle.rules.test.yml
          DESTINATION ${fare_doc_dir}/examples/prometheus)
  install(FILES packaging/copyright DESTINATION ${fare_doc_dir})
  # Compressed with gzip -9n (no name, no time stamp), so that two builds give the same bytes.
  find_program(GZIP_PROGRAM gzip REQUIRED)
  find_program(AWK_PROGRAM NAMES awk mawk gawk REQUIRED)
  set(fare_compressed_docs ${CMAKE_CURRENT_BINARY_DIR}/compressed-doc/changelog.gz)
  add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/compressed-doc/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/compressed-doc
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog >
            ${CMAKE_CURRENT_BINARY_DIR}/compressed-doc/changelog.gz
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog
    COMMENT "Compressing packaging/changelog")
  # Every document the README links, and the pictures they show, lie flat in the documentation
  # directory; their links are rewritten to the installed paths, which the manual pages name
  # too (the package's, under /usr). installed-paths.txt maps each linked repository path to its
  # installed one; a link to any other file of the repository fails the build.
  set(fare_installed_doc_dir /usr/share/doc/fare-settle)
  set(fare_installed_man_dir /usr/share/man/man1)
  set(fare_markdown_docs README.md ARCHITECTURE.md doc/operations.md doc/report-format.md
                         doc/windows.md doc/development.md bench/RESULTS.md)
  set(fare_pictures doc/days-sample.png doc/report-sample.png)
  set(fare_installed_paths "LICENSE /usr/share/common-licenses/Apache-2.0\n"
                           "doc ${fare_installed_man_dir}\n")
  foreach(page fare-settle fare-terminal fare-gen fare-report)
    list(APPEND fare_installed_paths "doc/${page}.1.scd ${fare_installed_man_dir}/${page}.1.gz\n")
  endforeach()
  foreach(doc ${fare_markdown_docs})
    get_filename_component(name ${doc} NAME)
    list(APPEND fare_installed_paths "${doc} ${fare_installed_doc_dir}/${name}.gz\n")
  endforeach()
  foreach(picture ${fare_pictures})
    get_filename_component(name ${picture} NAME)
    list(APPEND fare_installed_paths "${picture} ${fare_installed_doc_dir}/${name}\n")
  endforeach()
  string(CONCAT fare_installed_paths ${fare_installed_paths})
  set(fare_path_map ${CMAKE_CURRENT_BINARY_DIR}/compressed-doc/installed-paths.txt)
  file(CONFIGURE OUTPUT ${fare_path_map} CONTENT "${fare_installed_paths}")
  foreach(doc ${fare_markdown_docs})
    get_filename_component(name ${doc} NAME)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/compressed-doc/${name}.gz)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DAWK=${AWK_PROGRAM} -DGZIP=${GZIP_PROGRAM}
              -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/${doc} -DDOC=${doc} -DMAP=${fare_path_map}
              -DOUTPUT=${output} -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/build-installed-doc.cmake
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${doc} ${fare_path_map}
              ${CMAKE_CURRENT_SOURCE_DIR}/packaging/build-installed-doc.cmake
              ${CMAKE_CURRENT_SOURCE_DIR}/packaging/link-installed-paths.awk
      COMMENT "Installed copy of ${doc}"
      VERBATIM)
    list(APPEND fare_compressed_docs ${output})
  endforeach()
  add_custom_target(compressed-docs ALL DEPENDS ${fare_compressed_docs})
  install(FILES ${fare_pictures} DESTINATION ${fare_doc_dir})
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

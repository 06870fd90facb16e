# SPDX-License-Identifier: Apache-2.0
# CPack: a Debian package fare-settle_VERSION_amd64.deb from the Linux build ("package" preset),
# a .zip of the Windows programs from the Windows build ("windows-zip" package preset).

set(CPACK_PACKAGE_NAME fare-settle)
set(CPACK_PACKAGE_VENDOR "fare-settle developers")
# The maintainer named in the package; set FARE_PACKAGE_MAINTAINER to the team's real address.
set(FARE_PACKAGE_MAINTAINER "fare-settle developers <fare-settle@example.org>"
    CACHE STRING "Maintainer field of the Debian package: Name <address>")
set(CPACK_PACKAGE_CONTACT ${FARE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch settlement of a card-based transit fare system")
# Debian's extended description: lines of at most 80 characters, a lone dot for a blank line.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "fare-settle settles one batch of card payments of a transit fare system with\n"
       "one bus route and five metro lines. It waits for the fare terminal's\n"
       "go-ahead in enable.txt, reads the six payment history files of its working\n"
       "directory, moves the records of transfer cards into trans_history.txt,\n"
       "splits their fares between the operators and writes the bus and metro total\n"
       "files and a settlement report as text, as JSON and as an HTML page.\n"
       ".\n"
       "The package also holds fare-terminal, which stands in for the fare terminal,\n"
       "fare-gen, which writes generated payment batches, and fare-report, which\n"
       "makes one HTML page over many days' reports.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
# Only the files installed above; no absolute paths.
set(CPACK_SET_DESTDIR OFF)

# Debian: dependencies from dpkg-shlibdeps, the file name Debian gives the package.
set(CPACK_DEBIAN_PACKAGE_NAME fare-settle)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
# The postinst makes the user and the directories with systemd-sysusers and systemd-tmpfiles,
# which the systemd package holds (or a standalone package provides); node_exporter collects the
# metrics file, and setfacl gives its user and the run's user access to its directory.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "systemd | systemd-sysusers, systemd | systemd-tmpfiles")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "prometheus-node-exporter, acl")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian/postinst)
# Maintainer scripts 0755 and the control files 0644, whatever the checkout's modes.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Windows: fare-settle-VERSION-win64.zip, its files under one folder of that name.
if(WIN32)
  set(CPACK_PACKAGE_FILE_NAME fare-settle-${PROJECT_VERSION}-win64)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()

# The archive entries carry the commit's time (cpack reads SOURCE_DATE_EPOCH), so that two
# package builds of one commit are the same bytes.
if(NOT FARE_SOURCE_DATE_EPOCH STREQUAL "")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake
       CONTENT "set(ENV{SOURCE_DATE_EPOCH} \"${FARE_SOURCE_DATE_EPOCH}\")\n")
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProjectConfig.cmake)
endif()

include(CPack)

# CLI11, the header-only command line parser of Debian's libcli11-dev, as the target fare_cli11.
# A native build takes Debian's package configuration. A cross build must not put the host's
# /usr/include on its include path (glibc's headers would shadow the mingw-w64 ones), so it copies
# the CLI11 headers alone into the build directory and includes them from there.
add_library(fare_cli11 INTERFACE)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(CLI11 CONFIG REQUIRED)
  target_link_libraries(fare_cli11 INTERFACE CLI11::CLI11)
else()
  find_path(FARE_CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
            NO_DEFAULT_PATH)
  if(NOT FARE_CLI11_INCLUDE_DIR)
    message(FATAL_ERROR "CLI11 headers not found: install libcli11-dev")
  endif()
  file(COPY ${FARE_CLI11_INCLUDE_DIR}/CLI DESTINATION ${CMAKE_BINARY_DIR}/cli11-include)
  target_include_directories(fare_cli11 SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/cli11-include)
endif()

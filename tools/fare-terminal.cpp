// SPDX-License-Identifier: Apache-2.0
// fare-terminal: stands in for the fare terminal. It writes the go-ahead "1" to DIR/enable.txt
// and waits until the batch program sets the flag back to 0.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "Tool_Command_Line.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitIoError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitTimeout = 3;
constexpr int kPollMs = 100;

// Parses a decimal integer in [0, max]; returns false if text is not one.
bool ParseCount(const char* text, std::int64_t max, std::int64_t* out) {
  if (*text == '\0') return false;
  std::int64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > max) return false;
  }
  *out = value;
  return true;
}

// Returns true for the characters fscanf treats as white space in the C locale.
bool IsSpace(int ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// Reads the flag the way fscanf("%d") would: white space, optional sign, digits. Returns 0 if
// the value is zero, 1 if it is another integer, -1 if the file is missing or holds no integer.
int ReadFlag(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return -1;
  int ch = std::fgetc(f);
  while (ch != EOF && IsSpace(ch)) ch = std::fgetc(f);
  if (ch == '+' || ch == '-') ch = std::fgetc(f);
  bool any_digit = false;
  bool nonzero = false;
  while (ch >= '0' && ch <= '9') {
    any_digit = true;
    if (ch != '0') nonzero = true;
    ch = std::fgetc(f);
  }
  (void)std::fclose(f);  // opened for reading: a failed close loses nothing
  if (!any_digit) return -1;
  return nonzero ? 1 : 0;
}

// Writes the single byte "1" to path, replacing its contents; returns false on failure.
bool WriteGoAhead(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fputc('1', f) != EOF;
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

constexpr char HELP[] =
    "Usage: fare-terminal DIR [--timeout SECONDS] [--no-go] [--delay-ms N]\n"
    "       fare-terminal --help | --version\n"
    "\n"
    "Stands in for the fare terminal: writes the go-ahead \"1\" to DIR/enable.txt,\n"
    "then waits until the file reads 0.\n"
    "\n"
    "Options:\n"
    "  -h, --help           print this help and exit\n"
    "  --version            print the version and exit\n"
    "  --timeout SECONDS    give up after this long, exit 3 (default 300)\n"
    "  --no-go              do not write the go-ahead, only wait\n"
    "  --delay-ms N         sleep N ms before writing the go-ahead\n"
    "\n"
    "Exit status:\n"
    "  0   the flag read 0\n"
    "  1   the flag could not be written, or memory ran out; the reason is on stderr\n"
    "  2   the command line was wrong; nothing was written\n"
    "  3   the flag did not read 0 within the timeout\n";

// What the command line asks for.
struct Options {
  std::string dir;  // ends in a path separator
  std::int64_t timeout_s = 300;
  std::int64_t delay_ms = 0;
  bool no_go = false;
};

// Reads the command line into *options. Returns TOOL_GO_ON, or the status to exit with.
int Read_Options(int argc, char** argv, Options* options) {
  std::string timeout_text = "300";
  std::string delay_text = "0";
  const Tool_Command_Line line = {"fare-terminal",
                                  HELP,
                                  kExitUsage,
                                  {{"timeout", &timeout_text, nullptr, false},
                                   {"no-go", nullptr, &options->no_go, false},
                                   {"delay-ms", &delay_text, nullptr, false}},
                                  &options->dir};
  int status = Parse_Tool_Command_Line(line, argc, argv);
  if (status != TOOL_GO_ON) return status;
  if (!ParseCount(timeout_text.c_str(), 100000000, &options->timeout_s)) {
    return Tool_Usage_Error("fare-terminal", "--timeout needs a whole number of seconds",
                            kExitUsage);
  }
  if (!ParseCount(delay_text.c_str(), 100000000000, &options->delay_ms)) {
    return Tool_Usage_Error("fare-terminal", "--delay-ms needs a whole number of milliseconds",
                            kExitUsage);
  }
  return TOOL_GO_ON;
}

// Plays the terminal's part of the handshake; returns the exit status.
int Play_Terminal(int argc, char** argv) {
  Options options;
  int status = Read_Options(argc, argv, &options);
  if (status != TOOL_GO_ON) return status;
  const std::string path = options.dir + "enable.txt";

  if (!options.no_go) {
    if (options.delay_ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(options.delay_ms));
    }
    if (!WriteGoAhead(path)) {
      (void)std::fprintf(stderr, "fare-terminal: cannot write %s: %s\n", path.c_str(),
                         std::strerror(errno));
      return kExitIoError;
    }
  }

  // The timeout counts from the go-ahead; the flag is read once more when it has passed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_s);
  for (;;) {
    if (ReadFlag(path) == 0) return kExitOk;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  (void)std::fprintf(stderr, "fare-terminal: %s did not return to 0 within %lld s\n", path.c_str(),
                     static_cast<long long>(options.timeout_s));
  return kExitTimeout;
}

}  // namespace

int main(int argc, char** argv) { return Run_Tool("fare-terminal", Play_Terminal, argc, argv); }

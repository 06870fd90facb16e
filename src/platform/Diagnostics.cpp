// SPDX-License-Identifier: Apache-2.0
// Diagnostic lines on stderr.
#include "platform/Diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Shown_Text.h"

#ifdef _WIN32
#include <io.h>
// Prints diagnostics on stderr by two routes, through stdio for ordinary messages and through
// plain system writes where nothing may be allocated, and keeps a flag for failed console output.
// It also turns raw input text into printable form for messages and throws the exception that ends
// a run.
#define RAW_WRITE _write
#else
#include <unistd.h>
#define RAW_WRITE write
#endif

namespace {

bool stdout_failed = false;

void Write_Stderr(const char* text) {
  size_t n = std::strlen(text);
  while (n > 0) {
    // One write may take only part of the text, so the loop moves on by what was accepted until
    // nothing is left.
    auto put = RAW_WRITE(2, text, static_cast<unsigned>(n));
    if (put <= 0) return;  // nothing more can be said
    text += put;
    n -= static_cast<size_t>(put);
  }
}

}  // namespace

void Diagnose(const std::string& message) {
  // Nothing is left to tell if stderr itself fails.
  (void)std::fprintf(stderr, "fare-settle: %s\n", message.c_str());
  (void)std::fflush(stderr);
}

void Diagnose_Raw(const char* message) noexcept {
  (void)std::fflush(stderr);  // keeps the order of lines written through stdio before
  Write_Stderr("fare-settle: ");
  Write_Stderr(message);
  Write_Stderr("\n");
}

void Flush_Stdout() {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return;
  // The first failure is told; a later one is the same lost console.
  if (!stdout_failed)
    Diagnose(std::string("standard output: write failed: ") + std::strerror(errno));
  stdout_failed = true;
  std::clearerr(stdout);
}

bool Stdout_Failed() { return stdout_failed; }

void Clear_Stdout_Failure() { stdout_failed = false; }

std::string Visible(const char* text, size_t len) {
  constexpr size_t SHOWN = 120;
  std::string out;
  for (size_t i = 0; i < len && i < SHOWN; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (size_t n = Plain_Char_Length(text + i, len - i); n > 0) {
          out.append(text + i, n);  // a character of several bytes is kept whole
          i += n - 1;
        } else {
          char hex[4];
          Hex_Escape(c, hex);
          out.append(hex, sizeof hex);
        }
    }
  }
  if (len > SHOWN) out += "...";
  return out;
}

std::string Line_Message(const std::string& file, long long line, const std::string& reason,
                         const char* text, size_t len) {
  return file + ":" + std::to_string(line) + ": " + reason + ": \"" + Visible(text, len) + "\"";
}

void Fail_Run(const std::string& message) { throw Run_Failure(message); }

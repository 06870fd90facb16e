// SPDX-License-Identifier: Apache-2.0
// How the batch reports trouble: one line on stderr per problem, naming the file, the line number
// where there is one, and the reason. A failure that makes the run's totals untrustworthy ends the
// run through Run_Failure.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// Thrown to end the run without writing its results; Run_Settlement catches it, leaves no result
// (Leave_No_Result) and the run exits with status 1.
class Run_Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes message as one line on stderr.
void Diagnose(const std::string& message);

// Writes "fare-settle: MESSAGE" as one line on stderr with plain system writes: allocates nothing,
// for the failure path when memory has run out.
void Diagnose_Raw(const char* message) noexcept;

// Flushes stdout. A failed console write is reported on stderr, the first one only until
// Clear_Stdout_Failure (one line per lost console); the console only shows what the files hold,
// so the run goes on, and Stdout_Failed tells it at the end.
void Flush_Stdout();

// Returns true when a Flush_Stdout since the last Clear_Stdout_Failure found a failed write.
bool Stdout_Failed();
void Clear_Stdout_Failure();

// Returns the text with backslashes doubled, \r, \t and \0 as those escapes, and every other
// byte that is not part of valid UTF-8 without control characters as \xHH (Shown_Text.h): the
// text of its first 120 bytes (a character begun there kept whole), with "..." when longer.
std::string Visible(const char* text, size_t len);

// Returns "FILE:LINE: reason: \"text\"" for a rejected line, text made visible.
std::string Line_Message(const std::string& file, long long line, const std::string& reason,
                         const char* text, size_t len);

// Ends the run: throws Run_Failure with message.
[[noreturn]] void Fail_Run(const std::string& message);

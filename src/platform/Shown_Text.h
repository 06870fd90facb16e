// SPDX-License-Identifier: Apache-2.0
// Names and texts as the reports write them: valid UTF-8 without control characters as it is,
// every other byte as the four characters \xHH (upper-case hex).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Fixed_Text.h"

// Returns the length (1 to 4) of the character that begins text[0, len) when it is valid UTF-8
// (shortest form, no surrogate, at most U+10FFFF) and not a control character (U+0000 to U+001F,
// U+007F, U+0080 to U+009F); returns 0 otherwise, and for len 0.
size_t Plain_Char_Length(const char* text, size_t len) noexcept;

// Writes "\xHH" for byte c into out (4 characters, no terminator).
void Hex_Escape(unsigned char c, char out[4]) noexcept;

// Returns text with each byte that is not part of a plain character (Plain_Char_Length) written
// as \xHH. The result is valid UTF-8 without control characters, and Shown(Shown(t)) == Shown(t).
std::string Shown(std::string_view text);

// Appends the shown form of text[0, len) to *out a whole character or escape at a time, stopping
// before the first that would take it past limit bytes (or past its room). Returns true when all
// of text was added, false when it was cut. Allocates nothing.
bool Add_Shown(Fixed_Text* out, const char* text, size_t len, size_t limit) noexcept;

// Returns the length of the longest start of shown (text in its shown form, len bytes) of at
// most limit bytes that ends between two characters, a \xHH escape counting as one. Allocates
// nothing.
size_t Shown_Cut(const char* shown, size_t len, size_t limit) noexcept;

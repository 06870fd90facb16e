// SPDX-License-Identifier: Apache-2.0
// Names and texts as the reports write them: plain UTF-8 kept, every other byte as \xHH.
#include "platform/Shown_Text.h"

namespace {

// Turns arbitrary bytes into printable text and cuts such text without splitting a unit.
// Plain_Char_Length decides how many bytes at a position may pass unchanged; where it answers 0,
// Shown and Add_Shown escape that one byte and test again from the next. Shown_Cut walks the
// finished text with the same test, but takes a whole escape as one step.
bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

size_t Plain_Char_Length(const char* text, size_t len) noexcept {
  if (len == 0) return 0;
  auto c = static_cast<unsigned char>(text[0]);
  if (c < 0x80) return c >= 0x20 && c != 0x7F ? 1 : 0;
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
  if (n == 0 || n > len || c > 0xF4) return 0;
  // The mask keeps the lead byte's payload bits: for E2 82 AC, n is 3, 0xE2 & 0x0F gives 2, and
  // the next two bytes make it 0x82, then 0x20AC.
  unsigned long code = c & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    auto next = static_cast<unsigned char>(text[i]);
    if (!Continuation(next)) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  static const unsigned long SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < SMALLEST[n] || code > 0x10FFFF) return 0;  // an overlong form, or too large
  if (code >= 0xD800 && code <= 0xDFFF) return 0;       // a surrogate
  return code >= 0x80 && code <= 0x9F ? 0 : n;          // C1 control characters
}

void Hex_Escape(unsigned char c, char out[4]) noexcept {
  static const char HEX[] = "0123456789ABCDEF";
  out[0] = '\\';
  out[1] = 'x';
  out[2] = HEX[c >> 4];
  out[3] = HEX[c & 0xF];
}

std::string Shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = Plain_Char_Length(text.data() + i, text.size() - i);
    if (n > 0) {
      out.append(text.data() + i, n);
      i += n;
      continue;
    }
    char escape[4];
    Hex_Escape(static_cast<unsigned char>(text[i++]), escape);
    out.append(escape, sizeof escape);
  }
  return out;
}

bool Add_Shown(Fixed_Text* out, const char* text, size_t len, size_t limit) noexcept {
  // limit counts only what this call adds, not what out already holds.
  size_t room = limit < out->size - out->used ? limit : out->size - out->used;
  for (size_t i = 0; i < len;) {
    size_t n = Plain_Char_Length(text + i, len - i);
    char escape[4];
    const char* unit = text + i;
    size_t unit_size = n;
    if (n == 0) {
      Hex_Escape(static_cast<unsigned char>(text[i]), escape);
      unit = escape;
      unit_size = sizeof escape;
      n = 1;
    }
    // n counts source bytes and unit_size written ones: an escape consumes 1 and needs room for 4.
    if (unit_size > room) return false;
    (void)out->Add(unit, unit_size);
    room -= unit_size;
    i += n;
  }
  return true;
}

namespace {

bool Hex_Digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

size_t Shown_Cut(const char* shown, size_t len, size_t limit) noexcept {
  size_t end = 0;
  while (end < len) {
    size_t n = 1;
    if (shown[end] == '\\' && len - end >= 4 && shown[end + 1] == 'x' &&
        Hex_Digit(shown[end + 2]) && Hex_Digit(shown[end + 3])) {
      n = 4;
    } else if (size_t plain = Plain_Char_Length(shown + end, len - end); plain > 0) {
      n = plain;
    }
    // With the six bytes ab\xFF and limit 5, the escape would end at 6, so the cut falls at 2.
    if (end + n > limit) break;
    end += n;
  }
  return end;
}

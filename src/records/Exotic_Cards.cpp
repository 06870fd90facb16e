// SPDX-License-Identifier: Apache-2.0
// The table of card ids that hold a byte of 0x80 or above. No terminator issues such ids, so a
// plain locked map serves; each id is kept once, which keeps its key the same for every record.
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/Card_Key.h"

namespace {

struct Exotic_Cards {
  std::mutex lock;
  std::unordered_map<std::string, uint64_t> key;
  std::vector<std::string> text;  // by key number
};

// Never destroyed: keys may be read until the process ends.
Exotic_Cards& The_Cards() {
  static Exotic_Cards& cards = *new Exotic_Cards;
  return cards;
}

}  // namespace

uint64_t Exotic_Card_Key(const char* text, size_t len) {
  Exotic_Cards& cards = The_Cards();
  std::lock_guard<std::mutex> hold(cards.lock);
  auto [at, added] = cards.key.try_emplace(std::string(text, len), EXOTIC_CARD | cards.text.size());
  if (added) {
    try {
      cards.text.emplace_back(text, len);
    } catch (...) {
      cards.key.erase(at);
      throw;
    }
  }
  return at->second;
}

size_t Exotic_Card_Text(uint64_t key, char* out) {
  Exotic_Cards& cards = The_Cards();
  std::lock_guard<std::mutex> hold(cards.lock);
  const std::string& text = cards.text[static_cast<size_t>(key & ~EXOTIC_CARD)];
  std::memcpy(out, text.data(), text.size());
  return text.size();
}

void Forget_Exotic_Cards() {
  Exotic_Cards& cards = The_Cards();
  std::lock_guard<std::mutex> hold(cards.lock);
  std::unordered_map<std::string, uint64_t>().swap(cards.key);
  std::vector<std::string>().swap(cards.text);
}

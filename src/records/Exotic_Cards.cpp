// SPDX-License-Identifier: Apache-2.0
// The table of card ids that hold a byte of 0x80 or above. No terminal issues such ids, so a
// locked map serves; it is split into shards by a hash of the id, each with its own lock, so that
// a batch full of such ids does not hold every loading thread on one lock. Each id is kept once,
// which keeps its key the same for every record: its shard in bits 56 to 61, its number there
// below them.
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/Card_Key.h"

namespace {

constexpr int SHARD_SHIFT = 56;
constexpr size_t SHARDS = 64;

struct Shard {
  std::mutex lock;
  std::unordered_map<std::string, uint64_t> key;
  std::vector<std::string> text;  // by number
};

// Never destroyed: keys may be read until the process ends.
std::array<Shard, SHARDS>& The_Shards() {
  static auto& shards = *new std::array<Shard, SHARDS>;
  return shards;
}

}  // namespace

uint64_t Exotic_Card_Key(uint64_t word, uint8_t ninth) {
  char text[CARD_ID_MAX];
  std::memcpy(text, &word, sizeof word);
  text[8] = static_cast<char>(ninth);
  std::string_view id(text, strnlen(text, CARD_ID_MAX));
  size_t s = std::hash<std::string_view>{}(id) % SHARDS;
  Shard& shard = The_Shards()[s];
  std::lock_guard<std::mutex> hold(shard.lock);
  uint64_t key = EXOTIC_CARD | uint64_t{s} << SHARD_SHIFT | shard.text.size();
  auto [at, added] = shard.key.try_emplace(std::string(id), key);
  if (added) {
    try {
      shard.text.emplace_back(id);
    } catch (...) {
      shard.key.erase(at);
      throw;
    }
  }
  return at->second;
}

size_t Exotic_Card_Text(uint64_t key, char* out) {
  Shard& shard = The_Shards()[(key >> SHARD_SHIFT) % SHARDS];
  std::lock_guard<std::mutex> hold(shard.lock);
  const std::string& text = shard.text[key & ((uint64_t{1} << SHARD_SHIFT) - 1)];
  std::copy(text.begin(), text.end(), out);
  return text.size();
}

void Forget_Exotic_Cards() {
  for (Shard& shard : The_Shards()) {
    std::lock_guard<std::mutex> hold(shard.lock);
    std::unordered_map<std::string, uint64_t>().swap(shard.key);
    std::vector<std::string>().swap(shard.text);
  }
}

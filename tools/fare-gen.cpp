// SPDX-License-Identifier: Apache-2.0
// fare-gen: writes a repeatable, realistic payment batch (paymentData_5001.txt and
// paymentData_7001.txt ... paymentData_7005.txt) into a directory, for tests and benchmarks.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Tool_Command_Line.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitIoError = 1;
constexpr int kExitUsage = 2;

// File 0 is the bus route, files 1..5 are the metro lines.
constexpr int kFiles = 6;
constexpr int kBus = 0;
constexpr const char* kRoutes[kFiles] = {"5001", "7001", "7002", "7003", "7004", "7005"};

constexpr std::size_t kBufferSize = std::size_t{1} << 20;
constexpr std::size_t kMaxLine = 64;  // longest record plus line end, with room to spare
constexpr std::uint32_t kMinPool = 4;
constexpr std::uint32_t kMaxPool = 65536;

// Small deterministic generator (splitmix64), so the output is identical on every platform.
struct Rng {
  std::uint64_t state;
};

// Returns the next 64 random bits.
std::uint64_t Next(Rng* rng) {
  std::uint64_t z = (rng->state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Returns a number in [0, n) for 0 < n < 2^32, by multiply and shift.
std::uint32_t Below(Rng* rng, std::uint32_t n) {
  return static_cast<std::uint32_t>(((Next(rng) >> 32) * n) >> 32);
}

// One card riding in the pool of active cards.
struct Card {
  std::uint32_t index;    // creation order, turned into the card id when written
  std::uint8_t journeys;  // journeys still to start
  std::uint8_t pending;   // second leg of a transfer still to ride: 0 none, 1 bus, 2 metro
  bool seen;              // has written at least one record
};

// One output file with its write buffer.
struct Out {
  std::FILE* file = nullptr;
  std::string path;
  std::vector<char> buffer;
  std::size_t used = 0;
  std::uint64_t records = 0;
};

// Parses a decimal number in [0, max]; returns false if text is not one.
bool ParseNumber(const char* text, std::uint64_t max, std::uint64_t* out) {
  if (*text == '\0') return false;
  std::uint64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    std::uint64_t digit = static_cast<std::uint64_t>(*p - '0');
    if (value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *out = value;
  return true;
}

// Writes the decimal digits of value at p; returns the position after the last digit.
char* PutNumber(char* p, std::uint64_t value) {
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}

// Writes the card id of the card created index-th at p; returns the position after it. The
// index is scrambled by a bijection on [0, 10^8) so ids look random yet never repeat; every
// block of 10^8 cards gets its own letter, which keeps ids at no more than 9 characters.
char* PutCardId(char* p, std::uint32_t index, std::uint64_t offset) {
  constexpr std::uint64_t kBlock = 100000000;
  std::uint64_t block = index / kBlock;
  std::uint64_t number = (index % kBlock * 61803399 + offset) % kBlock;
  *p++ = static_cast<char>('C' + block);
  return PutNumber(p, number);
}

// Writes the buffer of out to its file; returns false (errno set) on failure.
bool Flush(Out* out) {
  if (out->used == 0) return true;
  std::size_t written = std::fwrite(out->buffer.data(), 1, out->used, out->file);
  bool ok = written == out->used;
  out->used = 0;
  return ok;
}

// Returns a fresh card with one to four journeys ahead of it.
Card NewCard(Rng* rng, std::uint32_t* next_index) {
  Card card;
  card.index = (*next_index)++;
  card.journeys = static_cast<std::uint8_t>(1 + Below(rng, 4));
  card.pending = 0;
  card.seen = false;
  return card;
}

// Returns the ordinary fare for a journey on the bus or the metro.
std::uint32_t OrdinaryFare(Rng* rng, bool bus) {
  if (!bus) return 1050 + 50 * Below(rng, 7);  // 1050 .. 1350
  std::uint32_t r = Below(rng, 100);
  if (r < 85) return 1050;
  if (r < 95) return 1250;
  return 1100 + 50 * Below(rng, 9);  // 1100 .. 1500
}

// Returns the fare for the second leg of a transfer. Bus: 0 .. 900, where 0 is a free transfer;
// metro: 150 .. 900, of which 150 and 200 lie below the metro discount band.
std::uint32_t TransferFare(Rng* rng, bool bus) {
  if (bus) return 50 * Below(rng, 19);
  return 150 + 50 * Below(rng, 16);
}

// Returns a payment code: mostly 0, sometimes 1 .. 9.
std::uint32_t PaymentCode(Rng* rng) {
  if (Below(rng, 100) < 90) return 0;
  return 1 + Below(rng, 9);
}

constexpr char HELP[] =
    "Usage: fare-gen DIR --records N [--seed S] [--crlf] [--no-final-newline]\n"
    "       fare-gen --help | --version\n"
    "\n"
    "Writes N payment records, a repeatable and realistic batch, over\n"
    "paymentData_5001.txt and paymentData_7001.txt ... paymentData_7005.txt in the\n"
    "existing directory DIR.\n"
    "\n"
    "Options:\n"
    "  -h, --help          print this help and exit\n"
    "  --version           print the version and exit\n"
    "  --records N         the number of records, 0 to 2147483647 (required)\n"
    "  --seed S            seed of the generator, 0 to 18446744073709551615\n"
    "                      (default 1)\n"
    "  --crlf              end lines with CR LF instead of LF\n"
    "  --no-final-newline  omit the line end after the last line of each file\n"
    "\n"
    "Exit status:\n"
    "  0   the files are written\n"
    "  1   a file could not be written, or memory ran out; the reason is on stderr\n"
    "  2   the command line was wrong; nothing was written\n";

// What the command line asks for.
struct Options {
  std::string dir;  // ends in a path separator
  std::uint64_t records = 0;
  std::uint64_t seed = 1;
  bool crlf = false;
  bool no_final_newline = false;
};

// Reads the command line into *options. Returns TOOL_GO_ON, or the status to exit with.
int Read_Options(int argc, char** argv, Options* options) {
  std::string records_text;
  std::string seed_text = "1";
  const Tool_Command_Line line = {
      "fare-gen",
      HELP,
      kExitUsage,
      {{"records", &records_text, nullptr, true},
       {"seed", &seed_text, nullptr, false},
       {"crlf", nullptr, &options->crlf, false},
       {"no-final-newline", nullptr, &options->no_final_newline, false}},
      &options->dir};
  int status = Parse_Tool_Command_Line(line, argc, argv);
  if (status != TOOL_GO_ON) return status;
  if (!ParseNumber(records_text.c_str(), INT_MAX, &options->records)) {
    return Tool_Usage_Error("fare-gen", "--records needs a whole number from 0 to 2147483647",
                            kExitUsage);
  }
  if (!ParseNumber(seed_text.c_str(), UINT64_MAX, &options->seed)) {
    return Tool_Usage_Error(
        "fare-gen", "--seed needs a whole number from 0 to 18446744073709551615", kExitUsage);
  }
  return TOOL_GO_ON;
}

// Writes the batch the command line asks for; returns the exit status.
int Generate(int argc, char** argv) {
  Options options;
  int status = Read_Options(argc, argv, &options);
  if (status != TOOL_GO_ON) return status;
  const std::uint64_t records = options.records;
  const bool final_newline = !options.no_final_newline;
  const char* line_end = options.crlf ? "\r\n" : "\n";
  const std::size_t line_end_size = options.crlf ? 2 : 1;

  Out outs[kFiles];
  for (int f = 0; f < kFiles; ++f) {
    Out& out = outs[f];
    out.path = options.dir + "paymentData_" + kRoutes[f] + ".txt";
    out.file = std::fopen(out.path.c_str(), "wb");
    if (out.file == nullptr) {
      (void)std::fprintf(stderr, "fare-gen: cannot write %s: %s\n", out.path.c_str(),
                         std::strerror(errno));
      return kExitIoError;
    }
    out.buffer.resize(kBufferSize);
  }

  Rng rng{options.seed};
  const std::uint64_t id_offset = Next(&rng) % 100000000;

  // Journeys are made in time order by a pool of active cards: each step a random card of the
  // pool makes its next payment, so a card's records end up spread among other cards' records.
  // A card that has finished riding is replaced by a new one.
  // A few cards ride together even in the smallest batches.
  std::uint32_t pool_size = static_cast<std::uint32_t>(records / 32);
  if (pool_size < kMinPool) pool_size = kMinPool;
  if (pool_size > kMaxPool) pool_size = kMaxPool;
  std::uint32_t next_index = 0;
  std::vector<Card> pool(pool_size);
  for (Card& card : pool) card = NewCard(&rng, &next_index);

  std::uint64_t cards = 0;
  for (std::uint64_t tag = 1; tag <= records; ++tag) {
    Card& card = pool[Below(&rng, pool_size)];
    bool bus;
    std::uint32_t fee;
    if (card.pending != 0) {
      bus = card.pending == 1;
      fee = TransferFare(&rng, bus);
      card.pending = 0;
    } else {
      --card.journeys;
      // A quarter of journeys change between bus and metro. Single journeys take the bus a
      // third of the time, which puts about 40 % of all records in the bus file.
      if (Below(&rng, 4) == 0) {
        bus = Below(&rng, 2) == 0;
        card.pending = bus ? 2 : 1;
      } else {
        bus = Below(&rng, 3) == 0;
      }
      fee = OrdinaryFare(&rng, bus);
    }
    int file = bus ? kBus : static_cast<int>(1 + Below(&rng, 5));
    std::uint32_t code = PaymentCode(&rng);

    Out& out = outs[file];
    if (kBufferSize - out.used < kMaxLine && !Flush(&out)) {
      (void)std::fprintf(stderr, "fare-gen: cannot write %s: %s\n", out.path.c_str(),
                         std::strerror(errno));
      return kExitIoError;
    }
    // The line end is put before each record but the first, so the last one can be left out.
    char* p = out.buffer.data() + out.used;
    if (out.records != 0) {
      std::memcpy(p, line_end, line_end_size);
      p += line_end_size;
    }
    p = PutNumber(p, tag);
    *p++ = ',';
    *p++ = bus ? '1' : '0';
    *p++ = ',';
    *p++ = static_cast<char>('0' + code);
    *p++ = ',';
    p = PutNumber(p, fee);
    *p++ = ',';
    p = PutCardId(p, card.index, id_offset);
    out.used = static_cast<std::size_t>(p - out.buffer.data());
    ++out.records;

    if (!card.seen) {
      card.seen = true;
      ++cards;
    }
    if (card.pending == 0 && card.journeys == 0) card = NewCard(&rng, &next_index);
  }

  bool failed = false;
  for (Out& out : outs) {
    if (final_newline && out.records != 0) {
      std::memcpy(out.buffer.data() + out.used, line_end, line_end_size);
      out.used += line_end_size;
    }
    bool ok = Flush(&out);
    if (std::fclose(out.file) != 0) ok = false;
    if (!ok && !failed) {
      (void)std::fprintf(stderr, "fare-gen: cannot write %s: %s\n", out.path.c_str(),
                         std::strerror(errno));
      failed = true;
    }
  }
  if (failed) return kExitIoError;

  std::printf("fare-gen: %llu records, %llu cards:", static_cast<unsigned long long>(records),
              static_cast<unsigned long long>(cards));
  for (int f = 0; f < kFiles; ++f) {
    std::printf(" %s=%llu", kRoutes[f], static_cast<unsigned long long>(outs[f].records));
  }
  std::printf("\n");
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return Run_Tool("fare-gen", Generate, argc, argv); }

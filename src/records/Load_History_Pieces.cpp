// SPDX-License-Identifier: Apache-2.0
// Loading the windows of a history file in pieces on the worker pool.
// Changes here are checked with bench/ (batch_bench, the 10 M record run).
#include "records/Load_History_Pieces.h"

#include <cstring>
#include <utility>

#include "platform/Window_Reader.h"
#include "platform/Worker_Pool.h"
#include "records/History_List.h"
#include "records/Line_Feeds.h"
#include "records/Node_Pool.h"
#include "records/Parse_Line.h"
#include "records/Parse_Line_Padded.h"

namespace {

constexpr size_t PIECE_BYTES = size_t{128} << 10;
constexpr size_t MAX_LINE = LINE_CAPACITY - 1;

// A rejected line (reason set) or an odd line of a piece, by its line within the piece.
struct Line_Event {
  long long line;      // 1 for the piece's first line
  const char* reason;  // why it was rejected, or null for an odd line
  Line_Oddity oddity;
  size_t text_at;  // in the window
  size_t text_len;
};

// One piece of a window: its bytes, the nodes reserved for it, and what parsing it gave.
struct Piece {
  size_t begin = 0, end = 0;
  long long lines = 0;               // its lines, counted before it is parsed
  const uint32_t* listed = nullptr;  // its listed released nodes (Take_Listed_Nodes)
  size_t listed_count = 0;
  uint32_t released_first = 0;
  size_t released_count = 0;
  std::vector<Node_Run> fresh;
  File_Counts counts;
  uint32_t first = 0, last = 0;      // its records, linked among themselves
  std::vector<uint32_t> run_starts;  // its records number 0, RUN_RECORDS, 2 RUN_RECORDS, ...
  long long run_left = 0;            // records until the next run start
  bool on_demand = false;            // its nodes come from New_Node as it needs them, unreserved
  uint32_t pending = 0;              // a node taken and not yet used
  std::vector<uint32_t> unused;      // reserved nodes it did not use
  std::vector<Line_Event> events;
};

// Hands out a piece's reserved nodes by number: the released ones (listed, then chained), then the
// fresh runs.
class Piece_Supply {
 public:
  explicit Piece_Supply(const Piece& piece)
      : on_demand_(piece.on_demand),
        listed_(piece.listed),
        listed_left_(piece.listed_count),
        released_(piece.released_first),
        released_left_(piece.released_count),
        fresh_(&piece.fresh) {}
  bool Empty() const {
    return on_demand_ || (listed_left_ == 0 && released_left_ == 0 && run_ == fresh_->size());
  }
  uint32_t Take() {
    if (on_demand_) return Number_Of(New_Node());
    if (listed_left_ > 0) {
      --listed_left_;
      return *listed_++;
    }
    if (released_left_ > 0) {
      uint32_t number = released_;
      released_ = Node_At(number)->next;
      --released_left_;
      return number;
    }
    const Node_Run& run = (*fresh_)[run_];
    uint32_t number = run.first + at_;
    if (++at_ == run.count) {
      ++run_;
      at_ = 0;
    }
    return number;
  }

 private:
  bool on_demand_;
  const uint32_t* listed_;
  size_t listed_left_;
  uint32_t released_;
  size_t released_left_;
  const std::vector<Node_Run>* fresh_;
  size_t run_ = 0;
  uint32_t at_ = 0;
};

struct Window_Job {
  const char* data;
  std::vector<Piece>* pieces;
  bool file_start;  // the first piece holds the file's first line
  bool notes;       // odd lines are wanted
};

// Counts the lines of a piece: its line feeds, and a last line that ends at the end of the file.
void Count_Lines(Window_Job* job, size_t task) {
  Piece& piece = (*job->pieces)[task];
  const char* p = job->data + piece.begin;
  size_t n = piece.end - piece.begin;
  auto lines = static_cast<long long>(Count_Line_Feeds(p, n));
  if (n > 0 && p[n - 1] != '\n') ++lines;
  piece.lines = lines;
}

// Links the record numbered `number` after the piece's last one.
void Link_In_Piece(Piece* piece, uint32_t number, long long run_records) {
  History_Node* node = Node_At(number);
  node->prev = piece->last;
  if (piece->last != 0) {
    Node_At(piece->last)->next = number;
  } else {
    piece->first = number;
  }
  piece->last = number;
  // A countdown: no division per record.
  if (piece->run_left-- == 0) {
    piece->run_left = run_records - 1;
    piece->run_starts.push_back(number);
  }
  ++piece->counts.records_loaded;
}

// Parses one piece into its reserved nodes, as the line-by-line loader parses its lines.
void Parse_Piece(Window_Job* job, size_t task) {
  Piece& piece = (*job->pieces)[task];
  const auto run_records = static_cast<long long>(Piece_Size(RUN_RECORDS));
  for (const Node_Run& run : piece.fresh) {
    if (run.heads_chunk) Write_Chunk_Head(run.first);
  }
  Piece_Supply supply(piece);
  const char* data = job->data;
  const char* p = data + piece.begin;
  const char* end = data + piece.end;
  uint32_t& pending = piece.pending;
  long long line = 0;
  while (p < end) {
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    size_t n = static_cast<size_t>((lf != nullptr ? lf : end) - p);
    bool too_long = lf != nullptr ? n + 1 > MAX_LINE : n > MAX_LINE;
    size_t len = too_long ? MAX_LINE : n;
    auto at = static_cast<size_t>(p - data);
    ++line;
    p = lf != nullptr ? lf + 1 : end;
    if (line == 1 && job->file_start && task == 0 && job->notes &&
        Starts_With_Byte_Order_Mark(data + at, len)) {
      piece.events.push_back({1, nullptr, ODD_BYTE_ORDER_MARK, at, len});
    }
    if (too_long) {
      ++piece.counts.lines_rejected;
      piece.events.push_back({line, TOO_LONG_REASON, ODD_BYTE_ORDER_MARK, at, len});
      continue;
    }
    if (pending == 0) pending = supply.Take();
    History_Node* node = Node_At(pending);
    Number_Form form;
    Parse_Status parsed = Parse_Line_Padded(data + at, len, node, &form);
    if (parsed == PARSE_OK) {
      Link_In_Piece(&piece, pending, run_records);
      pending = 0;
      if (job->notes) {
        For_Each_Record_Oddity(node, form, [&](Line_Oddity kind) {
          piece.events.push_back({line, nullptr, kind, at, len});
        });
      }
    } else if (parsed == PARSE_BLANK) {
      ++piece.counts.blank_lines;
    } else {
      ++piece.counts.lines_rejected;
      piece.events.push_back({line, Parse_Reason(parsed), ODD_BYTE_ORDER_MARK, at, len});
    }
  }
  piece.counts.lines_read = line;
  if (pending != 0) piece.unused.push_back(pending);
  pending = 0;
  while (!supply.Empty()) piece.unused.push_back(supply.Take());
}

}  // namespace

namespace {

// Cuts the window's whole lines into pieces of about `size` bytes, each ending after a line feed
// (the last one at the end of the lines).
void Cut_Pieces(const char* data, size_t lines_end, size_t size, std::vector<Piece>* pieces) {
  pieces->clear();
  for (size_t begin = 0; begin < lines_end;) {
    size_t end = lines_end;
    if (lines_end - begin > size) {
      const char* from = data + begin + size - 1;
      const auto* lf = static_cast<const char*>(
          std::memchr(from, '\n', static_cast<size_t>(data + lines_end - from)));
      if (lf != nullptr) end = static_cast<size_t>(lf - data) + 1;
    }
    Piece& piece = pieces->emplace_back();
    piece.begin = begin;
    piece.end = end;
    begin = end;
  }
}

// Reserves each piece's nodes, one for each of its lines: released nodes first, as the
// line-by-line loader takes them, then fresh ones.
void Reserve_Nodes(std::vector<Piece>* pieces) {
  for (Piece& piece : *pieces) {
    auto lines = static_cast<size_t>(piece.lines);
    piece.listed_count = Take_Listed_Nodes(lines, &piece.listed);
    lines -= piece.listed_count;
    piece.released_count = Take_Released_Nodes(lines, &piece.released_first);
    Take_Fresh_Nodes(lines - piece.released_count, &piece.fresh);
  }
}

// Gives back every node reserved for the pieces, after a task failed: their heads written first.
// A piece that took its nodes as it needed them gives back those it linked and the one it held.
void Release_Reserved(std::vector<Piece>* pieces) {
  for (Piece& piece : *pieces) {
    for (const Node_Run& run : piece.fresh) {
      if (run.heads_chunk) Write_Chunk_Head(run.first);
    }
  }
  for (Piece& piece : *pieces) {
    if (piece.on_demand) {
      for (uint32_t number = piece.first; number != 0;) {
        uint32_t next = number == piece.last ? 0 : Node_At(number)->next;
        Release_Node(Node_At(number));
        number = next;
      }
      if (piece.pending != 0) Release_Node(Node_At(piece.pending));
      piece.first = piece.last = piece.pending = 0;
      continue;
    }
    Piece_Supply supply(piece);
    while (!supply.Empty()) Release_Node(Node_At(supply.Take()));
    piece.listed_count = 0;
    piece.released_count = 0;
    piece.fresh.clear();
  }
}

// Reports the pieces' rejected and odd lines in file order, links their records at the end of the
// list, adds up their counts and gives back the nodes they did not use.
void Replay_Pieces(Load_State* state, const char* data, std::vector<Piece>* pieces) {
  History_Node* tailer = state->tailer;
  History_Node* last = Prev(tailer);
  bool linked = false;
  for (Piece& piece : *pieces) {
    long long base = state->counts->lines_read;
    for (const Line_Event& e : piece.events) {
      if (e.reason != nullptr) {
        Reject_Line(state->rejected, state->path, base + e.line, e.reason, data + e.text_at,
                    e.text_len);
      } else {
        state->oddities->Note(e.oddity, base + e.line, data + e.text_at, e.text_len);
      }
    }
    File_Counts& c = *state->counts;
    c.lines_read += piece.counts.lines_read;
    c.records_loaded += piece.counts.records_loaded;
    c.blank_lines += piece.counts.blank_lines;
    c.lines_rejected += piece.counts.lines_rejected;
    for (uint32_t number : piece.unused) Release_Node(Node_At(number));
    if (piece.first == 0) continue;
    Node_At(piece.first)->prev = Number_Of(last);
    last->next = piece.first;
    last = Node_At(piece.last);
    linked = true;
    auto most = static_cast<long long>(Piece_Size(RUN_RECORDS));
    long long left = piece.counts.records_loaded;
    for (uint32_t start : piece.run_starts) {
      state->runs.push_back({Node_At(start), static_cast<size_t>(left < most ? left : most)});
      left -= most;
    }
  }
  if (!linked) return;
  last->next = Number_Of(tailer);
  tailer->prev = Number_Of(last);
}

}  // namespace

void Load_Window(Load_State* state, const char* data, size_t lines_end, Byte_Span fresh,
                 Window_Reader* next) {
  std::vector<Piece> pieces;
  // One piece takes its nodes as it goes: no count of its lines first.
  bool one = One_Piece();
  Cut_Pieces(data, lines_end, one ? lines_end : Piece_Size(PIECE_BYTES), &pieces);
  Window_Job job{data, &pieces, state->counts->lines_read == 0, state->oddities != nullptr};
  if (one && !pieces.empty()) {
    pieces[0].on_demand = true;
  } else if (!pieces.empty()) {
    auto count = [&job](size_t task, int /*worker*/) { Count_Lines(&job, task); };
    Run_Tasks(pieces.size(), count);
    Reserve_Nodes(&pieces);
  }
  // The sinks take the window's fresh bytes as the first tasks, beside the parsing: each sink is
  // one task, so it sees its file's bytes in order, on one thread at a time.
  std::span<Byte_Sink* const> sinks = state->sinks;
  auto parse = [&job, sinks, fresh](size_t task, int /*worker*/) {
    if (task < sinks.size()) {
      if (fresh.size > 0) sinks[task]->Take(fresh.data, fresh.size);
    } else {
      Parse_Piece(&job, task - sinks.size());
    }
  };
  auto read_next = [next] {
    if (next != nullptr) next->Fill();
  };
  try {
    Run_Tasks_Beside(sinks.size() + pieces.size(), parse, read_next);
  } catch (...) {
    Release_Reserved(&pieces);
    throw;
  }
  Replay_Pieces(state, data, &pieces);
}

const History_Node* Header_If_Empty(const History_Node* before) {
  for (const History_Node* header :
       {B_header, M1_header, M2_header, M3_header, M4_header, M5_header, T_header}) {
    if (header != nullptr && header == before) return header;
  }
  return nullptr;
}

// SPDX-License-Identifier: Apache-2.0
// Performance-critical: time any change with bench/ (batch_bench Fast/10000000).
// The last phases on the pool: the lines formatted by piece of lines and each piece written at its
// place in the file on the pool (on one piece straight into the output buffer), and the moved
// records released by run.
#include "intake/Parallel_Extraction_Output.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "batch/Batch_State.h"
#include "platform/Diagnostics.h"
#include "platform/Worker_Pool.h"
#include "records/History_List.h"
#include "records/List_Runs.h"
#include "records/Node_Pool.h"
#include "records/Parse_Line.h"

namespace {

constexpr size_t PREFETCH_AHEAD = 48;         // moved records whose nodes are fetched ahead of use
constexpr size_t PIECE_LINES = size_t{4096};  // lines a formatting task writes
constexpr size_t WINDOW_PIECES = 64;          // pieces formatted before they are written out

struct Line_Work {
  const Extraction* x;
  size_t lines;  // lines of a piece
  size_t piece_bytes;
  char* window;                // room for the pieces of two windows
  std::vector<size_t>* bytes;  // per piece: the bytes of its lines, once formatted

  // The room for the lines of one piece, each in up to FORMATTED_LINE_MAX bytes.
  char* Room(size_t slot) const { return window + slot * piece_bytes; }

  // Formats the lines of piece `piece` into room `slot`, one after another.
  void Format(size_t piece, size_t slot) const {
    char* text = Room(slot);
    const uint32_t* moved = x->moved;
    size_t first = piece * lines, end = std::min(x->moved_count, first + lines);
    char* at = text;
    for (size_t k = first; k < end; ++k) {
      if (k + PREFETCH_AHEAD < end) Prefetch_Node(Node_At(moved[k + PREFETCH_AHEAD]));
      const History_Node* node = Node_At(moved[k]);
      at += Format_Line(node, Is_Space_Form(node), at);
    }
    (*bytes)[piece] = static_cast<size_t>(at - text);
  }
};

// Formats the line of every moved record, in file order, straight into out's buffer; the nodes
// are fetched ahead of their turn.
void Write_Lines_In_One_Piece(const Extraction& x, Output_File* out) {
  const uint32_t* moved = x.moved;
  size_t moved_count = x.moved_count;
  for (size_t k = 0; k < moved_count; ++k) {
    if (k + PREFETCH_AHEAD < moved_count) Prefetch_Node(Node_At(moved[k + PREFETCH_AHEAD]));
    const History_Node* node = Node_At(moved[k]);
    char* room = out->Room(FORMATTED_LINE_MAX);
    out->Commit(Format_Line(node, Is_Space_Form(node), room));
  }
}

// Returns the most pieces of piece_bytes that fit in the larger part of the scratch area that the
// partition touched and the moved records do not take, at most `most`; 0 when not one fits. The
// area's first x->moved_count entries are free once the moved records are placed after them.
size_t Free_Room(Extraction* x, size_t piece_bytes, size_t most, char** room) {
  size_t moved = x->moved_count, total = static_cast<size_t>(x->total);
  size_t tail = (2 * moved + 15) / 16 * 16;  // on a cache line after the moved records
  size_t first = moved, last = total > tail ? total - tail : 0;  // in the area's units
  *room = reinterpret_cast<char*>(x->area->begin() + (first >= last ? 0 : tail));
  return std::min(most, std::max(first, last) * sizeof(uint32_t) / piece_bytes);
}

}  // namespace

void Parallel_Write_Lines(Extraction* x, Output_File* out, File_Identity* written) {
  if (One_Piece()) {
    Write_Lines_In_One_Piece(*x, out);
    if (!out->Finish(true, written)) Fail_Run(out->Error() + "; no result is written");
    return;
  }
  size_t lines = Piece_Size(PIECE_LINES);
  size_t pieces = (x->moved_count + lines - 1) / lines;
  std::vector<size_t> bytes(pieces);
  Line_Work work{x, lines, 0, nullptr, &bytes};
  work.piece_bytes = (work.lines * FORMATTED_LINE_MAX + 63) / 64 * 64;
  // Two windows of pieces: one is written out while the other is formatted. They lie in the
  // scratch area where it has room, so that no fresh memory is touched.
  size_t slots = Free_Room(x, work.piece_bytes, 2 * std::min(WINDOW_PIECES, pieces), &work.window);
  std::vector<char> own_room;
  if (slots < 2 && pieces != 0) {
    slots = 2 * std::min(WINDOW_PIECES, pieces);
    own_room.resize(slots * work.piece_bytes);
    work.window = own_room.data();
  }
  size_t per_window = slots / 2;
  // The window formatted last, whose pieces go out at their places in the file, each on its own
  // task, while the next window is formatted: a piece's place is the bytes of the pieces before it.
  size_t pending_first = 0, pending_pieces = 0, pending_base = 0;
  std::vector<long long> place(per_window);
  long long end = 0;  // the bytes of the pieces placed so far
  for (size_t w = 0;; ++w) {
    size_t first = w * per_window, base = (w % 2) * per_window;
    size_t formatting = first < pieces ? std::min(per_window, pieces - first) : 0;
    if (formatting == 0 && pending_pieces == 0) break;
    for (size_t k = 0; k < pending_pieces; ++k) {
      place[k] = end;
      end += static_cast<long long>(bytes[pending_first + k]);
    }
    auto task = [&, first, base](size_t k, int /*worker*/) {
      if (k < pending_pieces) {
        out->Put_At(place[k], work.Room(pending_base + k), bytes[pending_first + k]);
      } else {
        work.Format(first + k - pending_pieces, base + k - pending_pieces);
      }
    };
    Run_Tasks(pending_pieces + formatting, task);
    // The window written is started on its way to stable storage in one call: one for each piece
    // cost more, in the file system's submissions, than it saved in the final sync.
    if (pending_pieces != 0) {
      out->Start_Write_Back_At(place[0], static_cast<size_t>(end - place[0]));
    }
    pending_first = first;
    pending_pieces = formatting;
    pending_base = base;
  }
  if (!out->Finish(true, written)) Fail_Run(out->Error() + "; no result is written");
}

namespace {

// What one run became: its kept records linked among themselves from first_kept to last_kept,
// and what its moved ones paid.
struct Run_Release {
  History_Node* first_kept = nullptr;
  History_Node* last_kept = nullptr;
  uint32_t kept = 0;
  uint32_t moved = 0;
  int64_t paid_won = 0;
};

// Links up the kept records of one run and lists its moved ones' numbers from listed on, in the
// run's order. Reads and writes the links of the run's own records only, so runs can be done at
// once on different threads.
void Release_Run(const Place_Run& run, Run_Release* out, uint32_t* listed) {
  Run_Release r;
  History_Node* p = run.first;
  for (uint32_t k = 0; k < run.count; ++k) {
    History_Node* next = k + 1 < run.count ? Next(p) : nullptr;
    if (!Is_Transfer(p)) {
      if (r.last_kept == nullptr) {
        r.first_kept = p;
      } else {
        r.last_kept->next = Number_Of(p);
        p->prev = Number_Of(r.last_kept);
      }
      r.last_kept = p;
      ++r.kept;
    } else {
      r.paid_won += Fee_Of(p);
      listed[r.moved++] = Number_Of(p);
    }
    p = next;
  }
  *out = r;
}

// Joins the runs of list `list` (runs first to end - 1 of the plan) and records its runs.
void Join_List(int list, const std::vector<Run_Release>& released, size_t first, size_t end) {
  History_Node* last = Payment_Header(list);
  std::vector<Record_Run> runs;
  for (size_t r = first; r < end; ++r) {
    const Run_Release& rel = released[r];
    if (rel.kept != 0) {
      last->next = Number_Of(rel.first_kept);
      rel.first_kept->prev = Number_Of(last);
      last = rel.last_kept;
      runs.push_back({rel.first_kept, rel.kept});
    }
    Counts.transfer_line_records[list] += rel.moved;
    Counts.transfer_line_paid_won[list] += rel.paid_won;  // under 2^32 fees of 32 bits
  }
  History_Node* tailer = Payment_Tailer(list);
  last->next = Number_Of(tailer);
  tailer->prev = Number_Of(last);
  Set_List_Runs(Payment_Header(list), std::move(runs));
}

}  // namespace

void Parallel_Release_Moved(const Run_Plan& plan, Extraction* x) {
  std::vector<Run_Release> released(plan.runs.size());
  // Each run lists its moved records in the scratch area at its own places, free by now.
  uint32_t* area = x->area->begin();
  auto release = [&](size_t g, int) {
    for (size_t r = plan.group_start[g]; r < plan.group_start[g + 1]; ++r) {
      Release_Run(plan.runs[r], &released[r], area + plan.runs[r].start);
    }
  };
  Run_Tasks(plan.Groups(), release);
  ++List_Edits;  // the lists changed: runs recorded before are stale
  size_t r = 0;
  for (int list = 0; list < PAYMENT_FILE_COUNT; ++list) {
    size_t first = r;
    while (r < plan.runs.size() && plan.runs[r].list == list) ++r;
    Join_List(list, released, first, r);
  }
  // The runs' lists are joined at the area's front, run after run: the nodes listed in the order
  // of their memory, as list T then fills them. The rest of the area is given back to the system
  // before it is handed over.
  size_t listed = Join_At_Front(
      area, plan.runs.size(), [&](size_t k) { return size_t{plan.runs[k].start}; },
      [&](size_t k) { return size_t{released[k].moved}; }, nullptr);
  Return_Pages(area + listed, (x->area->size() - listed) * sizeof(uint32_t));
  Release_Listed(std::move(x->area), listed);
}

// SPDX-License-Identifier: Apache-2.0
// Transfer extraction and settlement done the plain way.
#include "Literal_Batch.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "batch/Batch_Files.h"
#include "intake/HistoryData_Reader_Manager.h"
#include "records/Card_Key.h"
#include "records/History_List.h"
#include "records/Node_Pool.h"
#include "records/Parse_Line.h"
#include "support/Test_Records.h"

namespace {

__extension__ typedef __int128 Wide_Int;

// Appends node to "trans_history.txt" as one line in form, opening and closing the file for it.
// Returns false when the file cannot be opened or written.
bool Append_Line(const History_Node* node, const char* form) {
  FILE* file = std::fopen(TRANS_HISTORY_FILE, "a");
  if (file == nullptr) {
    std::fprintf(stderr, "%s: cannot be opened for appending\n", TRANS_HISTORY_FILE);
    return false;
  }
  bool written = std::fprintf(file, form, node->tag, node->mode, node->code, Fee_Of(node),
                              Card_Id_String(node).c_str()) > 0;
  if (std::fclose(file) != 0) written = false;
  if (!written) std::fprintf(stderr, "%s: cannot be written\n", TRANS_HISTORY_FILE);
  return written;
}

// Moves every record from first up to stop (stop excluded) whose card is t's into the file in
// form. Returns false when a line cannot be written.
bool Sweep(History_Node* first, const History_Node* stop, const History_Node* t, const char* form) {
  History_Node* p = first;
  while (p != stop) {
    if (Card_Id_String(p) == Card_Id_String(t)) {
      if (!Append_Line(p, form)) return false;
      p = Del(p);
    } else {
      p = Next(p);
    }
  }
  return true;
}

// Writes trigger record t of list own and every other record of its card, and removes them all.
// Returns the node that followed t, or null when a line cannot be written.
History_Node* Move_Card(int own, History_Node* t) {
  if (!Append_Line(t, LINE_FORMAT_COMMA)) return nullptr;
  if (!Sweep(Next(Payment_Header(own)), t, t, LINE_FORMAT_COMMA)) return nullptr;
  if (!Sweep(Next(t), Payment_Tailer(own), t, LINE_FORMAT_COMMA)) return nullptr;
  int other = 0;
  for (int i = 0; i < PAYMENT_FILE_COUNT; ++i) {
    if (i == own) continue;
    ++other;
    const char* form = other == 3 ? LINE_FORMAT_SPACE : LINE_FORMAT_COMMA;
    if (!Sweep(Next(Payment_Header(i)), Payment_Tailer(i), t, form)) return nullptr;
  }
  return Del(t);
}

// Adds the shares of one sorted group to the totals, or nothing when it has no divisor. Returns
// false when the group has no divisor.
bool Settle_Group(const Arr& rows, int64_t* bus, int64_t* metro) {
  int64_t group_total = 0;
  for (size_t i = 0; i < rows.size(); ++i) group_total += rows[i].fee;
  int64_t divisor = group_total + BASE_FARE;
  if (divisor == 0) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    int64_t* total;
    if (rows[i].mode == 1 && rows[i].fee != 0) {
      total = bus;
    } else if (rows[i].mode == 0 && rows[i].fee != 0) {
      total = metro;
    } else {
      continue;
    }
    int64_t cumulative = 0;
    for (size_t k = 0; k <= i; ++k) cumulative += rows[k].fee;
    Wide_Int product = static_cast<Wide_Int>(group_total) * cumulative;
    float quotient =
        static_cast<float>(static_cast<double>(product) / static_cast<double>(divisor));
    *total += static_cast<int64_t>(static_cast<double>(quotient) + 0.5);
  }
  return true;
}

// Reads "trans_history.txt" into list T, one record per line. Returns false when it cannot.
bool Read_Back() {
  FILE* file = std::fopen(TRANS_HISTORY_FILE, "r");
  if (file == nullptr) {
    std::fprintf(stderr, "%s: cannot be opened for reading\n", TRANS_HISTORY_FILE);
    return false;
  }
  char line[LINE_CAPACITY];
  long long number = 0;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    ++number;
    History_Node* node = New_Node();
    if (Parse_Line(line, std::strlen(line), node) != PARSE_OK) {
      std::fprintf(stderr, "%s:%lld: yields no record\n", TRANS_HISTORY_FILE, number);
      Release_Node(node);
      std::fclose(file);
      return false;
    }
    Append(T_tailer, node);
  }
  std::fclose(file);
  return true;
}

}  // namespace

bool Literal_Extraction() {
  FILE* file = std::fopen(TRANS_HISTORY_FILE, "w");
  if (file == nullptr) {
    std::fprintf(stderr, "%s: cannot be created\n", TRANS_HISTORY_FILE);
    return false;
  }
  std::fclose(file);
  for (int list = 0; list < PAYMENT_FILE_COUNT; ++list) {
    History_Node* p = Next(Payment_Header(list));
    while (p != Payment_Tailer(list)) {
      if (!In_Trigger_Band(list, Fee_Of(p))) {
        p = Next(p);
        continue;
      }
      p = Move_Card(list, p);
      if (p == nullptr) return false;
    }
  }
  return true;
}

void Literal_Sort(Arr* table) {
  Arr& rows = *table;
  for (size_t i = 0; i < rows.size(); ++i) {
    for (size_t j = i + 1; j < rows.size(); ++j) {
      if (rows[i].tag > rows[j].tag) std::swap(rows[i], rows[j]);
    }
  }
}

bool Literal_Settlement(int64_t* bus, int64_t* metro) {
  if (!Read_Back()) return false;
  History_Node* p = Next(T_header);
  while (p != T_tailer) {
    const History_Node* card = p;
    Arr rows;
    const History_Node* prev;
    do {
      rows.push_back(Arr_Row{p->tag, p->mode, Fee_Of(p)});
      prev = p;
      p = Next(p);
    } while (p != T_tailer && Card_Id_String(p) == Card_Id_String(prev));
    Literal_Sort(&rows);
    if (!Settle_Group(rows, bus, metro)) {
      std::fprintf(stderr, "%s: card \"%s\": fares total -%d Won, no divisor; nothing credited\n",
                   TRANS_HISTORY_FILE, Card_Id_String(card).c_str(), BASE_FARE);
    }
  }
  return true;
}

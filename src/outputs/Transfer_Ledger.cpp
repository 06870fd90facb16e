// SPDX-License-Identifier: Apache-2.0
// Writing the transfer ledger from the figures Transfer_Process collected.
#include "outputs/Transfer_Ledger.h"

#include <cstring>
#include <vector>

#include "platform/Diagnostics.h"
#include "platform/Output_File.h"
#include "settlement/Transfer_Process.h"

namespace {

char ledger_path[LEDGER_PATH_CAPACITY];
std::vector<Group_Figures> groups;

// Writes the card id as a CSV field: as it is, or quoted with its quotes doubled when it holds
// a comma, a quote, a CR or a LF. One that begins with = + - @, a tab or a CR, which a spreadsheet
// would take for a formula, gets a single quote in front so that it is shown as text.
void Put_Card_Id(Output_File* out, const char* card_id) {
  size_t n = std::strlen(card_id);
  bool formula_like = n > 0 && std::strchr("=+-@\t\r", card_id[0]) != nullptr;
  if (std::strpbrk(card_id, ",\"\r\n") == nullptr) {
    if (formula_like) out->Put("'", 1);
    out->Put(card_id, n);
    return;
  }
  out->Put("\"", 1);
  if (formula_like) out->Put("'", 1);
  for (size_t i = 0; i < n; ++i) {
    if (card_id[i] == '"') out->Put("\"", 1);
    out->Put(card_id + i, 1);
  }
  out->Put("\"", 1);
}

}  // namespace

bool Ask_For_Ledger(const char* path) {
  size_t n = std::strlen(path);
  if (n >= sizeof ledger_path) return false;
  std::memcpy(ledger_path, path, n + 1);
  Group_Ledger = &groups;
  return true;
}

const char* Ledger_Path() noexcept { return ledger_path[0] == '\0' ? nullptr : ledger_path; }

void Write_Transfer_Ledger() {
  if (Ledger_Path() == nullptr) return;
  Output_File out;
  out.Open(ledger_path);
  static constexpr char HEADER[] =
      "card_id,records,won_paid,won_credited_bus,won_credited_metro,credited_minus_paid\n";
  out.Put(HEADER, sizeof HEADER - 1);
  for (const Group_Figures& group : groups) {
    Put_Card_Id(&out, group.card_id);
    out.Put(",", 1);
    Put_Decimal(&out, group.records);
    out.Put(",", 1);
    Put_Decimal(&out, group.paid_won);
    out.Put(",", 1);
    Put_Decimal(&out, group.bus_won);
    out.Put(",", 1);
    Put_Decimal(&out, group.metro_won);
    out.Put(",", 1);
    Put_Decimal(&out, static_cast<Wide_Int>(group.bus_won) + group.metro_won - group.paid_won);
    out.Put("\n", 1);
  }
  if (!out.Finish(true)) Fail_Run(out.Error() + "; no result is written");
}

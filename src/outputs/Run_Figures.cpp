// SPDX-License-Identifier: Apache-2.0
// The figures both reports show.
#include "outputs/Run_Figures.h"

#include "batch/Batch_Files.h"
#include "report/Report_Schema.h"

std::array<Check_Figures, 3> Run_Checks(const Batch_Counts& c) {
  // Summed as Wide_Int, so adding up the files' counts cannot wrap before Balanced() compares
  // them: 10 loaded against 7 ordinary and 3 transfer records balances, 9 does not.
  Wide_Int loaded = 0;
  for (const File_Counts& f : c.payment_files) loaded += f.records_loaded;
  return {{{"records", "loaded ", loaded, c.ordinary_bus_records + c.ordinary_metro_records,
            c.transfer_records},
           {"bus total", "", Total_bus_fee, c.ordinary_bus_won, c.transfer_bus_won},
           {"metro total", "", Total_metro_fee, c.ordinary_metro_won, c.transfer_metro_won}}};
}

std::string Go_Ahead_Text(const Run_Identity& run) {
  // Zero or less means that no poll brought the go-ahead; the JSON report then gives a null poll
  // number.
  if (run.go_ahead_poll > 0) return "received at poll " + std::to_string(run.go_ahead_poll);
  return "not received after " + std::to_string(POLL_LIMIT) + " polls; settled anyway";
}

std::string File_Status_Text(const File_Digest& d) {
  // Tested before present, which would otherwise hide the change.
  if (d.changed) return FILE_STATUS_CHANGED;
  return d.present ? FILE_STATUS_PRESENT : FILE_STATUS_MISSING;
}

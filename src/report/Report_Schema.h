// SPDX-License-Identifier: Apache-2.0
// The schema of "Settlement_Report.json": every field name of the document and the words its
// status fields take. The writer (outputs/Settlement_Json.cpp, outputs/No_Result.cpp), the page
// reader (Report_Page_Fields.cpp) and --verify (control/Verify_Report.cpp) all spell them from
// here, so a renamed field is a change in this file alone.
#pragma once

#include <nlohmann/json.hpp>

// The document as the writer builds it and the pages read it: fields keep their order.
using Report_Json = nlohmann::ordered_json;

// The newest "format" of the document that the pages read; a newer one may mean other things.
constexpr int REPORT_FORMAT_READ = 1;

// The top level, in the order the writer puts them.
inline constexpr char FIELD_FORMAT[] = "format";
inline constexpr char FIELD_STATUS[] = "status";
inline constexpr char FIELD_FAILURE_REASON[] = "failure_reason";  // a failed run's only figure
inline constexpr char FIELD_WARNINGS_TOTAL[] = "warnings_total";
inline constexpr char FIELD_RUN[] = "run";
inline constexpr char FIELD_FILES[] = "files";
inline constexpr char FIELD_ORDINARY[] = "ordinary";
inline constexpr char FIELD_TRANSFER[] = "transfer";
inline constexpr char FIELD_TOTALS[] = "totals";
inline constexpr char FIELD_CHECKS[] = "checks";
inline constexpr char FIELD_WARNINGS[] = "warnings";
// With --archive only: trans_history.txt's size and digest (FIELD_SIZE, FIELD_SHA256), which the
// archive leaves out, and the entry's link to the one before it.
inline constexpr char FIELD_TRANSFER_HISTORY[] = "transfer_history";
inline constexpr char FIELD_ARCHIVE[] = "archive";
inline constexpr char FIELD_REJECTED_LINES[] = "rejected_lines";
inline constexpr char FIELD_REJECTED_BY_REASON[] = "rejected_by_reason";
inline constexpr char FIELD_REJECTED[] = "rejected";

// "run": the run's identity.
inline constexpr char FIELD_VERSION[] = "version";
inline constexpr char FIELD_BUSINESS_DATE[] = "business_date";
inline constexpr char FIELD_DIRECTORY[] = "directory";
inline constexpr char FIELD_STARTED[] = "started";
inline constexpr char FIELD_FINISHED[] = "finished";
inline constexpr char FIELD_GO_AHEAD[] = "go_ahead";
inline constexpr char FIELD_GO_AHEAD_POLL[] = "go_ahead_poll";
// Only in a run that settled the payment files of the report it replaced: that report's date.
inline constexpr char FIELD_REPEATS[] = "repeats_batch_of";

// "files": one entry per payment file (its status also FIELD_STATUS, in the file words below).
inline constexpr char FIELD_NAME[] = "name";
inline constexpr char FIELD_SIZE[] = "size";
inline constexpr char FIELD_SHA256[] = "sha256";
// "archive": the entry's directory name, the entry before it (null for the first) and the SHA-256
// of that entry's JSON report (null for the first).
inline constexpr char FIELD_ENTRY[] = "entry";
inline constexpr char FIELD_PREVIOUS[] = "previous";
inline constexpr char FIELD_PREVIOUS_SHA256[] = "previous_sha256";
inline constexpr char FIELD_LINES_READ[] = "lines_read";
inline constexpr char FIELD_RECORDS_LOADED[] = "records_loaded";
inline constexpr char FIELD_BLANK_LINES[] = "blank_lines";
inline constexpr char FIELD_LINES_REJECTED[] = "lines_rejected";

// "ordinary", its "metro_lines" and the "lines" of "transfer" ({FIELD_LINE, FIELD_RECORDS, ...}).
inline constexpr char FIELD_BUS_RECORDS[] = "bus_records";
inline constexpr char FIELD_BUS_WON[] = "bus_won";  // also in "totals"
inline constexpr char FIELD_METRO_RECORDS[] = "metro_records";
inline constexpr char FIELD_METRO_WON[] = "metro_won";  // also in "totals"
inline constexpr char FIELD_METRO_LINES[] = "metro_lines";
inline constexpr char FIELD_LINES[] = "lines";
inline constexpr char FIELD_LINE[] = "line";  // also of a rejected line
inline constexpr char FIELD_RECORDS[] = "records";
inline constexpr char FIELD_WON[] = "won";

// "transfer".
inline constexpr char FIELD_CARDS[] = "cards";
inline constexpr char FIELD_PAID_WON[] = "paid_won";
inline constexpr char FIELD_CREDITED_BUS_WON[] = "credited_bus_won";
inline constexpr char FIELD_CREDITED_METRO_WON[] = "credited_metro_won";
inline constexpr char FIELD_CREDITED_MINUS_PAID_WON[] = "credited_minus_paid_won";
inline constexpr char FIELD_CARDS_BY_RECORDS[] = "cards_by_records";  // [records, cards] pairs
// Names that documents of the same format written before had in "transfer"; the pages read them
// where the names above are absent.
inline constexpr char FIELD_OLD_CREDITED_MINUS_PAID[] = "credited_minus_paid";

// "totals".
inline constexpr char FIELD_BUS_LAST_TAG[] = "bus_last_tag";
inline constexpr char FIELD_METRO_LAST_TAG[] = "metro_last_tag";

// "checks": one entry per check ({FIELD_NAME, FIELD_WHOLE, FIELD_ORDINARY, FIELD_TRANSFER, ...}).
inline constexpr char FIELD_WHOLE[] = "whole";
inline constexpr char FIELD_BALANCED[] = "balanced";

// "warnings": one entry per file and kind.
inline constexpr char FIELD_FILE[] = "file";  // also of a rejected line; null for the run's own
inline constexpr char FIELD_KIND[] = "kind";
inline constexpr char FIELD_COUNT[] = "count";
inline constexpr char FIELD_FIRST_LINES[] = "first_lines";
inline constexpr char FIELD_FIRST_TEXTS[] = "first_texts";  // the visible text of each first line

// "rejected_by_reason": one entry per payment file and reason ({FIELD_FILE, FIELD_REASON,
// FIELD_COUNT}); "rejected": one entry per rejected line ({FIELD_FILE, FIELD_LINE, ...}).
inline constexpr char FIELD_REASON[] = "reason";
inline constexpr char FIELD_TEXT[] = "text";

// The words of the document's "status".
inline constexpr char STATUS_SETTLED[] = "settled";
inline constexpr char STATUS_SETTLED_WITH_WARNINGS[] = "settled with warnings";
inline constexpr char STATUS_FAILED[] = "failed";

// The words of a payment file's "status".
inline constexpr char FILE_STATUS_PRESENT[] = "present";
inline constexpr char FILE_STATUS_MISSING[] = "missing";
inline constexpr char FILE_STATUS_CHANGED[] = "changed while being read";

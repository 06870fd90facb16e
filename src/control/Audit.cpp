// SPDX-License-Identifier: Apache-2.0
// The audit's steps: select the entries, check each signature here, re-settle each entry with
// "fare-settle --verify" in a child process of its own (as many at once as --threads says, each on
// one thread), check each link, then print the verdicts and the statement.
#include "control/Audit.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "batch/Batch_Files.h"
#include "control/Audit_Command_Line.h"
#include "control/Audit_Entries.h"
#include "control/Audit_Signatures.h"
#include "control/Audit_Statement.h"
#include "control/Exit_Status.h"
#include "platform/Child_Processes.h"
#include "platform/Diagnostics.h"
#include "platform/Disk.h"
#include "platform/File_Compare.h"
#include "platform/Output_File.h"

namespace {

constexpr char SIGNATURE_FILE[] = "Settlement_Report.sig";

struct Audit_Run {
  std::string root;
  std::vector<Audit_Entry> all;  // every entry of ROOT, in order
  std::vector<size_t> audited;   // those in the period, as positions in all
  std::vector<Trusted_Key> keys;
  std::vector<Entry_Verdict> verdicts;  // one per audited entry
};

// Picks the entries of the period and reads their reports, and that of each entry one of them
// must link to (the day before --from's first day included).
void Select_Entries(const Audit_Line& line, Audit_Run* run) {
  run->all = List_Entries(run->root);
  std::set<std::string> wanted;
  for (size_t i = 0; i < run->all.size(); ++i) {
    const std::string& day = run->all[i].day;
    if ((!line.from.empty() && day < line.from) || (!line.to.empty() && day > line.to)) continue;
    run->audited.push_back(i);
    wanted.insert(run->all[i].name);
    wanted.insert(Expected_Previous(run->all, i));
  }
  for (Audit_Entry& entry : run->all) {
    if (wanted.count(entry.name) != 0) Read_Entry(run->root, &entry);
  }
}

// Checks the signature of an entry with the trusted keys into *verdict.
void Check_Entry_Signature(const Audit_Run& run, const Audit_Entry& entry, Entry_Verdict* verdict) {
  if (run.keys.empty()) {
    verdict->signature = "signature not checked (no --trust-key)";
    return;
  }
  if (!entry.problem.empty()) {
    verdict->problems.push_back("signature not checked: " + entry.problem);
    verdict->signature_problem = true;
    return;
  }
  std::string signature, error;
  const std::string path = run.root + "/" + entry.name + "/" + SIGNATURE_FILE;
  File_Outcome got = Read_Whole_File(The_Disk, path, &signature, &error, 4096);
  if (got == FILE_FAILED) Fail_Run(error);
  Signature_Verdict checked =
      Check_Signature(run.keys, entry.day, entry.json, signature, got == FILE_MISSING);
  verdict->signature = checked.text;
  if (!checked.holds) {
    verdict->problems.push_back(checked.text);
    verdict->signature_problem = true;
  }
}

// Returns true when a line of --verify's output names a difference: a check of one of the day's
// files that does not hold, or a reason on stderr why it cannot verify. Its other lines (what it
// found, the verdict) are not problems of their own.
bool Verify_Line_Differs(const std::string& line) {
  if (line.rfind("fare-settle:", 0) == 0) return true;
  const size_t colon = line.find(": ");
  if (colon == std::string::npos) return false;
  const std::string file = line.substr(0, colon), verdict = line.substr(colon + 2);
  bool checked = file == BUS_TOTAL_FILE || file == METRO_TOTAL_FILE || file == TRANS_HISTORY_FILE ||
                 file == REPORT_FILE || file == REPORT_JSON_FILE || file == REPORT_HTML_FILE ||
                 file == REPORT_SIG_FILE;
  for (const char* payment : PAYMENT_FILES) checked = checked || file == payment;
  if (!checked) return false;
  for (const char* holds : {"matches", "figures match", "not compared", "holds"}) {
    if (verdict.rfind(holds, 0) == 0) return false;
  }
  return true;
}

// Takes the differences a child's --verify found into *verdict.
void Take_Resettlement(const Child_Run& child, Entry_Verdict* verdict) {
  if (child.exit_status == EXIT_SETTLED) return;
  size_t found = 0;
  for (size_t at = 0; at < child.output.size();) {
    size_t end = child.output.find('\n', at);
    if (end == std::string::npos) end = child.output.size();
    const std::string line = child.output.substr(at, end - at);
    at = end + 1;
    if (!Verify_Line_Differs(line)) continue;
    verdict->problems.push_back("re-settlement: " + line);
    ++found;
  }
  if (found == 0) {
    verdict->problems.push_back("re-settlement: fare-settle --verify ended with status " +
                                std::to_string(child.exit_status));
  }
}

// Re-settles every audited entry in a child process, as many at once as threads says.
void Resettle_Entries(Audit_Run* run, int threads) {
  std::vector<Child_Run> children;
  for (size_t i : run->audited) {
    Child_Run child;
    child.args = {"--verify", "-C", run->root + "/" + run->all[i].name, "--threads", "1"};
    children.push_back(child);
  }
  const bool progress = isatty(STDERR_FILENO) == 1;
  size_t ended = 0;
  Run_Children(Own_Executable(), &children, threads, [&](size_t) {
    ++ended;
    if (progress) {
      (void)std::fprintf(stderr, "\raudit: %zu of %zu days re-settled", ended, children.size());
    }
  });
  if (progress) (void)std::fputs("\n", stderr);
  for (size_t k = 0; k < children.size(); ++k) Take_Resettlement(children[k], &run->verdicts[k]);
}

// Prints each audited entry's line or problems, the statement, and writes its JSON; returns the
// exit status.
int Tell(const Audit_Run& run, const Audit_Line& line) {
  std::vector<const Audit_Entry*> entries;
  bool signature_problem = false, problem = false;
  std::string text;
  for (size_t k = 0; k < run.audited.size(); ++k) {
    const Audit_Entry& entry = run.all[run.audited[k]];
    const Entry_Verdict& verdict = run.verdicts[k];
    entries.push_back(&entry);
    signature_problem = signature_problem || verdict.signature_problem;
    problem = problem || !verdict.problems.empty();
    for (const std::string& p : verdict.problems) text += entry.name + ": " + p + "\n";
    if (!verdict.problems.empty()) continue;
    const std::string previous = Expected_Previous(run.all, run.audited[k]);
    text += entry.name + ": audited: " + verdict.signature + "; re-settled alike; linked to " +
            (previous.empty() ? std::string("none (the first entry)") : previous) + "\n";
  }
  const int status = signature_problem ? EXIT_UNSIGNED : problem ? EXIT_DIFFERS : EXIT_SETTLED;
  text += Statement_Text(entries, run.verdicts);
  (void)std::fputs(text.c_str(), stdout);
  Flush_Stdout();
  if (!line.statement.empty()) {
    std::string error;
    if (!Write_Whole_File(line.statement, Statement_Json(entries, run.verdicts, status), true,
                          &error)) {
      Fail_Run(error);
    }
  }
  return status;
}

int Audit(const Audit_Line& line) {
  Audit_Run run;
  run.root = line.root;
  run.keys = Read_Trusted_Keys(line.keys);
  Select_Entries(line, &run);
  if (run.audited.empty()) Fail_Run(run.root + ": no archived day in the period");
  run.verdicts.resize(run.audited.size());
  for (size_t k = 0; k < run.audited.size(); ++k) {
    Check_Entry_Signature(run, run.all[run.audited[k]], &run.verdicts[k]);
  }
  const unsigned hardware = std::max(1U, std::thread::hardware_concurrency());
  Resettle_Entries(&run, line.threads != 0 ? line.threads : static_cast<int>(hardware));
  for (size_t k = 0; k < run.audited.size(); ++k) {
    for (const std::string& p : Link_Problems(run.all, run.audited[k])) {
      run.verdicts[k].problems.push_back(p);
    }
  }
  return Tell(run, line);
}

}  // namespace

int Audit_Archive(int argc, char** argv) noexcept {
  try {
    Audit_Line line;
    int status = Read_Audit_Line(argc, argv, &line);
    if (status != -1) return status;
    if (line.root.empty()) {
      Diagnose("option --audit needs the archive's directory; try 'fare-settle --audit --help'");
      return EXIT_USAGE;
    }
    std::error_code failed;
    if (!std::filesystem::is_directory(line.root, failed)) {
      Diagnose(line.root + ": cannot audit: not a directory");
      return EXIT_USAGE;
    }
    return Audit(line);
  } catch (const Run_Failure& failure) {
    Diagnose(std::string("cannot audit: ") + failure.what());
  } catch (const std::bad_alloc&) {
    Diagnose("cannot audit: out of memory");
  } catch (const std::exception& error) {
    Diagnose(std::string("cannot audit: ") + error.what());
  }
  return EXIT_FAILED;
}

// SPDX-License-Identifier: Apache-2.0
// An archive's entries as the audit reads them: DAY/ and its corrections DAY.N/, in order, each
// with its JSON report's bytes, digest, figures and link to the entry before it.
#pragma once

#include <map>
#include <string>
#include <vector>

struct Audit_Entry {
  std::string name;     // the directory's name: DAY or DAY.N
  std::string day;      // DAY
  int correction = 0;   // N; 0 for the day's first entry
  std::string problem;  // why its report cannot be read; empty when it was
  std::string json, json_sha256;
  // Its figures.
  std::string status, business_date;
  long long bus_won = 0, metro_won = 0, bus_records = 0, metro_records = 0;
  // Its link: the names of itself and of the previous entry it gives ("" for none), and that
  // entry's report digest.
  bool linked = false;
  std::string link_entry, link_previous, link_previous_sha256;
};

// Reads name as an entry's name into *day and *correction. Returns false for any other name.
bool Entry_Name(const std::string& name, std::string* day, int* correction);

// Returns the names of ROOT's entries in order: by day, each day's corrections after it. Throws
// Run_Failure when ROOT cannot be read.
std::vector<Audit_Entry> List_Entries(const std::string& root);

// Reads entry's report from ROOT into its fields, or sets its problem.
void Read_Entry(const std::string& root, Audit_Entry* entry);

// Returns the name of the entry that entries[i] must link to: the day's entry before it for a
// correction, else the newest day before its day; empty for the first.
std::string Expected_Previous(const std::vector<Audit_Entry>& entries, size_t i);

// Returns the problems of entries[i]'s link ("chain broken: ..."), each without the entry's name;
// none when it holds. entries[i] and the entry it must link to have been read.
std::vector<std::string> Link_Problems(const std::vector<Audit_Entry>& entries, size_t i);

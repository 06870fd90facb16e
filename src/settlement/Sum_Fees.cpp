// SPDX-License-Identifier: Apache-2.0
// Summing one list's fees, on one thread or on the worker pool.
#include "settlement/Sum_Fees.h"

#include <vector>

#include "platform/Worker_Pool.h"
#include "records/History_List.h"
#include "records/List_Runs.h"

namespace {

// Records in a run of the list when the loader recorded none.
constexpr size_t SUM_PIECE = size_t{1} << 16;

}  // namespace

int64_t Parallel_Sum_Fees(const History_Node* header, const History_Node* tailer,
                          long long* records) {
  std::vector<Record_Run> runs = List_Runs(header, tailer, Piece_Size(SUM_PIECE));
  std::vector<int64_t> sums(runs.size());
  auto sum_run = [&](size_t k, int) {
    int64_t sum = 0;
    const History_Node* p = runs[k].first;
    for (size_t i = 0; i < runs[k].count; ++i, p = Next(p)) sum += Fee_Of(p);
    sums[k] = sum;
  };
  Run_Tasks(runs.size(), sum_run);
  // Integer addition in any grouping gives the same sum, and it cannot overflow (see Sum_Fees).
  int64_t sum = 0;
  long long n = 0;
  for (size_t k = 0; k < runs.size(); ++k) {
    sum += sums[k];
    n += static_cast<long long>(runs[k].count);
  }
  *records += n;
  return sum;
}

int64_t Sum_Fees(const History_Node* header, const History_Node* tailer, long long* records) {
  // Cutting a list without recorded runs takes a walk that costs as much as the sum itself.
  if (Has_Recorded_Runs(header)) {
    return Parallel_Sum_Fees(header, tailer, records);
  }
  // 2^63 / 2^31 records would be needed to overflow: no overflow check is required here.
  int64_t sum = 0;
  long long n = 0;
  for (const History_Node* p = Next(header); p != tailer; p = Next(p)) {
    sum += Fee_Of(p);
    ++n;
  }
  *records += n;
  return sum;
}

// Summing one list's fees.
#include "settlement/Sum_Fees.h"

#include "records/History_List.h"

int64_t Sum_Fees(const History_Node* header, const History_Node* tailer, long long* records) {
  // 2^63 / 2^31 records would be needed to overflow: no overflow check is required here.
  int64_t sum = 0;
  long long n = 0;
  for (const History_Node* p = Next(header); p != tailer; p = Next(p)) {
    sum += p->fee;
    ++n;
  }
  *records += n;
  return sum;
}

// Summing one list's fees.
#include "settlement/Sum_Fees.h"

int64_t Sum_Fees(const History_Node* header, const History_Node* tailer, long long* records) {
  // 2^63 / 2^31 records would be needed to overflow: no overflow check is required here.
  int64_t sum = 0;
  long long n = 0;
  for (const History_Node* p = header->next; p != tailer; p = p->next) {
    sum += p->fee;
    ++n;
  }
  *records += n;
  return sum;
}

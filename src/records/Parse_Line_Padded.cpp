// SPDX-License-Identifier: Apache-2.0
// The choice of a parse path for a padded line.
// Changes here are checked with bench/ (batch_bench, the 10 M record run).
#include "records/Parse_Line_Padded.h"

#include "records/Parse_Line.h"
#include "records/Parse_Line_Vector.h"

Parse_Status Parse_Line_Padded(const char* line, size_t len, History_Node* node,
                               Number_Form* form) {
  if (len <= VECTOR_LINE && Vector_Limit != VECTOR_NONE) {
    return Vector_Parse_Line(line, len, node, form);
  }
  return Parse_Line(line, len, node, form);
}

Parse_Status Parse_Line_Padded(const char* line, size_t len, History_Node* node) {
  Number_Form form;
  return Parse_Line_Padded(line, len, node, &form);
}

// SPDX-License-Identifier: Apache-2.0
// The parse of a line inside a buffer: short lines take the vector paths of Parse_Line_Vector.h
// where the processor has them, the others Parse_Line; every path gives what Parse_Line gives.
#pragma once

#include <cstddef>

#include "records/History_Node.h"
#include "records/Line_Format.h"

// The same as Parse_Line, for a line followed by at least LINE_PADDING readable bytes (whatever
// their values): short lines are then split with vector compares where the processor has them,
// and their digits converted eight at a time.
Parse_Status Parse_Line_Padded(const char* line, size_t len, History_Node* node);

// The same, and on PARSE_OK also sets *form as Parse_Line does. A line whose number fields are
// digit runs only is told apart at no cost beyond one store; only the others are looked at.
Parse_Status Parse_Line_Padded(const char* line, size_t len, History_Node* node, Number_Form* form);

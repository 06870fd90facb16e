// SPDX-License-Identifier: Apache-2.0
// The vector paths of Parse_Line_Padded, internal to records/ and its tests: short lines split
// with SSE2 or AVX2 compares, each giving exactly what Parse_Line gives, and the hooks that let a
// test pick the path.
#pragma once

#include <cstddef>

#include "records/History_Node.h"
#include "records/Line_Format.h"

// The one guard for the vector code: x86-64 (where SSE2 is always there) with the GCC or clang
// intrinsics and target attributes. Elsewhere Parse_Line_Padded is Parse_Line.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define FARE_VECTOR_PARSE 1
#endif

// The vector paths, narrowest first. Lines of up to 32 bytes take AVX2 where the processor has
// it, lines of up to VECTOR_LINE bytes SSE2; longer ones take Parse_Line.
enum Vector_Width { VECTOR_NONE, VECTOR_SSE2, VECTOR_AVX2 };

constexpr size_t VECTOR_LINE = 64;
static_assert(VECTOR_LINE <= LINE_PADDING, "a vector path reads no further than the padding");

// The widest path Parse_Line_Padded takes: from the start of the program the widest this build
// and this processor offer (VECTOR_NONE without FARE_VECTOR_PARSE); only Limit_Vector_Width
// changes it.
extern Vector_Width Vector_Limit;

// Returns the widest path this build and this processor offer.
Vector_Width Widest_Vector_Width();

// Makes Parse_Line_Padded take no path wider than width (so tests reach each one). Returns the
// limit before.
Vector_Width Limit_Vector_Width(Vector_Width width);

// Parse_Line for a line of at most VECTOR_LINE bytes followed by LINE_PADDING readable bytes, on
// the widest path Vector_Limit allows, also setting *form on PARSE_OK. Called only while
// Vector_Limit is not VECTOR_NONE.
Parse_Status Vector_Parse_Line(const char* line, size_t len, History_Node* node, Number_Form* form);

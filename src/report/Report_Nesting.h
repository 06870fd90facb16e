// SPDX-License-Identifier: Apache-2.0
// How deep a day's JSON document nests, counted in one pass that keeps no tree and does not
// recurse, so that a document nested far deeper than the schema is refused before it is built.
#pragma once

#include <string>

// The deepest nesting a day's document has: the report object, an array in it, an object in
// that array, an array in that object (warnings[].first_lines).
inline constexpr int REPORT_NESTING_MAX = 4;

// Returns true when the objects and arrays of text nest deeper than max_depth (the outermost one
// is depth 1), counting up to the first one past it. Text that is not JSON is left to the parser
// that follows: it gives false, unless it was already too deep before its fault.
bool Nests_Deeper_Than(const std::string& text, int max_depth);

// "nested deeper than N levels": the reason a reader gives for such a document.
std::string Nesting_Refusal(int max_depth);

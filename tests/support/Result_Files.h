// SPDX-License-Identifier: Apache-2.0
// Checks on the operator total files left by a run.
#pragma once

#include <string>

// Returns true when name is a regular file (not a link, directory or device) whose content has
// the form of a total, "LASTTAG,OPERATOR,TOTAL": three signed decimal numbers joined by commas.
bool Claims_Result(const std::string& name);

// SPDX-License-Identifier: Apache-2.0
// The settlement reports with the figures that differ from run to run (the version, the start and
// finish times) masked, so that two runs of one batch can be compared byte for byte.
#pragma once

#include <string>

// Returns report (the text or the JSON report, or the page) with the values of "version", the
// business date, the batch directory, "started" and "finished" replaced by "<varies>".
std::string Mask_Run_Identity(const std::string& report);

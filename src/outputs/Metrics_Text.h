// SPDX-License-Identifier: Apache-2.0
// Pieces of the Prometheus text format, built in fixed buffers and read back from an earlier
// file, allocating nothing: the metrics file is written on the failure path too.
#pragma once

#include "platform/Fixed_Text.h"

// Adds "# HELP NAME HELP" and "# TYPE NAME gauge".
void Add_Head(Fixed_Text* text, const char* name, const char* help) noexcept;

// Adds "NAME{LABELS} VALUE"; labels may be empty.
void Add_Sample(Fixed_Text* text, const char* name, const char* labels, long long value) noexcept;

// Adds a gauge without labels: its head and its one sample.
void Add_Gauge(Fixed_Text* text, const char* name, const char* help, long long value) noexcept;

// Adds a gauge with one sample for each of the count label values, label="VALUE": 1 for the one
// at index chosen, 0 for the others (all 0 when chosen is out of range).
void Add_One_Of(Fixed_Text* text, const char* name, const char* help, const char* label,
                const char* const* values, int count, int chosen) noexcept;

// Returns true when old (text ended by a zero) has a sample of the gauge name without labels,
// with its value in *value.
bool Gauge_In(const char* old, const char* name, long long* value) noexcept;

// Adds every line of old (text ended by a zero) but those of the metric name: its head and its
// samples.
void Add_All_But(Fixed_Text* text, const char* old, const char* name) noexcept;

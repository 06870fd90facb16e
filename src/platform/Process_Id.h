// SPDX-License-Identifier: Apache-2.0
// The running process's id, for names that must differ between processes (a temporary file).
#pragma once

// Returns the id the system gives this process.
long long Process_Id() noexcept;

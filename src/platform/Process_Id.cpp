// SPDX-License-Identifier: Apache-2.0
// The process id on POSIX systems and on Windows.
#include "platform/Process_Id.h"

#ifdef _WIN32
#include <process.h>

long long Process_Id() noexcept { return _getpid(); }
#else
#include <unistd.h>

long long Process_Id() noexcept { return getpid(); }
#endif

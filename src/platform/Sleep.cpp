// SPDX-License-Identifier: Apache-2.0
// Portable millisecond sleep.
#include "platform/Sleep.h"

#include <chrono>
#include <thread>

void Real_Sleep_Ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void (*Sleep_Ms)(int ms) = Real_Sleep_Ms;

// SPDX-License-Identifier: Apache-2.0
// The one-second pause between polls of the flag. Tests put a recorder in Sleep_Ms's place so the
// wait runs in-process without waiting.
#pragma once

// Sleeps for ms milliseconds with the standard library's clock.
void Real_Sleep_Ms(int ms);

// The sleep the program uses; Real_Sleep_Ms unless a test replaced it.
extern void (*Sleep_Ms)(int ms);

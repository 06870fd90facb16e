// SPDX-License-Identifier: Apache-2.0
// The run and its failure path.
#include "control/Run_Settlement.h"

#include <exception>
#include <new>

#include "control/Exit_Status.h"
#include "control/Initiation_control.h"
#include "outputs/Archive.h"
#include "outputs/Metrics_File.h"
#include "outputs/No_Result.h"
#include "platform/Diagnostics.h"
#include "platform/Fixed_Text.h"

namespace {

// The reason of the last failure, copied so that it outlives its exception.
char failure_reason[1024];

void Keep_Reason(const char* prefix, const char* reason) {
  Fixed_Text kept{failure_reason, sizeof failure_reason - 1};  // room kept for the zero
  kept.Add_Cut(prefix);
  kept.Add_Cut(reason);
  failure_reason[kept.used] = '\0';
}

}  // namespace

int Run_Settlement() noexcept {
  failure_reason[0] = '\0';
  Wait_Ended = false;
  Clear_Stdout_Failure();
  Note_Metrics_Start();
  try {
    Start_Up();
    Initiation_Control();
    bool told = Write_Metrics(true) && !Stdout_Failed();
    return told ? EXIT_SETTLED : EXIT_SETTLED_NOT_TOLD;
  } catch (const Run_Failure& failure) {
    Keep_Reason("", failure.what());
  } catch (const std::bad_alloc&) {
    Keep_Reason("", "out of memory; no result is written");
  } catch (const std::exception& error) {
    Keep_Reason("unexpected error, no result is written: ", error.what());
  } catch (...) {
    Keep_Reason("", "unexpected error; no result is written");
  }
  Drop_Archive();
  Leave_No_Result(failure_reason, Wait_Ended);
  (void)Write_Metrics(false);  // a failure is reported by it; the run has failed anyway
  return EXIT_FAILED;
}

const char* Failure_Reason() noexcept { return failure_reason; }

// SPDX-License-Identifier: Apache-2.0
// Resolving and checking the root of --archive.
#include "control/Archive_Option.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "control/Exit_Status.h"
#include "outputs/Archive.h"
#include "platform/Diagnostics.h"
#include "platform/Key_Path.h"
#include "platform/Utc_Time.h"

namespace fs = std::filesystem;

int Take_Archive_Root(Command_Line* line) noexcept {
  if (line->archive.empty()) return GO_ON;
  try {
    std::error_code error;
    fs::path root = fs::absolute(line->archive, error);
    if (error) {
      Diagnose("--archive " + line->archive + ": cannot resolve this path: " + error.message());
      return EXIT_USAGE;
    }
    if (line->date.empty()) line->date = Utc_Now_Iso8601().substr(0, 10);
    std::string path = root.lexically_normal().string(), problem;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!Ask_For_Archive(path, line->date, &problem)) {
      Diagnose("--archive " + problem);
      return EXIT_USAGE;
    }
    // The directories above ROOT may not be changed by others either, or the group of a batch
    // directory holding it could rename a day away or make tomorrow's in advance.
    if (!Key_Path_Is_Safe(fs::path(path).parent_path().string(), &problem)) {
      Stop_Archiving();
      Diagnose("--archive " + path + ": refused: " + problem);
      return EXIT_USAGE;
    }
    return GO_ON;
  } catch (...) {  // memory ran out: say it without building a message
    Diagnose_Raw("out of memory while checking the archive; nothing is done");
    return EXIT_FAILED;
  }
}

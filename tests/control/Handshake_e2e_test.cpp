// SPDX-License-Identifier: Apache-2.0
// The terminal handshake of the real fare-settle: which flag contents start the run at once, and
// a go-ahead written by fare-terminal while the program waits.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/Child_Process.h"
#include "support/Result_Files.h"
#include "support/Test_Support.h"

namespace fs = std::filesystem;

namespace {

// The console output of a run over a directory without payment files.
constexpr char ZERO_RUN_OUTPUT[] = "wait\n-Result-\nBus: 0 Won\nMetro: 0 Won\n";

// Far below the 180 s that a missed go-ahead would cost, far above the 1 s a run takes.
constexpr int RUN_LIMIT_SECONDS = 60;

// One working directory per flag content, all under the test's temporary directory.
struct Case_Dir {
  std::string content;  // "<missing>": no flag file
  std::string path;
};

std::vector<Case_Dir> Make_Case_Dirs(const Temp_Dir& root, const std::vector<std::string>& flags) {
  std::vector<Case_Dir> dirs;
  for (const std::string& flag : flags) {
    std::string path = root.Path() + "/case" + std::to_string(dirs.size());
    fs::create_directory(path);
    if (flag != "<missing>") Write_Text(path + "/enable.txt", flag);
    dirs.push_back({flag, path});
  }
  return dirs;
}

TEST(HandshakeE2e, GoAheadContentsStartTheRunAtTheFirstPoll) {
  Temp_Dir root;
  std::vector<Case_Dir> dirs = Make_Case_Dirs(root, {"1", "1\n", " 1", "01", "+1"});
  std::vector<std::unique_ptr<Child_Process>> runs;
  for (const Case_Dir& d : dirs) {
    runs.push_back(
        std::make_unique<Child_Process>(FARE_SETTLE_EXE, std::vector<std::string>{}, d.path));
  }
  for (size_t i = 0; i < dirs.size(); ++i) {
    SCOPED_TRACE("flag \"" + dirs[i].content + "\"");
    Run_Result run = runs[i]->Wait(RUN_LIMIT_SECONDS);
    ASSERT_EQ(run.exit_status, 0) << "still waiting after " << RUN_LIMIT_SECONDS << " s";
    EXPECT_EQ(run.out, ZERO_RUN_OUTPUT);
    EXPECT_EQ(Read_Text(dirs[i].path + "/enable.txt"), "0");
    Expect_Results("0,1,0", "0,0,0", dirs[i].path);
  }
}

TEST(HandshakeE2e, NotReadyContentsWaitUntilTheTerminalWritesTheGoAhead) {
  Temp_Dir root;
  std::vector<Case_Dir> dirs = Make_Case_Dirs(root, {"0", "2", "10", "-1", "", "x", "<missing>"});
  std::vector<std::unique_ptr<Child_Process>> runs;
  for (const Case_Dir& d : dirs) {
    runs.push_back(std::make_unique<Child_Process>(FARE_SETTLE_EXE, std::vector<std::string>{},
                                                   d.path, Real_Sleep()));
  }
  // Let every run make a few polls.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  for (size_t i = 0; i < dirs.size(); ++i) {
    SCOPED_TRACE("flag \"" + dirs[i].content + "\"");
    EXPECT_TRUE(runs[i]->Running()) << "the run did not wait";
    EXPECT_EQ(runs[i]->Output_So_Far(), "wait\n");
    EXPECT_FALSE(File_Exists(dirs[i].path + "/Total_Bus_Data.txt"));
    EXPECT_FALSE(File_Exists(dirs[i].path + "/trans_history.txt"));
    EXPECT_EQ(Read_Text(dirs[i].path + "/enable.txt"), dirs[i].content)
        << "the waiting program only reads the flag";
  }
  // Now the terminal gives the go-ahead and waits for the flag to return to 0.
  std::vector<std::unique_ptr<Child_Process>> terminals;
  for (const Case_Dir& d : dirs) {
    terminals.push_back(std::make_unique<Child_Process>(
        FARE_TERMINAL_EXE,
        std::vector<std::string>{d.path, "--timeout", std::to_string(RUN_LIMIT_SECONDS)},
        root.Path()));
  }
  for (size_t i = 0; i < dirs.size(); ++i) {
    SCOPED_TRACE("flag \"" + dirs[i].content + "\"");
    Run_Result run = runs[i]->Wait(RUN_LIMIT_SECONDS);
    ASSERT_EQ(run.exit_status, 0) << "the go-ahead was not seen";
    EXPECT_EQ(run.out, ZERO_RUN_OUTPUT);
    Run_Result terminal = terminals[i]->Wait(RUN_LIMIT_SECONDS);
    EXPECT_EQ(terminal.exit_status, 0) << terminal.err;
    EXPECT_EQ(Read_Text(dirs[i].path + "/enable.txt"), "0");
    EXPECT_EQ(Read_Text(dirs[i].path + "/Total_Bus_Data.txt"), "0,1,0");
  }
}

}  // namespace

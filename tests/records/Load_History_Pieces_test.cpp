// SPDX-License-Identifier: Apache-2.0
// Load_History_File with each window cut into many pieces, on one thread and on several, against
// each window taken as one piece (one thread, no piece limit) on tricky files: the same list,
// counts, rejected lines, odd lines, stderr text, reads and live nodes, with pieces cut small so
// that lines fall on every piece edge.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/Disk.h"
#include "platform/Window_Reader.h"
#include "platform/Worker_Pool.h"
#include "records/Card_Key.h"
#include "records/History_List.h"
#include "records/List_Runs.h"
#include "records/Load_History_File.h"
#include "records/Node_Pool.h"
#include "support/Swaps.h"
#include "support/Test_Support.h"

namespace {

// Loads the same file repeatedly under different thread counts, piece limits and read sizes, and
// requires the results to agree. Load swaps in a logging disk, sets the thread count and piece
// limit, fills a fresh list and packs what came out into an Outcome, which Expect_Same compares
// with a baseline Outcome. The disk in use, thread count, piece limit and kept windows are shared
// state, so they are put back before other tests run. The last test looks instead at the runs
// recorded while an empty list is filled.
constexpr char FILE_NAME[] = "history.txt";

// A disk over the real one that logs every read's size and result, may cut each read short, and
// may fail one read (1-based) with "Input/output error".
class Read_Log_Disk : public Disk {
 public:
  size_t most_per_read = 0;  // 0: no cut
  // Reads are numbered from 1, so 0 matches none of them and lets the load succeed.
  long fail_read = 0;
  // Belongs to the disk, not to one file, so numbering would run on across several opened files.
  // It takes no lock: reads must not overlap.
  std::vector<long long> reads;  // asked size, then result, for each read

  // When the real disk cannot open the file, its error and missing flag reach the caller
  // unchanged.
  std::unique_ptr<Read_File> Open_Read(const std::string& path, std::string* err,
                                       bool* missing) override {
    std::unique_ptr<Read_File> real = Real_Disk()->Open_Read(path, err, missing);
    if (!real) return nullptr;
    return std::make_unique<Logged_File>(this, std::move(real));
  }
  std::unique_ptr<Write_File> Open_Write(const std::string& path, Write_Mode mode,
                                         std::string* err) override {
    return Real_Disk()->Open_Write(path, mode, err);
  }
  bool Path_Identity(const std::string& path, File_Identity* out, std::string* err) override {
    return Real_Disk()->Path_Identity(path, out, err);
  }

 private:
  // Points back to the disk for its settings and log, so the disk must outlive the files it opens.
  class Logged_File : public Read_File {
   public:
    Logged_File(Read_Log_Disk* disk, std::unique_ptr<Read_File> real)
        : disk_(disk), real_(std::move(real)) {}
    long long Read(char* buf, size_t n, std::string* err) override {
      disk_->reads.push_back(static_cast<long long>(n));
      long long got = -1;
      // The asked size is already logged, so the log length is odd here and halving it gives the
      // number of finished reads: at the third read 5 / 2 + 1 = 3.
      if (static_cast<long>(disk_->reads.size() / 2 + 1) == disk_->fail_read) {
        *err = "Input/output error";
      } else {
        size_t most = disk_->most_per_read;
        // A cut read returns fewer bytes than asked although the file goes on: with a cut of 37, a
        // request for 4096 gives at most 37. The loader must not take that for the end.
        got = real_->Read(buf, most != 0 && n > most ? most : n, err);
      }
      // A failed read is logged as -1, which keeps the log in pairs and the numbering right.
      disk_->reads.push_back(got);
      return got;
    }
    bool Check_Regular(std::string* err) override { return real_->Check_Regular(err); }
    bool Identity(File_Identity* out, std::string* err) override {
      return real_->Identity(out, err);
    }

   private:
    Read_Log_Disk* disk_;
    std::unique_ptr<Read_File> real_;
  };
};

// Keeps every odd line told, as "kind line text".
struct Oddity_Log : Oddity_Sink {
  std::vector<std::string> notes;
  // Builds the text from its length, so a zero byte inside a line is kept in the note.
  void Note(Line_Oddity kind, long long line, const char* text, size_t len) override {
    notes.push_back(std::to_string(kind) + ' ' + std::to_string(line) + ' ' +
                    std::string(text, len));
  }
};

// Everything one load gives.
struct Outcome {
  Load_Result result;
  std::string error, list, diagnostics;
  // live is the change in live nodes over the load, not their total.
  long long lines_read, records, blank, rejected_lines, live;
  std::vector<std::string> rejected, notes;
  std::vector<long long> reads;
};

// Callers fill this by position: {1, 0, 37, 0} is one thread, no piece limit, reads cut at 37
// bytes and no failing read.
struct Settings {
  int threads;
  size_t piece_limit;
  size_t most_per_read;
  long fail_read;
};

// Loads FILE_NAME into a fresh list with the given settings.
Outcome Load(const Settings& s) {
  // Declared before the swap that points to it, so it is destroyed after the swap.
  Read_Log_Disk disk;
  disk.most_per_read = s.most_per_read;
  disk.fail_read = s.fail_read;
  Disk_Swap swap(&disk);
  int saved_threads = Thread_Count();
  Set_Thread_Count(s.threads);
  Set_Piece_Limit(s.piece_limit);
  History_Node* header;
  History_Node* tailer;
  Init_List(&header, &tailer);
  Outcome out{};
  File_Counts counts;
  Rejected_Lines rejected;
  rejected.texts = "kept";  // what came before stays
  Oddity_Log oddities;
  // Taken after Init_List, so that making the list does not count as a change caused by the load.
  long long live_before = Live_Nodes();
  testing::internal::CaptureStderr();
  out.result = Load_History_File(FILE_NAME, tailer, &counts, &rejected, &oddities, &out.error);
  out.diagnostics = testing::internal::GetCapturedStderr();
  Set_Piece_Limit(0);
  Set_Thread_Count(saved_threads);
  // The records are still linked here, so a failed load must give 0 to show that it released what
  // it had built.
  out.live = Live_Nodes() - live_before;
  out.list = List_Text(header, tailer);
  out.lines_read = counts.lines_read;
  out.records = counts.records_loaded;
  out.blank = counts.blank_lines;
  out.rejected_lines = counts.lines_rejected;
  for (const Rejected_Line& r : rejected.lines) {
    out.rejected.push_back(std::string(r.file) + ':' + std::to_string(r.line) + ':' + r.reason +
                           ':' + std::string(Rejected_Text(rejected, r)));
  }
  EXPECT_EQ(rejected.texts.substr(0, 4), "kept");
  out.notes = oddities.notes;
  out.reads = disk.reads;
  return out;
}

// Uses EXPECT throughout, so one mismatch still shows the others. Comparing reads demands the same
// request sizes in the same order, whatever the threads and pieces.
void Expect_Same(const Outcome& want, const Outcome& got, const std::string& where) {
  EXPECT_EQ(got.result, want.result) << where;
  EXPECT_EQ(got.error, want.error) << where;
  EXPECT_EQ(got.list, want.list) << where;
  EXPECT_EQ(got.diagnostics, want.diagnostics) << where;
  EXPECT_EQ(got.lines_read, want.lines_read) << where;
  EXPECT_EQ(got.records, want.records) << where;
  EXPECT_EQ(got.blank, want.blank) << where;
  EXPECT_EQ(got.rejected_lines, want.rejected_lines) << where;
  EXPECT_EQ(got.live, want.live) << where;
  EXPECT_EQ(got.rejected, want.rejected) << where;
  EXPECT_EQ(got.notes, want.notes) << where;
  EXPECT_EQ(got.reads, want.reads) << where;
}

// A file of many short lines of every kind, in an order fixed by seed.
std::string Mixed_Lines(unsigned seed, int lines) {
  // The explicit length 11 keeps the zero byte and the E after it; without it the string would end
  // at D, after 9 bytes. The runs of 98 and 99 digits lie on either side of a length limit: with
  // the line feed they take 99 and 100 bytes.
  const std::vector<std::string> kinds = {"1,1,0,1050,A",
                                          "2,0,0,250,B\r",
                                          "",
                                          " , ,",
                                          "3,0,0",
                                          "99999999999,1,0,5,C",
                                          "4,1,0,5,CARDID12345",
                                          std::string("5,1,0,5,D\0E", 11),
                                          "6O,1,0,1050,F",
                                          "tag,mode,code,fee,card",
                                          "\t7\t0\t3\t850\tA01\tX9",
                                          std::string(98, '8'),
                                          std::string(99, '9'),
                                          std::string(150, '7') + ",1,0,5,G"};
  // The standard fixes this generator's sequence, and a plain modulo picks the kind, so a seed
  // gives the same file everywhere.
  std::mt19937 random(seed);
  std::string text;
  for (int i = 0; i < lines; ++i) text += kinds[random() % kinds.size()] + '\n';
  return text;
}

struct File_Case {
  const char* name;
  std::string text;
};

// The padded cases step over the length limit one byte at a time. The record "1,1,0,5,Z" has 9
// bytes, so 90 spaces make a last line of 99 and 91 make 100; with line feeds, 89 and 90 spaces
// make 99 and 100 bytes in total.
const File_Case FILE_CASES[] = {
    {"Empty", ""},
    {"OneLine", "1,1,0,1050,A\n"},
    {"OneLineWithoutLineFeed", "1,1,0,1050,A"},
    {"CrLfAndBlankLines", "1,1,0,1050,A\r\n\r\n\n2,0,0,250,B\r\n , ,\n3,0,0,900,C\r\n"},
    {"ByteOrderMarkAndHeader", "\xEF\xBB\xBFtag,mode,code,fee,card\n1,1,0,1050,A\n"},
    {"ByteOrderMarkOnALongFirstLine", "\xEF\xBB\xBF" + std::string(120, 'x') + "\n1,1,0,5,A\n"},
    {"LastLineOf99WithoutLineFeed", "1,1,0,5,A\n" + std::string(90, ' ') + "1,1,0,5,Z"},
    {"LastLineOf100WithoutLineFeed", "1,1,0,5,A\n" + std::string(91, ' ') + "1,1,0,5,Z"},
    {"LineOf98ThenOf99WithLineFeeds",
     std::string(89, ' ') + "1,1,0,5,Z\n" + std::string(90, ' ') + "1,1,0,5,Z\n"},
    {"OnlyALongLine", std::string(5000, 'x')},
    {"Mixed", Mixed_Lines(7, 3000)},
};

TEST(LoadHistoryPieces, GiveWhatOnePieceGives) {
  for (const File_Case& c : FILE_CASES) {
    Temp_Dir dir;
    Write_Text(FILE_NAME, c.text);
    for (size_t most_per_read : {size_t{0}, size_t{37}}) {
      // A baseline is needed for each read cut, because the cut changes the logged results. At 37
      // bytes the longer lines spread over several reads.
      Outcome want = Load({1, 0, most_per_read, 0});
      for (int threads : {1, 2, 4}) {
        // A limit of 1 puts piece edges as close together as they can be; 0 leaves the cutting to
        // the loader.
        for (size_t piece_limit : {size_t{1}, size_t{7}, size_t{64}, size_t{0}}) {
          Expect_Same(want, Load({threads, piece_limit, most_per_read, 0}),
                      std::string(c.name) + " threads " + std::to_string(threads) + " pieces " +
                          std::to_string(piece_limit) + " reads " + std::to_string(most_per_read));
        }
      }
    }
  }
}

// A file over several windows: long lines fall on window edges, and one line is longer than a
// read.
std::string Many_Windows_File() {
  std::string text;
  std::mt19937 random(11);
  while (text.size() < (size_t{40} << 20)) {
    unsigned kind = random() % 100;
    if (kind == 0) {
      text += std::string(100 + random() % 400, 'L') + '\n';
    } else if (kind == 1) {
      text += '\n';
    } else {
      text += std::to_string(random() % 100000) + ",1,0," + std::to_string(random() % 2000) + ",C" +
              std::to_string(random() % 5000) + '\n';
    }
    // The huge line carries the text far past this 100-byte range, so it is added at most once.
    if (text.size() > (size_t{20} << 20) && text.size() < (size_t{20} << 20) + 100) {
      text += std::string(size_t{3} << 20, 'H') + '\n';
    }
  }
  // The last record has no line feed, so the end of the file has to finish it.
  return text + "1,1,0,1050,LAST";
}

TEST(LoadHistoryPieces, GiveWhatOnePieceGivesOverManyWindows) {
  Temp_Dir dir;
  Write_Text(FILE_NAME, Many_Windows_File());
  Outcome want = Load({1, 0, 0, 0});
  // The log has two entries per read, so this asks for more than 40 reads and shows that the file
  // really spans many.
  EXPECT_GT(want.reads.size(), 2u * 40);
  Expect_Same(want, Load({2, 0, 0, 0}), "2 threads");
  Expect_Same(want, Load({2, 4096, 0, 0}), "2 threads, small pieces");
}

// Windows set aside ahead (to be faulted in while a run waits) are large enough for every
// window, and read as windows allocated on the way do.
TEST(LoadHistoryPieces, WindowsSetAsideReadAsWindowsAllocatedOnTheWay) {
  Temp_Dir dir;
  Write_Text(FILE_NAME, Many_Windows_File());
  for (int threads : {1, 2}) {
    Free_Kept_Windows();
    Outcome want = Load({threads, 0, 0, 0});
    // Drops whatever the baseline load may have kept, so that the next calls start from no
    // windows.
    Free_Kept_Windows();
    int saved_threads = Thread_Count();
    // Load sets the thread count just for its own duration; the windows here are set aside outside
    // it and need the same count.
    Set_Thread_Count(threads);
    EXPECT_TRUE(Set_Aside_Load_Windows(1000).empty()) << "a small file's windows stay small";
    EXPECT_EQ(Set_Aside_Load_Windows(size_t{40} << 20).size(), 2u);
    EXPECT_TRUE(Set_Aside_Load_Windows(size_t{40} << 20).empty()) << "two are kept already";
    Set_Thread_Count(saved_threads);
    Expect_Same(want, Load({threads, 0, 0, 0}), std::to_string(threads) + " threads, set aside");
  }
  Free_Kept_Windows();
}

TEST(LoadHistoryPieces, AFailedReadReportsTheSameLineAtEveryThreadCount) {
  Temp_Dir dir;
  Write_Text(FILE_NAME, Mixed_Lines(3, 200000));  // about 4 MiB: several reads and pieces
  // Read 1 fails before any data has arrived; the later ones fail when earlier data may already
  // have become records that must be taken back.
  for (long fail_read : {1, 2, 3, 5}) {
    Outcome want = Load({1, 0, 0, fail_read});
    EXPECT_EQ(want.result, LOAD_READ_FAILED);
    EXPECT_NE(want.error.find("read failed after line"), std::string::npos) << want.error;
    EXPECT_EQ(want.list, "");
    EXPECT_EQ(want.live, 0);
    for (size_t piece_limit : {size_t{0}, size_t{1000}}) {
      Expect_Same(want, Load({2, piece_limit, 0, fail_read}),
                  "read " + std::to_string(fail_read) + " pieces " + std::to_string(piece_limit));
    }
  }
}

// Returns the tags of the records the runs cover, in order, and checks each run's size.
std::string Run_Text(const std::vector<Record_Run>& runs, size_t most) {
  // Writes records in the form List_Text gives, so the two strings can be compared. mode and code
  // are single bytes, which to_string widens to int and prints as numbers.
  std::string text;
  for (const Record_Run& run : runs) {
    EXPECT_GE(run.count, 1u);
    EXPECT_LE(run.count, most);
    const History_Node* p = run.first;
    for (size_t k = 0; k < run.count; ++k, p = Next(p)) {
      if (!text.empty()) text += ';';
      text += std::to_string(p->tag) + ',' + std::to_string(p->mode) + ',' +
              std::to_string(p->code) + ',' + std::to_string(Fee_Of(p)) + ',' + Card_Id_String(p);
    }
  }
  return text;
}

TEST(LoadHistoryPieces, AListFilledFromEmptyHasItsRunsRecorded) {
  Temp_Dir dir;
  Write_Text(FILE_NAME, Mixed_Lines(5, 2000));
  for (int threads : {1, 2, 4}) {
    // Each round needs an empty list again, since the runs under test are those of a list filled
    // from empty.
    Init_List(&T_header, &T_tailer);
    int saved = Thread_Count();
    Set_Thread_Count(threads);
    Set_Piece_Limit(16);
    File_Counts counts;
    Rejected_Lines rejected;
    std::string error;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load_History_File(FILE_NAME, T_tailer, &counts, &rejected, nullptr, &error),
              LOAD_DONE);
    testing::internal::GetCapturedStderr();
    // A change to any list makes recorded runs stale, so asking for the runs must leave this value
    // as it is.
    uint64_t edits = List_Edits;
    // A walk would cut runs of exactly 16; recorded ones may be shorter at piece edges.
    std::vector<Record_Run> runs = List_Runs(T_header, T_tailer, 1000000);
    Set_Piece_Limit(0);
    Set_Thread_Count(saved);
    EXPECT_EQ(List_Edits, edits);
    // The file has at most 2000 records, so a walk with a limit of a million would give one run;
    // more than one shows that the recorded runs were served.
    EXPECT_GT(runs.size(), 1u) << threads;
    EXPECT_EQ(Run_Text(runs, 16), List_Text(T_header, T_tailer)) << threads;
  }
}

}  // namespace

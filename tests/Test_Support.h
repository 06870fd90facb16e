// Shared test helpers: a fresh working directory per test, file helpers, an in-process reset of
// the batch state, and a runner for the real executables.
#pragma once

#include <string>
#include <vector>

// Makes a fresh temporary directory and makes it the working directory; restores the old working
// directory and removes the temporary one when destroyed.
class Temp_Dir {
 public:
  Temp_Dir();
  ~Temp_Dir();
  Temp_Dir(const Temp_Dir&) = delete;
  Temp_Dir& operator=(const Temp_Dir&) = delete;
  // Returns the directory's absolute path.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string old_cwd_;
};

// Writes content as the whole file name (relative to the working directory), as bytes.
void Write_Text(const std::string& name, const std::string& content);

// Returns the whole content of name as bytes, or "<missing>" when it cannot be read.
std::string Read_Text(const std::string& name);

// Returns true when name exists.
bool File_Exists(const std::string& name);

// Copies the files of the example batch, examples/typical, into the working directory.
void Copy_Typical_Batch();

// Sets up a fresh batch in-process: seven new empty lists, the results and counts at 0, the real
// disk and a sleep that only counts (see Sleep_Calls).
void Reset_Batch();

// Returns how many sleeps the program asked for since Reset_Batch, and their total milliseconds.
int Sleep_Calls();
long long Slept_Ms();

// Returns the records of the list between header and tailer as "tag,mode,code,fee,card" lines
// joined by ';', walked forward; also checks every prev link on the way (a broken link fails the
// calling test).
struct History_Node;
std::string List_Text(const History_Node* header, const History_Node* tailer);

struct Run_Result {
  int exit_status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Starts the program at exe with args in directory dir, standard input empty, standard output and
// error into the files out_path and err_path; when address_space_bytes is not 0 the child runs
// with RLIMIT_AS set to it. Returns the child's process id.
int Spawn_Program(const std::string& exe, const std::vector<std::string>& args,
                  const std::string& dir, const std::string& out_path, const std::string& err_path,
                  long long address_space_bytes = 0);

// Returns the exit status that a wait status stands for: 128 plus the signal for a killed child.
int Exit_Status_Of(int wait_status);

// Runs the program at exe with arguments in directory dir, standard input empty. Returns its exit
// status and both outputs.
Run_Result Run_Program(const std::string& exe, const std::vector<std::string>& args,
                       const std::string& dir);

// Writes the go-ahead "1" into dir's flag and runs fare-settle in dir.
Run_Result Run_Settle(const std::string& dir);

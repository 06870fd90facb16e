// SPDX-License-Identifier: Apache-2.0
// Shared test helpers: a fresh working directory per test, file helpers and an in-process reset of
// the batch state. The real executables are run by support/Child_Process.h.
#pragma once

#include <map>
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

// Returns the lines of text without their line feeds; a last line without one is a line too.
std::vector<std::string> Lines_Of(const std::string& text);

// Returns every entry of dir by name with its state: its type and mode, size, modification time
// and, for a regular file, its bytes; two equal results mean nothing in dir was touched.
std::map<std::string, std::string> Directory_State(const std::string& dir);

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

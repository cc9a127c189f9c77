// One run per save folder: a run that stores into the save folder holds an advisory lock on a
// file in it for as long as the process lives (the system drops it when the process ends, also
// when it is killed), so that a second run on the same folder is refused at its start instead of
// racing the first one's stores.
#pragma once

#include <string>

// Locks the save folder `dir` for this process; empty when it is locked, else the start-up's
// line: "save folder (CV_DATA) DIR: in use by process N" or why it cannot be locked.
std::string lock_save_folder(const char* dir);

// The name of the lock's file in the save folder.
inline constexpr char kSaveFolderLock[] = "cvpc_native.lock";

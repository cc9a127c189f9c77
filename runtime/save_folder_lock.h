// One run per save folder: a run that stores into the save folder holds an advisory lock on a
// file in it for as long as the process lives (the system drops it when the process ends, also
// when it is killed), so that a second run on the same folder is refused at its start instead of
// racing the first one's stores.
#pragma once

#include <string>

// Locks the save folder `dir` for this process; empty when it is locked, else the start-up's
// line: "save folder (CV_DATA) DIR: in use by process N" or why it cannot be locked. A folder
// whose lock the run holds already (taken at its take-over) stays locked: the lock is never
// dropped and taken again.
std::string lock_save_folder(const char* dir);

// A folder's lock on a descriptor of its own, for the take-over of a former save folder, which
// locks the folders it reads and writes as a run does.
struct FolderLock {
    int fd = -1;             // open and locked (or on a file system without locks: `unguarded`)
    long holder = 0;         // another process holds it: its id (-1 when it cannot be told)
    bool unguarded = false;  // the file system keeps no locks
    std::string error;       // neither: why the lock cannot be taken
    int errnum = 0;          // and its errno
};
// Takes the lock of the folder `dir` (its lock file made when missing). The lock is the file's at
// the path when it is taken: a lock file replaced meanwhile is locked again.
FolderLock lock_folder(const std::string& dir);
// A read lock of the folder `dir`, for a take-over that copies a folder it cannot write: a run on
// the folder holds the write lock and so answers as its holder, and a run that starts while the
// read lock is held is refused. The lock file is not made: where it is missing or cannot be
// opened, the answer holds neither a descriptor nor a holder (and `error`, `errnum` say why).
FolderLock read_lock_folder(const std::string& dir);
// Makes the descriptor of a lock taken by lock_folder the run's lock (the one lock_save_folder
// holds), dropping the run's lock before it.
void keep_as_run_lock(int fd);
// The descriptor of the run's lock, or -1.
int run_lock_fd();

// Test hook: called with the lock file's path between its opening and its lock.
extern void (*g_lock_file_opened)(const std::string& path);
// Test fault: the file system keeps no locks (taking one answers ENOLCK, as a network file system
// without its lock service does).
extern bool g_locks_unsupported;

// The name of the lock's file in the save folder.
inline constexpr char kSaveFolderLock[] = "cvpc_native.lock";

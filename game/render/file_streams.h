// Guest layouts of the file stream adapters, the suffixes of the temporary file a save is
// written to before it replaces its target and of the backup a committed save keeps, the
// commit of a save stream, and the fault points tests use to cut a save short.
#pragma once

#include <signal.h>

#include <string>

#include "guest.h"

struct FileReadStream {
    u32 vtable;
    u32 file;    // PlatformFile, owned
    u32 length;  // the file's length when the stream was made
};
static_assert(sizeof(FileReadStream) == 12);

struct FileWriteStream {
    u32 vtable;
    u32 file;    // PlatformFile, owned
    u32 failed;  // a write failed: a temporary save file is dropped instead of replacing its target
};
static_assert(sizeof(FileWriteStream) == 12);

// The path of the file a read stream reads (a FileReadStream over a platform file: the host path,
// or the path in the pack of a Java asset); for any other stream the text of `path` (a WString,
// or 0 for none) as reports name a file (a path of the game's data folder by its host path).
std::string read_stream_path(u32 stream, u32 path = 0);
// The report name of a platform file: its host path, or the path in the pack of a Java asset.
std::string platform_file_name(u32 file);
// The whole length of the file a read stream reads (a FileReadStream over a platform file: the
// file's length, also past the 2 GiB a stream's size can tell); for any other stream its size;
// -1 when it cannot be told.
s64 read_stream_length(u32 stream, u32 sp);
// Names a file that is there but that a reader could not use ("[RESOURCE] damaged_file=...", once
// per file: a reader that named it already wins). False, with nothing printed, when the file-system
// service has no such file. A path refused at its opening (a folder or a pipe) was named then.
bool report_unusable_file(u32 path, const char* reason, u32 sp);

inline constexpr char SAVE_SUFFIX[] = ".saving";
inline constexpr char BACKUP_SUFFIX[] = ".bak";

// Commits a save stream (a FileWriteStream over a temporary save file): the file is synced and
// closed, the file it replaces becomes the backup when `keep_backup` is set, and it is renamed
// over its target. Answers 1 when the new file is in place, 0
// when the save was abandoned (the previous file stays whole), -1 when the stream is not a save
// stream (nothing is done). The stream holds no file afterwards.
// On the game thread a whole file is handed to the storing thread, which does all of that after
// the stores handed to it before; the answer is then 1, and a store that fails there is named in
// a "[SAVE] write failed" line and counted for the run's end. On another thread, or when the
// storing thread cannot be started (a "[SAVE]" line says so), the commit is made here, after the
// stores handed over before it.
int file_stream_commit(u32 stream, bool keep_backup, u32 sp);
// Waits until no store handed to the storing thread is left for the file at the host path (or
// for the target of a temporary file at that path).
void wait_for_store_of(const std::string& path);
// Waits until no store handed to the storing thread is left for a file in the folder at the host
// path.
void wait_for_stores_in(const std::string& folder);
// Waits until the storing thread has finished every store handed to it, at most `seconds`;
// false when some are left.
bool wait_for_handed_stores(int seconds);
// How many commits this thread has handed to the storing thread: a store whose count rose is
// told stored or failed by that thread, once its file is in place or not.
unsigned stores_handed_over_here();

// Puts a temporary save file that a run before left behind (a whole file: the caller checked) in
// place of its target as a store's steps do: it is flushed, the target's file becomes the backup
// when `keep_backup` is set, it is renamed over the target and the folder is flushed. 0 when it is
// in place, else the system's errno (the file is then left where it is).
int put_left_store_in_place(const std::string& temp, const std::string& target, bool keep_backup);

// ---- a fatal end (the fatal-signal handler: what it calls is safe in a signal handler) ----
//
// The end finishes the stores handed to the storing thread that are not finished yet, in the
// order they were handed, within runend::STORE_WAIT_S seconds, and its last line counts them:
// "!! the stores handed to the storing thread: N finished, M dropped" (", F failed" when the
// system refused a step: the previous file is kept). A dropped store has a line of its own, and
// its new file stays under the temporary name for the next start.

// Whether the signal is a fault of the calling thread: the kernel's, or one the program sent to
// this very thread (abort(), raise()); not a signal sent to the process, which lands on any of its
// threads, nor one another process sent.
bool fatal_signal_is_a_fault_here(const siginfo_t* info);
// Called first by the handler of a fatal signal while no end is under way. True when the signal
// landed on the storing thread, which may be in the middle of a store, without being its fault:
// it is passed on to the game thread, whose handler ends the run, and this handler returns (the
// store goes on meanwhile).
bool pass_fatal_signal_on(int sig, const siginfo_t* info);
// In the handler of a signal the program sent to the calling thread: the process that sent the
// signal the storing thread passed on to it (taken once), or 0 when the signal is not that one.
pid_t take_passed_on_signal();
// The process that sent the last signal the storing thread passed on, or 0.
pid_t fatal_signal_passed_on_from();
// On the storing thread, whose own fault comes while another thread's end is under way: the
// store it was in is left to that end, which finishes it from the step it reached.
void leave_cut_store_to_the_fatal_end();
// The end begins: the alarm that bounds it is armed (STORE_WAIT_S + 2 seconds: it ends the
// process with status 139 and the last line, the stores not finished by then counted by the steps
// they reached, and says what held the end), and no store begins on the storing thread from now on.
void begin_fatal_end();
// Finishes the stores handed over and not finished: those not begun and the one a fault of the
// storing thread cut are finished here from the step they reached, and the one the storing thread
// is at is waited for, within STORE_WAIT_S seconds of the end's beginning; a store not finished
// then, and every later one, is dropped.
void finish_handed_stores_at_fatal_end();
// Writes the last line, with `why` at its end, and ends the process with status 139. A store not
// dealt with yet (the end was cut short) is counted by the step it reached: finished when its
// rename was made, else dropped, with its line unless `name_stores` is false.
[[noreturn]] void end_fatal_end(const char* why, bool name_stores = true);

// Test faults of the save path: the process ends (status SAVE_FAULT_EXIT) once `crash_after_bytes`
// bytes of temporary save files have been written, or when the commit reaches `crash_at_step`;
// the storing thread cannot be started while `no_storing_thread` is set.
struct SaveFaults {
    s64 crash_after_bytes = -1;
    s32 crash_at_step = -1;
    bool no_storing_thread = false;
};
extern SaveFaults g_save_faults;
constexpr s32 SAVE_STEP_SYNCED = 0;   // the temporary file is whole and synced
constexpr s32 SAVE_STEP_BACKUP = 1;   // the backup is in place
constexpr s32 SAVE_STEP_RENAMED = 2;  // the new file is in place
constexpr int SAVE_FAULT_EXIT = 77;

// The steps of a store the storing thread finishes, in their order.
enum StoreStep : int {
    STORE_BEGUN,           // taken from the handed stores: its temporary file is whole
    STORE_RECORDED,        // the store's record is made (store_records.h)
    STORE_FLUSHED,         // the temporary file is flushed to the disk
    STORE_BACKUP_KEPT,     // the target's file is its backup (when one is kept)
    STORE_RENAMED,         // the new file is in place
    STORE_FOLDER_FLUSHED,  // the folder's entries are flushed
    STORE_FINISHED,        // marked finished, before the records of the run's end
};
// Test hook: called on the storing thread as a store it finishes reaches each step: just after
// the step is made, before it is marked (STORE_BEGUN once the store is taken, STORE_FINISHED once
// it is marked finished).
extern void (*g_storing_step_hook)(int step);
// The points of a fatal end where its test hook is called.
enum FatalEndPoint : int {
    FATAL_END_REPORTED,   // the "!! signal" line is written
    FATAL_END_IN_STORE,   // the end has taken a store to finish
    FATAL_END_RENAMED,    // the end has renamed a store's new file into place
    FATAL_END_BACKTRACE,  // the stores are dealt with, the backtrace comes next
};
// Test hook: called by a fatal end at each of those points.
extern void (*g_fatal_end_hook)(int point);

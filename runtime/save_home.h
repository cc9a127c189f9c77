// Where the saves live: CV_DATA, or by default the user's data folder for this program as SDL
// keeps it ($XDG_DATA_HOME/cvpc_native/saves, else ~/.local/share/cvpc_native/saves), so that
// the saves outlive the build folder and the folder the program is started in.
#pragma once

#include <string>

// The save folder of the run: CV_DATA when set, else the default one.
const char* save_folder();
// The default save folder, made (with its parents) when missing; "userdata" in the working folder
// when the user has no home (neither an absolute XDG_DATA_HOME nor HOME set).
const std::string& default_save_folder();

// Takes over a save folder from its former place `from` into `to`, once: moved when `from` holds
// the program's save files and `to` holds nothing a start does not make (its folders, the
// program's links and its lock: any other file or link is the player's, as a save is), left as it
// is otherwise.
//
// It is one step under the folders' locks: the lock of `to` is taken first, as the run's lock
// (the run keeps it), then the lock of `from`, held while it is read; a folder another run holds
// is not touched. On one file system the folder is moved by a rename; across file systems it is
// copied into a folder of this start's own beside `to`, flushed, compared with `from` and renamed
// into place, and only then is `from` removed. A take-over cut at any moment leaves `from` whole,
// or `to` whole and `from` whole or gone; the next start finishes or undoes it.
//
// A former folder this start may not write (another user's, or its files folder; on a read-only
// medium), or a link of the player's to a folder a start on it would not play, is copied in the
// same way on any file system and left as it is, under a read lock where its lock cannot be
// taken: no run of this user's can change it, and one that holds it keeps the take-over out. The
// copy is the user's to write, and a note in it (cvpc_native.copied-from) tells later starts that
// the two folders' saves are the same ones.
//
// Every entry of `from` must be read, at every depth and the folder itself: one that cannot be
// (a folder that cannot be read or entered, a file that cannot be read) keeps the take-over from
// being made, on every road, and so does one whose files folder cannot be read, which may hold
// saves.
//
// Returns the line that says what was done ("" when there was nothing to take over): "[SAVE]
// save folder taken over from=... to=...", "[SAVE] save folder taken over by a copy, the former
// one left as it is: from=... to=... reason=...", "[SAVE] former save folder left as it is:
// from=... to=... reason=..." (both hold saves, or one is a link: the start goes on with `to`), or
// a line that begins "!! " when the start must end here (status 2), before anything is stored in
// `to`, so that a later one can take the folder over: `to` or `from` in use by another run, a disk
// too full for the copy or the mark, or anything else that keeps the take-over from being made (an
// entry of `from` that cannot be read or is no file, folder or link, a copy that differs, a folder
// that cannot be written); the line names it and what lets a later start take it over. A line
// says that CV_DATA=<from> plays the former folder only where the start's checks of a save folder
// would take it.
std::string take_over_save_folder(const std::string& from, const std::string& to);

// With CV_DATA unset: takes over the former default (CV_OLD_DATA, else "userdata" in the working
// folder) into the default save folder, prints the line on standard error, and ends the start
// (status 2) when the line says so.
void take_over_former_save_folder();

// Test faults of the take-over: the process ends (status TAKE_OVER_FAULT_EXIT) when the take-over
// reaches `stop_at`; `across` makes the move answer as between two file systems, `no_exchange` as
// on a file system that cannot swap two folders in one step; `damage_copy` changes the last byte
// of a save file of the copy across file systems once it is written, as a disk that kept it wrong
// would.
struct TakeOverFaults {
    int stop_at = -1;
    bool across = false;
    bool no_exchange = false;
    bool damage_copy = false;
};
extern TakeOverFaults g_take_over_faults;
// The steps, in their order.
enum TakeOverStep {
    TAKE_OVER_LOCKED,           // both folders locked, nothing changed
    TAKE_OVER_MARKED,           // the take-over's mark written (in the new folder, or in the copy)
    TAKE_OVER_COPY_STARTED,     // across file systems: the first file copied
    TAKE_OVER_COPIED,           // the copy whole, flushed and compared
    TAKE_OVER_GIVING_WAY,       // without a swap: the new folder moved aside, nothing in its place
    TAKE_OVER_PLACED,           // the folder in place of the new one
    TAKE_OVER_GIVEN_WAY,        // what a start had made in the new folder removed
    TAKE_OVER_FORMER_AWAY,      // across file systems: the former folder moved aside for removal
    TAKE_OVER_FORMER_REMOVING,  // its first file removed
    TAKE_OVER_FORMER_REMOVED,   // it is gone
    TAKE_OVER_DONE,             // the mark removed: the line comes next
    TAKE_OVER_STEPS
};
inline constexpr int TAKE_OVER_FAULT_EXIT = 78;

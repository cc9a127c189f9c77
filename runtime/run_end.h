// The run's end and what it must know: the stores in flight it waits for, so that the save folder
// holds whole files only when the process ends, and the saves and logs that failed, so that the
// last line and the status say so.
//
// A store is in flight from the moment its temporary file is made until it replaced its target
// or was dropped. The run's end (frames done, the window closed, a signal) waits for every store
// in flight; a store that would begin after it is not made (its thread waits for the process to
// end), so no temporary file is left behind.
#pragma once

#include <cstdio>
#include <string>

namespace runend {

// Exit status of a run that ran to its end but whose saves or logs failed (0 is a run without
// failures, 2 a fault at start-up, 3 a fault while running, 124 the watchdog, 128 + N a signal
// and 139 the fatal-signal report).
constexpr int FAILED_OUTPUT_STATUS = 4;

// A store makes its temporary file; after the run's end it never returns (a thread already in
// a store may begin the next one it needs).
void store_begins();
// The store replaced its target or was dropped.
void store_ends();
// The run's end: no store begins from now on, and those in flight are waited for.
void finish_stores();

// Test hook (CV_HOLD_STORE=NAME): true, once, for the store of the file named NAME (the path's
// last part); that store then calls hold_store part way through writing its temporary file. The
// file must be one the game stores on a thread of its own, not the frame loop's.
bool holds_store(const std::string& target);
// Holds the store until the run's end (it prints a line when it stops).
void hold_store(const std::string& target);
// True while the hook's store has not stopped yet: the frame loop draws frames past its count
// until it has, so that the end of the frames always meets that store in flight (the game's
// loaders need the frames to get there).
bool held_store_pending();

// A save that could not be stored: the file as the "[SAVE] write failed" line names it, and why
// (the system's reason, or what kept the store from being made).
void store_failed(const std::string& file, const std::string& reason);
// A log file of the run (`what` names it: "the GL call log"), checked at the run's end.
void watch_log(const char* what, const char* path, FILE* f);
// A log that could not be made or written, and why.
void log_failed(const char* what, const char* path, const std::string& reason);
// Flushes every log, then says what failed, each save file with its count and its first
// reason: "saves failed: F (2 times, first: No space left on device), G (reason); logs failed:
// the GL call log P (reason)"; empty when nothing did.
std::string failures();

}  // namespace runend

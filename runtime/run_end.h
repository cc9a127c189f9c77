// The run's end and what it must know: the stores in flight it waits for, so that the save folder
// holds whole files only when the process ends, and the saves and logs that failed, so that the
// last line and the status say so.
//
// A store is in flight from the moment its temporary file is made until it replaced its target
// or was dropped. The run's end (frames done, the window closed, a signal) waits for every store
// in flight, for STORE_WAIT_S seconds at most; a store that would begin after it is not made
// (its thread waits for the process to end), so no temporary file is left behind. A store still
// in flight when the wait ends is named, and the run ends with FAILED_OUTPUT_STATUS: its target
// keeps the file it had.
#pragma once

#include <cstdio>
#include <string>

namespace runend {

// Exit status of a run that ran to its end but whose saves or logs failed (0 is a run without
// failures, 2 a fault at start-up, 3 a fault while running, 124 the watchdog, 128 + N a signal
// and 139 the fatal-signal report).
constexpr int FAILED_OUTPUT_STATUS = 4;
// The longest the run's end waits for the stores in flight.
constexpr int STORE_WAIT_S = 5;
// The longest the frames go on past their count for the test hook's store to begin.
constexpr int HOLD_PENDING_S = 60;

// A store makes its temporary file for `file`; after the run's end it never returns (a thread
// already in a store may begin the next one it needs).
void store_begins(const std::string& file);
// The store replaced its target or was dropped (the last one this thread began).
void store_ends();
// The last store this thread began is handed to the storing thread, which finishes it: it stays
// in flight, no longer this thread's, until handed_store_ends names its file (answered here).
std::string store_handed_over();
// A store handed over (of `file`, as store_begins named it) replaced its target or was dropped.
void handed_store_ends(const std::string& file);
// The run's end: no store begins from now on, and those in flight are waited for, at most
// STORE_WAIT_S seconds. Empty when they all finished; else what the last line says of the
// others ("stores not finished: F, G"), each also named in a "[SAVE]" line.
std::string finish_stores();
// In a child process just forked (one thread): the stores handed to the parent's storing thread
// are the parent's, which finishes them; the child forgets them, and its lock is new.
void forget_handed_stores_after_fork();

// The frames and the run's end run on the calling thread (the game's), whose stores the test
// hook never holds: a held frame would never come to the end it waits for.
void claim_game_thread();
// Whether the calling thread is the game's.
bool on_game_thread();

// Test hook (CV_HOLD_STORE=NAME or NAME:SECONDS): true, once, for a store of the file named NAME
// (the path's last part) made on a thread other than the game's; that store then calls
// hold_store part way through writing its temporary file, or, on the storing thread that
// finishes the game thread's stores, before it flushes that file. NAME is a slot's progress file
// (slotN.progress.sav), which the level loader stores on its own thread.
bool holds_store(const std::string& target);
// Holds the store until the run's end and SECONDS more (it prints a line when it stops).
void hold_store(const std::string& target);
// True while the hook's store has not stopped yet, for HOLD_PENDING_S seconds at most from the
// first call: the frame loop draws frames past its count until it has, so that the end of the
// frames meets that store in flight (the game's loaders need the frames to get there). When no
// such store comes, a "[SAVE]" line says so and the frames end.
bool held_store_pending();
// Why a CV_HOLD_STORE value cannot be taken, in the form of the settings' messages; empty when
// it can.
std::string hold_store_value_error(const char* value);

// A save that could not be stored: the file as the "[SAVE] write failed" line names it, and why
// (the system's reason, or what kept the store from being made). Returns how often the file's
// stores have failed in the run, this one counted.
int store_failed(const std::string& file, const std::string& reason);
// A store of `file` replaced its target: the file's saves fail no more (the run's end still names
// its failures).
void store_succeeded(const std::string& file);
// What the window's title adds while saves fail: "save failed: FILE (REASON)" for the last store
// that failed of a file whose stores have not succeeded since; empty while none fails.
std::string failing_saves();
// A log file of the run (`what` names it: "the GL call log"), checked at the run's end.
void watch_log(const char* what, const char* path, FILE* f);
// A log that could not be made or written, and why.
void log_failed(const char* what, const char* path, const std::string& reason);
// Flushes every log, then says what failed, each save file with its count and its first
// reason: "saves failed: F (2 times, first: No space left on device), G (reason); logs failed:
// the GL call log P (reason)"; empty when nothing did. A log written to a pipe or a socket whose
// reader went away has lost its lines, which is no failure of the run.
std::string failures();

// A fatal lack of memory: "!! LINE" on standard error, every output stream flushed, and the
// process ends with status 3 at once. Neither exit handlers nor static destructors run: they may
// need memory themselves, and the game's other threads may still be using what they would free.
// The save files keep what they hold (a store replaces its target whole or not at all).
[[noreturn]] void out_of_memory(const char* line);

}  // namespace runend

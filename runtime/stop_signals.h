// SIGTERM, SIGINT and SIGHUP end a run cleanly: the first one asks the frame loop to stop, which then
// pauses the game as a focus loss does and ends the run; a second one, when the
// run has not ended meanwhile, ends the process at once. So does a SIGPIPE that another process
// sends (kill -PIPE); the SIGPIPE the system sends for a write to an output whose reader is gone
// (a pipe into `head`, a launcher that closed its end) ends nothing: that line is dropped.
#pragma once

// The SIGPIPE of a write to an output whose reader is gone no longer ends the process, on any
// thread: the write fails (EPIPE) and the run goes on. Call first, before any line is written.
void survive_closed_outputs();

// Blocks the signals and starts the thread that takes them, and keeps SDL from installing its own
// handlers (which would turn the signals into quit events that only a window's event loop reads).
// Call before any other thread is started and before SDL is.
void install_stop_handlers();

// The signal that asked the run to stop (SIGTERM, SIGINT, SIGHUP or SIGPIPE); 0 while none has.
int stop_signal();

// The signal's name for the lines that report it ("SIGTERM", "SIGINT", "SIGHUP", "SIGPIPE").
const char* stop_signal_name(int sig);

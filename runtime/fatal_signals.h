// What the threads and the fatal end share of the fatal-signal handling (trace.cpp): each
// thread's signal stack, and standard error as a fatal end writes to it.
#pragma once

#include <cstddef>

// Gives the calling thread a stack of its own for signal handlers, so that a fatal signal is
// reported and ended also when the thread's stack overflowed: every thread that runs game work
// calls it first (install_fatal_handlers does for its caller). It is released when the thread
// ends.
void use_signal_stack();
// Writes to standard error from a fatal end (safe in a signal handler) without waiting for it
// past the end's bound: once it has taken nothing for half a second (a pipe no one reads), or its
// reader is gone, the end no longer waits for it, and what it does not take is lost.
void write_at_fatal_end(const char* text, size_t n);

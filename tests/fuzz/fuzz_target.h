// A fuzz harness: one file tests/fuzz/<name>_fuzz.cpp defining these two functions, built with the
// shared driver (fuzz_driver.cpp) into build/fuzz_<name>. The driver brings up the guest
// environment (the stand-in library loaded through the real loader) before either is called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Valid inputs the driver mutates from (read from files or built in memory).
std::vector<std::vector<uint8_t>> fuzz_seeds();

// Reads one input the way the product reads outside input. It must return normally whatever the
// bytes: a crash, a hang, an exit or a sanitizer report is a finding. Standard output and error
// are silenced while it runs (sanitizer reports still reach the terminal).
void fuzz_one(const uint8_t* data, size_t size);

// For readers that end the process when they refuse an input (the library loader): runs
// body(context) and answers the exit status it ended with, or -1 when it returned. An exit
// leaves body at once: its locals are not destroyed (what they held is not freed), so a run
// leaks a little per refused input; runs are bounded.
int fuzz_catch_exit(void (*body)(void*), void* context);

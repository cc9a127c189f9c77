// The game thread's start-up after the library is loaded: initialisers, JNI_OnLoad, the host's
// Java objects, the output (window or GL call log) and the steps named in CV_STEPS.
#pragma once

// Everything `run` does after loading the library; returns 0 (failures end the process).
int run_after_load();

// CV_WATCHDOG as a period in seconds; 0 (no watchdog) for 0, a negative value or a text that is
// not a number.
int watchdog_seconds(const char* setting);

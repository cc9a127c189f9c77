// The game thread's start-up after the library is loaded: initialisers, JNI_OnLoad, the host's
// Java objects, the output (window or GL call log) and the steps named in CV_STEPS.
#pragma once

// Everything `run` does after loading the library; returns 0 (failures end the process).
int run_after_load();

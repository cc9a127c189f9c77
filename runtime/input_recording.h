// Recorded input: a run's input written to a file (CV_RECORD) in the scripted-input settings' own
// form, and such a file played back (CV_REPLAY). A recording holds the window's size, the run's
// frames, the keys, the mouse (its buttons, its drags and the mouse look's motion), the window's
// focus changes and size changes, each frame's step of the game clock, and the scripts the run was
// given; played back, the run plays the same frame for frame, in a window or headless.
#pragma once

#include <SDL2/SDL.h>

#include <string>

// ---- playing back ----

// Reads a recording and puts its settings into the environment: each line is a setting
// (NAME=VALUE, the names a recording holds), lines of one script variable add their entries, and
// blank lines and lines beginning with '#' are left out. A script variable the environment sets too
// plays the file's entries and then the environment's; any other setting the environment sets wins
// over the file's (CV_FRAMES=N plays the first N frames), with a line that says so where the window's
// size differs. Empty when it read; else "FILE:LINE:COLUMN: what is wrong" and nothing is set.
// Call before any thread starts.
std::string replay_load(const char* path);
// CV_REPLAY at start-up: its file read into the environment, or the start-up ended with
// "!! CV_REPLAY: FILE:LINE:COLUMN: ..." and status 2.
void replay_start();
// Whether the run plays a recording back.
bool replay_playing();

// ---- recording (CV_RECORD) ----

// Whether the run records its input; the recording begins with the frame loop, at the window's
// (or the headless surface's) size.
bool record_on();
void record_begin(int width, int height);
// An event of frame n, before the frame's dispatch takes it.
void record_event(int n, const SDL_Event& e);
// Frame n has begun: its step of the game clock.
void record_frame(int n);
// The run's end after `frames` frames: the recording is written (it is also written every 600
// frames on the way, so that a run that ends otherwise leaves what it played). False, with a
// "[RECORD]" line, when the file could not be written.
bool record_end(int frames);

// The recording as text, for `frames` frames (what record_end writes).
std::string record_text(int frames);
// Forgets what was recorded.
void record_reset_for_tests();

// The clock the game reads. By default every reading is the host's clock of the same kind. A
// scripted run can fix the clock's step instead (CV_FIXED_STEP_MS=N): the game's clocks (its
// wall and monotonic clocks, its microsecond and processor clocks) then stand still within a
// frame and each frame moves them all on by exactly N milliseconds, from the game's fixed wall
// time at the start, so that a run plays the same frame for frame whatever the machine's load
// or the build. The host's own pacing, sleeps and the watchdog keep the real time.
#pragma once

#include <time.h>

#include <cstdint>

namespace game_clock {

// The largest step a setting may give, in milliseconds.
constexpr uint32_t MAX_STEP_MS = 1000;
// The game clock's reading at the start of a fixed run: the game's fixed wall time, in seconds.
constexpr uint32_t START_SECONDS = 1700000000;

// Reads CV_FIXED_STEP_MS's value: unset, empty or "0" keep the host's clocks; a whole number
// of milliseconds from 1 to MAX_STEP_MS fixes the step. False for any other value (the clock
// is then left as it was).
bool configure(const char* setting);
// Fixes the step (0: the host's clocks) and starts the game clock again from its start.
void set_step_ms(uint32_t ms);
uint32_t step_ms();
// The clock of a recorded run played on the host's clock: it stands still within a frame, as a
// fixed one does, and each frame moves it on by the whole milliseconds the host's monotonic clock
// went on since the frame before (the part of a millisecond left over is carried to the next),
// from the game's fixed wall time at the start; last_step_ms says by how much, for the recording.
void follow_host();
// The step of the frames from the next one on (a recording's steps played back, 0 allowed): the
// clock stands still within a frame from then on, and its time so far is kept.
void set_frame_step(uint32_t ms);
// Whether the clock stands still within a frame (a fixed step, the host followed, or steps set).
bool fixed();

// A frame begins: a clock that stands still within a frame moves on by its step (nothing happens
// on the host's clocks).
void frame();
// What the last frame moved the clock on by, in milliseconds (0 on the host's clocks).
uint32_t last_step_ms();

// The game's real-time (wall) or monotonic clock now.
timespec now(bool realtime);
// The game's processor time in microseconds (the host's processor time when not fixed).
uint32_t processor_us();
// An absolute deadline the game built on its real-time clock, as the host's real-time deadline
// that leaves as much time before it: unchanged when not fixed, and also when its nanoseconds
// are out of range (so that the host's wait rejects it as it would the guest's).
timespec host_deadline(const timespec& guest);

}  // namespace game_clock

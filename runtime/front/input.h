// Input delivery: key presses, touch-surface pointers and pause/resume reach the game through
// its exported natives, with the module and event ids the library hands out itself.
#pragma once

#include <cstdint>

// 1 when the start-up ran the "create" step: only then are pause and resume delivered.
extern int cv_lifecycle_ready;
// -1 before the first delivery, then 0 (paused) or 1 (resumed).
extern int cv_lifecycle_active;

// Calls a parameterless static native by name on `sp`; 0 when the library does not export it.
uint32_t call_static_int(const char* name, uint32_t sp);
// Pointer event: action 0 down, 1 move, else up; x, y in drawable pixels.
uint32_t host_pointer_module(int action, int pointer_id, int touchpad, float x, float y);
uint32_t host_pointer_id(int action, int pointer_id, float x, float y);
// Android key code press (down != 0) or release.
uint32_t host_key(int down, int key_code, int extra);
// Resume (active != 0) or pause, once per change, and only when the lifecycle is ready.
void host_lifecycle(int active);

// Forgets the fetched ids, the keyboard object and the lifecycle state.
void input_reset_for_tests();

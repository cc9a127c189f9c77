// Direct multi-touch: SDL finger events become the game's pointers 0 to 9, one per slot.
#pragma once

#include <cstdint>

struct TouchSlot {
    int64_t device;
    int64_t finger;
    float x, y;  // last position, drawable pixels
    int32_t active;
};
constexpr int TOUCH_SLOTS = 10;

extern TouchSlot cv_touch[TOUCH_SLOTS];
extern uint32_t cv_touch_downs, cv_touch_moves, cv_touch_ups, cv_touch_dups;

// Whether CV_TOUCHSCREEN is set and not "0"; decided at the first call.
int touch_enabled();

// The slot a finger event concerns (kind 0 down, 1 motion, 2 up), or -1 when it is ignored.
// A down takes the first free slot (marked active); a duplicate down is counted and ignored.
int touch_slot_for(int kind, int64_t device, int64_t finger);
// Finger event with a normalised position: picks the slot, delivers the pointer, counts it.
void cv_touch_event(int kind, int64_t device, int64_t finger, float nx, float ny);
// Lifts every active slot at its last position.
void cv_touch_release_all();

void touch_reset_for_tests(int enabled);

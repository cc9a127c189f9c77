// Direct multi-touch: SDL finger events become the game's pointers 0 to 9, one slot per finger.
#include "touch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "front_sdl.h"
#include "input.h"
#include "settings.h"
#include "window_view.h"

// A finger is known by its device and finger id together, and the index of its slot is the pointer
// id the game gets, so it keeps one id from down to up. cv_touch_event finds the slot, maps the
// position, delivers the pointer and frees the slot on an up. The lookup, the delivery and the
// release of all fingers share this one table.
TouchSlot cv_touch[TOUCH_SLOTS];
uint32_t cv_touch_downs, cv_touch_moves, cv_touch_ups, cv_touch_dups;

namespace {
int touch_on = -1;  // decided at the first touch_enabled()
}

int touch_enabled() {
    // Once decided, the value stays: a later change of the setting has no effect until the reset
    // sets it anew.
    if (touch_on < 0) {
        touch_on = setting_on("CV_TOUCHSCREEN");
    }
    return touch_on;
}

int touch_slot_for(int kind, int64_t device, int64_t finger) {
    int found = -1;
    for (int i = 0; i < TOUCH_SLOTS && found < 0; i++)
        if (cv_touch[i].active && cv_touch[i].device == device && cv_touch[i].finger == finger) found = i;
    if (kind != 0) return found;
    if (found >= 0) {
        cv_touch_dups++;
        return -1;
    }
    // The lowest free index wins: with 0 and 1 held and 0 lifted, the next finger becomes pointer
    // 0 while the other stays 1.
    for (int i = 0; i < TOUCH_SLOTS; i++) {
        if (cv_touch[i].active) continue;
        cv_touch[i].active = 1;
        cv_touch[i].device = device;
        cv_touch[i].finger = finger;
        return i;
    }
    std::fputs("[LINUX_TOUCH] warning: exhausted touch slots\n", stderr);
    return -1;
}

void cv_touch_event(int kind, int64_t device, int64_t finger, float nx, float ny) {
    int slot = touch_slot_for(kind, device, finger);
    if (slot < 0) return;
    TouchSlot& t = cv_touch[slot];
    view_point_normalised(nx, ny, &t.x, &t.y);
    host_pointer_id(kind, slot, t.x, t.y);
    if (kind == 0) {
        cv_touch_downs++;
    } else if (kind == 1) {
        cv_touch_moves++;
    } else {
        cv_touch_ups++;
        t.active = 0;
    }
    // Motions are logged at the 1st, 121st, 241st and so on, downs and ups each time.
    if (setting_on("CV_INPUT_DIAG") && (kind != 1 || cv_touch_moves % 120 == 1))
        std::fprintf(stderr, "[LINUX_TOUCH] kind=%d slot=%d x=%.1f y=%.1f down=%u move=%u up=%u active=%d\n",
                     kind, slot, t.x, t.y, cv_touch_downs, cv_touch_moves, cv_touch_ups, t.active);
}

void cv_touch_release_all() {
    for (int i = 0; i < TOUCH_SLOTS; i++) {
        if (!cv_touch[i].active) continue;
        host_pointer_id(2, i, cv_touch[i].x, cv_touch[i].y);
        // A later motion or up of this finger finds no slot and is ignored, so the game gets no
        // second up.
        cv_touch[i].active = 0;
    }
}

void touch_reset_for_tests(int enabled) {
    std::memset(cv_touch, 0, sizeof cv_touch);
    cv_touch_downs = cv_touch_moves = cv_touch_ups = cv_touch_dups = 0;
    touch_on = enabled;
}

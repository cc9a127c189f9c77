// Input delivery to the game's natives: pointer events with the library's own event and module
// ids, key presses through the physical-keyboard module, and pause/resume of the activity.
#include "input.h"

#include <cstdio>
#include <cstdlib>

#include "host.h"
#include "jvm/jmethods.h"
#include "jvm/jobjects.h"
#include "natives.h"
#include "settings.h"

// Turns input into calls of the library's exported natives, which are looked up by name at each
// delivery; where an export is absent, nothing is sent. The ids that accompany pointer and key
// events are asked of the library at the first such event and then kept, so g_sp0_for_input must
// be usable by then. Pause and resume need no ids but pass their own gate, cv_lifecycle_ready.
int cv_lifecycle_ready;
int cv_lifecycle_active = -1;

namespace {

constexpr uint32_t TOUCHPAD_FALLBACK_ID = 1100;

// Set after one round of queries even if some answered 0, so the ids are not asked for again until
// the reset.
bool g_ids_ready;
uint32_t g_id_down, g_id_move, g_id_up, g_id_touchscreen, g_id_touchpad;
bool keyboard_ready;
uint32_t keyboard_module;
uint32_t keyboard_object;

void fetch_pointer_ids() {
    uint32_t sp = g_sp0_for_input;
    g_id_down = call_static_int(NATIVE_POINTER_DOWN_ID, sp);
    g_id_move = call_static_int(NATIVE_POINTER_MOVE_ID, sp);
    g_id_up = call_static_int(NATIVE_POINTER_UP_ID, sp);
    g_id_touchscreen = call_static_int(NATIVE_TOUCHSCREEN_ID, sp);
    g_id_touchpad = call_static_int(NATIVE_TOUCHPAD_ID, sp);
    // 0 is also what call_static_int gives for an absent export; only the touchpad id has a
    // substitute, the others stay 0.
    if (g_id_touchpad == 0) g_id_touchpad = TOUCHPAD_FALLBACK_ID;
    if (setting_on("CV_INPUT_DIAG"))
        std::fprintf(stderr, "[INPUT_MODULE] touchscreen=%u touchpad=%u raw_down=%u raw_move=%u raw_up=%u\n",
                     g_id_touchscreen, g_id_touchpad, g_id_down, g_id_move, g_id_up);
    g_ids_ready = true;
}

}  // namespace

uint32_t call_static_int(const char* name, uint32_t sp) {
    uint32_t native = find_export(name);
    if (!native) return 0;
    return lo32(call_ind(native, gaddr(g_env_obj), 0, 0, 0, sp));
}

uint32_t host_pointer_module(int action, int pointer_id, int touchpad, float x, float y) {
    if (!g_ids_ready) fetch_pointer_ids();
    uint32_t native = find_export(NATIVE_POINTER);
    if (!native) return 0;
    JArg a[5];
    // Any action but 0 and 1 lifts the finger; pc_input sends 2.
    a[0].i = action == 0 ? g_id_down : action == 1 ? g_id_move : g_id_up;
    a[1].i = touchpad ? g_id_touchpad : g_id_touchscreen;
    a[2].i = uint32_t(pointer_id);
    a[3].f = x;
    a[4].f = y;
    uint32_t cls = class_handle("com/qx/nimbus/TouchSurfaceAndroid");
    // The signature must match the array: three integers, then two floats, five in all.
    return lo32(call_java_native(native, cls, "IIIFF", 5, a, g_sp0_for_input));
}

uint32_t host_pointer_id(int action, int pointer_id, float x, float y) {
    return host_pointer_module(action, pointer_id, 0, x, y);
}

uint32_t host_key(int down, int key_code, int extra) {
    // A flag of its own, since a module id of 0 would not show whether it was fetched.
    if (!keyboard_ready) {
        keyboard_module = call_static_int(NATIVE_KEYBOARD_ID, g_sp0_for_input);
        keyboard_ready = true;
    }
    uint32_t native = find_export(down ? NATIVE_KEY_DOWN : NATIVE_KEY_UP);
    if (!native) return 0;
    if (!keyboard_object)
        keyboard_object = new_obj(K_OBJECT, "com/qx/nimbus/PhysicalKeyboardAndroid", nullptr, 0);
    JArg a[3];
    a[0].i = keyboard_module;
    a[1].i = uint32_t(key_code);
    a[2].i = uint32_t(extra);
    return lo32(call_java_native(native, keyboard_object, "III", 3, a, g_sp0_for_input));
}

void host_lifecycle(int active) {
    // Reduced to 0 or 1 so that 5 after 1 counts as no change; the initial -1 differs from both,
    // so the first delivery passes.
    active = active ? 1 : 0;
    if (!cv_lifecycle_ready || active == cv_lifecycle_active) return;
    if (uint32_t native = find_export(active ? NATIVE_RESUME : NATIVE_PAUSE)) {
        call_java_native(native, g_activity, "", 0, nullptr, g_sp0_for_input);
        if (setting_on("CV_VERBOSE"))
            std::fprintf(stderr, "[APP_LIFECYCLE] %s\n", active ? "resume" : "pause");
    }
    cv_lifecycle_active = active;
}

void input_reset_for_tests() {
    // With the flags left set, the zeroed ids would be sent as real ones.
    g_ids_ready = keyboard_ready = false;
    g_id_down = g_id_move = g_id_up = g_id_touchscreen = g_id_touchpad = 0;
    keyboard_module = keyboard_object = 0;
    cv_lifecycle_ready = 0;
    cv_lifecycle_active = -1;
}

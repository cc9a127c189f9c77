// A test library whose exports record their calls: written with the ELF writer, loaded through
// the real loader, and every export (and initialiser) bound to a host recorder that notes the
// native's name, its four registers and the first stack words, and answers a chosen value.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "jvm/jni.h"
#include "jvm/jobjects.h"
#include "natives.h"
#include "test_support.h"

namespace reclib {

struct Call {
    std::string name;  // without the "Java_com_qx_nimbus_" prefix
    uint32_t r[4];
    uint32_t stack[4];
    float stack_float(int i) const { return asf(stack[i]); }
};

struct Entry {
    std::string name;     // symbol name ("JNI_OnLoad", "Java_...") or, for an initialiser, any label
    uint32_t result = 0;  // r0 answered
    bool initialiser = false;
};

inline std::vector<Call> calls;
inline std::vector<Entry> entries;
inline bool echo = false;  // also print every call to standard output as "[native] ..."
// Called after each call is recorded (tests that act from inside a native).
inline std::function<void(const Call&)> on_call;

constexpr uint32_t ENTRY_BASE = 0x414100;
constexpr int MAX_ENTRIES = 48;
inline const std::string PREFIX = "Java_com_qx_nimbus_";

inline std::string short_name(const std::string& n) {
    return n.compare(0, PREFIX.size(), PREFIX) == 0 ? n.substr(PREFIX.size()) : n;
}

inline std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%#x", v);
    return b;
}

// r0 as env/vm, r1 as the Java object's class when it is one.
inline std::string describe(const Call& c) {
    std::string s = c.name + "(";
    s += c.r[0] == gaddr(g_env_obj) ? "env" : c.r[0] == gaddr(g_vm_obj) ? "vm" : hex(c.r[0]);
    JObj* o = obj_at(c.r[1]);
    s += ", ";
    s += o ? std::string(o->kind == K_CLASS ? "class " : "") + cls_of(c.r[1]) : hex(c.r[1]);
    s += ", " + std::to_string(c.r[2]) + ", " + std::to_string(c.r[3]) + ")";
    return s;
}

template <int K>
uint64_t recorder(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t sp) {
    Call c{short_name(entries[K].name), {r0, r1, r2, r3}, {}};
    for (int i = 0; i < 4 && sp; i++) c.stack[i] = ref<uint32_t>(sp + 4 * i);
    calls.push_back(c);
    if (echo) {
        std::printf("[native] %s\n", describe(c).c_str());
        std::fflush(stdout);
    }
    if (on_call) on_call(c);
    return entries[K].result;
}

template <int... K>
constexpr std::array<fn_t, sizeof...(K)> make_recorders(std::integer_sequence<int, K...>) {
    return {&recorder<K>...};
}
inline const auto RECORDERS = make_recorders(std::make_integer_sequence<int, MAX_ENTRIES>());

// Answers 0 and records nothing: the natives a list leaves out, which the start-up asks of every
// library whose steps call them.
inline uint64_t silent_native(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
constexpr uint32_t SILENT_BASE = ENTRY_BASE + 16 * MAX_ENTRIES;

// JNI_OnLoad and the natives the host calls that `list` does not name.
inline std::vector<std::string> unlisted_natives(const std::vector<Entry>& list) {
    std::vector<std::string> out;
    auto listed = [&](const std::string& name) {
        for (const Entry& e : list)
            if (e.name == name) return true;
        for (const std::string& n : out)
            if (n == name) return true;
        return false;
    };
    if (!listed("JNI_OnLoad")) out.push_back("JNI_OnLoad");
    for (const HostNative& n : HOST_NATIVES)
        if (!listed(n.name)) out.push_back(n.name);
    return out;
}

// Writes and loads the library (replacing whatever was loaded) and binds the recorders. With
// `complete`, the natives the list leaves out are added as silent ones.
inline void load(const cvtest::TempDir& dir, const std::vector<Entry>& list, bool complete = true) {
    entries = list;
    calls.clear();
    elfw::ElfBuilder b;
    b.put32(0x414000, 0);
    b.set_mem_end(ENTRY_BASE + 0x1000);
    for (size_t i = 0; i < list.size(); i++) {
        uint32_t addr = ENTRY_BASE + 16 * uint32_t(i);
        if (list[i].initialiser)
            b.add_init(addr);
        else
            b.define_symbol(list[i].name, addr);
    }
    const std::vector<std::string> silent = complete ? unlisted_natives(list) : std::vector<std::string>{};
    for (size_t i = 0; i < silent.size(); i++) b.define_symbol(silent[i], SILENT_BASE + 16 * uint32_t(i));
    std::string path = dir.file("recording.so");
    cvtest::write_bytes(path, b.build());
    std::fflush(stdout);
    cvtest::load_file(path);
    for (size_t i = 0; i < list.size(); i++) g_dispatch[(ENTRY_BASE + 16 * i) / 4] = RECORDERS[i];
    for (size_t i = 0; i < silent.size(); i++) g_dispatch[(SILENT_BASE + 16 * i) / 4] = silent_native;
}

inline std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.name);
    return out;
}

// The ids the library hands out (distinct values, so a mix-up shows).
inline std::vector<Entry> input_natives() {
    return {
        {PREFIX + "TouchSurfaceAndroid_NativeGetIdRawPointerDown", 701},
        {PREFIX + "TouchSurfaceAndroid_NativeGetIdRawPointerMove", 702},
        {PREFIX + "TouchSurfaceAndroid_NativeGetIdRawPointerUp", 703},
        {PREFIX + "ModuleCatalog_NativeGetModuleTypeIdTouchScreen", 1200},
        {PREFIX + "ModuleCatalog_NativeGetModuleTypeIdTouchPad", 1101},
        {PREFIX + "ModuleCatalog_NativeGetModuleTypeIdPhysicalKeyboard", 900},
        {PREFIX + "TouchSurfaceAndroid_NativeOnPointerEvent", 0},
        {PREFIX + "KeyboardAndroid_NativeOnKeyDown", 1},
        {PREFIX + "KeyboardAndroid_NativeOnKeyUp", 1},
        {PREFIX + "MainActivity_NativeOnResume", 0},
        {PREFIX + "MainActivity_NativeOnPause", 0},
        {PREFIX + "AccelerometerAndroidDelegate_NativeOnAcceleration", 0},
    };
}

// A pointer or key event as the game saw it.
struct Event {
    std::string what;  // "down", "move", "up" (pointer) or "key+", "key-"
    int id;            // pointer id or key code
    float x, y;        // pointer position; for keys x = extra
    bool touchpad;     // pointer on the touch-pad module
    bool operator==(const Event& o) const {
        return what == o.what && id == o.id && x == o.x && y == o.y && touchpad == o.touchpad;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << e.what << " " << e.id << " (" << e.x << ", " << e.y << ")"
              << (e.touchpad ? " touchpad" : "");
}

// Pointer and key natives of the recorded calls, in order (with the ids of input_natives()).
inline std::vector<Event> events() {
    std::vector<Event> out;
    for (const Call& c : calls) {
        if (c.name == "TouchSurfaceAndroid_NativeOnPointerEvent") {
            std::string what = c.r[2] == 701 ? "down" : c.r[2] == 702 ? "move" : c.r[2] == 703 ? "up" : "?";
            out.push_back({what, int(c.stack[0]), c.stack_float(1), c.stack_float(2), c.r[3] == 1101});
        } else if (c.name == "KeyboardAndroid_NativeOnKeyDown" || c.name == "KeyboardAndroid_NativeOnKeyUp") {
            bool down = c.name == "KeyboardAndroid_NativeOnKeyDown";
            out.push_back({down ? "key+" : "key-", int(c.r[3]), float(c.stack[0]), 0, false});
        }
    }
    return out;
}

}  // namespace reclib

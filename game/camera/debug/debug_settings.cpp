// The debug settings record: made on first use with its defaults, its setters, the start-position
// override the level loader takes once, the release of what it holds, and the debug drawing
// hooks, which take the arguments of a drawing call and draw nothing.
#include "game/camera/debug/debug_settings.h"

#include "guest_data.h"
#include "protos.h"

namespace {

// Library words of the record: the mode word is a float, 1.0 for "on" and 0.0 for "off" (also
// the default), and the start position defaults to the origin.
constexpr u32 kModeOn = 0x3F800000;   // 1.0f
constexpr u32 kModeOff = 0x00000000;  // 0.0f
constexpr float kModeOnValue = 1.0f;
constexpr u32 kStartPositionDefault = 0;

u32 g_guard;
DebugSettings g_record;

DebugSettings& at(u32 record) { return ref<DebugSettings>(record); }

void set_bytes(u8* bytes, u32 from, u32 to, u8 value) {
    for (u32 i = from; i <= to; i++) bytes[i] = value;
}

// The defaults; fields the constructor does not write keep what the memory held.
void write_defaults(DebugSettings& d) {
    u8* b = reinterpret_cast<u8*>(&d);
    set_bytes(b, 12, 34, 0);
    b[12] = 1;
    b[14] = 1;
    set_bytes(b, 36, 37, 0);
    set_bytes(b, 44, 47, 0);
    d.modeWord = kModeOff;
    set_bytes(b, 52, 63, 0);
    b[54] = 1;
    set_bytes(b, 56, 58, 1);
    b[60] = 1;
    d.value64 = 0;
    d.value68 = 1;
    b[72] = b[73] = 0;
    b[75] = 0;
    for (u32& w : d.words76) w = 0;
    b[144] = 1;
    set_bytes(b, 145, 146, 0);
    set_bytes(b, 147, 151, 1);
    set_bytes(b, 152, 155, 0);
    set_bytes(b, 156, 158, 1);
    d.startOverride = 0;
    for (u32& w : d.startPosition) w = kStartPositionDefault;
    d.heldObject = 0;
    d.ownedBuffer = 0;
    d.word184 = d.word188 = 0;
}

void release_held(DebugSettings& d, u32 sp) {
    if (d.heldObject) f_0003da64(d.heldObject, 0, 0, 0, sp);
    d.heldObject = 0;
}

}  // namespace

GUEST_TABLE(vt_DebugSettings, f_00047214, f_00047460, f_000471f8);

// The record (): constructed by the first call, under the one-time guard.
GUEST_FN(f_00047260) {
    if (!(__atomic_load_n(&g_guard, __ATOMIC_ACQUIRE) & 1) &&
        lo32(imp___cxa_guard_acquire(gaddr(&g_guard), 0, 0, 0, sp))) {
        f_003582a4(gaddr(&g_record), 0, 0, 0, sp);
        g_record.base.vtable = gaddr(vt_DebugSettings);
        write_defaults(g_record);
        imp___cxa_guard_release(gaddr(&g_guard), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&g_record), vt_DebugSettings[0], 0, 0, sp);
    }
    return ret(gaddr(&g_record));
}

// Mode (record, flag): the "on" word for a non-zero flag, else the "off" word.
GUEST_FN(f_00047138) {
    at(r0).modeWord = r1 ? kModeOn : kModeOff;
    return ret(r0);
}

// Mode test (record): 1 when the mode word is the "on" value.
GUEST_FN(f_00047158) { return ret(asf(at(r0).modeWord) == kModeOnValue ? 1 : 0); }

// Value (record, value): word +64.
GUEST_FN(f_00047178) {
    at(r0).value64 = r1;
    return ret(r0);
}

// Start override (record, pointer to the four words of a start position): the words are copied,
// so the caller's record need not outlive the call, and the override is marked waiting.
GUEST_FN(f_00047180) {
    auto& d = at(r0);
    for (u32 i = 0; i < 4; i++) d.startPosition[i] = ref<u32>(r1 + 4 * i);
    d.startOverride = 1;
    return ret(r0);
}

// The override has been taken (record).
GUEST_FN(f_000471a4) {
    at(r0).startOverride = 0;
    return ret(r0);
}

// Release of the held object (record); nothing when none is held.
GUEST_FN(f_000471f8) {
    release_held(at(r0), sp);
    return ret(r0);
}

// Unlock everything (record): every entry of the profile store's unlock table is marked
// unlocked; nothing is saved.
GUEST_FN(f_000471e4) {
    const u32 store = lo32(f_001bb50c(0, 0, 0, 0, sp));
    f_001fcba8(store + 108, 0, 0, 0, sp);
    return ret(r0);
}

// Destructor (record): the owned buffer and the held object go, then the record leaves the
// static-object list.
GUEST_FN(f_00047214) {
    auto& d = at(r0);
    d.base.vtable = gaddr(vt_DebugSettings);
    if (d.ownedBuffer) f_0027e660(d.ownedBuffer, 0, 0, 0, sp);
    d.ownedBuffer = 0;
    release_held(d, sp);
    return f_0035826c(r0, 0, 0, 0, sp);
}

// Deleting destructor (record).
GUEST_FN(f_00047460) {
    f_00047214(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Debug drawing hooks: points, boxes, lines, text and scalars go nowhere.
GUEST_FN(f_000471b0) { return ret(r0, r1); }
GUEST_FN(f_000471b4) { return ret(r0, r1); }
GUEST_FN(f_000471b8) { return ret(r0, r1); }
GUEST_FN(f_000471bc) { return ret(r0, r1); }
GUEST_FN(f_000471c0) { return ret(r0, r1); }
GUEST_FN(f_000471c4) { return ret(r0, r1); }
GUEST_FN(f_000471c8) { return ret(r0, r1); }
GUEST_FN(f_000471cc) { return ret(r0, r1); }
GUEST_FN(f_000471d0) { return ret(r0, r1); }
GUEST_FN(f_000471d4) { return ret(r0, r1); }
GUEST_FN(f_000471d8) { return ret(r0, r1); }
GUEST_FN(f_000471dc) { return ret(r0, r1); }
GUEST_FN(f_000471e0) { return ret(r0, r1); }

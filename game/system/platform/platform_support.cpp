// Platform object support: the platform teardown and shutdown, the destructors of the platform
// object's classes, the Android key code table, and the small operations and per-file limits
// records of these sources.
#include "game/core/kernel_types.h"
#include "game/core/limits_record.h"
#include "game/shell/types.h"
#include "game/system/jni/jni_calls.h"
#include "game/system/platform/module_manager.h"
#include "game/system/platform/platform_object.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// The Java side is told once the platform is gone: the screen may sleep again.
constexpr char kShutdownClass[] = "com/qx/nimbus/PowerManagerAndroid";
constexpr char kShutdownMethod[] = "ReleaseWakeLock";
constexpr char kShutdownSig[] = "()V";

// Android key codes 0 to 164 as the game's key codes: characters for the keys that type one (0:
// no character), and the back key and the shoulder buttons as the game's own keys that the
// application's key handler takes: "back" (in a menu it goes back, in play it opens the pause
// menu), "fire" (the right shoulder, which the mouse's left button and the controller's fire
// deliver) and "aim" (the left shoulder: the mouse's right button, the controller's aim). Digits
// (7 to 16) and letters (29 to 54) are computed; their entries here say the same.
struct KeyChar {
    u32 code, ch;
};
constexpr u32 KEY_BACK = 4, GAME_KEY_BACK = 14;
constexpr u32 KEY_BUTTON_R1 = 103, GAME_KEY_FIRE = 15;
constexpr u32 KEY_BUTTON_L1 = 102, GAME_KEY_AIM = 16;
constexpr KeyChar kKeyChars[] = {
    {KEY_BACK, GAME_KEY_BACK}, {KEY_BUTTON_R1, GAME_KEY_FIRE}, {KEY_BUTTON_L1, GAME_KEY_AIM},
    {17, '*'},  {18, '#'},  {55, ','},   {56, '.'},  {61, '\t'}, {62, ' '},  {66, '\n'}, {67, 8},
    {68, '`'},  {69, '-'},  {70, '='},   {71, '['},  {72, ']'},  {73, '\\'}, {74, ';'},  {75, '\''},
    {76, '/'},  {77, '@'},  {81, '+'},   {112, 127}, {154, '/'}, {155, '*'}, {156, '-'}, {157, '+'},
    {158, '.'}, {159, ','}, {160, '\n'}, {161, '='}, {162, '('}, {163, ')'},
};  // 67 deletes backwards, 112 forwards; 144 to 153 are the keypad digits
struct KeyTable {
    u32 chars[165];
    constexpr KeyTable() : chars() {
        for (u32 c = 7; c <= 16; c++) chars[c] = c + 41;
        for (u32 c = 29; c <= 54; c++) chars[c] = c + 68;
        for (u32 c = 144; c <= 153; c++) chars[c] = '0' + (c - 144);
        for (const KeyChar& k : kKeyChars) chars[k.code] = k.ch;
    }
};
constexpr KeyTable kKeyTable;

// The limits records of this layer's source files (see game/core/limits_record.h).
s32 g_limits[5][6];
u64 fill_limits(s32* record, u32 r0) {
    write_default_limits(record);
    return ret(r0, 0x7FFFFFFF);
}

PlatformObject& platform(u32 p) { return ref<PlatformObject>(p); }

// Frees an object of the platform through the platform's allocator.
void free_object(u32 p, u32 object, u32 sp) {
    vcall(platform(p).allocator, ALLOC_SLOT_FREE, object, 0, 0, sp);
}

// One owned object: its closing slot, then (when its word is still set) its destroying slot, the
// free, and the word cleared.
void dispose(u32 p, u32& word, u32 close_slot, u32 destroy_slot, u32 a, u32 b, u32 sp) {
    vcall(word, close_slot, a, b, 0, sp);
    if (word) {
        vcall(word, destroy_slot, 0, 0, 0, sp);
        free_object(p, word, sp);
    }
    word = 0;
}

}  // namespace

// Platform teardown (platform, two arguments): the manager, the state monitor, the lifecycle
// hub and the event bus go in that order; the properties and the module registry are emptied.
GUEST_FN(f_0028026c) {
    auto& p = platform(r0);
    dispose(r0, p.registry, MANAGER_SLOT_SHUTDOWN_ALL, MANAGER_SLOT_DESTROY, r1, r2, sp);
    dispose(r0, p.callback, 4, 0, 0, 0, sp);
    dispose(r0, p.hub, 4, 1, 0, 0, sp);
    dispose(r0, p.bus, 3, 0, 0, 0, sp);
    const u32 store = r0 + offsetof(PlatformObject, property_vtable);
    f_00283514(store, 0, 0, 0, sp);
    f_002833f4(store, 0, 0, 0, sp);
    f_002820f4(0, 0, 0, 0, sp);
    p.allocator = 0;
    return ret(0);
}

// Teardown, then the Java side's static notification (platform, three arguments).
GUEST_FN(f_0027f888) {
    f_0028026c(r0, r1, r2, 0, sp);
    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    const u32 cls = jni::call32(env, jni::FindClass, gaddr(kShutdownClass), 0, 0, sp);
    const u32 method =
        jni::call32(env, jni::GetStaticMethodID, cls, gaddr(kShutdownMethod), gaddr(kShutdownSig), sp);
    const u32 no_args[1] = {0};
    jni::call(env, jni::CallStaticVoidMethodV, cls, method, gaddr(no_args), sp);
    return ret(0);
}

// Platform shutdown (any, three arguments).
GUEST_FN(f_0027eea8) {
    f_0027f888(gaddr(&g_platform.context), r1, r2, r3, sp);
    f_0036fd40(0, 0, 0, 0, sp);
    return f_00282c24(0, 0, 0, 0, sp);
}

// Destructor bodies of the platform object's classes: the class's table, then the property store
// member. The platform class's runs the base's after setting its own table.
GUEST_FN(f_00280180) {
    platform(r0).vtable = gaddr(vt_PlatformBase);
    f_00283548(r0 + offsetof(PlatformObject, property_vtable), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00280158) { return f_00280180(r0, 0, 0, 0, sp); }
GUEST_FN(f_0027f710) {
    platform(r0).vtable = gaddr(vt_Platform);
    return f_00280180(r0, 0, 0, 0, sp);
}
GUEST_FN(f_0027f760) {
    f_0027f710(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0028023c) {
    f_00280180(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Key code to character (any, Android key code).
GUEST_FN(f_0028459c) {
    if (r1 >= 7 && r1 <= 16) return ret(r1 + 41);
    if (r1 >= 29 && r1 <= 54) return ret(r1 + 68);
    if (r1 > 164) return ret(0);
    return ret(kKeyTable.chars[r1]);
}

// Operations that answer their object, and one that answers its second base.
GUEST_FN(f_002828dc) { return ret(r0, r1); }
GUEST_FN(f_002828e0) { return ret(r0, r1); }
GUEST_FN(f_002845dc) { return ret(r0, r1); }
GUEST_FN(f_00283408) { return ret(r0 + 4); }

// Static initialisers of the limits records of five source files.
GUEST_FN(f_00282b10) { return fill_limits(g_limits[0], r0); }
GUEST_FN(f_00282bf4) { return fill_limits(g_limits[1], r0); }
GUEST_FN(f_00282d48) { return fill_limits(g_limits[2], r0); }
GUEST_FN(f_002845e0) { return fill_limits(g_limits[3], r0); }
GUEST_FN(f_002849b0) { return fill_limits(g_limits[4], r0); }
GUEST_INIT(f_00282b10);
GUEST_INIT(f_00282bf4);
GUEST_INIT(f_00282d48);
GUEST_INIT(f_002845e0);
GUEST_INIT(f_002849b0);

// The shutdown's last step: forwards its arguments.
GUEST_FN(f_00282c24) { return f_00298884(r0, r1, r2, r3, sp); }

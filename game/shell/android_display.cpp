// The Android display: the display module built on the Java display delegate, which answers
// the default size and dpi once at construction, the current orientation, and takes the
// orientation the game asks for. Also the small constant operations of the platform classes'
// tables and the platform sources' static initialisers.
#include <cstring>

#include "game/core/limits_record.h"
#include "game/shell/display_types.h"
#include "game/system/jni/jni_calls.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// JNI function table entries used here besides the shared ones.
constexpr u32 kCallIntMethodV = 50;
constexpr u32 kCallFloatMethodV = 56;

constexpr char kAndroidDisplayName[] = "AndroidDisplayModule";

AndroidDisplayModule& android_at(u32 a) { return ref<AndroidDisplayModule>(a); }

u32 env_now(u32 sp) { return lo32(f_0027e930(0, 0, 0, 0, sp)); }

// An empty argument list for the V forms of the calls.
u32 no_args() {
    static u32 empty[2];
    return gaddr(empty);
}

u32 call_int(u32 env, u32 instance, u32 method, u32 sp) {
    return lo32(jni::call(env, kCallIntMethodV, instance, method, no_args(), sp));
}

void set_tables(u32 display) {
    auto& d = android_at(display).base;
    d.vtable = gaddr(vt_AndroidDisplayModule);
    d.iface = gaddr(vt_AndroidDisplayModuleIface);
    d.listener_vtable = gaddr(vt_AndroidDisplayModuleListener);
}

s32 g_platform_limits[13][6];

u64 set_limits(u32 source) {
    write_default_limits(g_platform_limits[source]);
    return ret(0);
}

}  // namespace

// The Android display's tables: the base display's with the platform entries filled.
GUEST_TABLE(vt_AndroidDisplayModule, f_003c6b08, f_003c6cc0, f_003c1098, f_003c0368, f_003c0024, f_003c0120,
            f_003c010c, f_003c00bc, f_003c00c4, f_003c00cc, f_003c00d4, f_003c0034, f_003c0058, f_003c007c,
            f_003c00a0, f_003c1010, f_003bfdc4, f_003c0e58, f_003c694c, f_003bfe28, f_003c696c, f_003c69b4,
            f_003bfd64, f_003bfd6c, f_003bfe9c, f_003bfef4, f_003bff2c, f_003bff34, f_003bfd74, f_003bfd7c,
            f_003bfdb4, f_003bff80, f_003bffa8, f_003c69d8, f_003c6ad0, f_003c0748, f_003c0798, f_003c0134,
            f_003bfd8c, f_003c08f4, f_003c6a54, f_003c69f4, f_003c69ec, f_003c693c, f_003c6944, f_003c08cc,
            f_003c6ad0, f_003c0588, f_003bfd9c, f_003bfda4, f_003bfd98, f_003c69c0, f_003c6a1c, f_003c69fc,
            f_003c6a14, f_003c6a04, f_003c6a0c);
GUEST_TABLE(vt_AndroidDisplayModuleIface, f_003c002c, f_003c0050, f_003c0074, f_003c0098, f_003c6b00,
            f_003c6cb8, f_003bfd84, f_003bfd90, f_003c1008, f_003bfdbc, f_003c0e50, f_003bfe20, f_003c6954,
            f_003c6964, f_003c69ac, f_003bfe84, f_003c012c, f_003bfe8c, f_003bfe94, f_003bfeec, f_003bff20,
            f_003bff3c, f_003bff44, f_003c69d0, f_003bff78, f_003bffb0, f_003bffb8, f_003bfdac, f_003c0790,
            f_003c0580, f_003bffc0, f_003bff28, f_003c69c8);
GUEST_TABLE(vt_AndroidDisplayModuleListener, f_003c6af8, f_003c6cb0, f_003c0bd4);

// ---- creation and destruction ----

// Creation entry of the display module (allocator, platform, argument).
GUEST_FN(f_003c0128) { return f_003c5fbc(r0, r1, r2, r3, sp); }

// Creates the Android display (allocator): null when the allocation fails.
GUEST_FN(f_003c5fbc) {
    const u32 storage = lo32(vcall(r0, ALLOC_SLOT_ALIGNED, sizeof(AndroidDisplayModule),
                                   gaddr(kAndroidDisplayName), 1, StackArgs(sp, {4, 0}).sp));
    return storage ? f_003c6b48(storage, 0, 0, 0, sp) : ret(0);
}

// Constructor (display): the display module, the delegate, its two orientation methods, then
// the default size and dpi, asked once.
GUEST_FN(f_003c6b48) {
    f_003c048c(r0, 0, 0, 0, sp);
    set_tables(r0);
    const u32 java = gaddr(&android_at(r0).java);
    f_0027fb28(java, gaddr(kDisplayDelegateClass), 0, 0, sp);
    android_at(r0).orientation_method =
        lo32(f_0027fa74(java, gaddr(kDisplayGetOrientation), gaddr(kDisplayGetOrientationSig), 0, sp));
    android_at(r0).set_orientation_method =
        lo32(f_0027fa74(java, gaddr(kDisplaySetOrientation), gaddr(kDisplaySetOrientationSig), 0, sp));

    const u32 env = env_now(sp);
    const JavaClassRefWords h = android_at(r0).java;
    u32 m = jni::call32(env, jni::GetMethodID, h.cls, gaddr(kDisplayDefaultWidth), gaddr(kDisplayIntSig), sp);
    android_at(r0).default_width = s32(call_int(env, h.obj, m, sp));
    m = jni::call32(env, jni::GetMethodID, h.cls, gaddr(kDisplayDefaultHeight), gaddr(kDisplayIntSig), sp);
    android_at(r0).default_height = s32(call_int(env, h.obj, m, sp));
    m = jni::call32(env, jni::GetMethodID, h.cls, gaddr(kDisplayDpiX), gaddr(kDisplayFloatSig), sp);
    android_at(r0).dpi_x = asf(lo32(f_003c6a9c(env, h.obj, m, 0, sp)));
    m = jni::call32(env, jni::GetMethodID, h.cls, gaddr(kDisplayDpiY), gaddr(kDisplayFloatSig), sp);
    android_at(r0).dpi_y = asf(lo32(f_003c6a9c(env, h.obj, m, 0, sp)));
    return ret(r0);
}

// Destructor (display): its tables, the delegate's references dropped, then the display's.
GUEST_FN(f_003c6b08) {
    set_tables(r0);
    f_0027faa4(gaddr(&android_at(r0).java), 0, 0, 0, sp);
    return f_003c15f8(r0, 0, 0, 0, sp);
}
GUEST_FN(f_003c6af8) { return f_003c6b08(r0 - DISPLAY_LISTENER_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_003c6b00) { return f_003c6b08(r0 - DISPLAY_IFACE_OFFSET, 0, 0, 0, sp); }

// Deleting destructor: the same, then global delete.
GUEST_FN(f_003c6cc0) {
    f_003c6b08(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c6cb0) { return f_003c6cc0(r0 - DISPLAY_LISTENER_OFFSET, 0, 0, 0, sp); }
GUEST_FN(f_003c6cb8) { return f_003c6cc0(r0 - DISPLAY_IFACE_OFFSET, 0, 0, 0, sp); }

// ---- the delegate ----

// Set platform orientation (display, orientation): SetStdOrientation with the platform's code.
GUEST_FN(f_003c6a54) {
    u32 args[2] = {lo32(vcall(r0, DISPLAY_OWN_PLATFORM_ORIENTATION, r1, 0, 0, sp)), 0};
    const auto& a = android_at(r0);
    jni::call(env_now(sp), jni::CallVoidMethodV, a.java.obj, a.set_orientation_method, gaddr(args), sp);
    return ret(r0);
}

// Refresh orientation (display): the delegate's answer, stored and announced when it changed.
GUEST_FN(f_003c6ad0) {
    const auto& a = android_at(r0);
    const u32 value = call_int(env_now(sp), a.java.obj, a.orientation_method, sp);
    return f_003c0748(r0, value, 0, 0, sp);
}

// CallFloatMethod (environment, instance, method id) with no arguments: the float's bits.
GUEST_FN(f_003c6a9c) { return ret(lo32(jni::call(r0, kCallFloatMethodV, r1, r2, no_args(), sp))); }

// Default width and height (words 36 and 37).
GUEST_FN(f_003c693c) { return ret(ref<u32>(r0 + 36 * 4)); }
GUEST_FN(f_003c6944) { return ret(ref<u32>(r0 + 37 * 4)); }

// Dots per inch (display, x out, y out): words 38 and 39.
GUEST_FN(f_003c69d8) {
    ref<u32>(r1) = ref<u32>(r0 + 38 * 4);
    ref<u32>(r2) = ref<u32>(r0 + 39 * 4);
    return ret(r0, r1);
}
GUEST_FN(f_003c69d0) { return f_003c69d8(r0 - DISPLAY_IFACE_OFFSET, r1, r2, r3, sp); }

// ---- API level ----

// API level supported (level): only the level the framework asks for.
GUEST_FN(f_003c694c) { return ret(r1 == u32(DISPLAY_API_LEVEL) ? 1 : 0, r1); }
GUEST_FN(f_003c6954) { return ret(r1 == u32(DISPLAY_API_LEVEL) ? 1 : 0, r1); }

// Set API level (display, level, argument): kept when the display supports it.
GUEST_FN(f_003c696c) {
    if (!lo32(vcall(r0, DISPLAY_OWN_API_SUPPORTED, r1, r2, 0, sp))) return ret(0);
    auto& w = ref<u32>(r0 + 23 * 4);
    if (w != r1) w = r1;
    return ret(1);
}
GUEST_FN(f_003c6964) { return f_003c696c(r0 - DISPLAY_IFACE_OFFSET, r1, r2, r3, sp); }

// Reset API level: word 22 from the interface pointer, word 23 from the object.
GUEST_FN(f_003c69ac) {
    ref<u32>(r0 + 22 * 4) = 0;
    return ret(r0 - DISPLAY_IFACE_OFFSET, r1);
}
GUEST_FN(f_003c69b4) {
    ref<u32>(r0 + 23 * 4) = 0;
    return ret(r0, r1);
}

// ---- constant answers of the platform classes' tables ----

GUEST_FN(f_003c69c0) { return ret(3, r1); }
GUEST_FN(f_003c69c8) { return ret(3, r1); }
GUEST_FN(f_003c66ec) { return ret(r1, r1); }
GUEST_FN(f_003c69ec) { return ret(r1, r1); }
GUEST_FN(f_003c69f4) { return ret(r1, r1); }
GUEST_FN(f_003c66f4) { return ret(0, r1); }
GUEST_FN(f_003c66fc) { return ret(0, r1); }
GUEST_FN(f_003c6a1c) { return ret(0, r1); }
GUEST_FN(f_003c6704) { return ret(1, r1); }
GUEST_FN(f_003c69fc) { return ret(1, r1); }
GUEST_FN(f_003c670c) { return ret(2, r1); }
GUEST_FN(f_003c6a14) { return ret(2, r1); }
GUEST_FN(f_003c671c) { return ret(4, r1); }
GUEST_FN(f_003c6a04) { return ret(4, r1); }
GUEST_FN(f_003c6714) { return ret(8, r1); }
GUEST_FN(f_003c6a0c) { return ret(8, r1); }
GUEST_FN(f_003c6724) { return ret(16, r1); }

// ---- static initialisers of the platform sources ----

GUEST_FN(f_003c5e8c) { return set_limits(0); }
GUEST_FN(f_003c5f0c) { return set_limits(1); }
GUEST_FN(f_003c5f8c) { return set_limits(2); }
GUEST_FN(f_003c600c) { return set_limits(3); }
GUEST_FN(f_003c615c) { return set_limits(4); }
GUEST_FN(f_003c61dc) { return set_limits(5); }
GUEST_FN(f_003c620c) { return set_limits(6); }
GUEST_FN(f_003c623c) { return set_limits(7); }
GUEST_FN(f_003c62bc) { return set_limits(8); }
GUEST_FN(f_003c6380) { return set_limits(9); }
GUEST_FN(f_003c672c) { return set_limits(10); }
GUEST_FN(f_003c6a24) { return set_limits(11); }
GUEST_FN(f_003c6d08) { return set_limits(12); }
GUEST_INIT(f_003c5e8c);
GUEST_INIT(f_003c5f0c);
GUEST_INIT(f_003c5f8c);
GUEST_INIT(f_003c600c);
GUEST_INIT(f_003c615c);
GUEST_INIT(f_003c61dc);
GUEST_INIT(f_003c620c);
GUEST_INIT(f_003c623c);
GUEST_INIT(f_003c62bc);
GUEST_INIT(f_003c6380);
GUEST_INIT(f_003c672c);
GUEST_INIT(f_003c6a24);
GUEST_INIT(f_003c6d08);

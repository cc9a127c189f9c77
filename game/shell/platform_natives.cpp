// The natives the host calls (create, surface, frame, lifecycle, pointer, key, accelerometer and
// the id getters) and the platform singleton they work on. Every native that reports something
// from the platform turns it into one platform event posted on the event bus; nothing is handled
// inside the native itself.
#include "game/core/kernel_types.h"
#include "game/core/limits_record.h"
#include "game/shell/jni_entry.h"
#include "game/shell/types.h"
#include "game/system/jni/jni_calls.h"
#include "guest_data.h"
#include "protos.h"

PlatformGlobals g_platform;

namespace {

constexpr s32 STATE_NOT_STARTED = 0, STATE_RUNNING = 1, STATE_SHUT_DOWN = 2;
constexpr u32 EVENT_SIZE = sizeof(PlatformEvent);

constexpr u32 EVENT_SURFACE_CHANGED = 5;
constexpr u32 EVENT_SURFACE_CREATED = 0x20005;
constexpr u32 EVENT_DRAW_FRAME = 0x60005;
constexpr u32 EVENT_APP_10 = 10;
constexpr u32 EVENT_APP_START = 0x20006;
constexpr u32 EVENT_APP_PAUSE = 0x40006;
constexpr u32 EVENT_APP_STOP = 0x60006;
constexpr u32 EVENT_APP_RESUME = 0x80006;
constexpr u32 EVENT_RECREATE = 14;
constexpr u32 EVENT_KEY_DOWN = 0x40008;
constexpr u32 EVENT_KEY_UP = 0x80008;
constexpr u32 EVENT_KEY_FLAG = 9;
constexpr u32 EVENT_KEY_VALUE = 3;
constexpr u32 EVENT_ACCELERATION = 1;

// The second source's limits record.
s32 g_limits_second[6];

// Java set-up: class A's static method takes the asset manager, which the activity answers.
constexpr char kAssetClass[] = "com/qx/nimbus/NativeAssets";
constexpr char kAssetSetter[] = "SetAssetManager";
constexpr char kAssetSetterSig[] = "(Landroid/content/res/AssetManager;)V";
constexpr char kGetAssets[] = "getAssets";
constexpr char kGetAssetsSig[] = "()Landroid/content/res/AssetManager;";
// The activity method the shutdown request calls last.
constexpr char kFinish[] = "finish";
constexpr char kFinishSig[] = "()V";

bool running() { return g_platform.state == STATE_RUNNING; }

// A new counted event from the event allocator, or 0.
u32 new_event(u32 allocator, u32 sp) {
    if (!allocator) return 0;
    const u32 e = lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, EVENT_SIZE, 0, 0, StackArgs(sp, {8, 0}).sp));
    if (e) f_002807a0(e, allocator, 0, 0, sp);
    return e;
}

void post(u32 bus, u32 id, u32 event, u32 sp) {
    vcall(bus, BUS_SLOT_POST, id, event, 0, StackArgs(sp, {0}).sp);
}
void run_pending(u32 sp) { vcall(g_platform.bus, BUS_SLOT_RUN, 0, 0, 0, sp); }

// Posts an event without a record while running.
u64 post_plain(u32 id, u32 sp) {
    if (running()) post(g_platform.bus, id, 0, sp);
    return ret(0);
}

// Posts an event with the module id and two payload words while running.
u64 post_device(u32 id, u32 module, u32 first, u32 second, u32 sp) {
    if (!lo32(f_0027e97c(0, 0, 0, 0, sp))) return ret(0);
    const u32 e = new_event(g_platform.event_allocator, sp);
    if (!e) return ret(0);
    auto& ev = ref<PlatformEvent>(e);
    ev.value = s32(module);
    ev.payload[0] = first;
    ev.payload[1] = second;
    post(g_platform.bus, id, e, sp);
    return ret(0);
}

}  // namespace

// ---- static initialisers ----

// The entry layer's static data: the framework context and this source's limits record.
GUEST_FN(f_0027ec98) {
    f_0027f738(gaddr(&g_platform.context), 0, 0, 0, sp);
    imp___aeabi_atexit(gaddr(&g_platform.context), guest_word_value(GuestWord(f_0027f710)), 0, 0, sp);
    write_default_limits(g_platform.limits);
    return ret(0);
}
GUEST_INIT(f_0027ec98);

// Platform start-up initialiser: state 0, the context's allocator and event bus, copies of both.
GUEST_FN(f_0027ee54) {
    g_platform.state = STATE_NOT_STARTED;
    f_002800e8(gaddr(&g_platform.context), 0, 0, 0, sp);
    g_platform.bus = g_platform.context.bus;
    g_platform.event_allocator = g_platform.context.allocator;
    return ret(0);
}
GUEST_INIT(f_0027ee54);

// The second source's limits record.
GUEST_FN(f_0027f984) {
    write_default_limits(g_limits_second);
    return ret(0);
}
GUEST_INIT(f_0027f984);

// ---- activity create and shutdown ----

// Java set-up: the activity's asset manager handed to class A's static method.
GUEST_FN(f_0027f790) {
    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    const u32 a = jni::call32(env, jni::FindClass, gaddr(kAssetClass), 0, 0, sp);
    const u32 setter =
        jni::call32(env, jni::GetStaticMethodID, a, gaddr(kAssetSetter), gaddr(kAssetSetterSig), sp);
    u32 env2 = 0, activity_class = 0, activity = 0;
    f_0027f124(0, gaddr(&env2), gaddr(&activity_class), gaddr(&activity), sp);
    const u32 get_assets =
        jni::call32(env, jni::GetMethodID, activity_class, gaddr(kGetAssets), gaddr(kGetAssetsSig), sp);
    const u32 assets = jni::call32(env, jni::CallObjectMethod, activity, get_assets, 0, sp);
    jni::call(env, jni::CallStaticVoidMethod, a, setter, assets, sp);
    return ret(0);
}

// Platform start (context, activity, third argument, 0): Java set-up, then platform start-up.
GUEST_FN(f_0027f870) {
    f_0027f790(r1, r2, r3, 0, sp);
    return f_00280520(r0, 0, 0, 0, sp);
}

// Shutdown request: state 2, the platform's exit calls, then the activity's finishing method.
GUEST_FN(f_0027eecc) {
    g_platform.state = STATE_SHUT_DOWN;
    u32 env = 0, cls = 0, activity = 0;
    f_0027f124(0, gaddr(&env), gaddr(&cls), gaddr(&activity), sp);
    const u32 finish = jni::call32(env, jni::GetMethodID, cls, gaddr(kFinish), gaddr(kFinishSig), sp);
    f_0027f888(gaddr(&g_platform.context), 0, 0, 0, sp);
    f_0036fd40(0, 0, 0, 0, sp);
    f_00282c24(0, 0, 0, 0, sp);
    jni::call(env, jni::CallVoidMethod, activity, finish, 0, sp);
    return ret(0);
}

// Activity create (env, activity, third argument): starts the framework on the first call; a
// later call either ends the run (the lifecycle has finished) or posts event 14 and runs it.
GUEST_FN(f_0027ef68) {
    if (g_platform.state == STATE_NOT_STARTED) {
        f_0027f870(gaddr(&g_platform.context), r1, r2, 0, sp);
        g_platform.state = STATE_RUNNING;
    } else if (g_platform.state == STATE_RUNNING) {
        const u32 answer = lo32(vcall(g_platform.context.hub, 0, r1, r2, 0, sp));
        if (answer == 1) {
            f_0027eecc(0, 0, 0, 0, sp);
        } else {
            post(g_platform.bus, EVENT_RECREATE, 0, sp);
            run_pending(sp);
        }
    }
    return ret(0);
}

// NativeOnCreate (env, activity, third argument).
GUEST_FN(f_0027f008) { return f_0027ef68(r0, r1, r2, r3, sp); }

// ---- surface and frame ----

// Surface created (env, renderer): event 0x20005 with the first payload word -1.
GUEST_FN(f_0027edb0) {
    if (!running()) return ret(0);
    const u32 e = new_event(g_platform.event_allocator, sp);
    if (!e) return ret(0);
    ref<PlatformEvent>(e).payload[0] = 0xFFFFFFFFu;
    post(g_platform.bus, EVENT_SURFACE_CREATED, e, sp);
    return ret(0);
}

// Surface changed (env, renderer, width, height): event 5, whenever the bus and allocator exist.
GUEST_FN(f_0027ecf8) {
    if (!g_platform.bus || !g_platform.event_allocator) return ret(0);
    const u32 e = new_event(g_platform.event_allocator, sp);
    if (!e) return ret(0);
    ref<PlatformEvent>(e).payload[0] = r2;
    ref<PlatformEvent>(e).payload[1] = r3;
    post(g_platform.bus, EVENT_SURFACE_CHANGED, e, sp);
    return ret(0);
}

// Draw frame (env, renderer): event 0x60005 without a record, then the bus runs its queue, so the
// input, surface and lifecycle events posted since the last frame reach their subscribers once
// per frame, in order (nothing else runs the queue while the game plays).
GUEST_FN(f_0027ec24) {
    if (!running()) return ret(0);
    post(g_platform.bus, EVENT_DRAW_FRAME, 0, sp);
    run_pending(sp);
    return ret(0);
}

// ---- lifecycle natives (env, activity) ----

GUEST_FN(f_0027e9ac) { return post_plain(EVENT_APP_10, sp); }
GUEST_FN(f_0027e9fc) { return post_plain(EVENT_APP_PAUSE, sp); }
GUEST_FN(f_0027ea50) { return post_plain(EVENT_APP_RESUME, sp); }

// Stop: posted and dispatched before the native returns.
GUEST_FN(f_0027eaa4) {
    if (!running()) return ret(0);
    post(g_platform.bus, EVENT_APP_STOP, 0, sp);
    run_pending(sp);
    return ret(0);
}
GUEST_FN(f_0027ebbc) { return f_0027eaa4(r0, r1, r2, r3, sp); }

// Focus (env, activity, flag): resume then start with the flag, pause without it.
GUEST_FN(f_0027eb0c) {
    if (!running()) return ret(0);
    if (r2) {
        post(g_platform.bus, EVENT_APP_RESUME, 0, sp);
        post(g_platform.bus, EVENT_APP_START, 0, sp);
    } else {
        post(g_platform.bus, EVENT_APP_PAUSE, 0, sp);
    }
    return ret(0);
}

// ---- input natives ----

// Pointer (env, class, raw pointer id, module type id; stack: pointer index, x, y).
GUEST_FN(f_0027f9b4) {
    if (!lo32(f_0027e97c(0, 0, 0, 0, sp))) return ret(0);
    const u32 e = new_event(g_platform.event_allocator, sp);
    if (!e) return ret(0);
    auto& ev = ref<PlatformEvent>(e);
    ev.value = s32(r3);
    ev.payload[0] = stack_arg(sp, 1);
    ev.payload[1] = stack_arg(sp, 2);
    ev.payload[2] = stack_arg(sp, 0);
    post(g_platform.bus, r2, e, sp);
    return ret(0);
}

// Key down / up (env, keyboard, module type id, key code; stack: third value).
GUEST_FN(f_00284828) { return post_device(EVENT_KEY_DOWN, r2, r3, stack_arg(sp, 0), sp); }
GUEST_FN(f_00284770) { return post_device(EVENT_KEY_UP, r2, r3, stack_arg(sp, 0), sp); }

// Keyboard flag (env, keyboard, module type id, flag): event 9 with a byte flag.
GUEST_FN(f_00284610) {
    if (!lo32(f_0027e97c(0, 0, 0, 0, sp))) return ret(0);
    const u32 e = new_event(g_platform.event_allocator, sp);
    if (!e) return ret(0);
    auto& ev = ref<PlatformEvent>(e);
    ev.value = s32(r2);
    ref<u8>(gaddr(&ev.payload[0])) = r3 ? 1 : 0;
    post(g_platform.bus, EVENT_KEY_FLAG, e, sp);
    return ret(0);
}

// Keyboard value (env, keyboard, module type id, 16-bit value): event 3.
GUEST_FN(f_002846c4) {
    if (!lo32(f_0027e97c(0, 0, 0, 0, sp))) return ret(0);
    const u32 e = new_event(g_platform.event_allocator, sp);
    if (!e) return ret(0);
    auto& ev = ref<PlatformEvent>(e);
    ev.value = s32(r2);
    ref<u16>(gaddr(&ev.payload[0])) = u16(r3);
    post(g_platform.bus, EVENT_KEY_VALUE, e, sp);
    return ret(0);
}

// Acceleration (env, object, x, y; stack: z), in m/s^2: event 1 from the system allocator.
GUEST_FN(f_003c63b0) {
    const u32 allocator = lo32(f_0027e560(0, 0, 0, 0, sp));
    const u32 e = new_event(allocator, sp);
    if (!e || !g_platform.bus) return ret(0);
    auto& ev = ref<PlatformEvent>(e);
    ev.payload[0] = r2;
    ev.payload[1] = r3;
    ev.payload[2] = stack_arg(sp, 0);
    post(g_platform.bus, EVENT_ACCELERATION, e, sp);
    return ret(0);
}

// ---- id getters ----

GUEST_FN(f_0027f93c) { return ret(1000); }
GUEST_FN(f_0027f930) { return ret(1100); }
GUEST_FN(f_0027f928) { return ret(600); }
GUEST_FN(f_0027f900) { return ret(100); }
GUEST_FN(f_0027f914) { return ret(400); }
GUEST_FN(f_0027f944) { return ret(700); }
GUEST_FN(f_0027f908) { return ret(1400); }
GUEST_FN(f_0027f91c) { return ret(1500); }
GUEST_FN(f_0027f8f8) { return ret(0xFFFFFFFFu); }
GUEST_FN(f_0027f958) { return ret(0x6000c); }
GUEST_FN(f_0027f964) { return ret(0x4000c); }
GUEST_FN(f_0027f950) { return ret(0xc); }
GUEST_FN(f_0027f978) { return ret(0x8000c); }
GUEST_FN(f_0027f970) { return ret(0); }

// ---- small functions of this layer ----

GUEST_FN(f_0027e998) { return ret(u32(g_platform.state)); }
GUEST_FN(f_0027e97c) { return ret(running() ? 1 : 0); }
GUEST_FN(f_0027e974) { return ret(0); }
GUEST_FN(f_0027ec94) { return ret(r0, r1); }
GUEST_FN(f_0027ee94) { return ret(r0, r1); }
GUEST_FN(f_0027f8f4) { return ret(r0, r1); }
GUEST_FN(f_0027f94c) { return ret(r0, r1); }
GUEST_FN(f_0027f01c) { return ret(ref<PlatformObject>(r0).allocator); }
GUEST_FN(f_0027f014) { return ret(ref<PlatformObject>(r0).bus); }
GUEST_FN(f_0027f00c) { return ret(ref<PlatformObject>(r0).registry); }
GUEST_FN(f_0027f024) { return ret(g_java_vm); }
GUEST_FN(f_0027f038) { return ret(0x10004); }

// ---- exports ----

// Which activity native the pause, resume and update names lead to.
//
// The lifecycle hub is already resumed when the create native returns: attaching it sends the
// created event at once, and its created transition walks it through started into resumed. The
// pause is f_0027e9fc: its 0x40006 is the hub's pause transition (resumed to started), which the
// kernel relays to the application's pause; the resume is f_0027ea50, whose 0x80006 takes the hub
// back to resumed (right after create it changes nothing). The focus native f_0027eb0c takes a
// flag the host's pause and resume do not pass, and the stop natives f_0027eaa4 and f_0027ebbc
// (0x60006) stop the hub rather than pause it.
//
// Event 10 is the framework's update: the kernel's update listeners hear it through the event-10
// notifier, the start-up gate first (on an event 10 it starts the rendering layer and hands the
// application its created and resumed operations) and then the application's frame task. Only
// f_0027e9ac posts it, so the host calls it as the activity's per-frame tick, before each draw.
GUEST_EXPORT("Java_com_qx_nimbus_MainActivity_NativeOnCreate", f_0027f008);
GUEST_EXPORT("Java_com_qx_nimbus_MainActivity_NativeOnPause", f_0027e9fc);
GUEST_EXPORT("Java_com_qx_nimbus_MainActivity_NativeOnResume", f_0027ea50);
GUEST_EXPORT("Java_com_qx_nimbus_MainActivity_NativeOnUpdate", f_0027e9ac);
GUEST_EXPORT("Java_com_qx_nimbus_AndroidRenderer_NativeOnSurfaceCreated", f_0027edb0);
GUEST_EXPORT("Java_com_qx_nimbus_AndroidRenderer_NativeOnSurfaceChanged", f_0027ecf8);
GUEST_EXPORT("Java_com_qx_nimbus_AndroidRenderer_NativeOnDrawFrame", f_0027ec24);
GUEST_EXPORT("Java_com_qx_nimbus_TouchSurfaceAndroid_NativeOnPointerEvent", f_0027f9b4);
GUEST_EXPORT("Java_com_qx_nimbus_TouchSurfaceAndroid_NativeGetIdRawPointerDown", f_0027f958);
GUEST_EXPORT("Java_com_qx_nimbus_TouchSurfaceAndroid_NativeGetIdRawPointerMove", f_0027f964);
GUEST_EXPORT("Java_com_qx_nimbus_TouchSurfaceAndroid_NativeGetIdRawPointerUp", f_0027f950);
GUEST_EXPORT("Java_com_qx_nimbus_ModuleCatalog_NativeGetModuleTypeIdTouchScreen", f_0027f93c);
GUEST_EXPORT("Java_com_qx_nimbus_ModuleCatalog_NativeGetModuleTypeIdTouchPad", f_0027f930);
GUEST_EXPORT("Java_com_qx_nimbus_ModuleCatalog_NativeGetModuleTypeIdPhysicalKeyboard", f_0027f928);
GUEST_EXPORT("Java_com_qx_nimbus_KeyboardAndroid_NativeOnKeyDown", f_00284828);
GUEST_EXPORT("Java_com_qx_nimbus_KeyboardAndroid_NativeOnKeyUp", f_00284770);
GUEST_EXPORT("Java_com_qx_nimbus_AccelerometerAndroidDelegate_NativeOnAcceleration", f_003c63b0);

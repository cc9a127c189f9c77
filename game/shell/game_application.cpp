// The game application object: its singleton accessor, construction and destruction, member
// access, the unit's memory and small forwarders, the unit's other small classes and control
// blocks, its trivial virtual operations and byte-switch accessors.
#include <utility>

#include "game/core/kernel_types.h"
#include "game/core/limits_record.h"
#include "game/shell/app_types.h"
#include "game/shell/background_loaders.h"
#include "game/shell/render_object.h"
#include "game/system/jni/jni_calls.h"
#include "guest_data.h"
#include "protos.h"

// The singleton and its guards.
u32 g_app;
u32 g_app_guard;
u8 g_physics_hooks_installed;

namespace {

constexpr u32 GUARD_DONE = 1;
constexpr u32 CALLBACK_MANAGER_DESTROY = 2;
constexpr u32 JNI_CALL_STATIC_OBJECT_METHOD_V = 115;
constexpr u32 JNI_CALL_STATIC_LONG_METHOD_V = 133;
constexpr u32 OPTION_FLAGS = 0;

// Texts and constants of this unit.
constexpr char16_t kNameA[] = u"application";
constexpr char16_t kNameB[] = u"game";
// The text provider's font texts are the first two constant objects (its entries 2 and 3): the
// default font text, and the font folder the asset pack places under the storage directory.
const char16_t kDefaultFontText[] = u"standin_sans.ttf";
const char16_t kFontFolderText[] = u"fonts/";
const u32 kConstantObjects[2][2] = {{3, 0}, {4, 0}};
const u32 kConstantWord = 0;

s32 g_game_limits[6];

GameApplication& game_at(u32 a) { return ref<GameApplication>(a); }
u32 from_keys(u32 iface) { return iface - offsetof(GameApplication, key_vtable); }
u32 from_lifecycle(u32 iface) { return iface - offsetof(FrameworkApplication, lifecycle_vtable); }
u32 from_frame(u32 iface) { return iface - offsetof(FrameworkApplication, frame_vtable); }

u32 default_allocator(u32 sp) { return lo32(f_0036fd50(0, 0, 0, 0, sp)); }

void free_string(WString& s, u32 sp) { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }

void make_literal_string(u32 memory, const char16_t* text, u32 sp) {
    auto& s = ref<WString>(memory);
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    u32 n = 0;
    while (text[n]) n++;
    f_0003dbb0(memory, gaddr(text), gaddr(text + n), 0, sp);
}

// Releases a requestManager-style pointer whose object is destroyed by the RequestManager's
// destructor when its block does not dispose of it.
void release_request_manager(SharedPtr& p, u32 sp) {
    const u32 ctrl = p.ctrl;
    if (!ctrl) return;
    auto& b = ref<OwningControlBlock>(ctrl);
    const bool disposes = b.size_flags & 0x8000;
    if (atomic_dec(ctrl + offsetof(OwningControlBlock, use)) == 1) {
        if (disposes) {
            vcall(ctrl, 2, 0, 0, 0, sp);
        } else if (p.obj) {
            f_001a8260(p.obj, 0, 0, 0, sp);
            f_0027e644(p.obj, 0, 0, 0, sp);
        }
    }
    if (atomic_dec(ctrl + offsetof(OwningControlBlock, weak)) == 1) {
        if (disposes) vcall(ctrl, 0, 0, 0, 0, sp);
        f_0027e660(ctrl, 0, 0, 0, sp);
    }
}

// Makes a member empty (a null object with a new block); nothing when it is empty already.
void reset_member(SharedPtr& member, u32 sp) {
    if (!member.obj) return;
    SharedPtr fresh;
    app_shared_own(fresh, 0, gaddr(vt_AppStateHolderControl), sp);
    std::swap(fresh, member);
    app_shared_release(fresh, sp);
}

u64 dispose_held(u32 block, u32 sp) {
    auto& b = ref<OwningControlBlock>(block);
    if (b.object) vcall(b.object, 1, 0, 0, 0, sp);
    ref<OwningControlBlock>(block).object = 0;
    return ret(block);
}

u64 delete_plain(u32 obj, u32 sp) {
    f_0027e644(obj, 0, 0, 0, sp);
    return ret(obj);
}

// The small classes made of a table and one owned buffer.
u64 destroy_buffer_holder(u32 obj, u32 table, u32 sp) {
    ref<u32>(obj) = table;
    f_0027e644(ref<u32>(obj + 4), 0, 0, 0, sp);
    return ret(obj);
}

// A static JNI call with variable arguments (environment, class, method, first argument, then
// the caller's stack words) through the function's V form.
u64 jni_static_v(u32 index, u32 env, u32 cls, u32 method, u32 first, u32 sp) {
    const u32 va = sp - 4;
    ref<u32>(va) = first;
    return jni::call(env, index, cls, method, va, (va - 8) & ~7u);
}

// The overlay state of the first frame: UI-tree state (AppState, 2D camera, shared member),
// then its second interface.
struct OverlayState {
    u32 vtable;
    s32 width;
    s32 height;
    u32 owner;
    u32 descriptor;
    u32 camera;  // counted 2D camera of the screen-state base
    SharedSlot shared;
    u32 second_vtable;
};
static_assert(sizeof(OverlayState) == 40);

}  // namespace

// ---- tables ----

// Primary: the framework's entries with the game's destructors and per-frame hook, then the
// game-facing operations.
GUEST_TABLE(vt_GameApplication, f_00207b88, f_00207cc8, f_003c0024, f_0034fd9c, f_0034fdfc, f_0034fe70,
            f_0034fe70, f_0034fe54, f_0034fe70, f_0034fe70, f_0034fe70, f_0034fe70, f_0034fe70, f_0034fe70,
            f_0034fe70, f_0020c250, f_0034fe70, f_0034fe70, f_0034fe70, f_0034fe6c, f_00350530, f_00206918,
            f_0020692c, f_002069ac, f_002069f0, f_00206a0c, f_00206a24, f_00206a3c, f_00206a54, f_00206a68,
            f_00206a78, f_00206c74, f_00208430, f_0020b9ec, f_002054c4);
// Application-lifecycle interface: destructors, start-up, started (code 20), task B, resume,
// pause, task A, stopped (code 21), shutdown, view refresh, further operations.
GUEST_TABLE(vt_GameApplicationLifecycle, f_00207b80, f_00207cc0, f_0020a3d4, f_00207f74, f_003500cc,
            f_00207ffc, f_002080a4, f_00350140, f_00207eec, f_0020816c, f_00206a94, f_0034fda8, f_0034fdac,
            f_0034fe4c, f_0034fe58, f_0034fe64);
GUEST_TABLE(vt_GameApplicationFrame, f_00207b78, f_00207cb8, f_00350648);
// KeyListener: destructors, pressed (the key handler), repeated, released, cancelled.
GUEST_TABLE(vt_GameApplicationKeys, f_00207b70, f_00207cb0, f_00207878, f_0020545c, f_00205468, f_00205474);
// The KeyListener interface's own table.
GUEST_TABLE(vt_KeyListenerBase, f_002053bc, f_0020587c, f_002053c0, f_002053c0, f_002053c0, f_002053c0);

GUEST_TABLE(vt_AppOverlayState, f_00206ba8, f_002077fc, f_00205410, f_002053cc, f_002053cc, f_00205440,
            f_00205454, f_002053cc);
GUEST_TABLE(vt_AppOverlayStateSecond, f_00206ba0, f_002077f4, f_002053c4);
GUEST_TABLE(vt_AppBufferHolderA, f_00206664, f_00206fc4, f_00207ce4);
GUEST_TABLE(vt_AppBufferHolderB, f_00206698, f_00207130, f_00207d88);

// Control blocks: destroy (nothing to do), delete, dispose of the held object.
GUEST_TABLE(vt_RequestManagerControl, f_00205464, f_00205894, f_002067a0);
GUEST_TABLE(vt_AppStateHolderControl, f_00205470, f_002058a8, f_0020551c);
GUEST_TABLE(vt_AppControl02, f_0020547c, f_002058bc, f_0020554c);
GUEST_TABLE(vt_AppControl03, f_002054d4, f_002058d0, f_0020557c);
GUEST_TABLE(vt_AppControl04, f_002054d8, f_002058e4, f_002055ac);
GUEST_TABLE(vt_AppControl05, f_002054dc, f_002058f8, f_002055dc);
GUEST_TABLE(vt_AppControl06, f_002054e0, f_0020590c, f_0020560c);
GUEST_TABLE(vt_AppControl07, f_002054e4, f_00205920, f_0020563c);
GUEST_TABLE(vt_AppControl08, f_002054e8, f_00205934, f_0020566c);
GUEST_TABLE(vt_AppControl09, f_002054ec, f_00205948, f_0020569c);
GUEST_TABLE(vt_AppControl10, f_002054f0, f_0020595c, f_002056cc);
GUEST_TABLE(vt_AppControl11, f_002054f4, f_00205970, f_002056fc);
GUEST_TABLE(vt_AppControl12, f_002054f8, f_00205984, f_0020572c);
GUEST_TABLE(vt_AppControl13, f_002054fc, f_00205998, f_0020575c);
GUEST_TABLE(vt_AppControl14, f_00205500, f_002059ac, f_0020578c);
GUEST_TABLE(vt_AppControl15, f_00205504, f_002059c0, f_002057bc);
GUEST_TABLE(vt_AppControl16, f_00205508, f_002059d4, f_002057ec);
GUEST_TABLE(vt_AppControl17, f_0020550c, f_002059e8, f_0020581c);
u32* const g_app_control_tables[APP_CONTROL_KINDS] = {
    vt_AppStateHolderControl, vt_AppControl02, vt_AppControl03, vt_AppControl04, vt_AppControl05,
    vt_AppControl06,          vt_AppControl07, vt_AppControl08, vt_AppControl09, vt_AppControl10,
    vt_AppControl11,          vt_AppControl12, vt_AppControl13, vt_AppControl14, vt_AppControl15,
    vt_AppControl16,          vt_AppControl17};

// ---- object lifetime ----

// The singleton (no arguments): the physics library allocates through the game from the first
// call on; the object is made once under the static guard and never freed.
GUEST_FN(f_00207e2c) {
    if (!g_physics_hooks_installed) {
        g_physics_hooks_installed = 1;
        f_0003ccd0(0, 0, 0, 0, sp);
    }
    if (!(__atomic_load_n(&g_app_guard, __ATOMIC_ACQUIRE) & GUARD_DONE) &&
        lo32(imp___cxa_guard_acquire(gaddr(&g_app_guard), 0, 0, 0, sp))) {
        u32 memory = lo32(vcall(default_allocator(sp), ALLOC_SLOT_ALIGNED, sizeof(GameApplication), 0, 0,
                                StackArgs(sp, {8, 0}).sp));
        if (memory) memory = lo32(f_0020716c(memory, 0, 0, 0, sp));
        g_app = memory;
        imp___cxa_guard_release(gaddr(&g_app_guard), 0, 0, 0, sp);
    }
    return ret(g_app);
}
GUEST_FN(f_00207ee8) { return f_00207e2c(0, 0, 0, 0, sp); }

void game_application_construct_members(u32 app, u32 sp) {
    auto& g = game_at(app);
    g.base.vtable = gaddr(vt_GameApplication);
    g.base.lifecycle_vtable = gaddr(vt_GameApplicationLifecycle);
    g.base.frame_vtable = gaddr(vt_GameApplicationFrame);
    g.key_vtable = gaddr(vt_GameApplicationKeys);
    // The render-object factory entry names code of this program, not of the library.
    vt_GameApplication[APP_RENDER_FACTORY] = render_object_factory_address();
    g.lastFrameTimeMs = 0;
    for (SharedSlot* p : {&g.baseState, &g.playState, &g.pendingState, &g.startupLoader, &g.requestManager}) {
        app_shared_empty(p->ptr, sp);
        p->unused = 0;
    }
    g.textsMounted = 0;
    g.names = {0, 0, 0, 0};
    for (WString* s : {&g.levelName, &g.javaText}) {
        f_00348210(gaddr(&s->alloc), 0, 0, 0, sp);
        s->begin = s->end = wstring_empty_addr();
        s->cap_end = s->begin + 2;
    }
}

// Constructor (memory): the framework application, then the game's tables and members.
GUEST_FN(f_0020716c) {
    f_00351b00(r0, 0, 0, 0, sp);
    game_application_construct_members(r0, sp);
    return ret(r0);
}

// Destructor (application).
GUEST_FN(f_00207b88) {
    auto& g = game_at(r0);
    g.base.vtable = gaddr(vt_GameApplication);
    g.base.lifecycle_vtable = gaddr(vt_GameApplicationLifecycle);
    g.base.frame_vtable = gaddr(vt_GameApplicationFrame);
    g.key_vtable = gaddr(vt_GameApplicationKeys);
    free_string(g.javaText, sp);
    free_string(g.levelName, sp);
    for (u32 s = g.names.begin; s < game_at(r0).names.end; s += sizeof(WString))
        free_string(ref<WString>(s), sp);
    f_0027e644(game_at(r0).names.begin, 0, 0, 0, sp);
    release_request_manager(game_at(r0).requestManager.ptr, sp);
    for (SharedSlot* p : {&g.startupLoader, &g.pendingState, &g.playState, &g.baseState})
        app_shared_release(p->ptr, sp);
    game_at(r0).key_vtable = gaddr(vt_KeyListenerBase);
    return f_002067d0(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00207b70) { return f_00207b88(from_keys(r0), 0, 0, 0, sp); }
GUEST_FN(f_00207b78) { return f_00207b88(from_frame(r0), 0, 0, 0, sp); }
GUEST_FN(f_00207b80) { return f_00207b88(from_lifecycle(r0), 0, 0, 0, sp); }

// Deleting destructor (application).
GUEST_FN(f_00207cc8) {
    f_00207b88(r0, 0, 0, 0, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00207cb0) { return f_00207cc8(from_keys(r0), 0, 0, 0, sp); }
GUEST_FN(f_00207cb8) { return f_00207cc8(from_frame(r0), 0, 0, 0, sp); }
GUEST_FN(f_00207cc0) { return f_00207cc8(from_lifecycle(r0), 0, 0, 0, sp); }

// The framework application's destructor as the game application's runs it.
GUEST_FN(f_002067d0) { return f_00350f10(r0, 0, 0, 0, sp); }

// ---- member access ----

GUEST_FN(f_002054ac) { return ret(r0 + offsetof(GameApplication, playState)); }
GUEST_FN(f_002054b4) { return ret(r0 + offsetof(GameApplication, pendingState)); }

// Start-up loading finished (application): 1 once the loader's done byte is set.
GUEST_FN(f_00205488) {
    const u32 loader = game_at(r0).startupLoader.ptr.obj;
    return ret(loader && loader_done(loader, STARTUP_LOADER_DONE) ? 1 : 0);
}

GUEST_FN(f_002054c4) { return ret(OPTION_FLAGS); }

// Empties baseState and pendingState (application).
GUEST_FN(f_00206e18) {
    reset_member(game_at(r0).baseState.ptr, sp);
    return ret(r0);
}
GUEST_FN(f_00207000) {
    reset_member(game_at(r0).pendingState.ptr, sp);
    return ret(r0);
}

// Makes a shared-pointer member hold an object (member, object).
GUEST_FN(f_00206eec) {
    auto& member = ref<SharedPtr>(r0);
    if (member.obj == r1) return ret(r0);
    SharedPtr fresh;
    app_shared_own(fresh, r1, gaddr(vt_RequestManagerControl), sp);
    std::swap(fresh, ref<SharedPtr>(r0));
    release_request_manager(fresh, sp);
    return ret(r0);
}

// Removes a state (application, state): the members that hold it emptied, then off the stack.
GUEST_FN(f_002070d4) {
    auto& g = game_at(r0);
    if (g.baseState.ptr.obj == r1) reset_member(g.baseState.ptr, sp);
    if (game_at(r0).pendingState.ptr.obj == r1) reset_member(game_at(r0).pendingState.ptr, sp);
    f_0034fca8(game_at(r0).base.stack, r1, 0, 0, sp);
    return ret(r0);
}

// Releases requestManager (application).
GUEST_FN(f_002066cc) {
    release_request_manager(game_at(r0).requestManager.ptr, sp);
    return ret(r0);
}

// Dispose operation of the RequestManager's block.
GUEST_FN(f_002067a0) {
    auto& b = ref<OwningControlBlock>(r0);
    if (const u32 manager = b.object) {
        f_001a8260(manager, 0, 0, 0, sp);
        f_0027e644(manager, 0, 0, 0, sp);
    }
    ref<OwningControlBlock>(r0).object = 0;
    return ret(r0);
}

// ---- memory ----

GUEST_FN(f_00206c44) { return f_0036fd50(0, 0, 0, 0, sp); }
GUEST_FN(f_002068a4) { return f_0027e8e8(r0, 0, 0, 0, sp); }
GUEST_FN(f_00205890) { return f_0027e644(r0, 0, 0, 0, sp); }
GUEST_FN(f_00206c48) { return f_0027e7c4(r0, 0, 0, 0, sp); }
GUEST_FN(f_00207468) { return f_0027e8e8(r0, 0, 0, 0, sp); }

// ---- small forwarders ----

// The UI scale: the screen scale applied to 1.0.
GUEST_FN(f_00206910) { return f_0021b320(fbits(1.0f), r1, r2, r3, sp); }
GUEST_FN(f_00206c1c) { return f_00372268(r0, r1, r2, r3, sp); }
GUEST_FN(f_00206c20) { return f_003723a4(r0, r1, r2, r3, sp); }

// 1 when the first core word is above the second (unsigned), else 2.
GUEST_FN(f_00206c24) {
    const u32 first = lo32(f_0036fd64(0, 0, 0, 0, sp));
    const u32 second = lo32(f_0036fd78(0, 0, 0, 0, sp));
    return ret(first > second ? 1 : 2);
}

// Destroys a callback holder and leaves it empty (holder).
GUEST_FN(f_0020d07c) {
    auto& h = ref<CallbackHolder>(r0);
    if (h.manager && !(h.manager & 1))
        call_ind(ref<u32>(h.manager), r0 + 4, r0 + 4, CALLBACK_MANAGER_DESTROY, 0, sp);
    if (ref<CallbackHolder>(r0).manager) ref<CallbackHolder>(r0).manager = 0;
    return ret(r0);
}

// Static initialiser: this unit's default limits record.
GUEST_FN(f_0020584c) {
    write_default_limits(g_game_limits);
    return ret(r0);
}
GUEST_INIT(f_0020584c);

// ---- the unit's other classes ----

GUEST_FN(f_00206664) { return destroy_buffer_holder(r0, gaddr(vt_AppBufferHolderA), sp); }
GUEST_FN(f_00206698) { return destroy_buffer_holder(r0, gaddr(vt_AppBufferHolderB), sp); }
GUEST_FN(f_00206fc4) {
    f_00206664(r0, 0, 0, 0, sp);
    return delete_plain(r0, sp);
}
GUEST_FN(f_00207130) {
    f_00206698(r0, 0, 0, 0, sp);
    return delete_plain(r0, sp);
}

// Name operations (memory): a string holding the class's name.
GUEST_FN(f_00207ce4) {
    make_literal_string(r0, kNameA, sp);
    return ret(r0);
}
GUEST_FN(f_00207d88) {
    make_literal_string(r0, kNameB, sp);
    return ret(r0);
}

// Overlay state destructor (state).
GUEST_FN(f_00206ba8) {
    auto& s = ref<OverlayState>(r0);
    s.vtable = gaddr(vt_AppOverlayState);
    s.second_vtable = gaddr(vt_AppOverlayStateSecond);
    app_shared_release(s.shared.ptr, sp);
    const u32 camera = ref<OverlayState>(r0).camera;
    ref<OverlayState>(r0).camera = 0;
    if (camera) f_0003da64(camera, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00206ba0) { return f_00206ba8(r0 - offsetof(OverlayState, second_vtable), 0, 0, 0, sp); }
GUEST_FN(f_002077fc) {
    f_00206ba8(r0, 0, 0, 0, sp);
    return delete_plain(r0, sp);
}
GUEST_FN(f_002077f4) { return f_002077fc(r0 - offsetof(OverlayState, second_vtable), 0, 0, 0, sp); }

// JNI static calls with variable arguments.
GUEST_FN(f_002068a8) { return jni_static_v(JNI_CALL_STATIC_OBJECT_METHOD_V, r0, r1, r2, r3, sp); }
GUEST_FN(f_002068dc) { return jni_static_v(JNI_CALL_STATIC_LONG_METHOD_V, r0, r1, r2, r3, sp); }

// ---- control blocks ----

GUEST_FN(f_0020551c) { return dispose_held(r0, sp); }
GUEST_FN(f_0020554c) { return dispose_held(r0, sp); }
GUEST_FN(f_0020557c) { return dispose_held(r0, sp); }
GUEST_FN(f_002055ac) { return dispose_held(r0, sp); }
GUEST_FN(f_002055dc) { return dispose_held(r0, sp); }
GUEST_FN(f_0020560c) { return dispose_held(r0, sp); }
GUEST_FN(f_0020563c) { return dispose_held(r0, sp); }
GUEST_FN(f_0020566c) { return dispose_held(r0, sp); }
GUEST_FN(f_0020569c) { return dispose_held(r0, sp); }
GUEST_FN(f_002056cc) { return dispose_held(r0, sp); }
GUEST_FN(f_002056fc) { return dispose_held(r0, sp); }
GUEST_FN(f_0020572c) { return dispose_held(r0, sp); }
GUEST_FN(f_0020575c) { return dispose_held(r0, sp); }
GUEST_FN(f_0020578c) { return dispose_held(r0, sp); }
GUEST_FN(f_002057bc) { return dispose_held(r0, sp); }
GUEST_FN(f_002057ec) { return dispose_held(r0, sp); }
GUEST_FN(f_0020581c) { return dispose_held(r0, sp); }

GUEST_FN(f_0020587c) { return delete_plain(r0, sp); }
GUEST_FN(f_00205894) { return delete_plain(r0, sp); }
GUEST_FN(f_002058a8) { return delete_plain(r0, sp); }
GUEST_FN(f_002058bc) { return delete_plain(r0, sp); }
GUEST_FN(f_002058d0) { return delete_plain(r0, sp); }
GUEST_FN(f_002058e4) { return delete_plain(r0, sp); }
GUEST_FN(f_002058f8) { return delete_plain(r0, sp); }
GUEST_FN(f_0020590c) { return delete_plain(r0, sp); }
GUEST_FN(f_00205920) { return delete_plain(r0, sp); }
GUEST_FN(f_00205934) { return delete_plain(r0, sp); }
GUEST_FN(f_00205948) { return delete_plain(r0, sp); }
GUEST_FN(f_0020595c) { return delete_plain(r0, sp); }
GUEST_FN(f_00205970) { return delete_plain(r0, sp); }
GUEST_FN(f_00205984) { return delete_plain(r0, sp); }
GUEST_FN(f_00205998) { return delete_plain(r0, sp); }
GUEST_FN(f_002059ac) { return delete_plain(r0, sp); }
GUEST_FN(f_002059c0) { return delete_plain(r0, sp); }
GUEST_FN(f_002059d4) { return delete_plain(r0, sp); }
GUEST_FN(f_002059e8) { return delete_plain(r0, sp); }
GUEST_FN(f_002059fc) { return delete_plain(r0, sp); }

// ---- trivial operations ----

GUEST_FN(f_002053bc) { return ret(r0); }
GUEST_FN(f_002053c0) { return ret(r0); }
GUEST_FN(f_002053cc) { return ret(r0); }
GUEST_FN(f_00205464) { return ret(r0); }
GUEST_FN(f_00205470) { return ret(r0); }
GUEST_FN(f_0020547c) { return ret(r0); }
GUEST_FN(f_002054d4) { return ret(r0); }
GUEST_FN(f_002054d8) { return ret(r0); }
GUEST_FN(f_002054dc) { return ret(r0); }
GUEST_FN(f_002054e0) { return ret(r0); }
GUEST_FN(f_002054e4) { return ret(r0); }
GUEST_FN(f_002054e8) { return ret(r0); }
GUEST_FN(f_002054ec) { return ret(r0); }
GUEST_FN(f_002054f0) { return ret(r0); }
GUEST_FN(f_002054f4) { return ret(r0); }
GUEST_FN(f_002054f8) { return ret(r0); }
GUEST_FN(f_002054fc) { return ret(r0); }
GUEST_FN(f_00205500) { return ret(r0); }
GUEST_FN(f_00205504) { return ret(r0); }
GUEST_FN(f_00205508) { return ret(r0); }
GUEST_FN(f_0020550c) { return ret(r0); }
GUEST_FN(f_00205510) { return ret(r0); }
GUEST_FN(f_00205514) { return ret(r0); }
GUEST_FN(f_00205518) { return ret(r0); }

GUEST_FN(f_002053c4) { return ret(r0 - offsetof(OverlayState, second_vtable)); }
GUEST_FN(f_0020545c) { return ret(from_keys(r0)); }
GUEST_FN(f_00205468) { return ret(from_keys(r0)); }
GUEST_FN(f_00205474) { return ret(from_keys(r0)); }

GUEST_FN(f_002053d0) { return ret(gaddr(kDefaultFontText)); }
GUEST_FN(f_002053e0) { return ret(gaddr(kFontFolderText)); }
GUEST_FN(f_00205418) { return ret(gaddr(kConstantObjects[0])); }
GUEST_FN(f_00205428) { return ret(gaddr(kConstantObjects[1])); }
GUEST_FN(f_002053f0) { return retf(0.75f); }
GUEST_FN(f_00205438) { return retf(0.75f); }
GUEST_FN(f_002053f8) { return retf(1.0f); }
GUEST_FN(f_00205400) { return ret(2); }
GUEST_FN(f_00205408) { return ret(1); }
GUEST_FN(f_002054bc) { return ret(1); }
GUEST_FN(f_002054cc) { return ret(1); }
GUEST_FN(f_00205410) { return ret(0); }
GUEST_FN(f_00205440) { return ret(0); }
GUEST_FN(f_00205454) { return ret(0); }
GUEST_FN(f_00205480) { return ret(0); }
GUEST_FN(f_00205448) { return ret(kConstantWord); }

// ---- entries of the overrides through the secondary interfaces ----

GUEST_FN(f_0020a3d4) { return f_0020a3dc(from_lifecycle(r0), r1, r2, r3, sp); }
GUEST_FN(f_00207ffc) { return f_00208004(from_lifecycle(r0), r1, r2, r3, sp); }
GUEST_FN(f_002080a4) { return f_002080ac(from_lifecycle(r0), r1, r2, r3, sp); }
GUEST_FN(f_0020816c) { return f_00208174(from_lifecycle(r0), r1, r2, r3, sp); }
GUEST_FN(f_00207eec) { return f_00207ef4(from_lifecycle(r0), r1, r2, r3, sp); }
GUEST_FN(f_00207f74) { return f_00207f7c(from_lifecycle(r0), r1, r2, r3, sp); }
GUEST_FN(f_00206a94) { return f_00206a9c(from_lifecycle(r0), r1, r2, r3, sp); }
GUEST_FN(f_00207878) { return f_00207880(from_keys(r0), r1, r2, r3, sp); }

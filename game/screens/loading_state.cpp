// The loading state: it waits for the start-up loading job, starts the level loader (whose thread
// enters the play state), tells the loading screen when the level is in, runs one scene pass on
// the new world and removes itself. While on the stack it consumes every event.
#include "game/screens/loading_state.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "game/core/types.h"
#include "game/screens/play_state_layout.h"
#include "game/screens/widget_classes.h"
#include "game/shell/app_types.h"
#include "game/shell/background_loaders.h"
#include "game/system/text/wstring.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

const char16_t kLoadingStateName[] = u"Loading";

// Slots 8 and 9 (the 2D pass of the base draw) do nothing.
GUEST_TABLE(vt_LoadingState, f_000b5af8, f_000b5bb8, f_000b56d8, f_0034dbc0, f_000b5640, f_00205440,
            f_00205454, f_003576a4, f_000b5bd4, f_000b5bfc);
// The one-word object the first tick makes once.
GUEST_TABLE(vt_LoadingTickMarker, f_000b5bd4, f_000b5c60);
// The level loader's owning block (0 destructor, 1 deleting destructor, 2 dispose).
GUEST_TABLE(vt_LoadingLoaderBlock, f_000b5bfc, f_000b5c60, f_000b5c00);

u32 g_loading_layout_item_default[6];

namespace {

constexpr u32 LEVEL_LOADER_SIZE = 108;
constexpr s32 KIND_TICK = 10;
constexpr u32 LISTENER_LOADING_FINISHED = 0;
// The start-up loading job has this long to finish before the level is given up and the game
// goes back to the menu (no loader thread exists yet then, so nothing is left running).
constexpr s32 STARTUP_WAIT_LIMIT_MS = 120000;

LoadingState& loading(u32 a) { return ref<LoadingState>(a); }
u32 app(u32 sp) { return lo32(f_00207ee8(0, 0, 0, 0, sp)); }

bool loader_finished(u32 loader) {
    return loader && std::atomic_ref<u8>(ref<LevelLoader>(loader).done).load(std::memory_order_acquire) != 0;
}

std::string narrow(const WString& s) {
    std::string out;
    for (u32 a = s.begin; a < s.end; a += 2) out += ref<u16>(a) < 128 ? char(ref<u16>(a)) : '?';
    return out;
}

struct TickMarker {
    u32 vtable;
};

}  // namespace

// Construct (storage, play state, previous level name, requested level name; stack: the save
// slot's SharedPtr address, the loading screen's listener SharedPtr address).
GUEST_FN(f_000b5974) {
    const u32 s = r0;
    f_00357674(s, gaddr(kLoadingStateName), 0, 0, sp);
    auto& l = loading(s);
    l.base.vtable = gaddr(vt_LoadingState);
    shared_copy(l.listener.ptr, ref<SharedPtr>(ref<u32>(sp + 4)));
    l.play = r1;
    l.phase = 0;
    l.time = 0;
    l.passDone = 0;
    f_000c7cac(gaddr(&l.loader), 0, 0, 0, sp);
    screens::copy_wstring(l.previousLevel, ref<WString>(r2), sp);
    screens::copy_wstring(loading(s).requestedLevel, ref<WString>(r3), sp);
    shared_copy(loading(s).slot.ptr, ref<SharedPtr>(ref<u32>(sp)));
    f_001c6b00(lo32(f_001c67dc(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    return ret(s);
}

// HandleEvent (state, event): every event is consumed; ticks move the phases on.
GUEST_FN(f_000b56d8) {
    const u32 s = r0;
    if (ref<s32>(r1 + 4) != KIND_TICK) return ret(1);
    auto& l = loading(s);
    l.time += ref<s32>(r1 + 8);
    static TickMarker marker{gaddr(vt_LoadingTickMarker)};
    (void)marker;
    switch (l.phase) {
        case 2:
            break;
        case 3:
            f_002070d4(app(sp), s, 0, 0, sp);
            break;
        case 1: {
            const u32 a = app(sp);
            if (!(lo32(f_00205488(a, 0, 0, 0, sp)) & 0xFF)) {
                if (!l.loader.ptr.obj && l.time > STARTUP_WAIT_LIMIT_MS) {
                    std::fprintf(stderr, "[LOADING] level=%s timed out\n", narrow(l.requestedLevel).c_str());
                    f_000b2468(s, 0, 0, 0, sp);
                    f_002070d4(a, s, 0, 0, sp);
                }
                break;
            }
            if (!l.loader.ptr.obj) {
                const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp));
                u32 loader = gallocator_aligned(allocator, LEVEL_LOADER_SIZE, 0, 0, 4, 0, sp);
                if (loader)
                    loader = lo32(f_000c6664(loader, l.play, gaddr(&l.previousLevel),
                                             gaddr(&l.requestedLevel), StackArgs(sp, {gaddr(&l.slot)}).sp));
                SharedPtr held = screens::own_widget(loader, sp);
                if (held.ctrl) ref<u32>(held.ctrl) = gaddr(vt_LoadingLoaderBlock);
                SharedPtr old = loading(s).loader.ptr;
                loading(s).loader.ptr = held;
                shared_release(old, sp);
                if (loader) f_00372b0c(loader, 0, 0, 0, sp);
            } else if (loader_finished(l.loader.ptr.obj)) {
                l.phase = 2;
                l.time = 0;
                if (const u32 listener = l.listener.ptr.obj)
                    vcall(listener, LISTENER_LOADING_FINISHED, 0, 0, 0, sp);
            }
            break;
        }
        default:
            l.time = 0;
            l.phase = 1;
            break;
    }
    return ret(1);
}

// Draw (state, render context): the start-up job and the loader are advanced; once the loader is
// done, one scene pass on the new world through the context's renderer.
GUEST_FN(f_000b5640) {
    const u32 s = r0;
    const u32 a = app(sp);
    if (!(lo32(f_00205488(a, 0, 0, 0, sp)) & 0xFF)) f_00206a78(a, 0, 0, 0, sp);
    auto& l = loading(s);
    if (l.loader.ptr.obj && !loader_finished(l.loader.ptr.obj)) f_000c6578(l.loader.ptr.obj, 0, 0, 0, sp);
    if (l.phase == 2 && !l.passDone) {
        l.passDone = 1;
        const u32 world = l.play ? ref<u32>(l.play + PLAY_STATE_WORLD) : 0;
        if (world && ref<GameWorld>(world).sceneWorld)
            f_000598cc(ref<GameWorld>(world).sceneWorld, r1, 1, 0, sp);
        l.phase = 3;
        l.time = 0;
    }
    return f_0035761c(s, r1, 0, 0, sp);
}

// Destructor.
GUEST_FN(f_000b5af8) {
    auto& l = loading(r0);
    l.base.vtable = gaddr(vt_LoadingState);
    shared_release(l.slot.ptr, sp);
    f_00048dc4(gaddr(&loading(r0).requestedLevel), 0, 0, 0, sp);
    f_00048dc4(gaddr(&loading(r0).previousLevel), 0, 0, 0, sp);
    shared_release(loading(r0).loader.ptr, sp);
    shared_release(loading(r0).listener.ptr, sp);
    return f_003575bc(r0, 0, 0, 0, sp);
}

GUEST_FN(f_000b5bb8) {
    f_000b5af8(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Small operations of the loading states' unit.
GUEST_FN(f_000b5bd4) { return ret(r0, r1); }
GUEST_FN(f_000b5bd8) { return ret(0); }
GUEST_FN(f_000b5bf4) { return ret(ref<u32>(r0)); }
GUEST_FN(f_000b5bfc) { return ret(r0, r1); }
GUEST_FN(f_000b5c00) { return screens::dispose_held(r0, 1, sp); }
GUEST_FN(f_000b5c30) {
    screens::set_layout_item_default(g_loading_layout_item_default);
    return ret(r0);
}
GUEST_FN(f_000b5c60) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

GUEST_INIT(f_000b5c30);

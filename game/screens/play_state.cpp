// The play state: the application state in which a level is played. It owns the world, the
// in-game controller, the touch tracker, the HUD screen, the overlays, the tint, the level's
// sound bank and the effect pool; it turns ticks into updates and draws everything in a fixed
// order. The world is built on the level loader's thread and published last.
#include <atomic>
#include <vector>

#include "game/core/types.h"
#include "game/gamedata/slot_files.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/play_state_layout.h"
#include "game/screens/widget_classes.h"
#include "game/shell/state_types.h"
#include "game/system/text/wstring.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

const char16_t kPlayStateName[] = u"PlayState";
const char16_t kCheckpointSound[] = u"checkpoint";
const char16_t kResultLayout[] = u"result";
const char16_t kResultMenuLayout[] = u"result_menu";
// The result menu's buttons post their names when tapped: the names the result menu takes.
const char16_t kResultButtonA[] = u"quit";
const char16_t kResultButtonB[] = u"retry";
const char16_t kResultOverlay[] = u"result_overlay";

GUEST_TABLE(vt_PlayState, f_000b356c, f_000b36b4, f_000b4bd0, f_0034dbc0, f_000b3e14, f_00205440, f_00205454,
            f_000c3940);
// The two fade completions: plain member calls through the unit's manager and invoker.
GUEST_TABLE(vt_PlayStateFadeCall, f_000c6d04, f_000c6d40);
GUEST_TABLE(g_play_state_members, f_000b4758, f_000b5070);

namespace {

using namespace PlayStateField;

constexpr u32 GAME_WORLD_SIZE = 1052;
constexpr u32 BUTTON_PANEL8_SIZE = 284;
constexpr u32 OVERLAY_UPDATE = 3, OVERLAY_DRAW = 4, OVERLAY_COVERS = 6;
constexpr u32 WIDGET_HANDLE_EVENT = 2, WIDGET_DRAW = 7;
constexpr u32 TRACKER_HANDLE_EVENT = 2;
constexpr u32 LEVEL_MODE_KIND = 4;
constexpr u32 ENTITY_POSITION = 49, PLAYER_ALIVE = 68;
constexpr u32 CONTEXT_SLOT_CAMERA = 18;
constexpr s32 KIND_PUSHED = 7, KIND_TICK = 10, KIND_NAMED = 1009;
constexpr float kOverlayEndValue = 1.0f;
constexpr float kRevealRate = 0.002f;
constexpr float kRevealMax = 1.0f;

template <class T>
T& at(u32 state, u32 offset) {
    return ref<T>(state + offset);
}
s32 mode(u32 s) { return at<s32>(s, PLAY_STATE_MODE); }
void set_mode(u32 s, s32 m, u32 sp) { f_000b417c(s, u32(m), 0, 0, sp); }

// The world, once Enter has published it.
u32 world_of(u32 s) {
    return std::atomic_ref<u32>(at<u32>(s, PLAY_STATE_WORLD)).load(std::memory_order_acquire);
}

const ObjectVector& overlays(u32 s) { return at<ObjectVector>(s, Overlays); }
bool an_overlay_covers(u32 s, u32 sp) {
    for (u32 a = overlays(s).begin; a != overlays(s).end; a += sizeof(SharedSlot))
        if (const u32 o = ref<SharedPtr>(a).obj)
            if (lo32(vcall(o, OVERLAY_COVERS, 0, 0, 0, sp)) & 0xFF) return true;
    return false;
}

// Calls one operation of every listed overlay over a counted copy of the list: an overlay that
// leaves the list during its own call stays alive through it, and no other overlay is skipped.
void each_overlay(u32 s, u32 slot, u32 argument, u32 sp) {
    std::vector<SharedPtr> copy;
    for (u32 a = overlays(s).begin; a != overlays(s).end; a += sizeof(SharedSlot)) {
        SharedPtr p;
        shared_copy(p, ref<SharedPtr>(a));
        copy.push_back(p);
    }
    for (const SharedPtr& p : copy)
        if (p.obj) vcall(p.obj, slot, argument, 0, 0, sp);
    for (SharedPtr& p : copy) shared_release(p, sp);
}

void release_entries(ObjectVector& v, u32 sp) {
    for (u32 a = v.begin; a != v.end; a += sizeof(SharedSlot)) shared_release(ref<SharedPtr>(a), sp);
    if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp);
    v = {0, 0, 0, 0};
}

void bind_member(u32 holder, u32 member, u32 state) {
    auto& h = ref<CallbackHolder>(holder);
    h.manager = gaddr(vt_PlayStateFadeCall) | 1;
    h.storage[0] = member;
    h.storage[1] = 0;
    h.storage[2] = state;
}

bool in(s32 m, std::initializer_list<s32> modes) {
    for (s32 x : modes)
        if (m == x) return true;
    return false;
}

u32 level_kind(u32 world, u32 sp) {
    const u32 level_mode = ref<GameWorld>(world).levelMode.ptr.obj;
    return level_mode ? lo32(vcall(level_mode, LEVEL_MODE_KIND, 0, 0, 0, sp)) : 0;
}

// Starts a 2D pass on the render context; with `texture` the pass draws with that texture.
u32 begin_2d(u32 holder, u32 sp) {
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
    f_00356370(renderer, holder, 0, 0, sp);
    return renderer;
}

bool names_equal(const WString& a, const char16_t* b) {
    const u32 n = (a.end - a.begin) / 2;
    for (u32 i = 0; i < n; ++i)
        if (!b[i] || ref<u16>(a.begin + 2 * i) != b[i]) return false;
    return b[n] == 0;
}

// Whether the player completed the level: a level that ends with the player alive is completed,
// one that ends with it dead shows the result. A target whose table holds no answer did not.
bool completed(u32 player, u32 sp) {
    if (!ref<u32>(ref<u32>(player) + 4 * PLAYER_ALIVE)) return false;
    return lo32(vcall(player, PLAYER_ALIVE, 0, 0, 0, sp)) & 0xFF;
}

}  // namespace

// Construct (storage, unused, passed on, passed on).
GUEST_FN(f_000b31ec) {
    const u32 s = r0;
    f_000c4038(s, gaddr(kPlayStateName), r2, r3, sp);
    at<u32>(s, 0) = gaddr(vt_PlayState);
    f_000c7cac(s + PLAY_STATE_WORLD, 0, 0, 0, sp);
    f_0006475c(s + PLAY_STATE_RESOURCE_CACHE, 0, 0, 0, sp);
    f_0007b49c(s + TouchTracker, 0, 0, 0, sp);
    f_0006f84c(s + PLAY_STATE_CONTROLLER, 0, 0, 0, sp);
    at<s32>(s, PLAY_STATE_MODE) = 0;
    at<s32>(s, ModeTime) = 0;
    uielem::wstring_init(at<WString>(s, LevelName), sp);
    at<u8>(s, PauseRequest) = 0;
    f_001ed810(s + HudScreen, 0, 0, 0, sp);
    at<ObjectVector>(s, Overlays) = {0, 0, 0, 0};
    f_000c7cac(s + ResultOverlay, 0, 0, 0, sp);
    at<u32>(s, Tint) = 0;
    f_001cbce4(s + PLAY_STATE_SOUND_PAGE, 0, 0, 0, sp);
    at<ObjectVector>(s, EffectPool) = {0, 0, 0, 0};
    at<ObjectVector>(s, Plain) = {0, 0, 0, 0};
    bind_member(s + 36, g_play_state_members[0], s);
    bind_member(s + 52, g_play_state_members[1], s);
    at<u32>(s, TouchTracker + 8) = s;
    return ret(s);
}

// Destructor.
GUEST_FN(f_000b356c) {
    const u32 s = r0;
    at<u32>(s, 0) = gaddr(vt_PlayState);
    auto& plain = at<ObjectVector>(s, Plain);
    if (plain.begin) f_0027e660(plain.begin, 0, 0, 0, sp);
    release_entries(at<ObjectVector>(s, EffectPool), sp);
    f_001cc080(s + PLAY_STATE_SOUND_PAGE, 0, 0, 0, sp);
    shared_release(at<SharedPtr>(s, ResultOverlay), sp);
    release_entries(at<ObjectVector>(s, Overlays), sp);
    f_001ed978(s + HudScreen, 0, 0, 0, sp);
    f_00048dc4(s + LevelName, 0, 0, 0, sp);
    f_0006f2a8(s + PLAY_STATE_CONTROLLER, 0, 0, 0, sp);
    f_0007b474(s + TouchTracker, 0, 0, 0, sp);
    f_000649b0(s + PLAY_STATE_RESOURCE_CACHE, 0, 0, 0, sp);
    shared_release(at<SharedPtr>(s, PLAY_STATE_WORLD), sp);
    return f_000c4264(s, 0, 0, 0, sp);
}

GUEST_FN(f_000b36b4) {
    f_000b356c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Enter (state, level name, save slot, extra), on the level loader's thread: the world is built
// and started while unpublished, and stored in the state last.
GUEST_FN(f_000b3c8c) {
    const u32 s = r0;
    if (r1 != s + LevelName) uielem::wstring_assign(at<WString>(s, LevelName), ref<WString>(r1), sp);
    const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp));
    u32 world = gallocator_aligned(allocator, GAME_WORLD_SIZE, 0, 0, 4, 0, sp);
    if (world) world = lo32(f_0022b7a4(world, at<u32>(s, 68), 0, 0, sp));
    SharedPtr built = screens::own_widget(world, sp);
    if (world) {
        f_0022a9f0(world, r1, r2, 0, sp);
        f_00076434(s + PLAY_STATE_CONTROLLER, world, r2, 0, sp);
    }
    SharedPtr old = at<SharedPtr>(s, PLAY_STATE_WORLD);
    at<u32>(s, PLAY_STATE_WORLD + 4) = built.ctrl;
    std::atomic_ref<u32>(at<u32>(s, PLAY_STATE_WORLD)).store(built.obj, std::memory_order_release);
    shared_release(old, sp);
    return ret(r0);
}

// HandleEvent (state, event).
GUEST_FN(f_000b4bd0) {
    const u32 s = r0, event = r1;
    const s32 kind = ref<s32>(event + 4);
    if (in(mode(s), {3, 4, 5, 6})) {
        const u32 overlay = at<SharedPtr>(s, ResultOverlay).obj;
        if (overlay) {
            vcall(overlay, WIDGET_HANDLE_EVENT, event, 0, 0, sp);
            const float progress = ref<float>(overlay + 168);
            const u32 world = world_of(s);
            if (in(mode(s), {3, 5}) && progress >= kOverlayEndValue && world)
                set_mode(s, level_kind(world, sp) == 3 ? 6 : 4, sp);
        }
        if (in(mode(s), {4, 6})) f_001ed17c(s + HudScreen, event, 0, 0, sp);
    }
    bool result = false;
    if (lo32(vcall(s + TouchTracker, TRACKER_HANDLE_EVENT, event, 0, 0, sp)) & 0xFF) {
        if (lo32(f_000c385c(s, event, 0, 0, sp)) & 0xFF) return ret(1);
        result = true;
    } else if (kind == KIND_NAMED) {
        const bool named = lo32(f_000b4760(s, event, 0, 0, sp)) & 0xFF;
        if (lo32(f_000c385c(s, event, 0, 0, sp)) & 0xFF) return ret(1);
        result = named;
    } else {
        if (lo32(f_000c385c(s, event, 0, 0, sp)) & 0xFF) return ret(1);
        if (kind == KIND_PUSHED)
            result = lo32(f_000b4d60(s, event, 0, 0, sp)) & 0xFF;
        else if (kind == KIND_TICK)
            result = lo32(f_000b48f0(s, event, 0, 0, sp)) & 0xFF;
    }
    if (lo32(f_0006ab98(s + PLAY_STATE_CONTROLLER, event, 0, 0, sp)) & 0xFF) return ret(1);
    return ret(result ? 1 : 0);
}

// Tick (state, event): the world, the controller and the overlays for one frame.
GUEST_FN(f_000b48f0) {
    const u32 s = r0;
    const s32 dt = ref<s32>(r1 + 8);
    at<s32>(s, ModeTime) += dt;
    const u32 controller = s + PLAY_STATE_CONTROLLER;
    if (lo32(f_0006e498(controller, 0, 0, 0, sp)) & 0xFF) {
        f_00074364(controller, u32(dt), u32(at<s32>(s, ModeTime)), 0, sp);
        return ret(0);
    }
    const u32 world = world_of(s);
    if (!world) return ret(0);
    bool result = false;
    if (!an_overlay_covers(s, sp)) {
        f_0022a20c(world, u32(dt), 0, 0, sp);
        if (lo32(f_00074364(controller, u32(dt), u32(at<s32>(s, ModeTime)), 0, sp)) & 0xFF) return ret(1);
    }
    each_overlay(s, OVERLAY_UPDATE, u32(dt), sp);
    const auto& w = ref<GameWorld>(world);
    const u32 player = w.target.ptr.obj;
    if (w.endDelayElapsed && mode(s) == 2) {
        if (level_kind(world, sp) == 3)
            set_mode(s, 5, sp);
        else if (player)
            set_mode(s, completed(player, sp) ? 8 : 3, sp);
    }
    if (player) {
        // The player's position is the four floats its position slot points to.
        const u32 position = lo32(vcall(player, ENTITY_POSITION, 0, 0, 0, sp));
        float third[4] = {}, second[4] = {};  // the axis queries write four words
        f_0017e868(gaddr(third), player, 0, 0, sp);
        f_0017ea40(gaddr(second), player, 0, 0, sp);
        f_001c8684(lo32(f_001c97e8(0, 0, 0, 0, sp)), position, world + 304, gaddr(third),
                   StackArgs(sp, {gaddr(second)}).sp);
    }
    if (at<u8>(s, PauseRequest) && mode(s) == 1) {
        at<u8>(s, PauseRequest) = 0;
        f_000742b8(controller, 0, 0, 0, sp);
        return ret(result ? 1 : 0);
    }
    if (in(mode(s), {4, 6})) {
        float reveal = at<float>(s, Reveal) + float(dt) * kRevealRate;
        if (reveal > kRevealMax) reveal = kRevealMax;
        at<float>(s, Reveal) = reveal;
        f_001ed02c(s + HudScreen, fbits(reveal), 0, 0, sp);
    }
    return ret(result ? 1 : 0);
}

// Draw (state, address of the render context): the panels, the world, the fade and the 2D
// passes take the address; the camera and the HUD pass the context itself.
GUEST_FN(f_000b3e14) {
    const u32 s = r0, holder = r1, context = ref<u32>(r1);
    const bool covered = an_overlay_covers(s, sp);
    if (!covered) {
        const auto& pool = at<ObjectVector>(s, EffectPool);
        for (u32 a = pool.begin; a != pool.end; a += sizeof(SharedSlot))
            if (const u32 e = ref<SharedPtr>(a).obj) f_001ceb14(e, holder, 0, 0, sp);
        if (const u32 world = world_of(s)) {
            f_0021ddb8(world, holder, 0, 0, sp);
            if (world_of(s)) {
                const u32 renderer = begin_2d(holder, sp);
                vcall(context, CONTEXT_SLOT_CAMERA, at<u32>(s, 20), 0, 0, sp);
                f_00226540(world, renderer, 0, 0, sp);
                f_00354ec8(renderer, 0, 0, 0, sp);
            }
        }
        if (in(mode(s), {3, 4, 5, 6, 7, 10, 12, 13})) {
            SharedPtr texture;
            shared_copy(texture, at<SharedPtr>(s, HudTexture));
            const u32 renderer = begin_2d(holder, sp);
            if (const u32 overlay = at<SharedPtr>(s, ResultOverlay).obj) {
                const auto& a = ref<AppState>(s);
                vcall(overlay, WIDGET_DRAW, renderer, fbits(float(a.width)), fbits(float(a.height)), sp);
            }
            if (in(mode(s), {4, 6, 7, 10, 12, 13})) f_001edcb0(s + HudScreen, renderer, 0, 0, sp);
            f_00354ec8(renderer, 0, 0, 0, sp);
            shared_release(texture, sp);
        }
        const u32 renderer = begin_2d(holder, sp);
        const u32 tint = at<u32>(s, Tint);
        if (tint > 0x00FFFFFFu) {
            const u32 swapped = (tint & 0xFF00FF00u) | ((tint >> 16) & 0xFF) | ((tint & 0xFF) << 16);
            f_00353d90(renderer, swapped, 0, 0, sp);
            const auto& a = ref<AppState>(s);
            f_003571fc(renderer, fbits(0.0f), fbits(0.0f), fbits(float(a.width)),
                       StackArgs(sp, {fbits(float(a.height))}).sp);
        }
        f_00354ec8(renderer, 0, 0, 0, sp);
    }
    if (!in(mode(s), {3, 4, 5, 6})) f_0007942c(s + PLAY_STATE_CONTROLLER, context, 0, 0, sp);
    const u32 renderer = begin_2d(holder, sp);
    each_overlay(s, OVERLAY_DRAW, renderer, sp);
    f_00354ec8(renderer, 0, 0, 0, sp);
    f_000c39c0(s, holder, 0, 0, sp);
    return ret(r0);
}

// SaveCheckpoint (state): the profile mark, the world's state (its slot's progress says that a
// checkpoint stored it, so the slot's own files tell that it is in use), the controller's hint
// timer and the checkpoint sound at the player.
GUEST_FN(f_000b36d0) {
    const u32 s = r0;
    f_001bd5cc(lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    const u32 world = world_of(s);
    if (world) {
        slotfiles::mark_checkpoint(ref<GameWorld>(world).saveSlot.ptr.obj, true, sp);
        f_0021d634(world, 0, 0, 0, sp);
    }
    f_00069b44(s + PLAY_STATE_CONTROLLER, 0, 0, 0, sp);
    const u32 player = world ? ref<GameWorld>(world).target.ptr.obj : 0;
    if (player) {
        // The player's position is the four floats its position slot points to.
        const u32 position = lo32(vcall(player, ENTITY_POSITION, 0, 0, 0, sp));
        WString name = screens::make_wstring(kCheckpointSound, sp);
        f_001c9ac0(gaddr(&name), position, 0, 0, sp);
        screens::free_wstring(name, sp);
    }
    return ret(r0);
}

// CreateHudWidget (result, state, layout, element).
GUEST_FN(f_000b37dc) {
    auto& result = ref<SharedPtr>(r0);
    const u32 s = r1;
    const u32 layout = ref<SharedPtr>(r2).obj;
    const u32 element = ref<SharedPtr>(r3).obj;
    const WString* layout_name = layout ? &ref<WString>(layout + 16) : nullptr;
    if (!layout_name ||
        (!names_equal(*layout_name, kResultLayout) && !names_equal(*layout_name, kResultMenuLayout)) ||
        !element) {
        f_000c7cac(r0, 0, 0, 0, sp);
        return ret(r0);
    }
    const auto& name = ref<WString>(lo32(f_00316b7c(element, 0, 0, 0, sp)));
    const bool a = names_equal(name, kResultButtonA), b = names_equal(name, kResultButtonB);
    if (a || b) {
        const u32 panel = screens::allocate_widget(BUTTON_PANEL8_SIZE, sp);
        if (panel) {
            f_000e9434(panel, gaddr(&name), 0, r3, sp);
            f_000d8d14(panel, a ? 0 : 1, 0, 0, sp);
        }
        result = screens::own_widget(panel, sp);
        return ret(r0);
    }
    if (names_equal(name, kResultOverlay)) {
        const u32 widget = screens::allocate_widget(sizeof(screens::ScatterWidget), sp);
        if (widget) f_000e2e70(widget, gaddr(&name), 0, r3, sp);
        SharedPtr held = screens::own_widget(widget, sp);
        SharedPtr old = at<SharedPtr>(s, ResultOverlay);
        at<SharedPtr>(s, ResultOverlay) = held;
        shared_release(old, sp);
    }
    f_000c7cac(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Splash sequence states: a small application state that covers the screen with black and shows
// its fade panels one after another, releasing each as soon as it is done. Its class decides the
// panels (built when the state is put on the stack) and what happens once they are all shown:
// the state takes itself off the stack, after letting the play state or the pending state go on.
#include <cstdio>
#include <cstdlib>

#include "game/core/kernel_types.h"
#include "game/core/limits_record.h"
#include "game/shell/app_operations.h"
#include "game/shell/app_types.h"
#include "game/shell/asset_names.h"
#include "game/shell/fade_types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// Names of the state classes and of the notice panel.
constexpr char16_t kInGameFirstName[] = u"SplashInGameFirst";
constexpr char16_t kInGameName[] = u"SplashInGame";
constexpr char16_t kFrontEndName[] = u"SplashFrontEnd";
constexpr char16_t kNoticePanelName[] = u"splash_notice";

constexpr s32 NOTE_TOUCH_DOWN = 1;
constexpr u32 kBlack = 0xFF000000u;
constexpr s32 kNoticeHoldMs = 1000;
constexpr s32 kLogoQuickHoldMs = 100;
constexpr s32 kLogoHoldMs = 3000;
constexpr u32 CONTEXT_SLOT_CAMERA = 18;
constexpr u32 COUNTED_ADD_REF = 3;

s32 g_splash_limits[6];

SplashSequenceState& splash_at(u32 a) { return ref<SplashSequenceState>(a); }
u32 panel_count(const SplashSequenceState& s) { return (s.panels.end - s.panels.begin) / SPLASH_ENTRY_SIZE; }
SharedPtr& entry(const SplashSequenceState& s, u32 i) {
    return ref<SharedPtr>(s.panels.begin + SPLASH_ENTRY_SIZE * i);
}
bool has_current(const SplashSequenceState& s) { return s.current >= 0 && u32(s.current) < panel_count(s); }
u32 current_panel(const SplashSequenceState& s) { return entry(s, u32(s.current)).obj; }

// A new panel: 68 bytes from the default allocator (a failed allocation ends the run before a
// null panel can be used).
u32 new_panel(u32 sp) {
    const u32 allocator = lo32(f_0036fd50(0, 0, 0, 0, sp));
    const u32 memory =
        lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, FADE_PANEL_ALLOC_SIZE, 0, 0, StackArgs(sp, {4, 0}).sp));
    if (!memory) {
        std::fprintf(stderr, "!! out of memory for a splash panel\n");
        std::fflush(stderr);
        std::exit(3);
    }
    return memory;
}

// Appends the panel, held by a shared pointer that disposes of it through its deleting destructor.
void append_panel(u32 state, u32 panel, u32 sp) {
    auto& s = splash_at(state);
    if (s.panels.end == s.panels.cap) {
        const u32 n = panel_count(s);
        const u32 capacity = n ? 2 * n : 1;
        const u32 fresh = lo32(f_0027e7c4(capacity * SPLASH_ENTRY_SIZE, 0, 0, 0, sp));
        for (u32 i = 0; i < n * SPLASH_ENTRY_SIZE; i += 4) ref<u32>(fresh + i) = ref<u32>(s.panels.begin + i);
        if (s.panels.begin) f_0027e644(s.panels.begin, 0, 0, 0, sp);
        splash_at(state).panels = {fresh, fresh + n * SPLASH_ENTRY_SIZE,
                                   fresh + capacity * SPLASH_ENTRY_SIZE};
    }
    auto& v = splash_at(state).panels;
    SharedPtr& e = ref<SharedPtr>(v.end);
    e = {0, 0};
    ref<u32>(v.end + 8) = 0;
    app_shared_own(e, panel, gaddr(vt_AppStateHolderControl), sp);
    v.end += SPLASH_ENTRY_SIZE;
}

u32 add_logo_panel(u32 state, s32 hold, s32 phase, u32 sp) {
    const u32 panel = new_panel(sp);
    f_000c2e24(panel, u32(hold), u32(phase), 0, sp);
    append_panel(state, panel, sp);
    return panel;
}

u32 add_timed_panel(u32 state, u32 sp) {
    const u32 panel = new_panel(sp);
    f_000c26f8(panel, 0, 0, 0, sp);
    append_panel(state, panel, sp);
    return panel;
}

// The constructors of the three classes made here.
u64 construct(u32 state, const char16_t* name, u32 table, u32 sp) {
    f_00357674(state, gaddr(name), 0, 0, sp);
    auto& s = splash_at(state);
    s.base.vtable = table;
    s.second_vtable = gaddr(vt_SplashListener);
    s.screenCamera = 0;
    s.panels = {0, 0, 0};
    s.current = 0;
    s.skipRequested = 0;
    return ret(state);
}

// Destructor: the state's members, then the screen-state base.
u32 destroy(u32 state, u32 table, u32 sp) {
    auto& s = splash_at(state);
    s.base.vtable = table;
    s.second_vtable = gaddr(vt_SplashListener);
    const u32 camera = s.screenCamera;
    s.screenCamera = 0;
    if (camera) f_0003da64(camera, 0, 0, 0, sp);
    for (u32 i = 0; i < panel_count(splash_at(state)); i++)
        app_shared_release(entry(splash_at(state), i), sp);
    if (splash_at(state).panels.begin) f_0027e644(splash_at(state).panels.begin, 0, 0, 0, sp);
    splash_at(state).panels = {0, 0, 0};
    // The screen-state base installs its own table before it releases its camera.
    f_003575bc(state, 0, 0, 0, sp);
    return state;
}

u64 delete_state(u32 state, fn_t destructor, u32 sp) {
    destructor(state, 0, 0, 0, sp);
    f_0027e660(state, 0, 0, 0, sp);
    return ret(state);
}

bool exhausted(u32 state) {
    const auto& s = splash_at(state);
    return s.current >= 0 && u32(s.current) >= panel_count(s);
}

}  // namespace

void splash_end_action(u32 state, u32 app, u32 kind, u32 sp) {
    if (!exhausted(state)) return;
    if (kind == SPLASH_END_PLAY) {
        const u32 play = ref<SharedPtr>(lo32(f_002054ac(app, 0, 0, 0, sp))).obj;
        if (play && ref<SharedPtr>(play + PLAY_STATE_WORLD).obj) f_000b4e58(play, 0, 0, 0, sp);
    } else if (kind == SPLASH_END_PENDING) {
        const u32 pending = ref<SharedPtr>(lo32(f_002054b4(app, 0, 0, 0, sp))).obj;
        if (pending) f_000b19dc(pending, 0, 0, 0, sp);
    }
    f_002070d4(app, state, 0, 0, sp);
}

// Tables: destructors, notify, update (none), draw, tick and opaque (answer 0), enter (the base's
// size handling), a base operation, draw content, a base operation, on-added, on-touch-down,
// on-tick.
#define SPLASH_TABLE(name, destroy_fn, delete_fn, content_fn, added_fn, tick_fn)                         \
    GUEST_TABLE(name, destroy_fn, delete_fn, f_000c0a3c, f_0034dbc0, f_000c12e0, f_00205440, f_00205454, \
                f_0034dbc4, f_0034dc34, content_fn, f_0034dc38, added_fn, f_000c199c, tick_fn)
SPLASH_TABLE(vt_SplashInGameFirst, f_000c183c, f_000c18e4, f_000c1bb0, f_000c3320, f_000c1e64);
SPLASH_TABLE(vt_SplashInGame, f_000c28c4, f_000c2b64, f_000c1b38, f_000c307c, f_000c1e78);
SPLASH_TABLE(vt_SplashFrontEnd, f_000c296c, f_000c2c14, f_000c1a98, f_000c35b0, f_000c1e60);
SPLASH_TABLE(vt_SplashNotice, f_000c2a14, f_000c2cc4, f_000c1ae8, f_000c23e4, f_000c1e60);
SPLASH_TABLE(vt_SplashLogos, f_000c2abc, f_000c2d74, f_000c1ae8, f_000c3320, f_000c1e64);
GUEST_TABLE(vt_SplashListener, f_000c1994);

// Constructors (state).
GUEST_FN(f_000c1e8c) { return construct(r0, kInGameFirstName, gaddr(vt_SplashInGameFirst), sp); }
GUEST_FN(f_000c1ee4) { return construct(r0, kInGameName, gaddr(vt_SplashInGame), sp); }
GUEST_FN(f_000c1f3c) { return construct(r0, kFrontEndName, gaddr(vt_SplashFrontEnd), sp); }

// Destructors and deleting destructors of the five classes.
GUEST_FN(f_000c183c) { return ret(destroy(r0, gaddr(vt_SplashInGameFirst), sp)); }
GUEST_FN(f_000c28c4) { return ret(destroy(r0, gaddr(vt_SplashInGame), sp)); }
GUEST_FN(f_000c296c) { return ret(destroy(r0, gaddr(vt_SplashFrontEnd), sp)); }
GUEST_FN(f_000c2a14) { return ret(destroy(r0, gaddr(vt_SplashNotice), sp)); }
GUEST_FN(f_000c2abc) { return ret(destroy(r0, gaddr(vt_SplashLogos), sp)); }
GUEST_FN(f_000c18e4) { return delete_state(r0, f_000c183c, sp); }
GUEST_FN(f_000c2b64) { return delete_state(r0, f_000c28c4, sp); }
GUEST_FN(f_000c2c14) { return delete_state(r0, f_000c296c, sp); }
GUEST_FN(f_000c2cc4) { return delete_state(r0, f_000c2a14, sp); }
GUEST_FN(f_000c2d74) { return delete_state(r0, f_000c2abc, sp); }

// Notify (state, notification): touches and the added notice run the state's own operations,
// ticks are answered by its tick operation, and nothing else reaches the states below.
GUEST_FN(f_000c0a3c) {
    const auto& n = ref<Notification>(r1);
    switch (n.code) {
        case 1:
            vcall(r0, SPLASH_SLOT_TOUCH_DOWN, r1, 0, 0, sp);
            return ret(1);
        case NOTE_ADDED:
            vcall(r0, SPLASH_SLOT_ON_ADDED, r1, 0, 0, sp);
            return ret(1);
        case NOTE_TICK:
            return ret(lo32(vcall(r0, SPLASH_SLOT_ON_TICK, n.payload[0], 0, 0, sp)) & 0xFF);
        default:
            return ret(1);
    }
}

// Panel-list builders (state).
GUEST_FN(f_000c23e4) {
    const u32 panel = new_panel(sp);
    f_000c116c(panel, u32(kNoticeHoldMs), u32(PANEL_FADE_IN), 0, sp);
    ref<FadePanel>(panel).vtable = gaddr(vt_NoticePanel);
    fade_panel_name_and_layout(panel, kNoticePanelName, assetnames::kSplashNoticeLayout, sp);
    append_panel(r0, panel, sp);
    vcall(panel, PANEL_SLOT_PROCEED, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_000c307c) {
    add_logo_panel(r0, kLogoQuickHoldMs, PANEL_HOLD, sp);
    const u32 timed = add_timed_panel(r0, sp);
    vcall(timed, PANEL_SLOT_PROCEED, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_000c3320) {
    add_logo_panel(r0, kLogoQuickHoldMs, PANEL_HOLD, sp);
    add_timed_panel(r0, sp);
    return ret(r0);
}
GUEST_FN(f_000c35b0) {
    add_logo_panel(r0, kLogoHoldMs, PANEL_FADE_IN, sp);
    add_timed_panel(r0, sp);
    const auto& s = splash_at(r0);
    ref<FadePanel>(entry(s, panel_count(s) - 1).obj).waitForSignal = 1;
    return ret(r0);
}

// Update (state, ms): the current panel; a finished panel is released and the next one is told
// whether a skip was asked for.
GUEST_FN(f_000c1ca0) {
    if (!has_current(splash_at(r0))) return ret(1);
    vcall(current_panel(splash_at(r0)), PANEL_SLOT_UPDATE, r1, 0, 0, sp);
    auto& s = splash_at(r0);
    if (!has_current(s) || ref<FadePanel>(current_panel(s)).phase != PANEL_DONE) return ret(1);
    app_shared_reset_empty(entry(s, u32(s.current)), sp);
    splash_at(r0).current += 1;
    if (has_current(splash_at(r0)))
        vcall(current_panel(splash_at(r0)), PANEL_SLOT_SET_SIGNAL, splash_at(r0).skipRequested, 0, 0, sp);
    return ret(1);
}
GUEST_FN(f_000c1e60) { return f_000c1ca0(r0, r1, 0, 0, sp); }
GUEST_FN(f_000c1e64) {
    f_000c1ca0(r0, r1, 0, 0, sp);
    return ret(splash_at(r0).skipRequested);
}
GUEST_FN(f_000c1e78) {
    f_000c1ca0(r0, r1, 0, 0, sp);
    return ret(splash_at(r0).skipRequested);
}

// Draw (state, address of the render context): a screen camera made once, then the state's content in a
// batch.
GUEST_FN(f_000c12e0) {
    if (!splash_at(r0).screenCamera) {
        const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
        const u32 record =
            lo32(vcall(ref<GameApplication>(app).base.render.ptr.obj, RENDER_VIEW_RECORD, 0, 0, 0, sp));
        const auto& view = ref<StateContextView>(ref<SharedPtr>(record).obj);
        u32 cam = 0;
        f_002311ac(gaddr(&cam), u32(view.width), u32(view.height), 0, sp);
        if (cam != splash_at(r0).screenCamera) {
            if (cam) vcall(cam, COUNTED_ADD_REF, 0, 0, 0, sp);
            const u32 old = splash_at(r0).screenCamera;
            splash_at(r0).screenCamera = cam;
            if (old) f_0003da64(old, 0, 0, 0, sp);
        }
        if (cam) f_0003da64(cam, 0, 0, 0, sp);
    }
    vcall(ref<u32>(r1), CONTEXT_SLOT_CAMERA, splash_at(r0).screenCamera, 0, 0, sp);
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
    // A pass begins with the address of a word that holds the render context.
    f_00356370(renderer, r1, 0, 0, sp);
    vcall(r0, SPLASH_SLOT_DRAW_CONTENT, renderer, 0, 0, sp);
    f_00354ec8(renderer, 0, 0, 0, sp);
    return ret(r0);
}

// Draw content (state, renderer): black over the whole state, then the current panel.
GUEST_FN(f_000c19fc) {
    const auto& s = splash_at(r0);
    f_00353d90(r1, kBlack, 0, 0, sp);
    f_003571fc(r1, fbits(0.0f), fbits(0.0f), fbits(float(s.base.width)),
               StackArgs(sp, {fbits(float(s.base.height))}).sp);
    if (has_current(splash_at(r0))) vcall(current_panel(splash_at(r0)), PANEL_SLOT_DRAW, r1, 0, 0, sp);
    return ret(r0);
}

// Draw content, then once every panel is shown the end action of the class.
namespace {
u64 draw_then_end(u32 state, u32 renderer, u32 kind, u32 sp) {
    f_000c19fc(state, renderer, 0, 0, sp);
    if (exhausted(state)) splash_end_action(state, lo32(f_00207ee8(0, 0, 0, 0, sp)), kind, sp);
    return ret(state);
}
}  // namespace
GUEST_FN(f_000c1a98) { return draw_then_end(r0, r1, SPLASH_END_REMOVE, sp); }
GUEST_FN(f_000c1ae8) { return draw_then_end(r0, r1, SPLASH_END_REMOVE, sp); }
GUEST_FN(f_000c1b38) { return draw_then_end(r0, r1, SPLASH_END_PLAY, sp); }
GUEST_FN(f_000c1bb0) { return draw_then_end(r0, r1, SPLASH_END_PENDING, sp); }

// Skip (state): the current panel proceeds, and every later panel is signalled.
// The touch also signals the current panel: a panel that holds until it is signalled (the front
// end's last page, which says that a tap goes on) goes on once its hold time has passed, also when
// the first touch comes while it is shown.
GUEST_FN(f_000c199c) {
    if (has_current(splash_at(r0))) {
        vcall(current_panel(splash_at(r0)), PANEL_SLOT_PROCEED, 0, 0, 0, sp);
        vcall(current_panel(splash_at(r0)), PANEL_SLOT_SIGNAL, 0, 0, 0, sp);
    }
    splash_at(r0).skipRequested = 1;
    return ret(r0);
}
GUEST_FN(f_000c1994) { return f_000c199c(r0 - offsetof(SplashSequenceState, second_vtable), 0, 0, 0, sp); }

// Signal the current panel (state).
GUEST_FN(f_000c1c44) {
    if (has_current(splash_at(r0))) vcall(current_panel(splash_at(r0)), PANEL_SLOT_SIGNAL, 0, 0, 0, sp);
    return ret(r0);
}

// Static initialiser: this unit's default limits record.
GUEST_FN(f_000c4530) {
    write_default_limits(g_splash_limits);
    return ret(r0);
}
GUEST_INIT(f_000c4530);

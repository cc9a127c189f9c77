// The game application's per-frame update (with its one-time first-frame block), its pause,
// resume and shutdown overrides, the two notification forwarders, the view refresh and the key
// handler of its KeyListener interface.
#include "game/shell/app_frame.h"

#include <cstring>
#include <string>
#include <utility>

#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/core/kernel_types.h"
#include "game/screens/front_end_names.h"
#include "game/screens/play_state_layout.h"
#include "game/shell/app_types.h"
#include "game/shell/background_loaders.h"
#include "game/shell/state_types.h"
#include "guest_data.h"
#include "protos.h"

u8 g_app_start_pending;
s32 g_app_first_frame_countdown = 1;

namespace {

// Texts and values of this unit.
constexpr const char16_t* kModelDirectory = assetnames::kRegistryModelDirectory;
constexpr const char16_t* kImageDirectory = assetnames::kRegistryImageDirectory;
constexpr const char16_t* kImageFallbackDirectory = assetnames::kRegistryImageFallbackDirectory;
constexpr char kOverlayName[] = "overlay";
constexpr char16_t kTickName[] = u"app.tick";
constexpr char16_t kMusicName[] = u"music";
constexpr char16_t kKeySound[] = u"ui.back";
// The back key's commands to a state without a play state: the first is the front end's way back.
constexpr const char16_t* kKeyCommands[3] = {MenuNames::kBack, u"close", u"cancel"};
// The play modes of the level's result menus (of a plain level and of a special one).
constexpr s32 kResultMenuMode = 4, kSpecialResultMenuMode = 6;
// The lowest platform value with the full game; below it a notice screen is shown.
constexpr float kMinPlatformValue = 4.0f;

// Game key codes 14, 15 and 16 (back, fire, aim) and the action each one stands for; each
// action's command code for the in-game controller: back opens the pause menu, fire fires the
// raised weapon (or acts as the fire button's other use while it is lowered), aim raises the
// weapon.
constexpr u32 FIRST_KEY = 14, LAST_KEY = 16;
constexpr s32 kKeyActions[LAST_KEY - FIRST_KEY + 1] = {1, 2, 3};
constexpr u32 kActionValues[4] = {0, 8, 7, 3};

// The resource registry's three directory texts.
constexpr u32 REGISTRY_MODEL_DIRECTORY = 12, REGISTRY_IMAGE_DIRECTORY = 32,
              REGISTRY_IMAGE_FALLBACK_DIRECTORY = 52;

constexpr u32 DEVICE_INFO_NAME = 2;     // device information module: the device text
constexpr u32 DEBUG_OPTIONS_CLEAR = 2;  // debug-options record: released at shutdown
constexpr u32 KERNEL_VIEW = 2;          // kernel singleton: takes a view record and its height

// Sizes of the objects the first frame makes.
constexpr u32 OVERLAY_TEXT_SIZE = 52;
constexpr u32 OVERLAY_SHAPES_SIZE = 36;
constexpr u32 OVERLAY_UI_SIZE = 40;
constexpr u32 OVERLAY_UI_SECOND_TABLE = 36;

// Control-block kinds of the objects the first frame holds.
constexpr u32 CONTROL_LOADER = 1, CONTROL_OVERLAY_TEXT = 2, CONTROL_OVERLAY_SHAPES = 3,
              CONTROL_OVERLAY_UI = 4;

// The static objects of the notification forwarders: an interface table and nothing else.
struct MarkerObject {
    u32 vtable;
};
GUEST_TABLE(vt_AppForwarderMarker, f_002053bc, f_0020587c);
struct GuardedMarker {
    u32 guard;
    MarkerObject object;
};
GuardedMarker g_stopped_marker, g_started_marker;

GameApplication& game_at(u32 a) { return ref<GameApplication>(a); }
u32 stack_of(u32 app) { return game_at(app).base.stack; }
u32 default_allocator(u32 sp) { return lo32(f_0036fd50(0, 0, 0, 0, sp)); }
u32 allocate(u32 size, u32 sp) {
    return lo32(vcall(default_allocator(sp), ALLOC_SLOT_ALIGNED, size, 0, 0, StackArgs(sp, {4, 0}).sp));
}

// A temporary string over a UTF-16 literal.
struct TempString {
    WString s{};
    TempString(const char16_t* text, u32 sp) : sp_(sp) {
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
        f_0003dbb0(gaddr(&s), gaddr(text), gaddr(text + std::char_traits<char16_t>::length(text)), 0, sp);
    }
    ~TempString() { f_00048dc4(gaddr(&s), 0, 0, 0, sp_); }
    u32 addr() { return gaddr(&s); }
    u32 sp_;
};

void assign_text(u32 string, const char16_t* text, u32 sp) {
    f_000470b0(string, gaddr(text), gaddr(text + std::char_traits<char16_t>::length(text)), 0, sp);
}

// Holds `object` in a new disposing block of the given kind and pushes it below the root or on
// top; the stack keeps its own reference. A state whose allocation failed is left out.
void push_owned(u32 app, u32 object, u32 kind, bool on_top, u32 sp) {
    if (!object) return;
    SharedPtr held;
    app_shared_own(held, object, gaddr(g_app_control_tables[kind]), sp);
    if (on_top)
        f_0034ef98(stack_of(app), gaddr(&held), 0, 0, sp);
    else
        f_0034f5a0(stack_of(app), gaddr(&held), 0, 0, sp);
    app_shared_release(held, sp);
}

// Makes a new start-up loader the application's and starts its thread.
void start_loader(u32 app, u32 sp) {
    const u32 memory = allocate(sizeof(StartupLoader), sp);
    if (!memory) return;  // no loader: start-up loading never reports finished
    const u32 loader = lo32(f_000c4588(memory, 0, 0, 0, sp));
    SharedPtr held;
    app_shared_own(held, loader, gaddr(g_app_control_tables[CONTROL_LOADER]), sp);
    std::swap(held, game_at(app).startupLoader.ptr);
    app_shared_release(held, sp);
    f_00372b0c(loader, 0, 0, 0, sp);
}

// The first screen: the front end when the profile asks for it or on the front-end device,
// otherwise the first level at once.
void choose_first_screen(u32 app, u32 sp) {
    const u32 profile = lo32(f_001bb50c(0, 0, 0, 0, sp));
    if (lo32(f_001b93c0(profile, 0, 0, 0, sp)) & 0xFF) {
        f_00208a50(app, 0, 0, 0, sp);
        return;
    }
    WString unused{};
    f_001bb330(gaddr(&unused), lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, sp);
    f_00048dc4(gaddr(&unused), 0, 0, 0, sp);
    const u32 device = lo32(f_00370c9c(0, 0, 0, 0, sp));
    const u32 text = device ? lo32(vcall(device, DEVICE_INFO_NAME, 0, 0, 0, sp)) : 0;
    if (text && std::strcmp(ptr<char>(text), kFrontEndDevice) == 0)
        f_00208a50(app, 0, 0, 0, sp);
    else
        f_00209d20(app, 0, 0, 0, sp);
}

void push_unlock_announcer(u32 app, u32 sp) {
    SharedPtr announcer{};
    f_00202338(gaddr(&announcer), 0, 0, 0, sp);
    if (!(lo32(f_0034dc3c(stack_of(app), gaddr(&announcer), 0, 0, sp)) & 0xFF))
        f_0034f5a0(stack_of(app), gaddr(&announcer), 0, 0, sp);
    f_001fc5e4(gaddr(&announcer), 0, 0, 0, sp);
}

void push_overlays(u32 app, u32 sp) {
    u32 text = allocate(OVERLAY_TEXT_SIZE, sp);
    if (text) text = lo32(f_00046e38(text, 0, 0, 0, sp));
    push_owned(app, text, CONTROL_OVERLAY_TEXT, false, sp);

    u32 shapes = allocate(OVERLAY_SHAPES_SIZE, sp);
    if (shapes) shapes = lo32(f_001a2a88(shapes, 0, 0, 0, sp));
    push_owned(app, shapes, CONTROL_OVERLAY_SHAPES, false, sp);

    u32 ui = allocate(OVERLAY_UI_SIZE, sp);
    if (ui) {
        f_003351a8(ui, gaddr(kOverlayName), 0, 0, sp);
        ref<u32>(ui) = gaddr(vt_AppOverlayState);
        ref<u32>(ui + OVERLAY_UI_SECOND_TABLE) = gaddr(vt_AppOverlayStateSecond);
    }
    push_owned(app, ui, CONTROL_OVERLAY_UI, true, sp);
}

// The one-time block of the first frame after start-up.
void first_frame(u32 app, u32 sp) {
    f_001ce968(lo32(f_001ce43c(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    {
        TempString document(kUiResourceDocument, sp), fonts(kUiFontDirectory, sp);
        f_0031dfc8(lo32(f_00321dd8(0, 0, 0, 0, sp)), document.addr(), fonts.addr(), 0, sp);
    }
    const u32 registry = lo32(f_0006030c(0, 0, 0, 0, sp));
    f_00060bfc(registry, 0, 0, 0, sp);
    assign_text(registry + REGISTRY_MODEL_DIRECTORY, kModelDirectory, sp);
    assign_text(registry + REGISTRY_IMAGE_DIRECTORY, kImageDirectory, sp);
    assign_text(registry + REGISTRY_IMAGE_FALLBACK_DIRECTORY, kImageFallbackDirectory, sp);

    const s32 platform = s32(lo32(f_00372fe4(lo32(f_00373780(0, 0, 0, 0, sp)), 0, 0, 0, sp)));
    if (float(platform) < kMinPlatformValue) {
        f_00208684(app, 0, 0, 0, sp);
        g_app_start_pending = 0;
        return;
    }
    start_loader(app, sp);
    choose_first_screen(app, sp);
    push_unlock_announcer(app, sp);
    push_overlays(app, sp);
    g_app_start_pending = 0;
}

// A named command: the notification's name and code, followed by the name as a string where
// the states' named events carry it, so that a state reads it either way.
struct NamedCommand {
    u32 name;
    s32 code;
    WString text;
    u32 word;
};

// Offers the base state the key commands in turn; answers whether one was handled.
bool offer_commands(u32 state, u32 sp) {
    for (const char16_t* name : kKeyCommands) {
        TempString text(name, sp);
        NamedCommand n{gaddr(name), NOTE_COMMAND, text.s, 0};
        if (lo32(vcall(state, STATE_SLOT_NOTIFY, gaddr(&n), u32(NOTE_COMMAND), 0, sp)) & 0xFF) return true;
    }
    return false;
}

// Offers the play state the notification its result menu's first button sends (the way back
// to the menu); answers whether it was taken.
bool offer_result_back(u32 play, u32 sp) {
    NamedEventRecord e{gaddr(vt_NamedEventRecord), EVENT_NAMED, {}, 0};
    cu::wstr_literal(e.name, kResultButtonA, sp);
    const bool taken = lo32(vcall(play, STATE_SLOT_NOTIFY, gaddr(&e), u32(NOTE_COMMAND), 0, sp)) & 0xFF;
    f_0006eb40(gaddr(&e), 0, 0, 0, sp);
    return taken;
}

// A notification forwarder's static object, made on the first call and destroyed at exit.
void ensure_marker(GuardedMarker& m, u32 sp) {
    if (__atomic_load_n(&m.guard, __ATOMIC_ACQUIRE) & 1) return;
    if (!lo32(imp___cxa_guard_acquire(gaddr(&m.guard), 0, 0, 0, sp))) return;
    m.object.vtable = gaddr(vt_AppForwarderMarker);
    imp___cxa_guard_release(gaddr(&m.guard), 0, 0, 0, sp);
    imp___aeabi_atexit(gaddr(&m.object), vt_AppForwarderMarker[0], 0, 0, sp);
}

}  // namespace

s32 app_frame_elapsed_ms(u64 now, u64 last) {
    const s32 d = s32(lo32(now) - lo32(last));
    if (d <= 0) return 1;
    return d < APP_MAX_FRAME_MS ? d : APP_MAX_FRAME_MS;
}

// Per-frame update (application).
GUEST_FN(f_0020c250) {
    if (g_app_start_pending) {
        if (g_app_first_frame_countdown != 0)
            g_app_first_frame_countdown--;
        else
            first_frame(r0, sp);
    }
    f_003aa534(0, 0, 0, 0, sp);
    f_001a9a90(game_at(r0).requestManager.ptr.obj, 0, 0, 0, sp);
    f_00350610(r0, 0, 0, 0, sp);
    f_001ca18c(lo32(f_001c97e8(0, 0, 0, 0, sp)), 0, 0, 0, sp);

    const u64 now = f_003732a8(lo32(f_00373780(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    const s32 h = app_frame_elapsed_ms(now, game_at(r0).lastFrameTimeMs);
    game_at(r0).lastFrameTimeMs = now;

    f_00082468(lo32(f_00082338(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    Notification tick{gaddr(kTickName), NOTE_TICK, {u32(h), 0}};
    vcall(stack_of(r0), STATE_NOTIFY, gaddr(&tick), u32(NOTE_TICK), 0, sp);
    f_001b71a0(lo32(f_001bb50c(0, 0, 0, 0, sp)), u32(h), 0, 0, sp);
    return ret(r0);
}

// Pause (application).
GUEST_FN(f_002080ac) {
    f_0035077c(r0, 0, 0, 0, sp);
    {
        TempString music(kMusicName, sp);
        f_001c9328(lo32(f_001c97e8(0, 0, 0, 0, sp)), music.addr(), 1, 0, sp);
    }
    f_001c8bb0(lo32(f_001c97e8(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    if (const u32 play = game_at(r0).playState.ptr.obj) f_000b2638(play, 0, 0, 0, sp);
    return ret(r0);
}

// Resume (application).
GUEST_FN(f_00208004) {
    f_00350800(r0, 0, 0, 0, sp);
    f_001c8bb4(lo32(f_001c97e8(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    TempString music(kMusicName, sp);
    f_001c9328(lo32(f_001c97e8(0, 0, 0, 0, sp)), music.addr(), 0, 0, sp);
    return ret(r0);
}

// Shutdown (application): the game's services and tables released; the object stays.
GUEST_FN(f_00208174) {
    f_003707ec(r0 + offsetof(GameApplication, key_vtable), lo32(f_00370b4c(0, 0, 0, 0, sp)), 0, 0, sp);
    f_0026c048(0, 0, 0, 0, sp);
    f_001a798c(game_at(r0).requestManager.ptr.obj, 0, 0, 0, sp);
    f_003aa2f0(0, 0, 0, 0, sp);
    f_00206eec(r0 + offsetof(GameApplication, requestManager), 0, 0, 0, sp);
    f_0035985c(lo32(f_0035a2ec(0, 0, 0, 0, sp)), 0, 0, 0, sp);

    f_00206e18(r0, 0, 0, 0, sp);
    if (game_at(r0).playState.ptr.obj) {
        SharedPtr fresh;
        app_shared_own(fresh, 0, gaddr(vt_AppStateHolderControl), sp);
        std::swap(fresh, game_at(r0).playState.ptr);
        app_shared_release(fresh, sp);
    }
    f_0034f714(stack_of(r0), 0, 0, 0, sp);
    {
        SharedPtr announcer{};
        f_00202338(gaddr(&announcer), 0, 0, 0, sp);
        f_001fd1ac(announcer.obj, 0, 0, 0, sp);
        f_001fc5e4(gaddr(&announcer), 0, 0, 0, sp);
    }
    f_00351014(r0, 0, 0, 0, sp);

    f_0017a6b4(0, 0, 0, 0, sp);
    f_001a44d0(0, 0, 0, 0, sp);
    f_0009dc34(0, 0, 0, 0, sp);
    f_0004cfa8(0, 0, 0, 0, sp);
    f_00061110(lo32(f_0006030c(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    f_000822d8(lo32(f_00082338(0, 0, 0, 0, sp)), 0, 0, 0, sp);
    f_00185598(0, 0, 0, 0, sp);
    vcall(lo32(f_00047260(0, 0, 0, 0, sp)), DEBUG_OPTIONS_CLEAR, 0, 0, 0, sp);

    if (const u32 provider = lo32(f_00348200(0, 0, 0, 0, sp))) {
        vcall(provider, 0, 0, 0, 0, sp);
        vcall(default_allocator(sp), ALLOC_SLOT_FREE, provider, 0, 0, sp);
    }
    f_003481ec(0, 0, 0, 0, sp);
    return ret(r0);
}

// Notification forwarders (application): stopped (code 21) and started (code 20).
GUEST_FN(f_00207ef4) {
    f_0034fe08(r0, 0, 0, 0, sp);
    ensure_marker(g_stopped_marker, sp);
    return ret(r0);
}
GUEST_FN(f_00207f7c) {
    f_0034fdb8(r0, 0, 0, 0, sp);
    ensure_marker(g_started_marker, sp);
    return ret(r0);
}

// View refresh (application): a landscape display size that differs from the current view
// becomes the platform's view and the stack's context and goes to the kernel.
GUEST_FN(f_00206a9c) {
    const u32 platform = lo32(f_00373780(0, 0, 0, 0, sp));
    SharedPtr fresh{};
    f_0037347c(gaddr(&fresh), platform, 0, 0, sp);
    const auto& now = ref<StateContextView>(fresh.obj);
    const u32 current = lo32(vcall(game_at(r0).base.render.ptr.obj, RENDER_VIEW_RECORD, 0, 0, 0, sp));
    const auto& old = ref<StateContextView>(ref<SharedPtr>(current).obj);
    const bool same = now.width == old.width && now.height == old.height && now.rotation == old.rotation;
    if (!same && now.width > now.height) {
        f_00373058(platform, gaddr(&fresh), 0, 0, sp);
        f_0034de2c(stack_of(r0), gaddr(&fresh), 0, 0, sp);
        if (const u32 kernel = lo32(f_0036fbb8(0, 0, 0, 0, sp)))
            vcall(kernel, KERNEL_VIEW, gaddr(&fresh), u32(ref<StateContextView>(fresh.obj).height), 0, sp);
    }
    app_shared_release(fresh, sp);
    return ret(r0);
}

// Key handler (application, source, key code).
GUEST_FN(f_00207880) {
    if (r2 < FIRST_KEY || r2 > LAST_KEY) return ret(r0);
    const s32 action = kKeyActions[r2 - FIRST_KEY];
    auto& g = game_at(r0);
    if (!g.playState.ptr.obj) {
        if (action != 1 || !g.baseState.ptr.obj) return ret(r0);
        if (offer_commands(g.baseState.ptr.obj, sp)) return ret(r0);
        TempString sound(kKeySound, sp);
        f_001c9edc(sound.addr(), 0, 0, 0, sp);
        return ret(r0);
    }
    const u32 play = g.playState.ptr.obj;
    const u32 world = ref<SharedPtr>(play + PLAY_STATE_WORLD).obj;
    const s32 mode = ref<s32>(play + PLAY_STATE_MODE);
    if (!world || mode <= 1) return ret(r0);
    // On the level's result menu the back key is its first button, the way back to the menu.
    if (action == 1 && (mode == kResultMenuMode || mode == kSpecialResultMenuMode) &&
        offer_result_back(play, sp))
        return ret(r0);
    const u32 controller = lo32(f_0021cb2c(world, r2 - FIRST_KEY, 0, 0, sp));
    if (action >= 1 && action <= 4) f_0007541c(controller, kActionValues[action - 1], 0, u32(mode), sp);
    return ret(r0);
}

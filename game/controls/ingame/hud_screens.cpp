// The in-game controller's HUD screens and texts: drawing and forwarding to the message and tip
// screens, the subtitle reveal, the counter panel's restart, the banner lines, the popup's widget
// refresh and the level-status test of the prompts.
#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/gamedata/profile_layout.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/screen_factory.h"
#include "game/screens/widget_classes.h"
#include "game/ui_controllers/font_cache.h"
#include "game/ui_controllers/screen_layout.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_toolkit/nodes/ui_node_tree_layout.h"
#include "host.h"
#include "protos.h"

namespace {

constexpr u32 TUNING_BANNER_DISPLAY = 258 * 4, TUNING_BANNER_FADE = 259 * 4, TUNING_BANNER_COLOUR = 260 * 4;
constexpr u32 TUNING_BANNER_TOP = 921 * 4, TUNING_BANNER_MARGIN = 922 * 4, TUNING_BANNER_INSET = 923 * 4;
constexpr u32 TUNING_SUBTITLE_CHUNK = 976 * 4;
constexpr s32 BANNER_LINE_GAP = 20;
constexpr u32 BLEND_ALPHA = 64;
constexpr u32 PLAY_STATE_WIDTH = 4, PLAY_STATE_HEIGHT = 8;
constexpr s32 SUBTITLE_HIDDEN = 0, SUBTITLE_FADING_OUT = 3;
// The level-status query of a level's mode object and the status the prompts look for.
constexpr u32 LEVEL_STATUS_SLOT = 4;
constexpr s32 LEVEL_STATUS_SPECIAL = 3;

InGameController& C(u32 a) { return ref<InGameController>(a); }
template <class T>
u32 addr_of(const T& f) {
    return gaddr(&f);
}
u32 tuning(u32 offset, u32 sp) { return ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }
s32 screen_state(u32 screen, u32 word) { return ref<s32>(screen + word); }
u32 member(u32 c, u32 offset) { return c + offset; }
s32 play_width(const InGameController& k) {
    return k.playState ? ref<s32>(k.playState + PLAY_STATE_WIDTH) : 0;
}
s32 play_height(const InGameController& k) {
    return k.playState ? ref<s32>(k.playState + PLAY_STATE_HEIGHT) : 0;
}

// The banner's alpha for a line with m ms left of a display time L faded over F ms at both ends.
s32 banner_alpha(s32 m, s32 L, s32 F) {
    if (F <= 0) return 255;  // no fade time in the data: the line shows at full strength
    if (m < F) return s32((s64(m) * 255) / F);
    if (m > L - F) return s32((s64(L - m) * 255) / F);
    return 255;
}

}  // namespace

// ---- message and tip screens ----

// The world message screen (controller, renderer, ...): drawn while it has a state.
GUEST_FN(f_00069ed0) {
    const u32 screen = member(r0, offsetof(InGameController, worldMessageScreen));
    if (screen_state(screen, MESSAGE_SCREEN_STATE) != 0) f_001d22e8(screen, r1, 0, 0, sp);
    return ret(r0);
}

// Hands a screen object to the world message screen (controller, 1, object).
GUEST_FN(f_00069fb4) {
    f_001d2a90(member(r0, offsetof(InGameController, worldMessageScreen)), r1, r2, 0, sp);
    return ret(r0);
}

// The object message screen (controller, renderer, ...): drawn while it is shown.
GUEST_FN(f_00069ef0) {
    const u32 screen = member(r0, offsetof(InGameController, objectMessageScreen));
    if (screen_state(screen, MESSAGE_SCREEN_STATE) != 0) f_001d07f0(screen, r1, 0, 0, sp);
    return ret(r0);
}

// The tip screen (controller, renderer, ...): drawn while it is active.
GUEST_FN(f_00069fc0) {
    const u32 screen = member(r0, offsetof(InGameController, tipScreen));
    if (screen_state(screen, TIP_SCREEN_ACTIVITY) != 0) f_001d80a0(screen, r1, 0, 0, sp);
    return ret(r0);
}

// ---- counter panel and subtitles ----

// Restarts the counter panel (controller), unless the current save slot has its first-start flag.
GUEST_FN(f_00069b44) {
    const u32 entry = lo32(f_001b7b30(lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, 0, sp));
    const u32 slot = entry ? ref<u32>(entry) : 0;
    if (slot && ref<SaveSlot>(slot).gameFlagA) return ret(r0);
    InGameController& k = C(r0);
    k.counterPanelState = 0;
    f_00054a18(addr_of(k.counterPanelFade), 250, 2, 0, sp);
    k.counterValue = 0;
    return ret(r0);
}

// Subtitle reveal (controller, dt): the screen fades, a finished record closes it, a running one
// advances; the shown range of the laid-out lines moves on by one chunk every chunk time, and the
// layout is dropped once its last chunk has been shown for its time.
GUEST_FN(f_00069c20) {
    const u32 c = r0;
    InGameController& k = C(c);
    const u32 screen = member(c, offsetof(InGameController, subtitleScreen));
    f_001d7870(screen, r1, 0, 0, sp);
    const u32 record = k.subtitleRecord;
    if (!record) return ret(c);
    if (ref<u8>(record)) {
        const s32 state = screen_state(screen, MESSAGE_SCREEN_STATE);
        if (state != SUBTITLE_HIDDEN && state != SUBTITLE_FADING_OUT) f_001d6e90(screen, 0, 0, 0, sp);
        return ret(c);
    }
    f_001d55a4(record, r1, 0, 0, sp);
    if (!k.subtitleLayout) return ret(c);
    k.subtitleCountdown = s32(u32(k.subtitleCountdown) - r1);
    if (k.subtitleCountdown > 0) return ret(c);
    const u32 end = ref<HeapVector>(k.subtitleLayout).end;
    if (k.subtitleGlyphEnd >= end) {
        controller_drop_subtitle_layout(c, sp);
        return ret(c);
    }
    const s32 n = s32(tuning(TUNING_SUBTITLE_CHUNK, sp));
    const u32 left = (end - k.subtitleGlyphEnd) / sizeof(TextLine);
    if (n < 1 || left < u32(n) + 1) {
        // A chunk size of 0 from the data shows the rest at once.
        k.subtitleGlyphBegin = n < 1 ? k.subtitleGlyphEnd : k.subtitleGlyphBegin + u32(n) * sizeof(TextLine);
        k.subtitleGlyphEnd = end;
    } else {
        k.subtitleGlyphBegin += u32(n) * sizeof(TextLine);
        k.subtitleGlyphEnd += u32(n) * sizeof(TextLine);
    }
    k.subtitleCountdown = k.subtitleChunkTime;
    return ret(c);
}

// ---- banner ----

// The queued banner lines (controller, renderer), right-aligned from the top of the view, each
// fading in and out at the ends of its display time.
GUEST_FN(f_0006adb0) {
    const InGameController& k = C(r0);
    const u32 r = r1;
    f_00353c14(r, BLEND_ALPHA, 0, 0, sp);
    const s32 L = s32(tuning(TUNING_BANNER_DISPLAY, sp)), F = s32(tuning(TUNING_BANNER_FADE, sp));
    const u32 rgb = tuning(TUNING_BANNER_COLOUR, sp);
    const s32 right =
        play_width(k) - s32(tuning(TUNING_BANNER_MARGIN, sp)) - s32(tuning(TUNING_BANNER_INSET, sp));
    s32 y = s32(tuning(TUNING_BANNER_TOP, sp));
    const u32 fonts = lo32(f_001ce43c(0, 0, 0, 0, sp));
    const u32 font = fonts + offsetof(FontCache, defaultFont);
    const float line_height = ref<SharedPtr>(font).obj
                                  ? asf(lo32(vcall(ref<SharedPtr>(font).obj, FONT_LINE_HEIGHT, 0, 0, 0, sp)))
                                  : 0.0f;
    const s32 height = arm_f2iz(line_height);
    const ObjectVector& q = k.bannerQueue;
    for (u32 e = q.begin; e < q.end; e += sizeof(BannerEntry)) {
        const BannerEntry& entry = ref<BannerEntry>(e);
        const u32 alpha = u32(banner_alpha(entry.remaining, L, F)) & 0xFF;
        const u32 colour = (alpha << 24) | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
        UiTextNode node{};
        const s32 box[4] = {0, y, right, height};
        const s32 alignment[2] = {2, 0};
        f_0033568c(gaddr(&node), font, e + offsetof(BannerEntry, text), gaddr(box),
                   StackArgs(sp, {gaddr(alignment)}).sp);
        f_00334ee8(gaddr(&node), gaddr(&colour), 0, 0, sp);
        f_00335434(gaddr(&node), r, 0, 0, sp);
        f_00335464(gaddr(&node), r, 0, 0, sp);
        f_003355b8(gaddr(&node), 0, 0, 0, sp);
        y += height + BANNER_LINE_GAP;
    }
    return ret(r0);
}

// ---- popup widgets ----

namespace {

// The popup widgets' set-up holder: plain data {controller}; its invoker hands each new widget to
// the controller's widget set-up.
u64 setup_manager(u32 source, u32 destination, u32 op, u32, u32) {
    if ((op == CallbackOp::Clone || op == CallbackOp::Move) && destination)
        ref<u32>(destination) = ref<u32>(source);
    return ret(0);
}
u64 setup_invoker(u32 storage, u32 widget, u32, u32, u32 sp) {
    return f_0006c880(ref<u32>(storage), widget, 0, 0, sp);
}

u32 g_setup_table[2];

CallbackHolder setup_holder(u32 c) {
    keep_stub(g_setup_table[0], "controller_widget_setup_manager", setup_manager);
    keep_stub(g_setup_table[1], "controller_widget_setup", setup_invoker);
    return CallbackHolder{gaddr(g_setup_table) | CALLBACK_PLAIN, {c, 0, 0}};
}

}  // namespace

void controller_fill_widgets(u32 c, u32 panel, u32 root, u32 sp) {
    const InGameController& k = C(c);
    f_001edb9c(panel, 0, 0, 0, sp);
    f_001ed328(panel, u32(play_width(k)), u32(play_height(k)), 0, sp);
    SharedPtr& source = ref<SharedPtr>(panel + offsetof(Screen, slotA));
    if (source.obj != k.hudAssets.ptr.obj) {
        SharedPtr old = source;
        shared_copy(source, k.hudAssets.ptr);
        shared_release(old, sp);
    }
    CallbackHolder factory = screen_factory_holder(), notify = setup_holder(c);
    f_001ee0d4(panel, root, gaddr(&factory), gaddr(&notify), StackArgs(sp, {c}).sp);
}

// Popup refresh (controller, flag): the popup's widgets are rebuilt from its content, laid out
// for the view and drawn from the HUD's assets; without a content the widgets are cleared.
GUEST_FN(f_0006b154) {
    const u32 c = r0;
    const u32 panel = member(c, offsetof(InGameController, overlayWidgets));
    if (!C(c).popupContent.ptr.obj) {
        f_001edb9c(panel, 0, 0, 0, sp);
        return ret(c);
    }
    controller_fill_widgets(c, panel, gaddr(&C(c).popupContent.ptr), sp);
    // The settings' options hand a change to the level played (the brightness to its overlay).
    screens::give_options_the_world(panel, C(c).world, sp);
    return ret(c);
}

// Level-status test (object): its status query answers the special status.
GUEST_FN(f_0006a680) {
    if (!r0) return ret(0);
    return ret(s32(lo32(vcall(r0, LEVEL_STATUS_SLOT, 0, 0, 0, sp))) == LEVEL_STATUS_SPECIAL ? 1 : 0);
}

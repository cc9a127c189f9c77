// The hint panel's class and phase machine: construction and teardown, showing a hint (binding
// its layout, finding the common elements, keying the common slide and fade tracks, fetching its
// texts), the per-frame update with its dispatch to the modes, closing, and the default and
// flag-closed modes; with the element, track and player-flag operations the modes share.
#include "game/ui_controllers/hint_panel.h"

#include <cstring>

#include "game/screens/play_state_layout.h"
#include "game/ui_controllers/hud_panels.h"
#include "game/ui_controllers/screen_parts.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

namespace {

constexpr u32 TRACK_KEYS_BEGIN = 10;  // word of a track's key storage
// Byte offset of word 984 in the tuning data: 984 * 4 = 3936.
constexpr u32 TUNING_HINT_TIME = 984 * 4;

bool same_text(const WString& s, const char16_t* text) {
    // begin and end are byte addresses, so the length is compared in bytes: a two-character text
    // needs a difference of 4. With a length of 0 the memory is not looked at.
    const u32 n = u32(std::char_traits<char16_t>::length(text)) * 2;
    return s.end - s.begin == n && (n == 0 || std::memcmp(ptr<void>(s.begin), text, n) == 0);
}
bool empty_text(const WString& s) { return s.end == s.begin; }

// The mode number of the panel's mode name, or -1 for the default mode.
int mode_of(const HintPanel& h) {
    // The index found here selects the row in both tables below, so the order of the names and of
    // the two tables must stay the same. Callers have to handle -1 before indexing.
    for (int i = 0; i < 14; i++)
        if (same_text(h.modeName, hint::kModes[i])) return i;
    return -1;
}

// The four common tracks must all have ended; both the opening and the closing decision wait for
// this.
bool common_finished(HintPanel& h, u32 sp) {
    for (HintTrack& t : h.common)
        if (!hint::finished(t, sp)) return false;
    return true;
}

// Moves the fade by the step (clamped to its duration) and sets the layout's opacity; true when
// the fade has reached its end.
bool advance_fade(HintPanel& h, s32 step, u32 sp) {
    FadeTween& f = h.fade;
    // Added as unsigned values, which wrap instead of overflowing. With 190 elapsed of 200 and a
    // step of 32 the sum is 222, which is cut to 200, and the fade reports its end.
    f.elapsed = s32(u32(f.elapsed) + u32(step));
    if (f.elapsed > f.duration) f.elapsed = f.duration;
    // Without a layout the time still moves on, only nothing is drawn with it.
    if (h.root.ptr.obj) f_0031b770(h.root.ptr.obj, lo32(f_00057928(gaddr(&f), 0, 0, 0, sp)), 0, 0, sp);
    return f.elapsed >= f.duration;
}

// The player during play: the target entity of the play state's world, or 0.
u32 player(u32 sp) {
    // Each link of the chain can be empty, for instance outside play, so each is tested before the
    // next is read.
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
    if (!app) return 0;
    const u32 play = ref<SharedPtr>(lo32(f_002054ac(app, 0, 0, 0, sp))).obj;
    if (!play) return 0;
    const u32 world = ref<SharedPtr>(play + PLAY_STATE_WORLD).obj;
    if (!world) return 0;
    return ref<SharedPtr>(world + WORLD_TARGET).obj;
}

// An opening action: a flag that, when set, ends it at once; the flags it clears; the set-up.
struct OpenAction {
    u32 stop_if_set;
    u32 clear;
    fn_t setup;
};
// One row per mode number. Rows 2 and 10 stop when their flag is already set; the next update
// tests the same two flags and hides the hint. The last four rows have no set-up because those
// modes use only the common elements.
const OpenAction kOpenActions[14] = {
    {0, hint::Flag::Swipe, f_001d8e50},
    {0, 0, f_001d9d64},
    {hint::Flag::Jump, hint::Flag::Jump, f_001d88c0},
    {0, hint::Flag::Swing, f_001d9218},
    {0, hint::Flag::Attack, f_001d8504},
    {0, hint::Flag::Bounce, f_001d82c4},
    {0, hint::Flag::TapSpots | hint::Flag::Tap, f_001d8b48},
    {0, hint::Flag::WeaponStep | hint::Flag::WeaponDone, f_001dd764},
    {0, hint::Flag::WeaponStep, f_001d8698},
    {0, hint::Flag::DoubleTap, f_001d96c0},
    {hint::Flag::Look, hint::Flag::Look, nullptr},
    {0, hint::Flag::Item, nullptr},
    {0, hint::Flag::Map, nullptr},
    {0, hint::Flag::Menu, nullptr},
};
// In the same row order as the opening actions. The last four are the modes closed by one flag, in
// the order Look, Item, Map and Menu.
const fn_t kModeUpdates[14] = {f_001e018c, f_001e09f0, f_001dfde4, f_001e0580, f_001dfa3c,
                               f_001df468, f_001e165c, f_001e1cc8, f_001df700, f_001e11a8,
                               f_001df290, f_001df0b8, f_001ded08, f_001deee0};

// The update of a mode closed by one player flag.
void update_on_flag(u32 p, s32 step, u32 bits, u32 sp) {
    switch (hint::panel(p).phase) {
        case HintPhase::Opening:
            // These modes have no tracks of their own, so the extra condition is given as already
            // met.
            hint::opening(p, step, true, sp);
            break;
        case HintPhase::Shown:
            if (hint::flag_set(p, bits, sp)) hint::start_closing(p, sp);
            break;
        case HintPhase::Closing:
            hint::closing(p, step, sp);
            break;
    }
}

}  // namespace

namespace hint {

HintPanel& panel(u32 a) { return ref<HintPanel>(a); }

void find(SharedPtr& slot, u32 list, const char16_t* name, u32 sp) {
    // Starts as an empty reference, so a list of 0 empties the slot instead of leaving an old
    // element in it.
    SharedPtr found = empty_shared(sp);
    if (list) {
        // The lookup writes its result over this variable, so the empty reference has to be
        // released before the call.
        shared_release(found, sp);
        f_0031b550(gaddr(&found), list, gaddr(name), 0, sp);
    }
    assign_shared(slot, found, sp);
    shared_release(found, sp);
}
// Works like find but uses the lookup for boxes, whose children can then be reached through
// child_list.
void find_box(SharedPtr& slot, u32 list, const char16_t* name, u32 sp) {
    SharedPtr found = empty_shared(sp);
    if (list) {
        shared_release(found, sp);
        f_0031c07c(gaddr(&found), list, gaddr(name), 0, sp);
    }
    assign_shared(slot, found, sp);
    shared_release(found, sp);
}
// Gives 0 for an empty box. find, find_box and set_list_opacity accept that 0, so a missing box
// needs no test of its own in the set-ups.
u32 child_list(const SharedPtr& box) { return box.obj ? ref<UiContainer>(box.obj).layout.ptr.obj : 0; }

void set_opacity(u32 p, SharedPtr& e, float v, u32 sp) { f_001de664(p, gaddr(&e), fbits(v), 0, sp); }
void set_colour(u32 p, SharedPtr& e, u32 argb, u32 sp) { f_001dd5d4(p, gaddr(&e), argb, 0, sp); }
void set_pair(const SharedPtr& e, float v) {
    if (!e.obj) return;
    // One value scales both axes, so the proportions are kept. The transform mark is set together
    // with the value, as it is for a rotation.
    el(e.obj).scaleX = el(e.obj).scaleY = v;
    el(e.obj).transform = 1;
}
void set_rotation(const SharedPtr& e, float v) {
    if (!e.obj) return;
    el(e.obj).rotation = v;
    el(e.obj).transform = 1;
}
void set_offsets(const SharedPtr& e, float x, float y, u32 sp) {
    if (e.obj) f_00317040(e.obj, fbits(x), fbits(y), 0, sp);
}
void set_first_two_offsets(const SharedPtr& e, float x, float y) {
    if (!e.obj) return;
    const LayoutPoints& pts = el(e.obj).points;
    // The two bounds are byte addresses, so this asks for room for two whole items; a shorter list
    // is left untouched.
    if (pts.end - pts.begin < 2 * sizeof(LayoutItem)) return;
    for (u32 i = 0; i < 2; i++) {
        auto& item = ref<LayoutItem>(pts.begin + i * sizeof(LayoutItem));
        item.shiftX = x;
        item.shiftY = y;
    }
}
void set_list_opacity(const SharedPtr& box, float v, u32 sp) {
    // The same call the fade makes on the root, here on the children of one box.
    if (const u32 list = child_list(box)) f_0031b770(list, fbits(v), 0, 0, sp);
}

void reset(HintTrack& t, u32 sp) { f_000578e8(gaddr(&t), 0, 0, 0, sp); }
void key(HintTrack& t, s32 time, float value, u32 sp, s32 curve) {
    // Hands over the address of the parameter, which lives only until this function returns.
    f_00057d74(gaddr(&t), u32(time), gaddr(&value), u32(curve), sp);
}
void start(HintTrack& t, u32 sp) { f_00057ff8(gaddr(&t), 0, 0, 0, sp); }
void advance(HintTrack& t, s32 step, u32 sp) { f_00057ed0(gaddr(&t), gaddr(&step), 0, 0, sp); }
// The tween inside a track begins 12 bytes in; it is read by the same function that reads the
// panel's fade.
float value(HintTrack& t, u32 sp) { return asf(lo32(f_00057928(gaddr(&t) + 12, 0, 0, 0, sp))); }
// The answer is in the low byte of the result, so the other bits are masked off; the other
// yes-or-no calls here do the same.
bool finished(HintTrack& t, u32 sp) { return (lo32(f_00057e6c(gaddr(&t), 0, 0, 0, sp)) & 0xFF) != 0; }
void restart(HintTrack& t, u32 sp) {
    // Rewinds first, then starts the track in the same way as after keying; the keys are kept.
    f_00057f88(gaddr(&t), 0, 0, 0, sp);
    f_00057ff8(gaddr(&t), 0, 0, 0, sp);
}

bool flag_set(u32 p, u32 bits, u32 sp) { return (lo32(f_001d7af0(p, bits, 0, 0, sp)) & 0xFF) != 0; }
void clear_flags(u32 p, u32 bits, u32 sp) { f_001d7ac8(p, bits, 0, 0, sp); }
bool player_moving(u32 sp) {
    const u32 pl = player(sp);
    return pl && (lo32(f_001871ec(pl, 0, 0, 0, sp)) & 0xFF) != 0;
}
s32 tuning_hint_time(u32 sp) { return ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + TUNING_HINT_TIME); }

bool fade_step(u32 p, s32 step, u32 sp) { return advance_fade(panel(p), step, sp); }
void open_decision(u32 p, bool faded, bool extra_done, u32 sp) {
    HintPanel& h = panel(p);
    // Three things must be complete: the fade, the common tracks and the mode's own opening. The
    // common tracks are moved after the mode's update, so their state here is that of the previous
    // frame.
    if (faded && common_finished(h, sp) && extra_done) {
        f_001de7ec(p, 1, 0, 0, sp);
        h.phase = HintPhase::Shown;
    } else {
        // The ready elements are kept in their off state on each frame until the hint is shown.
        f_001de7ec(p, 0, 0, 0, sp);
    }
}
void close_decision(u32 p, bool faded, u32 sp) {
    HintPanel& h = panel(p);
    f_001de7ec(p, 0, 0, 0, sp);
    // Hidden only when both the fade and the common tracks have run out, whichever takes longer.
    if (faded && common_finished(h, sp)) h.phase = HintPhase::Hidden;
}
void opening(u32 p, s32 step, bool extra_done, u32 sp) {
    open_decision(p, fade_step(p, step, sp), extra_done, sp);
}
void closing(u32 p, s32 step, u32 sp) { close_decision(p, fade_step(p, step, sp), sp); }
void start_closing(u32 p, u32 sp) { f_001d828c(p, 0, 0, 0, sp); }
void hold_rule(u32 p, s32 step, bool holding, u32 sp) {
    HintPanel& h = panel(p);
    // Held time has to be unbroken: one frame without the condition starts it again from 0.
    h.heldTime = holding ? s32(u32(h.heldTime) + u32(step)) : 0;
    // Strictly greater: with a close time of 3000 and steps of 32, 93 frames give 2976 and the
    // 94th gives 3008, which closes. Reaching the limit exactly is not enough.
    if (h.heldTime > h.closeTime) start_closing(p, sp);
}

}  // namespace hint

using namespace hint;

// The panel's function table, with the destructor and the deleting destructor in front. Both the
// constructor and the destructor store its address in the screen part.
GUEST_TABLE(vt_HintPanel, f_001dacfc, f_001db1a0, f_001ed024, f_001ed028);

// Constructor (panel).
GUEST_FN(f_001db1bc) {
    // The base part is built first. The table address is stored after it, so that it is the
    // panel's own table that remains.
    f_001eda34(r0, 0, 0, 0, sp);
    HintPanel& h = panel(r0);
    h.screen.vtable = gaddr(vt_HintPanel);
    h.heldTime = h.closeTime = h.phase = h.shownTime = 0;
    // The strings must be valid before the first showing, which assigns to them rather than
    // building them.
    for (WString* s : {&h.modeName, &h.layoutName, &h.textKey1, &h.textKey2})
        wstring_from(*s, kInitialText, sp);
    h.root.ptr = empty_shared(sp);
    h.drawn = 0;
    h.fade = {gaddr(vt_FloatTween), 0, 0, 0, kRest, kRest};
    h.content.ptr = empty_shared(sp);
    // Each slot gets an empty reference of its own, so later assignments and the destructor can
    // release whatever is there.
    hint::for_each_ref(h, [&](SharedPtr& r) { r = empty_shared(sp); });
    hint::for_each_track(h, [&](HintTrack& t) {
        const float start = kRest;
        // Builds the track around a starting value, passed by address from the local above.
        f_00057818(gaddr(&t), gaddr(&start), 0, 0, sp);
    });
    h.m6.sequence = 0;
    return ret(r0);
}

// Destructor (panel): the references, the tracks' keys, the content and root, the strings, then
// the screen.
GUEST_FN(f_001dacfc) {
    HintPanel& h = panel(r0);
    h.screen.vtable = gaddr(vt_HintPanel);
    hint::for_each_ref(h, [&](SharedPtr& r) { shared_release(r, sp); });
    hint::for_each_track(h, [&](HintTrack& t) {
        global_free(t.words[TRACK_KEYS_BEGIN], sp);
        // Clears the three words of the key storage after freeing it, so no pointer to the freed
        // memory stays behind.
        t.words[TRACK_KEYS_BEGIN] = t.words[TRACK_KEYS_BEGIN + 1] = t.words[TRACK_KEYS_BEGIN + 2] = 0;
    });
    shared_release(h.content.ptr, sp);
    shared_release(h.root.ptr, sp);
    for (WString* s : {&h.textKey2, &h.textKey1, &h.layoutName, &h.modeName}) wstring_free(*s, sp);
    // The base part goes last, after all that the panel itself owns.
    return f_001ed46c(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001db1a0) {
    // Destroys the panel and then frees its memory, so it is meant for panels on the global heap.
    // The address returned no longer refers to a live object.
    f_001dacfc(r0, 0, 0, 0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// Show (panel, mode name, layout name, text key 2; stack: text key 1, close time).
GUEST_FN(f_001de344) {
    const u32 p = r0;
    HintPanel& h = panel(p);
    const WString& mode = ref<WString>(r1);
    const WString& layout_name = ref<WString>(r2);
    // A hint without a mode or a layout name is ignored, and the current one stays as it is.
    if (empty_text(mode) || empty_text(layout_name)) return ret(0);
    // This one mode is not restarted while it is already shown. In its other phases, and for other
    // modes, showing again starts from the beginning.
    if (same_text(mode, kRepeatGuardMode) && h.phase == HintPhase::Shown) return ret(0);
    wstring_assign(h.modeName, mode, sp);
    wstring_assign(h.layoutName, layout_name, sp);
    wstring_assign(h.textKey2, ref<WString>(r3), sp);
    wstring_assign(h.textKey1, ref<WString>(stack_arg(sp, 0)), sp);
    // Modes 0 and 1 replace this value with the tuning time when their set-up runs.
    h.closeTime = s32(stack_arg(sp, 1));
    SharedPtr found{0, 0};
    f_0031df7c(gaddr(&found), lo32(f_00321dd8(0, 0, 0, 0, sp)), gaddr(&h.layoutName), 0, sp);
    // The panel's root takes over the new layout and the local reference is released; the former
    // layout is let go by the assignment.
    assign_shared(h.root.ptr, found, sp);
    shared_release(found, sp);
    if (const u32 list = h.root.ptr.obj) {
        f_00319a34(list, 0, 0, 0, sp);
        u32 pair[2];
        f_001d7990(gaddr(pair), img(guest_addr_of(f_001d7a40)), 0, 0, sp);
        // The first callback is built from the function pair and this panel; the second is passed
        // on empty.
        CallbackHolder factory{}, notify{};
        f_001d79a0(gaddr(&factory), gaddr(pair), p, 0, sp);
        f_001ee0d4(p, gaddr(&h.root), gaddr(&factory), gaddr(&notify), StackArgs(sp, {0}).sp);
    }
    // Runs even when no layout was found; the update then returns early because the root is empty.
    f_001ddfe4(p, 0, 0, 0, sp);
    return ret(0);
}

// Open (panel): the fade-in, the common elements, then the mode's opening action.
GUEST_FN(f_001ddfe4) {
    const u32 p = r0;
    HintPanel& h = panel(p);
    start_fade(h.fade, kO1, kO2, kOpenMs);
    h.heldTime = h.shownTime = 0;
    // Blocks drawing until the next update has run, so the new layout is not drawn before its
    // tracks have set it up.
    h.drawn = 0;
    h.phase = HintPhase::Opening;
    // The common elements are bound before the mode's set-up, which starts from the root assigned
    // by the caller.
    f_001dce0c(p, 0, 0, 0, sp);
    const int mode = mode_of(h);
    if (mode < 0) return ret(0);
    const OpenAction& a = kOpenActions[mode];
    // The common opening has been prepared by now; only the mode's own part is skipped.
    if (a.stop_if_set && flag_set(p, a.stop_if_set, sp)) return ret(0);
    // Clears what the player did earlier, so that only a new action can close the hint.
    if (a.clear) clear_flags(p, a.clear, sp);
    if (a.setup) a.setup(p, 0, 0, 0, sp);
    return ret(0);
}

// BindCommon (panel).
GUEST_FN(f_001dce0c) {
    const u32 p = r0;
    HintPanel& h = panel(p);
    if (same_text(h.layoutName, kFullLayout)) {
        // In this layout the root itself holds the common elements; in the others they are inside
        // a named box, whose child list becomes the content.
        assign_shared(h.content.ptr, h.root.ptr, sp);
    } else {
        SharedPtr box{0, 0};
        box = empty_shared(sp);
        find_box(box, h.root.ptr.obj, kContentBox, sp);
        SharedPtr list = empty_shared(sp);
        if (box.obj) {
            // The copy below writes over the variable, so the empty reference is released first.
            // After it the list has its own reference and the box can go.
            shared_release(list, sp);
            shared_copy(list, ref<UiContainer>(box.obj).layout.ptr);
        }
        assign_shared(h.content.ptr, list, sp);
        shared_release(list, sp);
        shared_release(box, sp);
    }
    // Must follow the assignment of the content, since the texts are put into its elements. Key 2
    // goes first and key 1 second.
    f_001dcc64(p, gaddr(&h.textKey2), gaddr(&h.textKey1), 0, sp);
    // With no content the slots are not filled. The common update and the ready setter both check
    // the content before they use them.
    if (const u32 content = h.content.ptr.obj) {
        SharedSlot* items[4] = {&h.slide[0], &h.slide[1], &h.fader[0], &h.fader[1]};
        for (int i = 0; i < 4; i++) {
            SharedPtr box = empty_shared(sp);
            find_box(box, content, kCommonBoxes[i], sp);
            find(*items[i], child_list(box), kCommonItems[i], sp);
            shared_release(box, sp);
        }
        for (int i = 0; i < 2; i++) find(h.ready[i], content, kReady[i], sp);
    }
    struct Key {
        s32 time;
        float value;
    };
    // The slide elements come in from opposite sides, kSlideA and -kSlideA, between kOpenMs and 2
    // * kOpenMs, while tracks 2 and 3 raise the opacities. These tracks run at twice the frame
    // step, so they need kOpenMs of frame time, as long as the default mode's fade at the plain
    // step.
    const Key keys[4][3] = {{{0, kSlideA}, {kOpenMs, kSlideA}, {2 * kOpenMs, kZ}},
                            {{0, -kSlideA}, {kOpenMs, -kSlideA}, {2 * kOpenMs, kZ}},
                            {{0, kZ}, {kOpenMs, kZ}, {2 * kOpenMs, kS}},
                            {{0, kZ}, {kOpenMs, kZ}, {2 * kOpenMs, kS}}};
    for (int i = 0; i < 4; i++) {
        reset(h.common[i], sp);
        for (const Key& k : keys[i]) key(h.common[i], k.time, k.value, sp);
        start(h.common[i], sp);
    }
    return ret(0);
}

// SetTexts (panel, text key 2, text key 1): the table's texts into the two text elements.
GUEST_FN(f_001dcc64) {
    const u32 list = panel(r0).content.ptr.obj;
    if (!list) return ret(0);
    const u32 table = lo32(f_0035a2ec(0, 0, 0, 0, sp));
    const struct {
        u32 key;
        const char16_t* element;
    } texts[2] = {{r2, kText1}, {r1, kText2}};
    for (const auto& t : texts) {
        WString text{};
        f_00359ebc(gaddr(&text), table, t.key, 0, sp);
        f_0031a66c(list, gaddr(t.element), gaddr(&text), 0, sp);
        // Each looked-up text is a temporary string that is freed after it has been handed to the
        // element.
        wstring_free(text, sp);
    }
    return ret(0);
}

// Update (panel, frame step).
GUEST_FN(f_001e26fc) {
    const u32 p = r0;
    HintPanel& h = panel(p);
    const s32 step = s32(r1);
    // Set even when there is no layout: it records that an update has run since the last opening,
    // which is what drawing asks for.
    h.drawn = 1;
    if (!h.root.ptr.obj) return ret(0);
    // Counted before the mode runs, so the first shown frame already sees one step. It uses the
    // plain step.
    if (h.phase == HintPhase::Shown) h.shownTime = s32(u32(h.shownTime) + u32(step));
    const int mode = mode_of(h);
    // These two modes vanish at once when their action is done, in whatever phase they are,
    // without the closing fade or tracks.
    if ((mode == 2 && flag_set(p, Flag::Jump, sp)) || (mode == 10 && flag_set(p, Flag::Look, sp))) {
        h.phase = HintPhase::Hidden;
        return ret(0);
    }
    // Named modes and the common tracks run at double speed: a frame step of 16 becomes 32. The
    // default mode gets 16, so its close time is counted in plain frame time, while in a mode such
    // as 0 the held time grows twice as fast.
    s32 twice = s32(u32(step) * 2);
    s32 plain = step;
    if (mode < 0)
        f_001deb3c(p, gaddr(&plain), 0, 0, sp);
    else
        kModeUpdates[mode](p, gaddr(&twice), 0, 0, sp);
    // Runs after the mode, so closing tracks started by the mode on this frame already take their
    // first step here.
    f_001de8ec(p, gaddr(&twice), 0, 0, sp);
    return ret(0);
}

// UpdateCommon (panel, pointer to the step): the slide and fade tracks onto their elements.
GUEST_FN(f_001de8ec) {
    const u32 p = r0;
    HintPanel& h = panel(p);
    // Once all four tracks have ended the elements keep their last values and are no longer
    // written.
    if (!h.content.ptr.obj || common_finished(h, sp)) return ret(0);
    const s32 step = ref<s32>(r1);
    for (HintTrack& t : h.common) advance(t, step, sp);
    set_offsets(h.slide[0], value(h.common[0], sp), 0.0f, sp);
    set_offsets(h.slide[1], value(h.common[1], sp), 0.0f, sp);
    const float slide = value(h.common[2], sp), fade = value(h.common[3], sp);
    // Track 2 fades the two sliding elements and track 3 the two others.
    for (SharedSlot& e : h.slide) set_opacity(p, e, slide, sp);
    for (SharedSlot& e : h.fader) set_opacity(p, e, fade, sp);
    return ret(0);
}

// UpdateDefault (panel, pointer to the step): closes once shown for longer than the close time.
GUEST_FN(f_001deb3c) {
    const s32 step = ref<s32>(r1);
    switch (panel(r0).phase) {
        case HintPhase::Opening:
            opening(r0, step, true, sp);
            break;
        case HintPhase::Shown:
            // Holding is constantly true here, so the held time simply measures how long the hint
            // has been shown.
            hold_rule(r0, step, true, sp);
            break;
        case HintPhase::Closing:
            closing(r0, step, sp);
            break;
    }
    return ret(0);
}

// UpdateOnFlag (panel, pointer to the step), one per closing flag.
GUEST_FN(f_001ded08) {
    update_on_flag(r0, ref<s32>(r1), Flag::Map, sp);
    return ret(0);
}
GUEST_FN(f_001deee0) {
    update_on_flag(r0, ref<s32>(r1), Flag::Menu, sp);
    return ret(0);
}
GUEST_FN(f_001df0b8) {
    update_on_flag(r0, ref<s32>(r1), Flag::Item, sp);
    return ret(0);
}
GUEST_FN(f_001df290) {
    update_on_flag(r0, ref<s32>(r1), Flag::Look, sp);
    return ret(0);
}

// SetReady (panel, ready).
GUEST_FN(f_001de7ec) {
    const u32 p = r0;
    HintPanel& h = panel(p);
    // Needs the content and both ready elements; if one is missing, neither is changed.
    if (!h.content.ptr.obj || !h.ready[0].ptr.obj || !h.ready[1].ptr.obj) return ret(0);
    const float v = (r1 & 0xFF) ? kReadyOn : kReadyOff;
    for (SharedSlot& e : h.ready) set_opacity(p, e, v, sp);
    return ret(0);
}

// StartClosing (panel).
GUEST_FN(f_001d828c) {
    HintPanel& h = panel(r0);
    // Called from the shown phase, which it ends at once, so the fade and tracks are started a
    // single time for each closing.
    start_fade(h.fade, kC4, kC5, kCloseMs);
    h.phase = HintPhase::Closing;
    return f_001d80b0(r0, 0, 0, 0, sp);
}

// StartClosingTracks (panel): the slide elements leave to opposite sides.
GUEST_FN(f_001d80b0) {
    HintPanel& h = panel(r0);
    if (!h.content.ptr.obj) return ret(0);
    struct Key {
        s32 time;
        float value;
    };
    constexpr s32 END = 1000;
    // The two slides leave between kCloseMs and END, one towards kC1 and the other towards -kC1,
    // and their opacity goes from kC3 to kC2 over the same time. The last track is already at kC2
    // by kCloseMs.
    const Key keys[4][3] = {{{0, kC2}, {kCloseMs, kC2}, {END, kC1}},
                            {{0, kC2}, {kCloseMs, kC2}, {END, -kC1}},
                            {{0, kC3}, {kCloseMs, kC3}, {END, kC2}},
                            {{0, kC3}, {kCloseMs, kC2}, {0, 0}}};
    // The last track has two real keys; its third entry only fills the array. Without the count it
    // would be added as a key at time 0 with value 0.
    const int counts[4] = {3, 3, 3, 2};
    for (int i = 0; i < 4; i++) {
        reset(h.common[i], sp);
        for (int k = 0; k < counts[i]; k++) key(h.common[i], keys[i][k].time, keys[i][k].value, sp);
        start(h.common[i], sp);
    }
    return ret(0);
}

// Draw (panel, frame argument): only after an update since the last opening.
GUEST_FN(f_001d80a0) {
    if (panel(r0).drawn) f_001edcb0(r0, r1, 0, 0, sp);
    return ret(0);
}

// Hide (panel).
GUEST_FN(f_001d7984) {
    // Takes effect immediately, with no fade; the layout and the references stay bound until
    // another hint is shown.
    panel(r0).phase = HintPhase::Hidden;
    return ret(0);
}

// Element setters (panel, element reference, value): visual elements only.
GUEST_FN(f_001de664) {
    const u32 e = ref<SharedPtr>(r1).obj;
    // The opacity field exists only in visual elements, so the type is checked before the write.
    // The value arrives as the bits of a float.
    if (e && is_a(e, UiType::Visual, sp)) vis(e).opacity = asf(r2);
    return ret(0);
}
GUEST_FN(f_001dd5d4) {
    const u32 e = ref<SharedPtr>(r1).obj;
    // The colour goes through the element's own setter instead of a direct write, after the same
    // type check.
    if (e && is_a(e, UiType::Visual, sp)) f_00315660(e, r2, 0, 0, sp);
    return ret(0);
}

// Player flags (panel, bits): nothing to clear and nothing set outside play.
GUEST_FN(f_001d7ac8) {
    if (const u32 pl = player(sp)) f_00187584(pl, r1, 0, 0, sp);
    return ret(0);
}
GUEST_FN(f_001d7af0) {
    const u32 pl = player(sp);
    // Reduces the answer to exactly 0 or 1, and gives 0 when there is no player.
    return ret(pl && (lo32(f_00187560(pl, r1, 0, 0, sp)) & 0xFF) ? 1 : 0);
}

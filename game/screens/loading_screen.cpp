// The loading screen: black, a layout with an animated group of three elements, the hint
// carousel and, once the level is in, a pulsing prompt; a touch release then starts the level.
// The pulsing prompt record is also drawn by a state of the shell.
#include <cmath>

#include "game/core/types.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/play_state_layout.h"
#include "game/screens/pulsing_prompt_names.h"
#include "game/screens/widget_classes.h"
#include "game/shell/app_types.h"
#include "game/shell/fade_types.h"
#include "game/shell/state_types.h"
#include "game/system/text/wstring.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"

// Drives a state through its event handler and draw slot. Construction loads the layout and leaves
// the other references empty; the pushed event fills them in by looking up named elements in that
// layout. Ticks then advance two running values and the prompt's clock, and draw paints from what
// they left. The finished byte, set from outside through the listener, is the switch they share:
// it lets the prompt show, the group move and a release end the screen.
const char16_t kLoadingScreenName[] = u"LoadingScreen";
const char16_t kLoadingLayoutKey[] = u"loading";
const char16_t kLoadingLayoutKeyVariant[] = u"loading_game";
const char16_t kLoadingAdjustKey[] = u"loading_bar";
const char16_t kLoadingSceneObject[] = u"loading.m3g";
const char16_t kLoadingCarouselFrame[] = u"hint_frame";
const char16_t kLoadingGroup[] = u"spinner";
const char16_t kLoadingMember1[] = u"spinner_a";
const char16_t kLoadingMember2[] = u"spinner_b";
const char16_t kLoadingMember3[] = u"spinner_c";
const char16_t* const kLoadingPromptKey = pulsingprompt::kTextKey;

// Slot 0 is the destructor, 1 the deleting destructor, 2 the event handler and 4 the draw; slots 8
// and 9 just hand back their arguments. Tick has no slot here, as the event handler calls it
// directly.
GUEST_TABLE(vt_LoadingScreenState, f_000b5d48, f_000b5dfc, f_000b81b0, f_0034dbc0, f_000b6610, f_00205440,
            f_00205454, f_003576a4, f_000b5bd4, f_000b5bfc);
// The loading state calls slot 0 with the address of the sub-object, not of the whole state, so
// the function there has to step back to the state.
GUEST_TABLE(vt_LoadingListener, f_000b5be0);
// The carousel's owning block (0 destructor, 1 deleting destructor, 2 dispose).
GUEST_TABLE(vt_LoadingCarouselBlock, f_000b5bfc, f_000b5c60, f_000b5c00);

// Cleared by the first loading screen of the variant that adjusts its bar layout.
u32 g_loading_adjust_pending = 1;

namespace {

// Byte offsets from the start of the state. A shared reference takes 12 bytes, so Carousel at 56
// ends where Variant begins at 68.
enum : u32 {
    Listener = 24,
    Prompt = 28,
    Finished = 52,
    Carousel = 56,
    Variant = 68,
    Layout = 72,
    Scene = 84,
    Group = 96,
    Members = 108,  // three 12-byte slots
    GroupValue = 144,
    MemberValue = 148,
    Camera = 152,
};

// The pulsing prompt is the shell's pulse label record (font, time, RGB colour, pulse), which the
// shell's continue panel also ticks through this unit; it fills the state up to the finished byte.
using PulsingPrompt = PulseLabel;
// 28 + 24 = 52: if the shell's record grew, the prompt would overwrite the finished byte.
static_assert(Prompt + sizeof(PulsingPrompt) == Finished);

constexpr float kPromptFontSize = 16.0f;
constexpr float kPulseStart = 1.0f;
constexpr double kPulsePeriodUnit = 1000.0;                                 // E: milliseconds to seconds
constexpr double kPulsePhase = 0.0, kPulseOffset = 1.0, kPulseScale = 0.5;  // A, B, C
constexpr float kPulseAlpha = 255.0f;
// The rate is per millisecond, so the group value needs 500 ms to go from 0 to 1.
constexpr float kGroupStart = 0.0f, kGroupRate = 0.002f, kGroupLimit = 1.0f, kGroupRestart = 0.0f;
constexpr float kMemberStart = 0.0f, kMemberRate = 0.1f, kMemberFactor1 = 2.0f, kMemberFactor2 = -1.0f;
// The width at which the bar layout needs no shift.
constexpr float kAdjustOffset = 480.0f;
constexpr u32 kAdjustWord = 0;
constexpr s32 PROMPT_BOTTOM_MARGIN = 20;
constexpr u32 TUNING_PULSE_SPEED = 978;
constexpr u32 ELEMENT_RECT = 12, WIDGET_HANDLE_EVENT = 2, CONTEXT_SLOT_CAMERA = 18, COUNTED_ADD_REF = 3;
constexpr u32 CAROUSEL_SIZE = 108;
constexpr u32 BLACK = 0xFF000000u;
constexpr s32 KIND_RELEASE = 3, KIND_PUSHED = 7, KIND_TICK = 10;

// Unchecked access: the caller must pair each offset with the type stored there.
template <class T>
T& at(u32 s, u32 offset) {
    return ref<T>(s + offset);
}
PulsingPrompt& prompt(u32 a) { return ref<PulsingPrompt>(a); }
u32 app(u32 sp) { return lo32(f_00207ee8(0, 0, 0, 0, sp)); }

// Maps a time to 0..1 along a cosine. Time 0 gives (1 + 1) * 0.5 = 1, the same as kPulseStart, so
// the first tick does not make the prompt jump.
float pulse_at(s32 time, u32 sp) {
    // The table holds four-byte words, so index 978 is read at byte 3912. It is read afresh on
    // each call.
    const float speed = ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + 4 * TUNING_PULSE_SPEED);
    return float((std::cos(double(time) / kPulsePeriodUnit * double(speed) + kPulsePhase) + kPulseOffset) *
                 kPulseScale);
}

// The float travels as its bit pattern in an integer register, and the scaled result is cut toward
// zero.
s32 scaled(s32 pixels, u32 sp) { return arm_f2iz(asf(lo32(f_0021b350(fbits(float(pixels)), 0, 0, 0, sp)))); }

// Moves a reference into dst and always uses up the caller's own, so value must not be used
// afterwards. If both name the same object, dst stays as it is and only the extra reference is
// dropped.
void take(SharedPtr& dst, SharedPtr& value, u32 sp) {
    if (dst.obj != value.obj) {
        SharedPtr old = dst;
        // The new object is stored before the old one is released, so dst does not name a released
        // object while the release runs.
        shared_copy(dst, value);
        shared_release(old, sp);
    }
    shared_release(value, sp);
}

// The result is empty when root is 0. The caller owns the reference and has to pass it to take or
// release it.
SharedPtr find(u32 root, const char16_t* name, u32 sp) {
    SharedPtr found{0, 0};
    if (root) f_0031b550(gaddr(&found), root, gaddr(name), 0, sp);
    return found;
}

void push_group(u32 s, float value, u32 sp) {
    if (const u32 group = at<SharedPtr>(s, Group).obj)
        f_0031b770(ref<UiContainer>(group).layout.ptr.obj, fbits(value), 0, 0, sp);
}

// Moves every point of the bar layout by the display's first dimension, once per process.
void adjust_bar_layout(u32 sp) {
    if (!g_loading_adjust_pending) return;
    // Cleared before the lookup, so a layout that is not found still uses up the single attempt.
    g_loading_adjust_pending = 0;
    WString key = screens::make_wstring(kLoadingAdjustKey, sp);
    SharedPtr layout{0, 0};
    f_0031df7c(gaddr(&layout), lo32(f_00321dd8(0, 0, 0, 0, sp)), gaddr(&key), 0, sp);
    screens::free_wstring(key, sp);
    const u32 root = layout.obj ? ref<u32>(ref<UiLayout>(layout.obj).begin) : 0;
    if (root) {
        const float first =
            asf(lo32(f_0021b350(fbits(float(lo32(f_00370f5c(0, 0, 0, 0, sp)))), 0, 0, 0, sp)));
        // A scaled dimension of 568 moves the points by 88, 480 leaves them in place and a smaller
        // one moves them back.
        const s32 d = arm_f2iz(first - kAdjustOffset);
        const auto& items = ref<LayoutPoints>(lo32(f_00316b6c(root, 0, 0, 0, sp)));
        // The bound checks for a whole item, so a partial one at the end is not touched. In each
        // item word 0 is shifted, word 1 is kept and words 2 to 5 are cleared.
        for (u32 a = items.begin; a + sizeof(LayoutItem) <= items.end; a += sizeof(LayoutItem)) {
            ref<float>(a) += float(d);
            for (u32 w = 2; w < 6; ++w) ref<u32>(a + 4 * w) = kAdjustWord;
        }
    }
    // Released last because the items edited above are reached through this layout.
    shared_release(layout, sp);
}

// Builds the screen when the state becomes active: the scene object, the carousel in its frame,
// the animated group and its three members.
void build_screen(u32 s, u32 sp) {
    WString name = screens::make_wstring(kLoadingSceneObject, sp);
    SharedPtr scene{0, 0};
    f_0035c844(gaddr(&scene), gaddr(&name), 0, 0, sp);
    screens::free_wstring(name, sp);
    take(at<SharedPtr>(s, Scene), scene, sp);

    const u32 root = at<SharedPtr>(s, Layout).obj;
    const s32 w = scaled(ref<AppState>(s).width, sp), h = scaled(ref<AppState>(s).height, sp);
    SharedPtr frame = find(root, kLoadingCarouselFrame, sp);
    // Without the frame element no carousel is made, and the event handler and draw both test for
    // that.
    if (frame.obj) {
        float rect[4] = {};
        // Four arguments fit in registers; the width and height follow on the stack. The element
        // writes its rectangle into rect.
        call_ind(uielem::slot_of(frame.obj, ELEMENT_RECT), gaddr(rect), frame.obj, fbits(0.0f), fbits(0.0f),
                 StackArgs(sp, {fbits(float(w)), fbits(float(h))}).sp);
        const s32 box[4] = {arm_f2iz(rect[0]), arm_f2iz(rect[1]), arm_f2iz(rect[2]), arm_f2iz(rect[3])};
        u32 alignment[2] = {0, 0};
        f_00358688(gaddr(alignment), 1, 2, 0, sp);
        const u32 carousel = screens::allocate_widget(CAROUSEL_SIZE, sp);
        if (carousel) f_000b7638(carousel, gaddr(box), gaddr(alignment), 0, sp);
        SharedPtr held = screens::own_widget(carousel, sp);
        // The first word of the control block is its table; replacing it makes the block dispose
        // of the carousel through this unit's functions.
        if (held.ctrl) ref<u32>(held.ctrl) = gaddr(vt_LoadingCarouselBlock);
        take(at<SharedPtr>(s, Carousel), held, sp);
    }
    shared_release(frame, sp);

    SharedPtr group = find(root, kLoadingGroup, sp);
    // The cast gives a reference of its own, so the found one is released separately and box is
    // used up by take.
    SharedPtr box = screens::cast_element(group, UiType::Container, sp);
    shared_release(group, sp);
    take(at<SharedPtr>(s, Group), box, sp);
    // Needed here because Tick does not push the group value until the level is in.
    push_group(s, at<float>(s, GroupValue), sp);
    // The members are searched inside the group, not from the layout root. With no group the list
    // is 0, find returns empty references and Tick skips all three.
    const u32 group_list =
        at<SharedPtr>(s, Group).obj ? ref<UiContainer>(at<SharedPtr>(s, Group).obj).layout.ptr.obj : 0;
    const char16_t* const members[3] = {kLoadingMember1, kLoadingMember2, kLoadingMember3};
    for (u32 i = 0; i < 3; ++i) {
        SharedPtr m = find(group_list, members[i], sp);
        take(at<SharedPtr>(s, Members + 12 * i), m, sp);
    }
}

}  // namespace

// Construct (storage, variant, passed on, passed on).
GUEST_FN(f_000b6e8c) {
    const u32 s = r0;
    f_00357674(s, gaddr(kLoadingScreenName), r2, r3, sp);
    // Written after the base constructor has run, so that calls on the finished object reach this
    // class's functions.
    at<u32>(s, 0) = gaddr(vt_LoadingScreenState);
    at<u32>(s, Listener) = gaddr(vt_LoadingListener);
    auto& p = prompt(s + Prompt);
    const u32 font = lo32(f_001ce884(lo32(f_001ce43c(0, 0, 0, 0, sp)), fbits(kPromptFontSize), 0, 0, sp));
    // Emptied first, so that a missing font leaves a null reference and not whatever the storage
    // held.
    p.font.ptr = {};
    if (font) shared_copy(prompt(s + Prompt).font.ptr, ref<SharedPtr>(font));
    prompt(s + Prompt).counter = 0;
    prompt(s + Prompt).colour = 0x00FFFFFF;
    prompt(s + Prompt).pulse = kPulseStart;
    at<u8>(s, Finished) = 0;
    // Gives each slot an empty reference with its own control block, so take and the destructor
    // can release a slot that was never filled.
    for (u32 o : {u32(Carousel), u32(Layout), u32(Scene), u32(Group), u32(Members), u32(Members + 12),
                  u32(Members + 24)})
        f_000c7cac(s + o, 0, 0, 0, sp);
    at<u8>(s, Variant) = u8(r1);
    at<float>(s, GroupValue) = kGroupStart;
    at<float>(s, MemberValue) = kMemberStart;
    // Zero means not made yet; the first draw creates the camera.
    at<u32>(s, Camera) = 0;
    // Only the low byte of the argument counts, matching the byte stored in Variant.
    WString key = screens::make_wstring(r1 & 0xFF ? kLoadingLayoutKeyVariant : kLoadingLayoutKey, sp);
    SharedPtr layout{0, 0};
    f_0031df7c(gaddr(&layout), lo32(f_00321dd8(0, 0, 0, 0, sp)), gaddr(&key), 0, sp);
    screens::free_wstring(key, sp);
    take(at<SharedPtr>(s, Layout), layout, sp);
    if (r1 & 0xFF) adjust_bar_layout(sp);
    return ret(s);
}

// HandleEvent (state, event).
GUEST_FN(f_000b81b0) {
    const u32 s = r0, event = r1;
    // The carousel sees each event first, ticks included. What it consumes does not reach the
    // switch below.
    if (const u32 carousel = at<SharedPtr>(s, Carousel).obj)
        if (lo32(vcall(carousel, WIDGET_HANDLE_EVENT, event, 0, 0, sp)) & 0xFF) return ret(1);
    // The word at +4 is the event's kind; for a tick, +8 holds the elapsed milliseconds.
    switch (ref<s32>(event + 4)) {
        case KIND_TICK:
            f_000b8008(s, ref<u32>(event + 8), 0, 0, sp);
            // A tick counts as consumed only once the level is in; until then 0 is returned.
            return ret(at<u8>(s, Finished));
        case KIND_RELEASE:
            // A release before the level is in is consumed without effect.
            if (at<u8>(s, Finished)) {
                const u32 a = app(sp);
                if (const u32 play = ref<SharedPtr>(lo32(f_002054ac(a, 0, 0, 0, sp))).obj)
                    f_000b4e58(play, 0, 0, 0, sp);
                // Takes this state off the application, so it comes after the play state has been
                // started and s is not used again.
                f_002070d4(a, s, 0, 0, sp);
            }
            return ret(1);
        case KIND_PUSHED:
            build_screen(s, sp);
            return ret(1);
        default:
            return ret(1);
    }
}

// Tick (state, milliseconds): once the level is in, the prompt pulses and the group value moves;
// the three members of the group always turn with the member value.
GUEST_FN(f_000b8008) {
    const u32 s = r0;
    const s32 dt = s32(r1);
    if (at<u8>(s, Finished)) {
        auto& p = prompt(s + Prompt);
        p.counter += dt;
        p.pulse = pulse_at(p.counter, sp);
        // With 16 ms ticks the value grows by 0.032: the 31st tick pushes 0.992, while the 32nd
        // reaches 1.024 and is stored but not pushed, so the group rests at 0.992.
        const float v = at<float>(s, GroupValue) + float(dt) * kGroupRate;
        at<float>(s, GroupValue) = v;
        // Reached when the value has not moved yet, for instance on a first tick of 0 ms.
        if (v <= 0.0f) {
            at<float>(s, GroupValue) = kGroupRestart;
            push_group(s, kGroupRestart, sp);
        } else if (v <= kGroupLimit) {
            push_group(s, v, sp);
        }
    }
    const float m = at<float>(s, MemberValue) + float(dt) * kMemberRate;
    at<float>(s, MemberValue) = m;
    // From 0, a 16 ms tick gives m = 1.6 and rotations of 3.2, 1.6 and -1.6: the first turns twice
    // as fast, the third the other way.
    const float values[3] = {m * kMemberFactor1, m, m * kMemberFactor2};
    for (u32 i = 0; i < 3; ++i)
        if (const u32 e = at<SharedPtr>(s, Members + 12 * i).obj) {
            ref<UiElement>(e).rotation = values[i];
            ref<UiElement>(e).transform = 1;
        }
    return ret(r0);
}

// Draw (state, address of the render context).
GUEST_FN(f_000b6610) {
    // r1 points to a word that holds the context, hence the extra read.
    const u32 s = r0, context = ref<u32>(r1);
    // If no camera could be made the field stays 0 and the next draw tries again.
    if (!at<u32>(s, Camera)) {
        const u32 record =
            lo32(vcall(ref<GameApplication>(app(sp)).base.render.ptr.obj, RENDER_VIEW_RECORD, 0, 0, 0, sp));
        const auto& view = ref<StateContextView>(ref<SharedPtr>(record).obj);
        u32 camera = 0;
        f_002311ac(gaddr(&camera), u32(view.width), u32(view.height), 0, sp);
        // One reference is added for the state's field and the local one is given up below,
        // leaving exactly one for the destructor to release.
        if (camera) vcall(camera, COUNTED_ADD_REF, 0, 0, 0, sp);
        at<u32>(s, Camera) = camera;
        if (camera) f_0003da64(camera, 0, 0, 0, sp);
    }
    vcall(context, CONTEXT_SLOT_CAMERA, at<u32>(s, Camera), 0, 0, sp);
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp));
    const u32 word = context;
    f_00356370(renderer, gaddr(&word), 0, 0, sp);
    f_00353d90(renderer, BLACK, 0, 0, sp);
    const s32 w = scaled(ref<AppState>(s).width, sp), h = scaled(ref<AppState>(s).height, sp);
    // The black fill comes first because everything after it is painted on top.
    f_003571fc(renderer, fbits(0.0f), fbits(0.0f), fbits(float(w)), StackArgs(sp, {fbits(float(h))}).sp);
    if (at<u8>(s, Finished)) {
        u32 alignment[2] = {0, 0};
        f_00358688(gaddr(alignment), 1, 2, 0, sp);
        // Centred near the bottom: a scaled size of 480 by 320 puts the prompt at 240, 300.
        f_000b6410(s + Prompt, renderer, fbits(float(w / 2)), fbits(float(h - PROMPT_BOTTOM_MARGIN)),
                   StackArgs(sp, {gaddr(alignment)}).sp);
    }
    if (const u32 carousel = at<SharedPtr>(s, Carousel).obj) f_000b6288(carousel, renderer, 0, 0, sp);
    // Passes the address of the scene's reference slot, not the object. Drawn after the carousel,
    // so the layout lies over it.
    if (const u32 root = at<SharedPtr>(s, Layout).obj)
        f_003198d8(root, renderer, s + Scene, fbits(0.0f),
                   StackArgs(sp, {fbits(float(w)), fbits(float(h)), 255}).sp);
    f_00354ec8(renderer, 0, 0, 0, sp);
    return ret(r0);
}

// PulsingPrompt Tick (prompt, milliseconds).
GUEST_FN(f_000b60d8) {
    // Same steps as the state's own tick, for a record that lives outside a loading screen.
    auto& p = prompt(r0);
    p.counter += s32(r1);
    p.pulse = pulse_at(p.counter, sp);
    return ret(r0);
}

// PulsingPrompt Draw (prompt, renderer, x, y; stack: alignment record).
GUEST_FN(f_000b6410) {
    const auto& p = prompt(r0);
    // A pulse of 0.5 gives 127, as 127.5 is cut toward zero.
    const u32 alpha = u32(arm_f2iz(p.pulse * kPulseAlpha));
    const u32 rgb = p.colour & 0xFFFFFF;
    // Swaps the first and third colour bytes and puts alpha on top: 0x112233 becomes 0x332211
    // below the alpha byte.
    const u32 colour = (alpha << 24) | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
    f_00353c14(r1, 64, 0, 0, sp);
    f_00353d90(r1, colour, 0, 0, sp);
    screens::use_font(r1, p.font.ptr, sp);
    // The prompt's text from the text table: the result string comes first, the table second.
    WString key = screens::make_wstring(kLoadingPromptKey, sp);
    WString text{};
    f_00359ebc(gaddr(&text), lo32(f_0035a2ec(0, 0, 0, 0, sp)), gaddr(&key), 0, sp);
    screens::free_wstring(key, sp);
    // x and y go through as untouched float bits; the alignment address arrived on this function's
    // stack and must be stacked again for the callee.
    f_00356d5c(r1, gaddr(&text), r2, r3, StackArgs(sp, {ref<u32>(sp)}).sp);
    screens::free_wstring(text, sp);
    return ret(r0);
}

// LoadingFinished: through the listener interface (the sub-object at +24) or on the state.
GUEST_FN(f_000b5be0) {
    // r0 is the state plus 24, so adding 52 - 24 = 28 lands on the finished byte. The state's own
    // address is returned.
    ref<u8>(r0 + (Finished - Listener)) = 1;
    return ret(r0 - Listener);
}
GUEST_FN(f_000b5be8) {
    ref<u8>(r0 + Finished) = 1;
    return ret(r0);
}

// Destructor.
GUEST_FN(f_000b5d48) {
    const u32 s = r0;
    // Both tables are set again so that calls made during teardown reach this class's functions.
    at<u32>(s, 0) = gaddr(vt_LoadingScreenState);
    at<u32>(s, Listener) = gaddr(vt_LoadingListener);
    if (const u32 camera = at<u32>(s, Camera)) f_0003da64(camera, 0, 0, 0, sp);
    // Goes from the last slot to the first. The prompt's offset works as a reference because its
    // font is the record's first field.
    for (u32 o : {u32(Members + 24), u32(Members + 12), u32(Members), u32(Group), u32(Scene), u32(Layout),
                  u32(Carousel), u32(Prompt)})
        shared_release(at<SharedPtr>(s, o), sp);
    return f_003575bc(s, 0, 0, 0, sp);
}

// Destroys the state first and only then frees its storage, since the destructor still reads the
// fields.
GUEST_FN(f_000b5dfc) {
    f_000b5d48(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

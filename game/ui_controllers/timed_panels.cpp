// The timed HUD panels A and B: one design over two layouts. Show binds the layout, fills the
// texts and plays the appear animation; each update moves the four tracks onto the animated
// elements until they finish, then steps the state (shown for the tuning record's display time,
// then hidden again).
#include "game/ui_controllers/timed_panels.h"

#include "game/ui_controllers/screen_parts.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;
using namespace timed;

namespace {

// Index of the first of three words in a track that hold its key storage: destroy frees the
// pointer in this word and then zeroes all three.
constexpr u32 TRACK_KEYS_BEGIN = 10;

// Where a class keeps its members, and what sets it apart.
struct Design {
    // Byte offsets from the start of the panel, each paired with a slot count where the classes
    // differ. The loops below take their bounds from these counts.
    u32 statics, static_count;
    u32 updated;
    u32 boxes, box_count;
    u32 items, tracks;
    const char16_t* layout_name;
    const Values* values;
    bool second_word;  // tracks 1 and 2 write the second layout word (A) or the first (B)
    // Index of a 4-byte word in the tuning record, not a byte offset: 982 for A is read at 4 * 982
    // = 3928.
    u32 display_word;
    // Entry points of the class itself, so the shared code calls A's or B's own functions without
    // testing which panel it has.
    fn_t pair, build, factory, set_opacity;
};

const Design kA = {offsetof(TimedPanelA, statics),
                   2,
                   offsetof(TimedPanelA, updated),
                   offsetof(TimedPanelA, boxes),
                   2,
                   offsetof(TimedPanelA, items),
                   offsetof(TimedPanelA, tracks),
                   kLayoutA,
                   &kValuesA,
                   true,
                   kDisplayWordA,
                   f_001d0568,
                   f_001d0578,
                   f_001d0618,
                   f_001d1550};
const Design kB = {offsetof(TimedPanelB, statics),
                   1,
                   offsetof(TimedPanelB, updated),
                   offsetof(TimedPanelB, boxes),
                   1,
                   offsetof(TimedPanelB, items),
                   offsetof(TimedPanelB, tracks),
                   kLayoutB,
                   &kValuesB,
                   false,
                   kDisplayWordB,
                   f_001d2060,
                   f_001d2070,
                   f_001d2110,
                   f_001d3274};

// Both classes keep the same first members.
static_assert(offsetof(TimedPanelA, layout) == offsetof(TimedPanelB, layout) &&
              offsetof(TimedPanelA, shownTime) == offsetof(TimedPanelB, shownTime));

// A view of a panel in guest memory: its address plus the design that locates its members. It owns
// nothing and can be copied freely. state, shownTime and layout use A's offsets for both classes
// because they coincide; the rest goes through the design, so item(1) is at 200 + 12 = 212 in A
// and 176 + 12 = 188 in B. Indexes are not checked: stat(1) on B would land on 148 + 12 = 160, its
// updated flag, so callers must stay within the design's counts.
struct Panel {
    u32 a;
    const Design& d;
    s32& state() { return ref<s32>(a + offsetof(TimedPanelA, state)); }
    s32& shown_time() { return ref<s32>(a + offsetof(TimedPanelA, shownTime)); }
    SharedPtr& layout() { return ref<SharedSlot>(a + offsetof(TimedPanelA, layout)).ptr; }
    SharedPtr& stat(u32 i) { return ref<SharedSlot>(a + d.statics + sizeof(SharedSlot) * i).ptr; }
    u8& updated() { return ref<u8>(a + d.updated); }
    SharedPtr& box(u32 i) { return ref<SharedSlot>(a + d.boxes + sizeof(SharedSlot) * i).ptr; }
    SharedPtr& item(u32 i) {
        return ref<SharedSlot>(a + d.items + sizeof(SharedSlot) * i).ptr;
    }  // E1 is item(0)
    HintTrack& track(u32 i) { return ref<HintTrack>(a + d.tracks + sizeof(HintTrack) * i); }
    // The container that decides whether the panel animates (A: C1).
    bool animates() { return box(0).obj != 0; }
};

void construct(Panel p, u32 vtable, u32 sp) {
    f_001eda34(p.a, 0, 0, 0, sp);
    // Stored after the call above, so the panel ends up with its own table whatever that call
    // leaves in the first word.
    ref<u32>(p.a) = vtable;
    p.state() = TimedState::Idle;
    p.shown_time() = 0;
    p.layout() = empty_shared(sp);
    for (u32 i = 0; i < p.d.static_count; i++) p.stat(i) = empty_shared(sp);
    p.updated() = 0;
    for (u32 i = 0; i < p.d.box_count; i++) p.box(i) = empty_shared(sp);
    for (u32 i = 0; i < 4; i++) p.item(i) = empty_shared(sp);
    for (u32 i = 0; i < 4; i++) {
        const float start = kTrackStart;
        f_00057818(gaddr(&p.track(i)), gaddr(&start), 0, 0, sp);
    }
}

// Undoes construct in reverse: tracks, elements, containers, static elements, layout, and last the
// call on the screen part. The panel's memory itself is not freed here; the deleting destructors
// do that.
void destroy(Panel p, u32 vtable, u32 sp) {
    ref<u32>(p.a) = vtable;
    for (u32 i = 0; i < 4; i++) {
        HintTrack& t = p.track(i);
        global_free(t.words[TRACK_KEYS_BEGIN], sp);
        t.words[TRACK_KEYS_BEGIN] = t.words[TRACK_KEYS_BEGIN + 1] = t.words[TRACK_KEYS_BEGIN + 2] = 0;
    }
    for (u32 i = 4; i-- > 0;) shared_release(p.item(i), sp);
    for (u32 i = p.d.box_count; i-- > 0;) shared_release(p.box(i), sp);
    for (u32 i = p.d.static_count; i-- > 0;) shared_release(p.stat(i), sp);
    shared_release(p.layout(), sp);
    f_001ed46c(p.a, 0, 0, 0, sp);
}

// Passes the address of the reference, not the element, and the float as its raw bits, as the
// guest function takes them.
void set_opacity(Panel p, SharedPtr& e, float v, u32 sp) { p.d.set_opacity(p.a, gaddr(&e), fbits(v), 0, sp); }

// Tracks 1 and 2 onto the layout words of E1 and E2.
void set_words(Panel p, SharedPtr& e, float v, u32 sp) {
    if (!e.obj) return;
    // The word that is not animated is written as 0 on each call. For v = -240, A writes (0, -240)
    // and B writes (-240, 0).
    if (p.d.second_word)
        f_00317040(e.obj, fbits(0.0f), fbits(v), 0, sp);
    else
        f_00317040(e.obj, fbits(v), fbits(0.0f), 0, sp);
}

// Replaces the keys of all four tracks and starts them. Row i of times and vals belongs to track
// i, and only its first counts[i] columns are used, so a shorter row is padded with values that
// are never read.
void key_tracks(Panel p, const s32 (&times)[4][3], const float (&vals)[4][3], const int (&counts)[4],
                u32 sp) {
    for (u32 i = 0; i < 4; i++) {
        hint::reset(p.track(i), sp);
        for (int k = 0; k < counts[i]; k++) hint::key(p.track(i), times[i][k], vals[i][k], sp);
        hint::start(p.track(i), sp);
    }
}

// Starts or restarts the appear animation. The layout must already be bound, since containers are
// looked up in it and the elements are then looked up in the containers; the container loop
// therefore has to come first.
void appear(Panel p, u32 sp) {
    p.state() = TimedState::Appearing;
    p.updated() = 0;
    p.shown_time() = 0;
    const u32 list = p.layout().obj;
    for (u32 i = 0; i < p.d.box_count; i++) hint::find_box(p.box(i), list, kBoxes[i], sp);
    // A: C2 holds E1 and E2, C1 holds E3 and E4; B: the one container holds all four.
    for (u32 i = 0; i < 4; i++) {
        const u32 box = p.d.box_count == 2 ? (i < 2 ? 1 : 0) : 0;
        hint::find(p.item(i), hint::child_list(p.box(box)), kItems[i], sp);
    }
    // Without the first container the state is already Appearing, but the tracks keep whatever
    // keys they had.
    if (!p.animates()) return;
    const Values& v = *p.d.values;
    const bool a = p.d.box_count == 2;
    const s32 t[4][3] = {{0, kAppearMidMs, kAppearMs},
                         {0, kAppearMidMs, kAppearMs},
                         {0, kAppearMidMs, kAppearMs},
                         {0, kAppearMidMs, kAppearMs}};
    // Tracks 0 and 1 move E1 and E2, tracks 2 and 3 are opacities. In A, track 0 has keys -240, 16
    // and 0 at 0, 200 and 400 ms, so it passes its resting place and comes back. B repeats the
    // first value (-240, -240, 0) and so holds still until 200 ms. The opacity keys 0, 0, 1 keep
    // the elements invisible for the first half.
    const float k[4][3] = {
        {v.p1, a ? v.p2 : v.p1, v.r}, {v.p3, a ? v.p4 : v.p3, v.r}, {v.r, v.r, v.v}, {v.r, v.r, v.v}};
    key_tracks(p, t, k, {3, 3, 3, 3}, sp);
}

// Does not look at the current state, so it can also cut an appear animation short; the new keys
// then replace the old ones.
void hide(Panel p, u32 sp) {
    p.state() = TimedState::Hiding;
    if (!p.animates()) return;
    const Values& v = *p.d.values;
    const s32 t[4][3] = {
        {0, kHideHoldMs, kHideMs}, {0, kHideHoldMs, kHideMs}, {0, kHideHoldMs, kHideMs}, {0, kHideHoldMs, 0}};
    // E1 and E2 stay at 0 with opacity 1 until 300 ms, then move to -240 and 240 while fading out
    // by 500 ms. The last track has two keys, 1 at 0 ms and 0 at 300 ms, so E3 and E4 are gone
    // before the others start to move.
    const float k[4][3] = {{v.h0, v.h0, v.h1}, {v.h0, v.h0, v.h2}, {v.h3, v.h3, v.h0}, {v.h3, v.h0, 0}};
    key_tracks(p, t, k, {3, 3, 3, 2}, sp);
}

void set_statics(Panel p, bool shown, u32 sp) {
    for (u32 i = 0; i < p.d.static_count; i++)
        set_opacity(p, p.stat(i), shown ? kStaticShown : kStaticAnimating, sp);
}

// Either advances the animation or steps the state, not both in one call. With any container
// missing it only sets the updated flag, and tracks and state stay as they are.
void update(Panel p, s32 dt, u32 sp) {
    p.updated() = 1;
    for (u32 i = 0; i < p.d.box_count; i++)
        if (!p.box(i).obj) return;
    bool finished = true;
    for (u32 i = 0; i < 4; i++) finished = finished && hint::finished(p.track(i), sp);
    // Tested before the tracks advance, so the last animated values are written first and the
    // state changes on a later update.
    if (finished) {
        switch (p.state()) {
            case TimedState::Shown: {
                // Counts only updates spent in Shown, not the animation time. The unsigned
                // addition makes an overflow wrap instead of being undefined.
                p.shown_time() = s32(u32(p.shown_time()) + u32(dt));
                const s32 display = ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + 4 * p.d.display_word);
                // Strictly greater: with a display time of 3000, a total of 3000 still shows the
                // panel and 3001 starts hiding it.
                if (p.shown_time() > display) hide(p, sp);
                break;
            }
            case TimedState::Hiding:
                p.state() = TimedState::Idle;
                break;
            case TimedState::Appearing:
                p.state() = TimedState::Shown;
                // The static elements appear only now, in one step, because each animating update
                // sets them to opacity 0.
                set_statics(p, true, sp);
                break;
        }
        return;
    }
    for (u32 i = 0; i < 4; i++) hint::advance(p.track(i), dt, sp);
    set_words(p, p.item(0), hint::value(p.track(0), sp), sp);
    set_words(p, p.item(1), hint::value(p.track(1), sp), sp);
    // One opacity track serves two elements: track 2 drives E1 and E2, track 3 drives E3 and E4.
    const float near = hint::value(p.track(2), sp), far = hint::value(p.track(3), sp);
    set_opacity(p, p.item(0), near, sp);
    set_opacity(p, p.item(1), near, sp);
    set_opacity(p, p.item(2), far, sp);
    set_opacity(p, p.item(3), far, sp);
    set_statics(p, false, sp);
}

// Looks up the layout by name and binds it to the panel. It must run before set_texts and appear,
// which both read the bound layout.
void show(Panel p, u32 sp) {
    {
        WString name{};
        wstring_from(name, p.d.layout_name, sp);
        SharedPtr found{0, 0};
        f_0031df7c(gaddr(&found), lo32(f_00321dd8(0, 0, 0, 0, sp)), gaddr(&name), 0, sp);
        assign_shared(p.layout(), found, sp);
        // The panel's slot now has the layout, so the reference held by the local is given back.
        shared_release(found, sp);
        wstring_free(name, sp);
    }
    const u32 list = p.layout().obj;
    if (list) {
        f_00319a34(list, 0, 0, 0, sp);
        u32 pair[2];
        p.d.pair(gaddr(pair), img(guest_addr_of(p.d.factory)), 0, 0, sp);
        CallbackHolder factory{}, notify{};
        p.d.build(gaddr(&factory), gaddr(pair), p.a, 0, sp);
        f_001ee0d4(p.a, gaddr(&p.layout()), gaddr(&factory), gaddr(&notify), StackArgs(sp, {0}).sp);
    }
    // Also reached when no layout was found; list is then 0.
    for (u32 i = 0; i < p.d.static_count; i++) hint::find(p.stat(i), list, kStatics[i], sp);
}

// The texts of the keys into the text elements (keys[i] into text element i).
void set_texts(Panel p, const u32* keys, u32 count, u32 sp) {
    const u32 list = p.layout().obj;
    if (!list) return;
    const u32 table = lo32(f_0035a2ec(0, 0, 0, 0, sp));
    for (u32 i = 0; i < count; i++) {
        // A new string for each key, freed at the end of the round, so none is carried over to the
        // next.
        WString text{};
        f_00359ebc(gaddr(&text), table, keys[i], 0, sp);
        f_0031a66c(list, gaddr(kTexts[i]), gaddr(&text), 0, sp);
        wstring_free(text, sp);
    }
}

void draw(Panel p, u32 renderer, u32 sp) {
    if (p.d.box_count == 2) {
        if (p.item(0).obj) f_00317040(p.item(0).obj, fbits(0.0f), fbits(kDrawWordE1), 0, sp);
        if (p.item(1).obj) f_00317040(p.item(1).obj, fbits(0.0f), fbits(kDrawWordE2), 0, sp);
    }
    for (u32 i = 2; i < 4; i++) {
        if (const u32 e = p.item(i).obj) {
            el(e).scaleY = kDrawScale;
            el(e).transform = 1;
        }
    }
    // appear clears the flag and update sets it, so a panel not updated since its animation was
    // started skips this call.
    if (p.updated()) f_001edcb0(p.a, renderer, 0, 0, sp);
}

// Opacity setter: visual elements only.
void opacity_of(u32 element_ptr, u32 bits, u32 sp) {
    // The argument is the address of a shared reference, so the element is read through it and may
    // be null.
    const u32 e = ref<SharedPtr>(element_ptr).obj;
    // The type test comes before the write because opacity is reached through the visual element's
    // layout. The bits are reinterpreted, not converted: 0x3F800000 gives 1.0.
    if (e && is_a(e, UiType::Visual, sp)) vis(e).opacity = asf(bits);
}

// Pairs an address with a design without checking it, so each entry point must use the one for its
// own class.
Panel A(u32 a) { return {a, kA}; }
Panel B(u32 a) { return {a, kB}; }

}  // namespace

// Destructor and deleting destructor first, then two entries that both classes share.
GUEST_TABLE(vt_TimedPanelA, f_001d0868, f_001d091c, f_001ed024, f_001ed028);
GUEST_TABLE(vt_TimedPanelB, f_001d2500, f_001d25a4, f_001ed024, f_001ed028);

// Constructors, destructors and deleting destructors (panel).
GUEST_FN(f_001d10c8) {
    construct(A(r0), gaddr(vt_TimedPanelA), sp);
    return ret(r0);
}
GUEST_FN(f_001d2a94) {
    construct(B(r0), gaddr(vt_TimedPanelB), sp);
    return ret(r0);
}
GUEST_FN(f_001d0868) {
    destroy(A(r0), gaddr(vt_TimedPanelA), sp);
    return ret(r0);
}
GUEST_FN(f_001d2500) {
    destroy(B(r0), gaddr(vt_TimedPanelB), sp);
    return ret(r0);
}
GUEST_FN(f_001d091c) {
    // The members must be released before the block that holds them is freed. The returned r0 is
    // then only an address.
    f_001d0868(r0, 0, 0, 0, sp);
    global_free(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001d25a4) {
    f_001d2500(r0, 0, 0, 0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// Show (A: panel, key 1, key 2; B: panel, key).
GUEST_FN(f_001d1c84) {
    // The order matters: bind the layout, fill its texts, then find the elements and start the
    // tracks.
    show(A(r0), sp);
    f_001d1adc(r0, r1, r2, 0, sp);
    f_001d0b28(r0, 0, 0, 0, sp);
    return ret(0);
}
GUEST_FN(f_001d2f2c) {
    show(B(r0), sp);
    f_001d2e3c(r0, r1, 0, 0, sp);
    f_001d25c0(r0, 0, 0, 0, sp);
    return ret(0);
}

// Texts (A: panel, key 1, key 2: text 1 from key 2, text 2 from key 1; B: panel, key).
GUEST_FN(f_001d1adc) {
    const u32 keys[2] = {r2, r1};
    set_texts(A(r0), keys, 2, sp);
    return ret(0);
}
GUEST_FN(f_001d2e3c) {
    const u32 keys[1] = {r1};
    set_texts(B(r0), keys, 1, sp);
    return ret(0);
}

// The appear animation (panel); B's replay entry.
GUEST_FN(f_001d0b28) {
    appear(A(r0), sp);
    return ret(0);
}
GUEST_FN(f_001d25c0) {
    appear(B(r0), sp);
    return ret(0);
}
// Replays the animation on the layout and texts already in place, without binding or filling them
// again.
GUEST_FN(f_001d2a90) { return f_001d25c0(r0, 0, 0, 0, sp); }

// Update (panel, ms).
GUEST_FN(f_001d17b0) {
    update(A(r0), s32(r1), sp);
    return ret(0);
}
GUEST_FN(f_001d3484) {
    update(B(r0), s32(r1), sp);
    return ret(0);
}

// The hide animation (panel).
GUEST_FN(f_001d0938) {
    hide(A(r0), sp);
    return ret(0);
}
GUEST_FN(f_001d231c) {
    hide(B(r0), sp);
    return ret(0);
}

// Draw (panel, renderer).
GUEST_FN(f_001d07f0) {
    draw(A(r0), r1, sp);
    return ret(0);
}
GUEST_FN(f_001d22e8) {
    draw(B(r0), r1, sp);
    return ret(0);
}

// Opacity of an element (panel, element pointer, float).
GUEST_FN(f_001d1550) {
    // The panel in r0 plays no part, so both classes share one helper.
    opacity_of(r1, r2, sp);
    return ret(0);
}
GUEST_FN(f_001d3274) {
    opacity_of(r1, r2, sp);
    return ret(0);
}

// The static elements (panel, shown).
GUEST_FN(f_001d16d8) {
    // Only the low byte counts as the flag: 0x100 means not shown, 0x101 means shown.
    set_statics(A(r0), (r1 & 0xFF) != 0, sp);
    return ret(0);
}
GUEST_FN(f_001d33fc) {
    set_statics(B(r0), (r1 & 0xFF) != 0, sp);
    return ret(0);
}

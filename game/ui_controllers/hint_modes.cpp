// The animated modes of the hint panel: for each, the set-up that finds the mode's elements and
// keys its tracks when the hint opens, and the per-frame update that plays them (a figure eight,
// a walk over four spots with blinking markers, cross-fading and pulsing pairs, a swinging and a
// bouncing container, single and double taps, a two-step highlight of the controls).
#include <initializer_list>

#include "game/ui_controllers/hint_panel.h"
#include "game/ui_controllers/screen_parts.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

using namespace uielem;
using namespace hint;

namespace {

// One keyframe: the track time, the value at that time and the curve number that is handed on to
// key(). A key written without a curve gets 0; of the modes here, only the bounce of mode 5 passes
// other numbers.
struct Key {
    s32 time;
    float value;
    s32 curve = 0;
};

// Resets the track, gives it the keys and starts it.
void keyed(HintTrack& t, std::initializer_list<Key> keys, u32 sp) {
    // A set-up runs again whenever its mode opens, on tracks that still hold the keys of the
    // previous showing. The reset has to come before the first key and the start after the last
    // one.
    reset(t, sp);
    for (const Key& k : keys) key(t, k.time, k.value, sp, k.curve);
    start(t, sp);
}

// Stops at the first track still running, so a group counts as done only when its longest track
// is.
bool all_finished(std::initializer_list<HintTrack*> tracks, u32 sp) {
    for (HintTrack* t : tracks)
        if (!finished(*t, sp)) return false;
    return true;
}

// The box under the root and the elements under the box.
void find_group(u32 p, SharedPtr& box, std::initializer_list<SharedSlot*> items, const char16_t* const* names,
                u32 sp) {
    // names[0] names the box and the following entries name the items in order, so the table needs
    // one entry more than there are items: for mode 0, entry 0 is the box and entries 1 to 3 are
    // a, b and c.
    HintPanel& h = panel(p);
    find_box(box, h.root.ptr.obj, names[0], sp);
    const char16_t* const* n = names + 1;
    // If the box was not found, child_list gives 0 and find then stores an empty reference in each
    // slot. Elements of an earlier hint are therefore replaced even when the new layout lacks
    // them.
    for (SharedSlot* e : items) find(*e, child_list(box), *n++, sp);
}

// The float travels to and from the imported function as its bit pattern in an integer register,
// hence the fbits and asf around the call.
float sinf_of(float x, u32 sp) { return asf(lo32(imp_sinf(fbits(x), 0, 0, 0, sp))); }

// A mode's update around its phase handling: the mode's own work per phase, then the shared
// opening and closing steps; the phase-1 work answers whether the mode's opening tracks are done.
template <typename Opening, typename Shown, typename Closing>
void run(u32 p, u32 step_ptr, Opening on_open, Shown on_shown, Closing on_close, u32 sp) {
    // The step arrives by address. The panel's update passes the modes twice the frame step, so a
    // key at time 400 is reached after 200 units of frame time. In the hidden phase no case
    // matches and nothing moves.
    const s32 step = ref<s32>(step_ptr);
    switch (panel(p).phase) {
        case HintPhase::Opening: {
            // The fade writes the layout's opacity before the mode writes its own elements, here
            // and in the closing case.
            const bool faded = fade_step(p, step, sp);
            // The mode's work is an argument of the call, so it runs on every opening frame, also
            // while the fade is still under way. Its answer counts only together with the fade and
            // the common tracks.
            open_decision(p, faded, on_open(step), sp);
            break;
        }
        case HintPhase::Shown:
            // The shown work may itself switch the phase to closing. The switch has already been
            // taken by then, so the closing case first runs on the next frame.
            on_shown(step);
            break;
        case HintPhase::Closing: {
            const bool faded = fade_step(p, step, sp);
            // Closing work gets no step: modes may hide or hold elements here but do not advance
            // their own tracks.
            on_close();
            close_decision(p, faded, sp);
            break;
        }
    }
}

// The pulse of modes 2, 4, 7 and 8, restarted whenever it ends.
float pulse_step(HintPanel& h, s32 step, u32 sp) {
    advance(h.pulse, step, sp);
    // The value is read before the restart, so the frame on which the pulse ends still shows its
    // last key instead of its first.
    const float v = value(h.pulse, sp);
    if (finished(h.pulse, sp)) restart(h.pulse, sp);
    return v;
}

// Modes 2 and 4: a hidden while opening; a with the pulse and b against it while shown, until the
// mode's flag; while closing the pulse stands still.
void cross_fade(u32 p, u32 step_ptr, SharedPtr& a, SharedPtr& b, float k, u32 flag, u32 sp) {
    HintPanel& h = panel(p);
    run(
        p, step_ptr,
        [&](s32) {
            // Only a is written while opening; b keeps the opacity it already has until the shown
            // phase starts.
            set_opacity(p, a, 0.0f, sp);
            return true;
        },
        [&](s32 step) {
            const float v = pulse_step(h, step, sp);
            set_opacity(p, a, v, sp);
            // The two opacities add up to k on each frame: when v is a quarter of k, a gets k/4
            // and b gets 3k/4.
            set_opacity(p, b, k - v, sp);
            if (flag_set(p, flag, sp)) start_closing(p, sp);
        },
        [&] {
            // Reads the pulse without advancing it, so the pair is written again with the values
            // at which the shown phase stopped.
            const float v = value(h.pulse, sp);
            set_opacity(p, a, v, sp);
            set_opacity(p, b, k - v, sp);
        },
        sp);
}

// Mode 6: the five tap tracks of one tap at (x, y) from time t.
s32 tap_cycle(u32 p, s32 t, float x, float y, u32 sp) {
    // What the five tracks drive can be seen in the mode's update: 0 the scale of a and b, 1 the
    // opacity of c, 2 the scale of c, 3 and 4 the x and y offsets of all three.
    HintTrack* tap = panel(p).m6.tap;
    using namespace hint::mode6;
    key(tap[0], t, e1, sp);
    // One time unit after the first key, so the value jumps to e2 practically at once and then
    // takes until t + 400 to come back to e1.
    key(tap[0], t + 1, e2, sp);
    key(tap[0], t + 400, e1, sp);
    key(tap[0], t + kTapMs, e1, sp);
    key(tap[1], t, e3, sp);
    // c holds e3 for the first 400 units, reaches e1 at t + 700 and is back at e3 at t + 1000,
    // while its scale goes from e4 to e5 between t + 400 and t + 1000.
    key(tap[1], t + 400, e3, sp);
    key(tap[1], t + 700, e1, sp);
    key(tap[1], t + 1000, e3, sp);
    key(tap[2], t, e4, sp);
    key(tap[2], t + 400, e4, sp);
    key(tap[2], t + 1000, e5, sp);
    key(tap[3], t, x, sp);
    // The same value at both ends of the tap keeps the spot still while the tap plays.
    key(tap[3], t + kTapMs, x, sp);
    key(tap[4], t, y, sp);
    key(tap[4], t + kTapMs, y, sp);
    return t + kTapMs;
}

}  // namespace

// ---- mode 0: figure eight ----

GUEST_FN(f_001d8e50) {
    HintPanel& h = panel(r0);
    using namespace hint::mode0;
    // Replaces the close time the caller gave: the panel stores that one before it opens the hint,
    // and this set-up runs during opening.
    h.closeTime = tuning_hint_time(sp);
    find_group(r0, h.m0.box.ptr, {&h.m0.a, &h.m0.b, &h.m0.c}, kMode0, sp);
    keyed(h.m0.track[0], {{0, m1}, {400, m2}}, sp);
    // The opacity of c rises and falls between 400 and 1000, after the scale of a and b has
    // reached m2. Tracks 1 and 2 both end at 1000, so the opening cannot finish before that track
    // time.
    keyed(h.m0.track[1], {{0, m3}, {400, m3}, {700, m2}, {1000, m3}}, sp);
    keyed(h.m0.track[2], {{0, m4}, {400, m4}, {1000, m5}}, sp);
    return ret(0);
}
GUEST_FN(f_001e018c) {
    const u32 p = r0;
    HintPanel& h = panel(p);
    auto& g = h.m0;
    run(
        p, r1,
        [&](s32 step) {
            for (HintTrack& t : g.track) advance(t, step, sp);
            // a and b share one scale track, so they grow as one piece; c has a scale and an
            // opacity track of its own.
            set_pair(g.a.ptr, value(g.track[0], sp));
            set_pair(g.b.ptr, value(g.track[0], sp));
            set_pair(g.c.ptr, value(g.track[2], sp));
            set_opacity(p, g.c.ptr, value(g.track[1], sp), sp);
            return all_finished({&g.track[0], &g.track[1], &g.track[2]}, sp);
        },
        [&](s32 step) {
            using namespace hint::mode0;
            // The shown time grows by the plain frame step, not the doubled one, and is set to
            // zero on opening, so the path starts close to offset (0, 0).
            const float t = float(h.shownTime);
            // The horizontal sine runs at twice the rate of the vertical one: x completes two
            // swings while y completes one, which draws the eight. k2 and k3 are the half width
            // and half height.
            set_first_two_offsets(g.box.ptr, sinf_of(2.0f * k1 * t, sp) * k2, sinf_of(k1 * t, sp) * k3);
            // The flag must stay set without a break for longer than the close time. Opening
            // clears it first, so an earlier swipe does not count.
            hold_rule(p, step, flag_set(p, Flag::Swipe, sp), sp);
        },
        [&] { set_opacity(p, g.c.ptr, 0.0f, sp); }, sp);
    return ret(0);
}

// ---- mode 1: movement over four spots ----

GUEST_FN(f_001d9d64) {
    HintPanel& h = panel(r0);
    auto& g = h.m1;
    using namespace hint::mode1;
    h.closeTime = tuning_hint_time(sp);
    find_group(r0, g.box.ptr, {&g.a, &g.b, &g.c}, kMode1, sp);
    find_group(r0, g.markerBox.ptr, {&g.marker[0], &g.marker[1], &g.marker[2], &g.marker[3]}, kMode1Markers,
               sp);
    // Horizontal offset of the box; track 1 is the vertical one. They take turns: between 2000 and
    // 6000 only y moves, to f4 and then f5, and between 6500 and 10500 only x moves, to f2 and
    // then f3.
    keyed(g.track[0],
          {{0, f1}, {2000, f1}, {6500, f1}, {7500, f2}, {8000, f2}, {9000, f3}, {10000, f3}, {10500, f1}},
          sp);
    keyed(g.track[1],
          {{0, f1}, {2000, f1}, {3000, f4}, {3500, f4}, {4500, f5}, {5500, f5}, {6000, f1}, {10500, f1}}, sp);
    keyed(g.track[2], {{0, f6}, {400, f7}}, sp);
    // Opacity of a and b. It sits at f1 from 5500 to 6000 and from 10000 to 10500, exactly while
    // the box goes back to its starting offset, and returns to f7 before the next move or loop.
    keyed(g.track[3],
          {{0, f7}, {5000, f7}, {5500, f1}, {6000, f1}, {6500, f7}, {9500, f7}, {10000, f1}, {10500, f1}},
          sp);
    keyed(g.track[4], {{0, f1}, {400, f1}, {700, f7}, {1000, f1}}, sp);
    keyed(g.track[5], {{0, f8}, {400, f8}, {1000, f9}}, sp);
    // The opening blink of the whole marker list, three times from p1 to p2; the four tracks after
    // it belong to the single markers.
    keyed(g.markerTrack[0], {{0, p1}, {400, p2}, {600, p1}, {800, p2}, {1000, p1}, {1200, p2}}, sp);
    // Each blink starts when the box reaches its spot: y arrives at f4 at 3000 and at f5 at 4500,
    // x at f2 at 7500 and at f3 at 9000. Changing the offset keys means changing these tables too.
    const s32 blink[4] = {3000, 4500, 7500, 9000};
    const s32 last[4] = {3500, 5000, 8000, 9500};
    // Time of the second p1 key. It is a table because the gap is not constant: 400 after the
    // start for three markers, 450 for the third, whose keys fall at 7500, 7600, 7750, 7950 and
    // 8000.
    const s32 third[4] = {3400, 4900, 7950, 9400};
    for (int i = 0; i < 4; i++) {
        const s32 b = blink[i];
        // The last key at 10500 makes each marker track as long as the movement tracks, so all of
        // them come to their end together.
        keyed(g.markerTrack[1 + i],
              {{0, p2}, {b, p2}, {b + 100, p1}, {b + 250, p2}, {third[i], p1}, {last[i], p2}, {10500, p2}},
              sp);
    }
    return ret(0);
}
GUEST_FN(f_001e09f0) {
    const u32 p = r0;
    auto& g = panel(p).m1;
    HintTrack& open_list = g.markerTrack[0];
    run(
        p, r1,
        [&](s32 step) {
            // Only the opening tracks move here. The loop tracks stay at their start until the
            // hint is shown, so the walk begins from its first key.
            for (HintTrack* t : {&g.track[2], &g.track[4], &g.track[5], &open_list}) advance(*t, step, sp);
            set_pair(g.a.ptr, value(g.track[2], sp));
            set_pair(g.b.ptr, value(g.track[2], sp));
            set_pair(g.c.ptr, value(g.track[5], sp));
            set_opacity(p, g.c.ptr, value(g.track[4], sp), sp);
            set_list_opacity(g.markerBox.ptr, value(open_list, sp), sp);
            return all_finished({&g.track[2], &g.track[4], &g.track[5], &open_list}, sp);
        },
        [&](s32 step) {
            advance(g.track[0], step, sp);
            advance(g.track[1], step, sp);
            // One call moves the first two layout points of the box by the same amount, which
            // shifts the box without resizing it.
            set_first_two_offsets(g.box.ptr, value(g.track[0], sp), value(g.track[1], sp));
            advance(g.track[3], step, sp);
            set_opacity(p, g.a.ptr, value(g.track[3], sp), sp);
            set_opacity(p, g.b.ptr, value(g.track[3], sp), sp);
            for (int i = 0; i < 4; i++) {
                advance(g.markerTrack[1 + i], step, sp);
                set_opacity(p, g.marker[i], value(g.markerTrack[1 + i], sp), sp);
            }
            // The seven tracks of the loop. They are restarted as a group, and only when each has
            // finished, so the markers cannot drift away from the movement.
            HintTrack* loop[] = {&g.track[0],       &g.track[1],       &g.track[3],      &g.markerTrack[1],
                                 &g.markerTrack[2], &g.markerTrack[3], &g.markerTrack[4]};
            bool done = true;
            // Once one track is found running, the && skips the question for the rest.
            for (HintTrack* t : loop) done = done && finished(*t, sp);
            if (done)
                for (HintTrack* t : loop) restart(*t, sp);
            // Here the condition is the player's movement rather than a flag; a single frame
            // without it sets the held time back to zero.
            hold_rule(p, step, player_moving(sp), sp);
        },
        [&] { set_opacity(p, g.c.ptr, 0.0f, sp); }, sp);
    return ret(0);
}

// ---- modes 2 and 4: cross-fading pairs ----

GUEST_FN(f_001d88c0) {
    HintPanel& h = panel(r0);
    using namespace hint::mode2;
    find_group(r0, h.m2.box.ptr, {&h.m2.a, &h.m2.b}, kMode2, sp);
    // The pulse track is shared by modes 2, 4, 7 and 8, and each set-up keys it anew. The first
    // and last values are equal, so a restart at 2000 shows no jump.
    keyed(h.pulse, {{0, q1}, {1000, q2}, {2000, q1}}, sp);
    return ret(0);
}
GUEST_FN(f_001dfde4) {
    HintPanel& h = panel(r0);
    cross_fade(r0, r1, h.m2.a.ptr, h.m2.b.ptr, hint::mode2::k, Flag::Jump, sp);
    return ret(0);
}

GUEST_FN(f_001d8504) {
    HintPanel& h = panel(r0);
    using namespace hint::mode4;
    // Unlike mode 2, the pair hangs directly under the root, so there is no box to find first.
    find(h.m4.a.ptr, h.root.ptr.obj, kMode4[0], sp);
    find(h.m4.b.ptr, h.root.ptr.obj, kMode4[1], sp);
    keyed(h.pulse, {{0, y1}, {1000, y2}, {2000, y1}}, sp);
    return ret(0);
}
GUEST_FN(f_001dfa3c) {
    HintPanel& h = panel(r0);
    cross_fade(r0, r1, h.m4.a.ptr, h.m4.b.ptr, hint::mode4::k, Flag::Attack, sp);
    return ret(0);
}

// ---- mode 3: swinging container, swapping pair ----

GUEST_FN(f_001d9218) {
    HintPanel& h = panel(r0);
    auto& g = h.m3;
    using namespace hint::mode3;
    find_box(g.box.ptr, h.root.ptr.obj, kMode3[0], sp);
    // Puts the box at the first key of the swing track, since the opening phase does not touch the
    // rotation.
    set_rotation(g.box.ptr, u1);
    find_box(g.inner.ptr, child_list(g.box.ptr), kMode3[1], sp);
    // The box around a and b is needed only to reach them. It is held in a local reference and
    // released as soon as both slots are filled.
    SharedPtr pair = empty_shared(sp);
    find_box(pair, child_list(g.box.ptr), kMode3[2], sp);
    find(g.a.ptr, child_list(pair), kMode3[3], sp);
    find(g.b.ptr, child_list(pair), kMode3[4], sp);
    shared_release(pair, sp);
    // 1 means that a is the visible one, which matches what the opening phase sets; the two must
    // agree or the first swap would show the wrong element.
    g.swap = 1;
    keyed(g.track[0], {{0, u1}, {400, u2}, {600, u1}, {800, u2}, {1000, u1}, {1200, u2}}, sp);
    // The box rests for 1600 units, swings out to u3 by 2000 and is back at 2400, where the track
    // restarts.
    keyed(g.track[1], {{0, u1}, {1600, u1}, {2000, u3}, {2400, u1}}, sp);
    return ret(0);
}
GUEST_FN(f_001e0580) {
    const u32 p = r0;
    auto& g = panel(p).m3;
    run(
        p, r1,
        [&](s32 step) {
            advance(g.track[0], step, sp);
            set_list_opacity(g.inner.ptr, value(g.track[0], sp), sp);
            // Written on each opening frame, so a new showing starts with a even if the last one
            // stopped on b.
            set_opacity(p, g.a.ptr, 1.0f, sp);
            set_opacity(p, g.b.ptr, 0.0f, sp);
            return finished(g.track[0], sp);
        },
        [&](s32 step) {
            advance(g.track[1], step, sp);
            // The track value is scaled by d1 / d2 in double precision and narrowed only at the
            // end.
            set_rotation(g.box.ptr, float(double(value(g.track[1], sp)) * hint::mode3::d1 / hint::mode3::d2));
            if (finished(g.track[1], sp)) {
                restart(g.track[1], sp);
                // Each finished swing exchanges the pair. From swap 1, show_a is false, so swap
                // becomes 0 and b appears; after the next swing show_a is true, swap is 1 again
                // and a is back.
                const bool show_a = g.swap == 0;
                g.swap = show_a ? 1 : 0;
                set_opacity(p, g.a.ptr, show_a ? 1.0f : 0.0f, sp);
                set_opacity(p, g.b.ptr, show_a ? 0.0f : 1.0f, sp);
            }
            if (flag_set(p, Flag::Swing, sp)) start_closing(p, sp);
        },
        [] {}, sp);
    return ret(0);
}

// ---- mode 5: bouncing container ----

GUEST_FN(f_001d82c4) {
    HintPanel& h = panel(r0);
    using namespace hint::mode5;
    find_box(h.m5.box.ptr, h.root.ptr.obj, kMode5Box, sp);
    // The third number selects the curve of a key. The track starts and ends at w1, so the bounce
    // repeats without a jump.
    keyed(h.m5.track[0], {{0, w1}, {1000, w2, 3}, {1500, w3, 5}, {2000, w2}, {3000, w3, 5}, {3500, w1, 1}},
          sp);
    keyed(h.m5.track[1], {{0, w1}, {400, w4}, {600, w1}, {800, w4}, {1000, w1}, {1200, w4}}, sp);
    return ret(0);
}
GUEST_FN(f_001df468) {
    const u32 p = r0;
    auto& g = panel(p).m5;
    run(
        p, r1,
        [&](s32 step) {
            advance(g.track[1], step, sp);
            // Blinks the children of the box through their list. The bounce track is not advanced
            // yet and so starts from its first key when the hint is shown.
            set_list_opacity(g.box.ptr, value(g.track[1], sp), sp);
            return finished(g.track[1], sp);
        },
        [&](s32 step) {
            advance(g.track[0], step, sp);
            // Only the vertical offset moves; the horizontal one is held at 0.
            set_offsets(g.box.ptr, 0.0f, value(g.track[0], sp), sp);
            if (finished(g.track[0], sp)) restart(g.track[0], sp);
            if (flag_set(p, Flag::Bounce, sp)) start_closing(p, sp);
        },
        [] {}, sp);
    return ret(0);
}

// ---- mode 6: a tap, then taps on four spots ----

// Tap cycle (panel, start time, x, y): the end time of the tap.
GUEST_FN(f_001d7c68) { return ret(u32(tap_cycle(r0, s32(r1), asf(r2), asf(r3), sp))); }

// Four-spot sequence (panel).
GUEST_FN(f_001d7e78) {
    // Replaces the single tap by a movement to the first spot and a tap on each of four spots,
    // starting 3400 apart. The tracks are reset, keyed and started here, but the elements and the
    // sequence mark are left alone.
    HintTrack* tap = panel(r0).m6.tap;
    using namespace hint::mode6;
    for (int i = 0; i < 5; i++) reset(tap[i], sp);
    // For the first 2000 units only the two position tracks have keys: they go from g0 to the
    // first spot, (g1, g2).
    key(tap[3], 0, g0, sp);
    key(tap[3], 2000, g1, sp);
    key(tap[4], 0, g0, sp);
    key(tap[4], 2000, g2, sp);
    const struct {
        s32 at;
        float x, y;
    } spots[4] = {{2000, g1, g2}, {5400, g3, g4}, {8800, g1, g5}, {12200, g2, g6}};
    for (int i = 0; i < 4; i++) {
        // The first spot already has its arrival key at 2000 from the lines above; the others get
        // theirs here.
        if (i > 0) {
            key(tap[3], spots[i].at, spots[i].x, sp);
            key(tap[4], spots[i].at, spots[i].y, sp);
        }
        tap_cycle(r0, spots[i].at, spots[i].x, spots[i].y, sp);
    }
    for (int i = 0; i < 5; i++) start(tap[i], sp);
    return ret(0);
}

GUEST_FN(f_001d8b48) {
    HintPanel& h = panel(r0);
    auto& g = h.m6;
    // Marks that the single tap is playing. The update relies on this to tell whether it must come
    // back here after the four-spot sequence.
    g.sequence = 0;
    find_group(r0, g.box.ptr, {&g.a, &g.b, &g.c}, kMode6, sp);
    for (HintTrack& t : g.tap) reset(t, sp);
    tap_cycle(r0, 0, 0.0f, 0.0f, sp);
    // An extra key beyond the tap itself. The loop restarts only when all five tracks have
    // finished, so it lasts at least 2400 units.
    key(g.tap[0], 2400, hint::mode6::e6, sp);
    for (HintTrack& t : g.tap) start(t, sp);
    return ret(0);
}
GUEST_FN(f_001e165c) {
    const u32 p = r0;
    auto& g = panel(p).m6;
    auto hide_all = [&] {
        for (SharedSlot* e : {&g.a, &g.b, &g.c}) set_opacity(p, *e, 0.0f, sp);
    };
    run(
        p, r1,
        [&](s32) {
            hide_all();
            return true;
        },
        [&](s32 step) {
            for (HintTrack& t : g.tap) advance(t, step, sp);
            set_pair(g.a.ptr, value(g.tap[0], sp));
            set_pair(g.b.ptr, value(g.tap[0], sp));
            set_pair(g.c.ptr, value(g.tap[2], sp));
            const float x = value(g.tap[3], sp), y = value(g.tap[4], sp);
            // All three elements take the same offsets, so they travel from spot to spot as one.
            for (SharedSlot* e : {&g.a, &g.b, &g.c}) set_offsets(*e, x, y, sp);
            set_opacity(p, g.a.ptr, 1.0f, sp);
            set_opacity(p, g.b.ptr, 1.0f, sp);
            set_opacity(p, g.c.ptr, value(g.tap[1], sp), sp);
            // Remembered before the restart, because the flag handling below still needs to know
            // whether this frame ended a loop.
            bool loop_ended = true;
            for (HintTrack& t : g.tap) loop_ended = loop_ended && finished(t, sp);
            if (loop_ended)
                for (HintTrack& t : g.tap) restart(t, sp);
            // Closing comes first and leaves at once, so no new sequence is keyed on the frame
            // that ends the hint.
            if (flag_set(p, Flag::Tap, sp)) return start_closing(p, sp);
            if (flag_set(p, Flag::TapSpots, sp)) {
                g.sequence = 1;
                // The four-spot sequence is keyed only at the end of a loop, so a tap in progress
                // plays out first. It is keyed again at the end of each later loop while the flag
                // stays set.
                if (loop_ended) f_001d7e78(p, 0, 0, 0, sp);
            } else if (g.sequence) {
                // The flag has gone while the sequence was active: the full set-up runs again at
                // once, without waiting for the loop, and sets the mark back to 0, so this happens
                // once.
                f_001d8b48(p, 0, 0, 0, sp);
            }
        },
        [&] { set_opacity(p, g.c.ptr, 0.0f, sp); }, sp);
    return ret(0);
}

// ---- modes 7 and 8: two-step highlight, pulsing pair ----

GUEST_FN(f_001dd764) {
    const u32 p = r0;
    HintPanel& h = panel(p);
    SharedSlot* e = h.m78;  // a, b, c, d, e, f, g, h, i
    SharedPtr box = empty_shared(sp);
    // The box serves only to find a and b; entries 3 and 4 of the same name table are then looked
    // up directly under the root.
    find_group(p, box, {&e[0], &e[1]}, kMode7, sp);
    shared_release(box, sp);
    find(e[4], h.root.ptr.obj, kMode7[3], sp);
    find(e[5], h.root.ptr.obj, kMode7[4], sp);
    {
        WString name{};
        wstring_from(name, kMode7Layout, sp);
        SharedPtr second{0, 0};
        // c, d, g, h and i live in a second layout, fetched by name with the same two calls the
        // panel uses for the hint's own layout.
        f_0031df7c(gaddr(&second), lo32(f_00321dd8(0, 0, 0, 0, sp)), gaddr(&name), 0, sp);
        SharedPtr box_a = empty_shared(sp), box_c = empty_shared(sp);
        find_box(box_a, second.obj, kMode7Second[0], sp);
        find_box(box_c, second.obj, kMode7Second[1], sp);
        find(e[2], child_list(box_a), kMode7Second[2], sp);
        find(e[3], child_list(box_a), kMode7Second[3], sp);
        for (int i = 0; i < 3; i++) find(e[6 + i], child_list(box_c), kMode7Second[4 + i], sp);
        // The local references go in the reverse order of their creation; the element slots keep
        // references of their own.
        shared_release(box_c, sp);
        shared_release(box_a, sp);
        shared_release(second, sp);
        wstring_free(name, sp);
    }
    // Colours a, b, e and f, the four elements that belong to the hint's own layout.
    for (int i : {0, 1, 4, 5}) set_colour(p, e[i], hint::mode7::kColour, sp);
    using namespace hint::mode7;
    keyed(h.pulse, {{0, t1}, {1000, t2}, {2000, t1}}, sp);
    return ret(0);
}
GUEST_FN(f_001e1cc8) {
    const u32 p = r0;
    HintPanel& h = panel(p);
    SharedSlot* e = h.m78;
    auto hide_step_one = [&] {
        for (int i : {4, 5, 0, 1}) set_opacity(p, e[i], 0.0f, sp);
    };
    run(
        p, r1,
        [&](s32) {
            hide_step_one();
            return true;
        },
        [&](s32 step) {
            using namespace hint::mode7;
            advance(h.pulse, step, sp);
            const float v = value(h.pulse, sp);
            if (flag_set(p, Flag::WeaponDone, sp)) {
                // This mode fills in its own closing fade, with k and t3 as end values, in place
                // of the common one. It must therefore also set the phase and start the closing
                // tracks itself. The opacities are left as they are on this frame.
                h.fade = {h.fade.vtable, 0, 0, kCloseMs, k, t3};
                h.phase = HintPhase::Closing;
                f_001d80b0(p, 0, 0, 0, sp);
            } else {
                const bool second = flag_set(p, Flag::WeaponStep, sp);
                // Opacities of a, b, c, d, e, f, g, h, i.
                const float step1[9] = {v, v, k - v, k - v, 0, 0, 0, 0, 0};
                // In step two a and b go dark, c and d stay at k, and the pulse moves on to e and
                // f, with g and h running against it. i is at 0 in both steps.
                const float step2[9] = {0, 0, k, k, v, v, k - v, k - v, 0};
                for (int i = 0; i < 9; i++) set_opacity(p, e[i], second ? step2[i] : step1[i], sp);
            }
            // Restarts after the opacities are written, so the last key is shown before the pulse
            // begins again.
            if (finished(h.pulse, sp)) restart(h.pulse, sp);
        },
        hide_step_one, sp);
    return ret(0);
}

GUEST_FN(f_001d8698) {
    HintPanel& h = panel(r0);
    SharedPtr box = empty_shared(sp);
    // Uses the first three names of mode 7 and the first two of its slots, so the slot order of
    // that mode matters here as well.
    find_group(r0, box, {&h.m78[0], &h.m78[1]}, kMode7, sp);
    shared_release(box, sp);
    using namespace hint::mode8;
    keyed(h.pulse, {{0, j1}, {1000, j2}, {2000, j1}}, sp);
    return ret(0);
}
// Closing ends with the fade and the common tracks alone: the pulse does not move while closing.
GUEST_FN(f_001df700) {
    const u32 p = r0;
    HintPanel& h = panel(p);
    run(
        p, r1,
        [&](s32) {
            set_opacity(p, h.m78[0], 0.0f, sp);
            set_opacity(p, h.m78[1], 0.0f, sp);
            return true;
        },
        [&](s32 step) {
            const float v = pulse_step(h, step, sp);
            // Both elements get the same value and pulse together, unlike the cross-fade of modes
            // 2 and 4.
            set_opacity(p, h.m78[0], v, sp);
            set_opacity(p, h.m78[1], v, sp);
            if (flag_set(p, Flag::WeaponStep, sp)) start_closing(p, sp);
        },
        [] {}, sp);
    return ret(0);
}

// ---- mode 9: double tap ----

GUEST_FN(f_001d96c0) {
    HintPanel& h = panel(r0);
    auto& g = h.m9;
    using namespace hint::mode9;
    find_group(r0, g.box.ptr, {&g.a, &g.b, &g.c}, kMode9, sp);
    // Opacity of a and b for two taps. The second tap repeats the first 800 later: 1, 700 and 800
    // become 801, 1500 and 1600. The keys from 1600 to 3100 make a pause of 1500 before the loop
    // starts over.
    keyed(g.track[0],
          {{0, x1},
           {0, x1},
           {1, x2},
           {700, x2},
           {800, x1},
           {800, x1},
           {801, x2},
           {1500, x2},
           {1600, x1},
           {3100, x1}},
          sp);
    // Opacity of c: it peaks at 550 and 1350, in the later part of each tap.
    keyed(g.track[1],
          {{0, x1},
           {400, x1},
           {550, x2},
           {700, x1},
           {800, x1},
           {800, x1},
           {1200, x1},
           {1350, x2},
           {1500, x1},
           {1600, x1},
           {3100, x1}},
          sp);
    // Scale of c. The two keys at 800 are deliberate in their order: the first ends the first tap
    // at x4, the second drops to x1 at the same moment so that the next tap starts over.
    keyed(g.track[2],
          {{0, x1},
           {1, x3},
           {400, x3},
           {700, x4},
           {800, x4},
           {800, x1},
           {801, x3},
           {1200, x3},
           {1500, x4},
           {1600, x4},
           {3100, x4}},
          sp);
    return ret(0);
}
GUEST_FN(f_001e11a8) {
    const u32 p = r0;
    auto& g = panel(p).m9;
    run(
        p, r1,
        [&](s32) {
            for (SharedSlot* e : {&g.a, &g.b, &g.c}) set_opacity(p, *e, 0.0f, sp);
            return true;
        },
        [&](s32 step) {
            for (HintTrack& t : g.track) advance(t, step, sp);
            set_opacity(p, g.a.ptr, value(g.track[0], sp), sp);
            set_opacity(p, g.b.ptr, value(g.track[0], sp), sp);
            set_pair(g.c.ptr, value(g.track[2], sp));
            set_opacity(p, g.c.ptr, value(g.track[1], sp), sp);
            // All three tracks end at 3100, so they finish and restart on the same frame and the
            // taps stay in step.
            if (all_finished({&g.track[0], &g.track[1], &g.track[2]}, sp))
                for (HintTrack& t : g.track) restart(t, sp);
            if (flag_set(p, Flag::DoubleTap, sp)) start_closing(p, sp);
        },
        [&] { set_opacity(p, g.c.ptr, 0.0f, sp); }, sp);
    return ret(0);
}

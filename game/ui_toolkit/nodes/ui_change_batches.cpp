// Change batches of nodes: timed objects that move tracked properties (an ARGB colour, a
// rectangle of four integers) from their values at the batch's start to requested values through
// an easing callback, with a completion callback at the end. A batch of zero duration ends at its
// end values.
#include <cmath>
#include <cstring>

#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_toolkit/nodes/ui_node_tree_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uinode;

namespace {

UiChangeBatch& batch(u32 a) { return ref<UiChangeBatch>(a); }

// Appends a track pointer to the batch's vector (0 when the vector cannot grow).
u32 append_track(u32 b, u32 track, u32 sp) {
    auto& x = batch(b);
    const u32 before = x.tracksEnd;
    f_00334bec(b + offsetof(UiChangeBatch, tracksBegin), x.tracksEnd, gaddr(&track), 0, sp);
    return x.tracksEnd != before ? track : 0;
}

u32 new_track(u32 size, u32 sp) { return uielem::allocate(size, sp); }

void free_track(u32 track, u32 size, u32 sp) {
    gallocator_free(lo32(f_00350930(0, 0, 0, 0, sp)), track, size, sp);
}

}  // namespace

GUEST_TABLE(vt_UiColourTrack, f_00334d8c, f_00334dc8, f_00334ddc, f_00334d90);
GUEST_TABLE(vt_UiRectTrack, f_003353b8, f_003353d0, f_00335300, f_003353bc);

// Add a colour track (batch, target word, address of the new colour): the track, or 0 when no
// storage could be had.
GUEST_FN(f_00334e44) {
    const u32 t = new_track(sizeof(UiColourTrack), sp);
    if (!t) return ret(0);
    ref<UiColourTrack>(t) = {gaddr(vt_UiColourTrack), r1, ref<u32>(r2), ref<u32>(r2)};
    if (!append_track(r0, t, sp)) {
        free_track(t, sizeof(UiColourTrack), sp);
        return ret(0);
    }
    return ret(t);
}

// Add a rectangle track (batch, target rectangle, address of the new rectangle).
GUEST_FN(f_0033550c) {
    const u32 t = new_track(sizeof(UiRectTrack), sp);
    if (!t) return ret(0);
    auto& r = ref<UiRectTrack>(t);
    r.vtable = gaddr(vt_UiRectTrack);
    r.target = r1;
    for (int i = 0; i < 4; i++) r.start[i] = r.end[i] = ref<s32>(r2 + 4 * i);
    if (!append_track(r0, t, sp)) {
        free_track(t, sizeof(UiRectTrack), sp);
        return ret(0);
    }
    return ret(t);
}

// Insert one pointer into the track vector (vector, position, address of the pointer). A full
// vector moves to storage twice its size (one pointer when empty); nothing changes when that
// storage cannot be had.
GUEST_FN(f_00334bec) {
    auto& v = ref<LayoutPoints>(r0);
    const u32 value = ref<u32>(r2);
    const u32 pos = r1;
    if (v.end != v.cap) {
        std::memmove(ptr<void>(pos + 4), ptr<void>(pos), v.end - pos);
        ref<u32>(pos) = value;
        v.end += 4;
        return ret(r0);
    }
    const u32 used = v.end - v.begin, bytes = used ? 2 * used : 4;
    const u32 fresh = lo32(f_0027e7c4(bytes, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (!fresh) return ret(r0);
    const u32 before = pos - v.begin;
    if (before) std::memcpy(ptr<void>(fresh), ptr<void>(v.begin), before);
    ref<u32>(fresh + before) = value;
    if (used - before) std::memcpy(ptr<void>(fresh + before + 4), ptr<void>(pos), used - before);
    uielem::global_free(v.begin, sp);
    v.begin = fresh;
    v.end = fresh + used + 4;
    v.cap = fresh + bytes;
    return ret(r0);
}

// Fill a member-call record (record, function word, adjustment word, argument word).
GUEST_FN(f_003346dc) {
    ref<u32>(r0) = r1;
    ref<u32>(r0 + 4) = r2;
    ref<u32>(r0 + 8) = r3;
    return ret(r0);
}

// Restart (batch): the elapsed time from the restart value; every track from its target's value.
GUEST_FN(f_0033462c) {
    auto& b = batch(r0);
    b.elapsed = kBatchRestart;
    for (u32 a = b.tracksBegin; a < batch(r0).tracksEnd; a += 4)
        if (const u32 t = ref<u32>(a)) vcall(t, TRACK_CAPTURE, 0, 0, 0, sp);
    return ret(r0);
}

// Apply at a time (batch, elapsed time): the eased progress to every track, in order. A batch
// without an easing callback moves linearly.
GUEST_FN(f_003346f8) {
    auto& b = batch(r0);
    b.elapsed = asf(r1);
    const float progress = b.duration == 0.0f ? 1.0f : b.elapsed / b.duration;
    const float eased =
        b.easing.manager ? asf(lo32(callback_invoke(b.easing, fbits(progress), 0, 0, sp))) : progress;
    u32 call[3];
    f_003346dc(gaddr(call), 4 * TRACK_APPLY, 1, fbits(eased), sp);
    for (u32 a = b.tracksBegin; a < batch(r0).tracksEnd; a += 4) {
        const u32 t = ref<u32>(a);
        if (!t) continue;
        const u32 object = t + (s32(call[1]) >> 1);
        call_ind(ref<u32>(ref<u32>(object) + call[0]), object, call[2], 0, 0, sp);
    }
    return ret(r0);
}

// Finish (batch): applied at its duration, then the completion callback when there is one.
GUEST_FN(f_003347bc) {
    f_003346f8(r0, fbits(batch(r0).duration), 0, 0, sp);
    const auto& done = batch(r0).completion;
    if (done.manager) callback_invoke(done, 0, 0, 0, sp);
    return ret(r0);
}

// Destructor body (batch): every track destroyed and freed, the vector, then both callbacks.
GUEST_FN(f_00334804) {
    auto& b = batch(r0);
    for (u32 a = b.tracksBegin; a != b.tracksEnd; a += 4) {
        const u32 t = ref<u32>(a);
        if (!t) continue;
        vcall(t, TRACK_DESTROY, 0, 0, 0, sp);
        gallocator_free(lo32(f_00350930(0, 0, 0, 0, sp)), t, 0, sp);
    }
    uielem::global_free(b.tracksBegin, sp);
    b.tracksBegin = b.tracksEnd = b.tracksCap = 0;
    callback_destroy(b.completion, sp);
    callback_destroy(b.easing, sp);
    return ret(r0);
}

// Colour track: apply (track, progress), capture (track), destructor and deleting form.
GUEST_FN(f_00334ddc) {
    auto& t = ref<UiColourTrack>(r0);
    ref<u32>(t.target) = lo32(f_00348008(gaddr(&t.start), gaddr(&t.end), r1, 0, sp));
    return ret(r0);
}
GUEST_FN(f_00334d90) {
    auto& t = ref<UiColourTrack>(r0);
    t.start = ref<u32>(t.target);
    return ret(r0);
}
GUEST_FN(f_00334d8c) { return ret(r0, r1); }
GUEST_FN(f_00334dc8) {
    uielem::global_free(r0, sp);
    return ret(r0);
}

// Rectangle track: each integer moved with the progress and converted with saturation.
GUEST_FN(f_00335300) {
    auto& t = ref<UiRectTrack>(r0);
    const float p = asf(r1);
    for (int i = 0; i < 4; i++)
        ref<s32>(t.target + 4 * i) = arm_f2iz(float(t.start[i]) + (float(t.end[i]) - float(t.start[i])) * p);
    return ret(r0);
}
GUEST_FN(f_003353bc) {
    auto& t = ref<UiRectTrack>(r0);
    for (int i = 0; i < 4; i++) t.start[i] = ref<s32>(t.target + 4 * i);
    return ret(r0);
}
GUEST_FN(f_003353b8) { return ret(r0, r1); }
GUEST_FN(f_003353d0) {
    uielem::global_free(r0, sp);
    return ret(r0);
}

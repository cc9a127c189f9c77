// Touch picking of world objects: the world's touch-target list sorted by pick-order key, then
// probes at the tapped point and on rings around it, each offered to the touch handler of every
// eligible entity until one accepts. The ring step follows the display height, and grows with
// the output height when the reanimated-touch scaling is on.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "front/screen_size.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/entities/entity_layout.h"
#include "game/world/game_world_layout.h"
#include "guest_data.h"
#include "protos.h"
#include "runtime/settings.h"

// The entity class that picking mode 1 selects (and every other mode leaves out): touchable
// objects that only the centre-of-screen actions use.
constexpr u32 kPickFilterClass = 882041;
// The value word of a probe.
constexpr u32 kProbeValue = 1000001;
// The angle each ring's probes share out: a full turn.
constexpr float kProbeTurn = 6.28318530718f;

namespace {

constexpr u32 TOUCH_LIST = offsetof(GameWorld, flag8000Entities);
constexpr u32 SLOT_IS_TOUCHABLE = 18, SLOT_IS_TOUCHABLE_ALT = 19;
constexpr u32 HANDLER_OFFER = 2;
constexpr s32 RINGS = 8;

// A node of the circular list: next, previous, entity.
struct TouchNode {
    u32 next;
    u32 prev;
    u32 entity;
};

float key_of(u32 node) { return ref<float>(ref<TouchNode>(node).entity + HOTSPOT_MARKER_DEPTH); }

// Stable merge: an entry of the second run goes first only when its key is strictly smaller
// (a NaN key is never smaller).
void merge_sort(std::vector<u32>& v, std::vector<u32>& tmp, size_t lo, size_t hi) {
    if (hi - lo < 2) return;
    const size_t mid = lo + (hi - lo) / 2;
    merge_sort(v, tmp, lo, mid);
    merge_sort(v, tmp, mid, hi);
    size_t a = lo, b = mid, o = lo;
    while (a < mid && b < hi) tmp[o++] = key_of(v[b]) < key_of(v[a]) ? v[b++] : v[a++];
    while (a < mid) tmp[o++] = v[a++];
    while (b < hi) tmp[o++] = v[b++];
    for (size_t i = lo; i < hi; i++) v[i] = tmp[i];
}

bool truth(u64 r) { return (lo32(r) & 0xFF) != 0; }

float ring_unit(u32 sp) {
    const float base = float(lo32(f_00370f0c(0, 0, 0, 0, sp)) >> 4);
    float factor = 1.0f;
    if (setting_on("CV_REANIMATED_TOUCH")) {
        const float g = float(cv_touch_output_h) / 480.0f;
        factor = g < 1.0f ? 1.0f : (g < 3.0f ? g : 3.0f);
    }
    return factor * base;
}

bool eligible(u32 entity, bool filter_mode, u32 sp) {
    if (!truth(vcall(entity, SLOT_IS_TOUCHABLE, 0, 0, 0, sp)) &&
        !truth(vcall(entity, SLOT_IS_TOUCHABLE_ALT, 0, 0, 0, sp)))
        return false;
    const u32 flags = ref<Entity>(entity).flags;
    if (!(flags & EF_NEAR) || (flags & EF_HIDDEN)) return false;
    if (truth(vcall(entity, EntitySlot::IsA, kPickFilterClass, 0, 0, sp)) != filter_mode) return false;
    return ref<u32>(entity + HOTSPOT_MARKER_HANDLER) != 0;
}

}  // namespace

// Sort of the touch-target list (list head) by pick-order key, stable, in place.
GUEST_FN(f_0006a6a0) {
    const u32 head = r0;
    std::vector<u32> nodes;
    for (u32 n = ref<TouchNode>(head).next; n != head; n = ref<TouchNode>(n).next) nodes.push_back(n);
    if (nodes.size() < 2) return ret(r0);
    std::vector<u32> tmp(nodes.size());
    merge_sort(nodes, tmp, 0, nodes.size());
    u32 prev = head;
    for (u32 n : nodes) {
        ref<TouchNode>(prev).next = n;
        ref<TouchNode>(n).prev = prev;
        prev = n;
    }
    ref<TouchNode>(prev).next = head;
    ref<TouchNode>(head).prev = prev;
    return ret(r0);
}

// Touch picking (controller, tap record, mode) -> true when a touch handler accepted a probe.
GUEST_FN(f_0006a908) {
    const InGameController& k = ref<InGameController>(r0);
    const TapEventRecord& point = ref<TapEventRecord>(r1);
    const bool filter_mode = s32(r2) == 1;
    if (!k.world) return ret(0);  // nothing to pick before a level is attached
    const u32 head = k.world + TOUCH_LIST;
    const float unit = ring_unit(sp);
    f_0006a6a0(head, 0, 0, 0, sp);
    for (s32 ring = 0; ring < RINGS; ring++) {
        const s32 n = ring == 0 ? 1 : 1 << (ring + 1);
        const float radius = ring == 0 ? 0.0f : float(ring) * unit;
        const float step = ring == 0 ? 0.0f : kProbeTurn / float(n);
        for (s32 j = 0; j < n; j++) {
            const double angle = double(float(j) * step);
            const u64 a = dbits(angle);
            const double c = asd(imp_cos(lo32(a), hi32(a), 0, 0, sp));
            const double s = asd(imp_sin(lo32(a), hi32(a), 0, 0, sp));
            TapEventRecord probe{gaddr(vt_TapEventRecord),
                                 EVENT_TAP,
                                 arm_d2iz(double(point.x) + c * double(radius)),
                                 arm_d2iz(double(point.y) + s * double(radius)),
                                 kProbeValue,
                                 0};
            for (u32 node = ref<TouchNode>(head).next; node != head; node = ref<TouchNode>(node).next) {
                const u32 entity = ref<TouchNode>(node).entity;
                if (!eligible(entity, filter_mode, sp)) continue;
                const u32 handler = ref<u32>(entity + HOTSPOT_MARKER_HANDLER);
                if (truth(vcall(handler, HANDLER_OFFER, gaddr(&probe), 0, 0, sp))) return ret(1);
            }
        }
    }
    return ret(0);
}

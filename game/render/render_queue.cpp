// The render queue: one entry per submesh of every accepted mesh, sorted so that entries sharing
// render state lie together, then drawn through the renderer's draw operations.
#include <algorithm>
#include <tuple>
#include <vector>

#include "game/render/render3d_types.h"

namespace {

RenderQueue& queue_at(u32 a) { return ref<RenderQueue>(a); }
RenderQueueEntry& entry_at(u32 a) { return ref<RenderQueueEntry>(a); }

u32 texture_of(u32 appearance, u32 unit, u32 sp) {
    return appearance ? lo32(f_00360810(appearance, unit, 0, 0, sp)) : 0;
}

// The appearance components the order compares, in order: textures 0 and 1, fog, compositing and
// polygon mode (0 for a missing appearance).
std::tuple<u32, u32, u32, u32, u32> state_of(u32 appearance, u32 sp) {
    if (!appearance) return {0, 0, 0, 0, 0};
    const Appearance& a = ref<Appearance>(appearance);
    return {texture_of(appearance, 0, sp), texture_of(appearance, 1, sp), a.fog, a.base.compositing_mode,
            a.base.polygon_mode};
}

bool entry_order(const RenderQueueEntry& a, const RenderQueueEntry& b, u32 sp) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.skinned && b.skinned && a.vertex_buffer != b.vertex_buffer)
        return a.vertex_buffer < b.vertex_buffer;
    if (a.blending != b.blending && (a.blending == BLEND_REPLACE || b.blending == BLEND_REPLACE))
        return a.blending == BLEND_REPLACE;
    if (a.appearance != b.appearance) {
        const auto sa = state_of(a.appearance, sp), sb = state_of(b.appearance, sp);
        if (sa != sb) return sa < sb;
    }
    if (a.vertex_buffer != b.vertex_buffer) return a.vertex_buffer < b.vertex_buffer;
    return a.index_buffer < b.index_buffer;
}

// The sort key: the pairwise order above made transitive. Within a layer, unskinned entries come
// before skinned ones; among skinned entries the vertex buffer decides first (as the pairwise order
// does), and everything else follows the pairwise rules exactly.
struct SortKey {
    s32 layer;
    u32 skinned_vb[2];
    u32 not_replace;
    std::tuple<u32, u32, u32, u32, u32> state;
    u32 vertex_buffer, index_buffer;
    u32 index;  // position in the queue, to move the entries
    auto tie() const {
        return std::tie(layer, skinned_vb[0], skinned_vb[1], not_replace, state, vertex_buffer, index_buffer);
    }
};

// Appends an entry, doubling the storage when the queue is full.
void append(u32 queue, const RenderQueueEntry& e, u32 sp) {
    RenderQueue& q = queue_at(queue);
    if (q.end == q.cap) {
        f_00386194(queue, gaddr(&e), 0, 0, sp);
        return;
    }
    entry_at(q.end) = e;
    q.end += sizeof(RenderQueueEntry);
}

}  // namespace

// Growth path of enqueue (queue, entry): a new block of twice the entries (one when empty).
GUEST_FN(f_00386194) {
    RenderQueue& q = queue_at(r0);
    const RenderQueueEntry e = entry_at(r1);
    const u32 count = (q.end - q.begin) / sizeof(RenderQueueEntry);
    const u32 capacity = count ? 2 * count : 1;
    const u32 block = scene::global_new(capacity * sizeof(RenderQueueEntry), sp);
    if (!block) return ret(0);
    for (u32 i = 0; i < count; i++) entry_at(block + 32 * i) = entry_at(q.begin + 32 * i);
    entry_at(block + 32 * count) = e;
    if (q.begin) scene::global_delete(q.begin, sp);
    q.begin = block;
    q.end = block + 32 * (count + 1);
    q.cap = block + 32 * capacity;
    return ret(0);
}

// enqueue(renderer, queue, mesh, worldMatrix)
GUEST_FN(f_003864c0) {
    const u32 mesh = r2;
    if (!mesh) return ret(0);
    const bool skinned = scene::is_a(mesh, CLASS_SKINNED_MESH, sp);
    const s32 n = s32(lo32(vcall(mesh, SLOT_DRAWABLE_COUNT, 0, 0, 0, sp)));
    const u32 vertex_buffer = lo32(f_00365b64(mesh, 0, 0, 0, sp));
    for (s32 i = 0; i < n; i++) {
        u32 index_buffer = 0, appearance = 0;
        if (!lo32(vcall(mesh, SLOT_DRAWABLE_SUBMESH, u32(i), gaddr(&index_buffer), gaddr(&appearance), sp)))
            continue;
        RenderQueueEntry e{};
        e.mesh = mesh;
        e.world_matrix = r3;
        e.layer = 0;
        e.blending = BLEND_REPLACE;
        e.skinned = skinned ? 1 : 0;
        e.appearance = appearance;
        e.index_buffer = index_buffer;
        e.vertex_buffer = vertex_buffer;
        if (index_buffer && appearance) {
            const Appearance& a = ref<Appearance>(appearance);
            e.layer = a.base.layer;
            if (a.base.compositing_mode) e.blending = ref<CompositingMode>(a.base.compositing_mode).blending;
        }
        append(r1, e, sp);
    }
    return ret(0);
}

// entryOrder(a, b) -> a is drawn before b
GUEST_FN(f_00384940) { return ret(entry_order(entry_at(r0), entry_at(r1), sp) ? 1 : 0); }

// sortQueue(begin, end)
GUEST_FN(f_00385fec) {
    const u32 n = (r1 - r0) / sizeof(RenderQueueEntry);
    if (n < 2) return ret(0);
    std::vector<SortKey> keys(n);
    std::vector<RenderQueueEntry> copy(n);
    for (u32 i = 0; i < n; i++) {
        const RenderQueueEntry& e = entry_at(r0 + 32 * i);
        copy[i] = e;
        SortKey& k = keys[i];
        k.layer = e.layer;
        k.skinned_vb[0] = e.skinned ? 1 : 0;
        k.skinned_vb[1] = e.skinned ? e.vertex_buffer : 0;
        k.not_replace = e.blending == BLEND_REPLACE ? 0 : 1;
        k.state = state_of(e.appearance, sp);
        k.vertex_buffer = e.vertex_buffer;
        k.index_buffer = e.index_buffer;
        k.index = i;
    }
    std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) { return a.tie() < b.tie(); });
    for (u32 i = 0; i < n; i++) entry_at(r0 + 32 * i) = copy[keys[i].index];
    return ret(0);
}

namespace render {
// Draws one entry: the world matrix pushed unless the mesh skips it, then the submesh.
// Answers whether the model transform was pushed.
bool draw_entry(u32 renderer, const RenderQueueEntry& e, u32 sp) {
    const u32 mesh = e.mesh;
    const u32 alpha = lo32(f_0036747c(mesh, 0, 0, 0, sp));
    const bool skip = (lo32(vcall(mesh, MESH_SLOT_SKIPS_MODEL_TRANSFORM, 0, 0, 0, sp)) & 0xFF) != 0;
    if (!skip) vcall(renderer, rslot::PUSH_MODEL, e.world_matrix, 0, 0, sp);
    const u32 factors = mesh + offsetof(Mesh, colour);
    if (scene::is_a(mesh, CLASS_SKINNED_MESH, sp)) {
        const u32 a = lo32(f_0036982c(mesh, 0, 0, 0, sp));
        const u32 b = lo32(f_0036981c(mesh, 0, 0, 0, sp));
        const u32 bones = lo32(f_00369a90(mesh, 0, 0, 0, sp));
        const StackArgs out(sp, {bones, e.index_buffer, e.appearance, alpha, factors});
        vcall(renderer, rslot::DRAW_SKINNED_SUBMESH, e.vertex_buffer, a, b, out.sp);
    } else {
        const StackArgs out(sp, {alpha, factors});
        vcall(renderer, rslot::DRAW_SUBMESH, e.vertex_buffer, e.index_buffer, e.appearance, out.sp);
    }
    return !skip;
}
}  // namespace render

// drawQueue(renderer, queue)
GUEST_FN(f_00384d88) {
    const RenderQueue& q = queue_at(r1);
    const u32 begin = q.begin;
    const u32 n = (q.end - q.begin) / sizeof(RenderQueueEntry);
    for (u32 i = 0; i < n; i++) {
        const RenderQueueEntry e = entry_at(begin + 32 * i);
        if (!e.mesh) continue;
        if (render::draw_entry(r0, e, sp)) vcall(r0, rslot::POP_MODEL, 0, 0, 0, sp);
    }
    return ret(0);
}

// flushQueue(renderer, queue): sorted, then drawn; the queue stays filled.
GUEST_FN(f_0038616c) {
    f_00385fec(queue_at(r1).begin, queue_at(r1).end, 0, 0, sp);
    return f_00384d88(r0, r1, 0, 0, sp);
}

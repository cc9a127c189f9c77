// Storage routines of the engine's runtime objects: a pool of 16-byte list nodes that grows in
// blocks and frees only as a whole, and the set-up of a multi-channel float delay line. Memory
// comes from the current engine's Allocator.
#include "game/audio/output/audio_track_bridge.h"
#include "game/core/sync_types.h"
#include "guest.h"
#include "protos.h"

using namespace audio;

namespace {

struct NodePool {
    u32 first_block;
    u32 last_block;
    u32 block_count;
    u32 free_head;
    u32 list_head;  // the users' list head, cleared on release
    u32 word20;
    u32 word24;  // cleared on release
    u32 total;   // nodes owned
};
static_assert(sizeof(NodePool) == 32);

struct PoolBlock {
    u32 next;
    u32 count;
};

struct PoolNode {
    u32 next;
    u32 prev;
    u32 payload;
    u32 user;  // not touched by the pool
};
static_assert(sizeof(PoolNode) == 16);

struct DelayLine {
    u32 storage;  // channels * stride floats, or 0
    u32 words4[2];
    s32 capacity;
    s32 length;
    u32 stride;
    u32 position;
    u32 word28;
    u32 stride_copy;
    u32 words36[3];
    u32 channels;
    u32 word52;
};
static_assert(offsetof(DelayLine, capacity) == 12 && offsetof(DelayLine, stride_copy) == 32 &&
              offsetof(DelayLine, channels) == 48 && offsetof(DelayLine, word52) == 52);

const char kPoolTag[] = "AudioNodePool";
const char kDelayTag[] = "AudioDelayLine";

}  // namespace

// Grows the pool by at least its current size: one block of total + c nodes, all pushed on the
// free list in address order. Returns 0, or 1 (pool unchanged) when the allocation fails.
GUEST_FN(f_002abd24) {
    auto& pool = ref<NodePool>(r0);
    const u32 k = pool.total + r1;
    const u32 block =
        gallocator_aligned(current_engine_allocator(), 16 * k + 8, gaddr(kPoolTag), 0, 16, 0, sp);
    if (block == 0) return ret(1);
    ref<PoolBlock>(block) = {0, k};
    if (pool.block_count == 0 || pool.first_block == 0)
        pool.first_block = block;
    else
        ref<PoolBlock>(pool.last_block).next = block;
    pool.last_block = block;
    pool.block_count++;
    for (u32 j = 0; j < k; j++) {
        const u32 node = block + 8 + 16 * j;
        auto& nd = ref<PoolNode>(node);
        nd.next = pool.free_head;
        nd.prev = 0;
        nd.payload = 0;
        if (pool.free_head) ref<PoolNode>(pool.free_head).prev = node;
        pool.free_head = node;
    }
    pool.total += k;
    return ret(0);
}

// Frees every block of the pool and clears it.
GUEST_FN(f_002abe18) {
    auto& pool = ref<NodePool>(r0);
    const u32 allocator = current_engine_allocator();
    while (pool.first_block) {
        const u32 block = pool.first_block;
        pool.first_block = ref<PoolBlock>(block).next;
        pool.block_count--;
        gallocator_free(allocator, block, 0, sp);
    }
    pool.first_block = pool.last_block = pool.block_count = pool.free_head = 0;
    pool.list_head = pool.word24 = pool.total = 0;
    return ret(0);
}

// Sets up delay line r0: r1 channels, r2 minimum capacity, r3 length. Returns 1, or 0 (record
// unchanged) when the storage cannot be allocated.
GUEST_FN(f_002ac72c) {
    const u32 channels = r1;
    const s32 minimum = s32(r2), length = s32(r3);
    const s32 capacity = minimum > length + 255 ? minimum : length + 255;
    const u32 stride = (u32(capacity + 32) & ~31u) + (u32(length + 30) & ~31u);
    u32 storage = 0;
    if (capacity != 0) {
        storage = gallocator_aligned(current_engine_allocator(), stride * channels * 4, gaddr(kDelayTag), 0,
                                     128, 0, sp);
        if (storage == 0) return ret(0);
    }
    auto& d = ref<DelayLine>(r0);
    d.storage = storage;
    d.capacity = capacity;
    d.length = length;
    d.stride = stride;
    d.position = 0;
    d.stride_copy = stride;
    d.channels = channels;
    d.word52 = 0;
    return ret(1);
}

// The game world's vector helpers.
#include "game/world/world_support.h"

#include <cstring>

#include "game/gamedata/level_data_layout.h"

namespace world {

bool ptr_push(ObjectVector& v, u32 p, u32 sp, u32 min_grow) {
    if (v.end == v.cap_end) {
        const u32 n = ptr_count(v);
        // Doubling with a floor: with min_grow 4, an empty vector gets 4 entries, then 8, then 16.
        u32 cap = n ? 2 * n : min_grow;
        if (cap < min_grow) cap = min_grow;
        // Keeps the byte size 4 * cap within 32 bits: 0x3FFFFFFF entries take 0xFFFFFFFC bytes.
        // This and a failed allocation return before v is touched, so the old contents stay valid.
        if (cap > 0x3FFFFFFF) return false;
        const u32 block = cu::global_new(4 * cap, sp);
        if (!block) return false;
        if (n) std::memcpy(ptr<void>(block), ptr<void>(v.begin), 4 * n);
        if (v.begin) cu::global_delete(v.begin, sp);
        v.begin = block, v.end = block + 4 * n, v.cap_end = block + 4 * cap;
    }
    ref<u32>(v.end) = p;
    v.end += 4;
    return true;
}

bool ptr_erase_first(ObjectVector& v, u32 p) {
    for (u32 a = v.begin; a < v.end; a += 4) {
        if (ref<u32>(a) != p) continue;
        // The ranges overlap, hence memmove. Erasing the first of three entries moves 8 bytes;
        // erasing the last moves none. The capacity stays.
        std::memmove(ptr<void>(a), ptr<void>(a + 4), v.end - a - 4);
        v.end -= 4;
        return true;
    }
    return false;
}

void ptr_free(ObjectVector& v, u32 sp) {
    if (v.begin) cu::global_delete(v.begin, sp);
    // Zeroed so that a later push or free does not use the released block.
    vector_zero(v);
}

void timed_events_clear(ObjectVector& v, bool free_storage, u32 sp) {
    for (u32 e = v.begin; e < v.end; e += TIMED_EVENT_SIZE) {
        cu::wstr_free(ref<WString>(e + TIMED_EVENT_NAME), sp);
        shared_release(ref<SharedPtr>(e), sp);
    }
    // Without free_storage the capacity is kept, and later pushes refill the same block.
    if (free_storage)
        ptr_free(v, sp);
    else
        v.end = v.begin;
}

u32 level_record(u32 registry, u32 name, u32 sp) {
    const s32 index = s32(lo32(f_00107e8c(registry, name, 0, 0, sp)));
    const ObjectVector& records = ref<ObjectVector>(registry + LEVEL_REGISTRY_RECORDS);
    // The lookup's result is read as signed, so a negative index yields 0, as does one past the
    // end.
    if (index < 0 || u32(index) >= cu::slot_vector_size(records)) return 0;
    return cu::slot_at(records, u32(index)).ptr.obj;
}

bool has_progress(const GameWorld& g, u32 sp) {
    constexpr u32 MODE_SLOT_KIND = 4, MODE_KIND_NOT_SAVED = 3, SLOT_STATE_PROGRESS = 2;
    const u32 mode = g.levelMode.ptr.obj;
    if (!mode || lo32(vcall(mode, MODE_SLOT_KIND, 0, 0, 0, sp)) == MODE_KIND_NOT_SAVED) return false;
    const u32 slot = g.saveSlot.ptr.obj;
    return slot && lo32(f_001b06cc(slot, 0, 0, 0, sp)) == SLOT_STATE_PROGRESS;
}

bool level_was_read(const GameWorld& g) {
    const u32 definition = g.levelDefinition.ptr.obj;
    // The null test comes first, so level_data_loaded only receives a nonzero definition.
    return !definition || level_data_loaded(definition);
}

}  // namespace world

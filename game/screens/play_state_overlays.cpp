// What the rest of the game reaches of the running play state: the overlay objects that entities
// register and the HUD removes, the full-screen tint, the pool of timed effect objects that entity
// code borrows, and the state's answer to the application being paused.
#include "game/core/types.h"
#include "game/screens/play_state_layout.h"
#include "game/screens/widget_classes.h"
#include "guest_data.h"
#include "protos.h"

namespace {

using namespace PlayStateField;

constexpr u32 ENTRY = sizeof(SharedSlot);
constexpr u32 OVERLAY_ADDED = 2;
constexpr u32 EFFECT_SIZE = 32;
constexpr u32 EFFECT_BUSY_WORD = 24;
constexpr u32 EFFECT_POOL_LIMIT = 4;

ObjectVector& list_at(u32 state, u32 offset) { return ref<ObjectVector>(state + offset); }

// Appends a shared copy of `value` to a list of 12-byte entries, growing it through `grow`.
void append(ObjectVector& v, const SharedPtr& value, fn_t grow, u32 sp) {
    if (v.end != v.cap_end) {
        shared_copy(ref<SharedPtr>(v.end), value);
        v.end += ENTRY;
    } else {
        grow(gaddr(&v), v.end, gaddr(&value), 0, sp);
    }
}

// dst := src with one more reference, dst's old reference released.
void assign(u32 dst, u32 src, u32 sp) { f_000c738c(dst, src, 0, 0, sp); }

}  // namespace

// SetTint (state, ARGB).
GUEST_FN(f_000b1f84) {
    ref<u32>(r0 + Tint) = r1;
    return ret(r0);
}

// AddOverlay (state, overlay SharedPtr*): listed, then told it was added.
GUEST_FN(f_000b2b44) {
    const SharedPtr value = ref<SharedPtr>(r1);
    append(list_at(r0, Overlays), value, f_000b27e0, sp);
    if (value.obj) vcall(value.obj, OVERLAY_ADDED, 0, 0, 0, sp);
    return ret(r0);
}

// RemoveOverlay (state, object): every entry of the object goes, the others keep their order.
GUEST_FN(f_000b26ec) {
    auto& v = list_at(r0, Overlays);
    const u32 object = r1;
    u32 free_at = v.begin;
    while (free_at != v.end && ref<SharedPtr>(free_at).obj != object) free_at += ENTRY;
    if (free_at == v.end) return ret(r0);
    for (u32 a = free_at + ENTRY; a != v.end; a += ENTRY)
        if (ref<SharedPtr>(a).obj != object) {
            assign(free_at, a, sp);
            free_at += ENTRY;
        }
    for (u32 a = free_at; a != v.end; a += ENTRY) shared_release(ref<SharedPtr>(a), sp);
    v.end = free_at;
    return ret(r0);
}

// Insert with growth (list, position, SharedPtr*), for the overlay list and the effect pool.
GUEST_FN(f_000b27e0) { return f_000c95b4(r0, r1, r2, 0, sp); }
GUEST_FN(f_000b2bd8) { return f_000c95b4(r0, r1, r2, 0, sp); }

// TakeEffect (result SharedPtr*, state): a free pooled effect object, a new one while the pool
// holds fewer than four, else an empty pointer.
GUEST_FN(f_000b2f3c) {
    auto& result = ref<SharedPtr>(r0);
    auto& pool = list_at(r1, EffectPool);
    for (u32 a = pool.begin; a != pool.end; a += ENTRY) {
        const SharedPtr& entry = ref<SharedPtr>(a);
        if (entry.obj && !ref<u32>(entry.obj + EFFECT_BUSY_WORD)) {
            shared_copy(result, entry);
            return ret(r0);
        }
    }
    u32 effect = 0;
    if ((pool.end - pool.begin) / ENTRY < EFFECT_POOL_LIMIT)
        effect = screens::allocate_widget(EFFECT_SIZE, sp);
    if (!effect) {
        f_000c7cac(r0, 0, 0, 0, sp);
        return ret(r0);
    }
    effect = lo32(f_001ceba4(effect, 0, 0, 0, sp));
    SharedPtr held = screens::own_widget(effect, sp);
    append(pool, held, f_000b2bd8, sp);
    result = held;  // the pool's copy and this one share the block
    return ret(r0);
}

// OnPause (state): the application was paused.
GUEST_FN(f_000b2638) {
    const u32 controller = r0 + PLAY_STATE_CONTROLLER;
    switch (ref<s32>(r0 + PLAY_STATE_MODE)) {
        case 1:
        case 9:
        case 10:
            // Opened by the first tick in play mode 1, once the controller is free for it.
            if (!(lo32(f_0006e498(controller, 0, 0, 0, sp)) & 0xFF)) ref<u8>(r0 + PauseRequest) = 1;
            break;
        case 2:
            if (list_at(r0, Overlays).begin == list_at(r0, Overlays).end) f_000742b8(controller, 0, 0, 0, sp);
            break;
        default:
            break;
    }
    return ret(r0);
}

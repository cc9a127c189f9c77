// Helpers the caching GL device's files share: its records, the forward to the inner backend,
// listener notification and the translation of texture and buffer names.
#pragma once

#include "game/gldevice/gl_caching.h"
#include "game/gldevice/gl_shadow.h"

// Listener event codes.
constexpr u32 EVENT_DRAW = 0;
constexpr u32 EVENT_ENABLE = 4;
constexpr u32 EVENT_MATRIX = 5;
constexpr u32 EVENT_TEXTURE_UPLOAD = 6;
constexpr u32 EVENT_STATE = 8;
constexpr u32 EVENT_TEXTURES_MADE = 10;
constexpr u32 EVENT_TEXTURES_DELETED = 11;
constexpr u32 EVENT_TEXTURE_BYTES_STORED = 12;
constexpr u32 EVENT_TEXTURE_BYTES_RELEASED = 13;
constexpr u32 EVENT_BUFFERS_MADE = 14;
constexpr u32 EVENT_BUFFERS_DELETED = 15;
constexpr u32 EVENT_BUFFER_BYTES_STORED = 16;
constexpr u32 EVENT_BUFFER_BYTES_RELEASED = 17;
constexpr u32 EVENT_BIND_BUFFER = 18;
constexpr u32 EVENT_BIND_TEXTURE = 19;
// The listener's event operation.
constexpr u32 LISTENER_SLOT_EVENT = 2;

inline GlCachingDevice& cache_at(u32 a) { return ref<GlCachingDevice>(a); }
inline GlShadowState& cache_shadow(u32 device) { return shadow_at(cache_at(device).shadow); }
inline bool cache_keeps(u32 device, u32 part) {
    const u32 s = cache_at(device).shadow;
    return s && (shadow_at(s).part_mask & part);
}

// Tells every listener, in attach order.
void cache_notify(u32 device, u32 code, u32 amount, u32 sp);

// The same GL operation of the inner backend (through its main table) with the arguments as
// they came.
// A device whose backend could not be made forwards nothing.
inline u64 cache_inner(u32 device, GlOp op, u32 a1, u32 a2, u32 a3, u32 sp) {
    const u32 inner = cache_at(device).inner;
    return inner ? vcall(inner, gl_main_slot(op), a1, a2, a3, sp) : 0;
}
// Forward, then notify (code, 1).
inline u64 cache_forward(u32 device, GlOp op, u32 code, u32 a1, u32 a2, u32 a3, u32 sp) {
    const u64 r = cache_inner(device, op, a1, a2, a3, sp);
    cache_notify(device, code, 1, sp);
    return r;
}
// Forward only.
inline u64 cache_pass(u32 device, GlOp op, u32 a1, u32 a2, u32 a3, u32 sp) {
    return cache_inner(device, op, a1, a2, a3, sp);
}

// The record at `index` of the shadow's array, or 0 (also for an index outside it).
u32 cache_unit(u32 device, u32 unit_enum);
u32 cache_active_unit(u32 device);
u32 cache_client_active_unit(u32 device);

// The matrix stack the shadow's matrix mode selects and the query of its current matrix; 0 when
// stacks are not kept or the mode has none.
u32 cache_current_stack(u32 device, u32* matrix_query);

// The GL device layer's shared shapes: the three-part object layout every GL device has (device
// part, second part, GlInterface part), the function-table backend's fields, the interface names
// answered by QueryInterface and the helpers the generated entry points use.
#pragma once

#include <cstddef>

#include "game/core/kernel_types.h"
#include "game/gldevice/gl_ops.h"
#include "guest.h"
#include "protos.h"

// Byte offsets of the second part and of the GlInterface part inside every GL device.
constexpr u32 GL_AUX_OFFSET = 4;
constexpr u32 GL_IFACE_OFFSET = 8;

// Device-part operations (first four slots of every main table).
constexpr u32 GL_DEVICE_SLOT_DESTROY = 0;
constexpr u32 GL_DEVICE_SLOT_DELETE = 1;
constexpr u32 GL_DEVICE_SLOT_QUERY = 2;

// The GL interface kinds the display module's factory makes.
constexpr u32 GL_KIND_NULL = 1;
constexpr u32 GL_KIND_BACKEND = 2;
constexpr u32 GL_KIND_TRACKER = 3;
constexpr u32 GL_KIND_CACHING = 4;

// Names QueryInterface answers: the device part, the second part and the GlInterface part. The
// graphics start-up asks for the GlInterface part by the third.
inline constexpr char kGlDeviceInterfaceName[] = "GlDevice";
inline constexpr char kGlAuxInterfaceName[] = "GlAuxInterface";
inline constexpr char kGlInterfaceName[] = "DefaultDisplay";

// The three table pointers every GL device starts with.
struct GlDeviceParts {
    u32 vtable;        // device part (the object's own address)
    u32 aux_vtable;    // second part
    u32 iface_vtable;  // GlInterface part
};
static_assert(sizeof(GlDeviceParts) == 12);

// The function-table backend (kind 2): the three parts, then one entry point per extension
// operation (0 for those the game library does not import).
struct GlFunctionTableBackend {
    GlDeviceParts parts;
    u32 entries[GL_EXT_OP_COUNT];
};
static_assert(offsetof(GlFunctionTableBackend, entries) == 12 && sizeof(GlFunctionTableBackend) == 232);

// Operation tables of the backend.
extern u32 vt_GlFunctionTableBackend[];
extern u32 vt_GlFunctionTableBackendAux[];
extern u32 vt_GlFunctionTableBackendGl[];

// Sets the backend's three table pointers.
void gl_backend_install_tables(u32 object);

// The QueryInterface answer shared by the backend and the state tracker: the object, its second
// part or its GlInterface part for the three names, else 0.
u32 gl_query_parts(u32 object, u32 name);

// A direct GL call with the arguments an operation received after `this`: the first three in
// r1..r3, the rest on the caller's stack, where the GL entry point finds them one word on.
template <fn_t F, u32 N>
inline u64 gl_direct(u32 a1, u32 a2, u32 a3, u32 sp) {
    if constexpr (N <= 3) {
        return F(a1, a2, a3, 0, sp);
    } else {
        return F(a1, a2, a3, stack_arg(sp, 0), sp + 4);
    }
}

// Calls the extension entry of operation `op` of the backend at `object` with the operation's GL
// arguments; `short_sizes` sign-extends the fourth and fifth from 16 bits (glDrawTexsOES). An
// entry the backend holds no address for does nothing, says so once, and answers 0.
u64 gl_extension_call(u32 object, GlOp op, u32 a1, u32 a2, u32 a3, u32 sp, bool short_sizes = false);

// The address the loader bound to the game library's import of `name` (0 when not imported).
u32 gl_bound_import(const char* name);

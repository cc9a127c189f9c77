// The function-table backend (kind 2): construction, the fill of its extension entry table from
// the game library's imports, destruction, QueryInterface and the extension call path.
#include <cstdio>
#include <cstring>

#include "game/gldevice/gl_device.h"
#include "host.h"

namespace {

GlFunctionTableBackend& backend_at(u32 a) { return ref<GlFunctionTableBackend>(a); }

// Extension operations without an entry that already said so.
bool g_missing_reported[GL_EXT_OP_COUNT];

}  // namespace

u32 gl_bound_import(const char* name) {
    for (u32 i = 0; i < nstubs; i++)
        if (g_stub_names[i] && std::strcmp(g_stub_names[i], name) == 0) return g_stub_region + 4 * i;
    return 0;
}

void gl_backend_install_tables(u32 object) {
    auto& p = ref<GlDeviceParts>(object);
    p.vtable = gaddr(vt_GlFunctionTableBackend);
    p.aux_vtable = gaddr(vt_GlFunctionTableBackendAux);
    p.iface_vtable = gaddr(vt_GlFunctionTableBackendGl);
}

u32 gl_query_parts(u32 object, u32 name) {
    if (!name) return 0;
    const char* n = ptr<const char>(name);
    if (std::strcmp(n, kGlDeviceInterfaceName) == 0) return object;
    if (std::strcmp(n, kGlAuxInterfaceName) == 0) return object + GL_AUX_OFFSET;
    if (std::strcmp(n, kGlInterfaceName) == 0) return object + GL_IFACE_OFFSET;
    return 0;
}

u64 gl_extension_call(u32 object, GlOp op, u32 a1, u32 a2, u32 a3, u32 sp, bool short_sizes) {
    const u32 k = op - GL_CORE_OP_COUNT;
    const u32 entry = backend_at(object).entries[k];
    if (!entry) {
        if (!g_missing_reported[k]) {
            g_missing_reported[k] = true;
            std::fprintf(stderr, "   [gl] no entry point for %s: call ignored\n", kGlOpNames[op]);
        }
        return 0;
    }
    const u32 n = kGlOpArgs[op];
    if (n <= 3) return call_ind(entry, a1, a2, a3, 0, sp);
    u32 a4 = stack_arg(sp, 0);
    if (n == 4) return call_ind(entry, a1, a2, a3, a4, sp);
    // Arguments past the fourth go on a new frame below the caller's.
    u32 words[4] = {};
    for (u32 i = 0; i + 4 < n; i++) words[i] = stack_arg(sp, 1 + i);
    if (short_sizes) {
        a4 = u32(s32(s16(a4)));
        words[0] = u32(s32(s16(words[0])));
    }
    StackArgs out(sp, {words[0], words[1], words[2], words[3]});
    return call_ind(entry, a1, a2, a3, a4, out.sp);
}

// Construct (object): the backend's tables, then the entry table.
GUEST_FN(f_003cc37c) {
    gl_backend_install_tables(r0);
    return f_003cbff8(r0, 0, 0, 0, sp);
}

// Fill (object): entries of the imported extension entry points from their import slots, the
// rest 0. Nothing else is touched.
GUEST_FN(f_003cbff8) {
    auto& b = backend_at(r0);
    for (u32 k = 0; k < GL_EXT_OP_COUNT; k++)
        b.entries[k] = k < GL_EXT_IMPORTED ? gl_bound_import(kGlOpNames[GL_CORE_OP_COUNT + k]) : 0;
    return ret(r0);
}

// Destructor: releases nothing; the part entries return the object's own address.
GUEST_FN(f_003cbff4) { return ret(r0); }
GUEST_FN(f_003cbfe4) { return ret(r0 - GL_IFACE_OFFSET); }
GUEST_FN(f_003cbfec) { return ret(r0 - GL_AUX_OFFSET); }

// Deleting destructor: the primary table back in place, the object freed with global delete.
GUEST_FN(f_003d1e38) {
    ref<u32>(r0) = gaddr(vt_GlFunctionTableBackend);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003d1e30) { return f_003d1e38(r0 - GL_AUX_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003d1e28) { return f_003d1e38(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }

// QueryInterface (object, name, ignored word).
GUEST_FN(f_003cf088) { return ret(gl_query_parts(r0, r1)); }

// The fourth device operation: nothing.
GUEST_FN(f_003ccb5c) { return ret(r0, r1); }

// The null GL device (kind 1): the common three-part shape with nothing behind it. It offers no
// interface by name, and every GL operation reached through its GlInterface part answers 0.
#include "game/gldevice/gl_device.h"
#include "guest_data.h"

extern u32 vt_GlNullDevice[];
extern u32 vt_GlNullDeviceAux[];
extern u32 vt_GlNullDeviceGl[];

// Construct (object): the three table pointers.
GUEST_FN(f_003caccc) {
    auto& p = ref<GlDeviceParts>(r0);
    p.vtable = gaddr(vt_GlNullDevice);
    p.aux_vtable = gaddr(vt_GlNullDeviceAux);
    p.iface_vtable = gaddr(vt_GlNullDeviceGl);
    return ret(r0);
}

// Destructor: nothing to release; the part entries answer the object's own address.
GUEST_FN(f_003cacfc) { return ret(r0); }
GUEST_FN(f_003cacec) { return ret(r0 - GL_IFACE_OFFSET); }
GUEST_FN(f_003cacf4) { return ret(r0 - GL_AUX_OFFSET); }

// Deleting destructor: the device table back in place, the memory freed with global delete.
GUEST_FN(f_003cb1d8) {
    ref<u32>(r0) = gaddr(vt_GlNullDevice);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003cb1c8) { return f_003cb1d8(r0 - GL_IFACE_OFFSET, r1, r2, r3, sp); }
GUEST_FN(f_003cb1d0) { return f_003cb1d8(r0 - GL_AUX_OFFSET, r1, r2, r3, sp); }

// QueryInterface: no interface of any name (r1 kept).
GUEST_FN(f_003cacc0) { return ret(0, r1); }

// The fourth device operation: nothing.
GUEST_FN(f_003cacc8) { return ret(r0, r1); }

// Tables: the GL operations of the GlInterface part all answer 0.
// clang-format off
GUEST_TABLE(vt_GlNullDevice, f_003cacfc, f_003cb1d8, f_003cacc0, f_003cacc8);
GUEST_TABLE(vt_GlNullDeviceAux, f_003cacf4, f_003cb1d0);
GUEST_TABLE(vt_GlNullDeviceGl, f_003cacec, f_003cb1c8,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0,
            f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0, f_003cacc0);
// clang-format on

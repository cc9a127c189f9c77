// The screen state: an application state (on the 2D camera state) whose content is a node tree; it
// forwards its draw, update, tick and notifications to the root node and sends the root its size.
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_toolkit/nodes/ui_node_tree_layout.h"
#include "guest_data.h"
#include "protos.h"

using namespace uinode;

namespace {
UiScreenState& st(u32 a) { return ref<UiScreenState>(a); }
u32 root_of(u32 s) { return st(s).root.ptr.obj; }
}  // namespace

// State slots: destructors, notification, update, draw, tick, opaque test, screen transform.
GUEST_TABLE(vt_UiScreenState, f_003350ec, f_00335298, f_00334fa0, f_00334f84, f_00334f68, f_00334fc4,
            f_0028a710, f_003576a4);
GUEST_TABLE(vt_UiSizeEvent, f_00334fe4, f_00335018);

// Constructor with a root (state, root pointer, state argument).
GUEST_FN(f_0033514c) {
    f_00357674(r0, r2, 0, 0, sp);
    st(r0).vtable = gaddr(vt_UiScreenState);
    st(r0).root = {{0, 0}, 0};
    shared_copy(st(r0).root.ptr, ref<SharedPtr>(r1));
    return ret(r0);
}

// Constructor with a new transform node as the root (state, state argument); without storage
// for the node the state holds a pointer without an object.
GUEST_FN(f_003351a8) {
    f_00357674(r0, r1, 0, 0, sp);
    st(r0).vtable = gaddr(vt_UiScreenState);
    u32 node = uielem::allocate(UI_TRANSFORM_NODE_SIZE, sp);
    if (node) node = lo32(f_0037fbfc(node, 0, 0, 0, sp));
    st(r0).root = {uielem::owning_shared(node, sp, gaddr(vt_UiOwningBlock)), 0};
    return ret(r0);
}

// Set the root (state, root pointer) and send it the state's size (9).
GUEST_FN(f_00335040) {
    uielem::assign_shared(st(r0).root.ptr, ref<SharedPtr>(r1), sp);
    const u32 root = root_of(r0);
    if (!root) return ret(r0);
    UiSizeEvent e{gaddr(vt_UiSizeEvent), UI_EVENT_SIZE, st(r0).width, st(r0).height};
    vcall(root, UiNodeSlot::Dispatch, gaddr(&e), 0, 0, sp);
    return ret(r0);
}

// The state's operations forwarded to the root: slots 8 and 9 (one argument), the update (the
// pointer to the time step; answers 0) and the event dispatch (a byte).
GUEST_FN(f_00334f68) {
    if (const u32 root = root_of(r0)) vcall(root, UiNodeSlot::PassDownA, r1, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00334f84) {
    if (const u32 root = root_of(r0)) vcall(root, UiNodeSlot::PassDownB, r1, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00334fc4) {
    if (const u32 root = root_of(r0)) vcall(root, UiNodeSlot::Update, r1, 0, 0, sp);
    return ret(0);
}
GUEST_FN(f_00334fa0) {
    const u32 root = root_of(r0);
    if (!root) return ret(0);
    return ret((lo32(vcall(root, UiNodeSlot::Dispatch, r1, r2, 0, sp)) & 0xFF) ? 1 : 0);
}

// Lets go of the object at +16 through its slot 1 (object).
GUEST_FN(f_00334fe8) {
    if (const u32 held = ref<u32>(r0 + 16)) vcall(held, 1, 0, 0, 0, sp);
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}

// Destructor (state): the root, the counted object at +20, then the camera state's part; and the
// deleting form.
GUEST_FN(f_003350ec) {
    st(r0).vtable = gaddr(vt_UiScreenState);
    shared_release(st(r0).root.ptr, sp);
    st(r0).root.ptr = {0, 0};
    if (st(r0).camera) f_0003da64(st(r0).camera, 0, 0, 0, sp);
    st(r0).camera = 0;
    return f_003575bc(r0, 0, 0, 0, sp);
}
// The screen state's part of a derived state's teardown (state): the same release of the root,
// the counted object and the camera state's part, run by states built on this base once their own
// members are gone.
GUEST_FN(f_000b9144) { return f_003350ec(r0, 0, 0, 0, sp); }
GUEST_FN(f_00335298) {
    f_003350ec(r0, 0, 0, 0, sp);
    uielem::global_free(r0, sp);
    return ret(r0);
}

// Deleting destructors of records with nothing to destroy.
GUEST_FN(f_00335018) {
    uielem::global_free(r0, sp);
    return ret(r0);
}
GUEST_FN(f_0033502c) {
    uielem::global_free(r0, sp);
    return ret(r0);
}

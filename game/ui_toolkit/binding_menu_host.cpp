// The binding menu's host: the screen state that owns the one binding menu as its root. Switched
// on the first time, it builds the menu, installs its back callback (the host switching itself
// off) and attaches it to the binding registry; while off it neither draws nor takes touches.
// Also the static list of paths the host hands to its path function.
#include "game/core/kernel_types.h"
#include "game/render/render3d_types.h"
#include "game/shell/state_types.h"
#include "game/ui_toolkit/binding_menu_layout.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

namespace {

// The argument of the screen-state base the host is built on.
constexpr u32 HOST_BASE_ARGUMENT = 0;
constexpr u32 HOST_RECTS_OFFSET = 68;
// The word of the drawing object the draw gate sets before the layer is drawn: the renderer's
// draw-call budget (-1, none), the word the framework's frame setting also writes.
constexpr u32 DRAWING_LAYER_WORD = offsetof(SceneRenderer, draw_budget);
constexpr u32 MENU_SIZE = sizeof(BindingMenu);

struct BindingMenuHost {
    AppState state;
    u32 counted;       // +20
    SharedSlot root;   // +24
    SharedSlot style;  // +36
    SharedSlot menu;   // +48
    u8 enabled;        // +60
    u32 words[4];      // +64..+76
};
static_assert(offsetof(BindingMenuHost, root) == 24 && offsetof(BindingMenuHost, menu) == HOST_MENU_OFFSET);
static_assert(offsetof(BindingMenuHost, enabled) == HOST_ENABLED_OFFSET &&
              offsetof(BindingMenuHost, words) == 64);
static_assert(sizeof(BindingMenuHost) <= BINDING_MENU_HOST_SIZE);

BindingMenuHost& host_at(u32 a) { return ref<BindingMenuHost>(a); }

// A member call with a boolean argument: {function, adjustment, object, argument byte}.
struct BoolMemberCall {
    u32 function;
    u32 adjustment;
    u32 object;
    u8 argument;
};
static_assert(sizeof(BoolMemberCall) == 16);

// The paths of the host's path list: the root page.
const char16_t kRootPath[] = u"";
const char16_t* const kHostPaths[] = {kRootPath};

struct {
    u32 guard;
    u32 holder[5];
} g_host_paths;

// The host path function (path): the attached menu shows the path's page, so a menu switched off
// comes back at its root.
uint64_t show_path(u32 r0, u32, u32, u32, u32 sp) {
    const u32 registry = binding_registry();
    if (!registry) return ret(0);
    SharedPtr target{0, 0};
    f_0030797c(gaddr(&target), registry + offsetof(UiBindingRegistry, target), 0, 0, sp);
    if (target.obj) f_003108fc(target.obj, r0, 0, 0, sp);
    shared_release(target, sp);
    return ret(0);
}

u32 g_show_path_stub = 0;
u32 show_path_address() {
    const u32 index = (g_show_path_stub - g_stub_region) / 4;
    if (g_show_path_stub == 0 || index >= nstubs || g_stub_fns[index] != show_path)
        g_show_path_stub = make_stub("binding_menu_show_path", show_path);
    return g_show_path_stub;
}

// The registry's live target (empty when none).
SharedPtr registry_target(u32 sp) {
    SharedPtr target{0, 0};
    const u32 registry = binding_registry();
    if (registry)
        f_0030797c(gaddr(&target), registry + offsetof(UiBindingRegistry, target), 0, 0, sp);
    else
        shared_make_empty(target, sp);
    return target;
}

}  // namespace

// The host: destructors, the touch gate where states take notifications, nothing to update, the
// draw gate, the root's update on the tick, never opaque, the base's enter, and the two
// one-argument operations passed to the root (the layer draw reaches the root's draw).
GUEST_TABLE(vt_BindingMenuHost, f_00313600, f_00313c48, f_003135cc, f_0034dbc0, f_003135e4, f_00334fc4,
            f_0030eaa4, f_0034dbc4, f_00334f84, f_00334f68);
// The screen-state part below the host.
GUEST_TABLE(vt_BindingMenuHostState, f_00313a84, f_00313bc4, f_003135cc, f_0034dbc0, f_003135e4, f_00334fc4,
            f_0030eaa4, f_0034dbc4, f_00334f84, f_00334f68);
// The back callback: a heap member call with its boolean argument.
GUEST_TABLE(vt_HostBackCallback, f_003136ac, f_003134b4);

// ---- construction and destruction ----

// Constructor (host): disabled, no menu yet.
GUEST_FN(f_00313b00) {
    f_00346df4(r0, HOST_BASE_ARGUMENT, 0, 0, sp);
    auto& h = host_at(r0);
    h.state.vtable = gaddr(vt_BindingMenuHost);
    shared_make_empty(h.menu.ptr, sp);
    h.menu.unused = 0;
    for (u32& w : h.words) w = 0;
    h.enabled = 0;
    return ret(r0);
}

// Destructor (host): the rectangle block, the menu, then the screen-state part.
GUEST_FN(f_00313600) {
    auto& h = host_at(r0);
    h.state.vtable = gaddr(vt_BindingMenuHost);
    if (const u32 block = ref<u32>(r0 + HOST_RECTS_OFFSET)) f_0027e660(block, 0, 0, 0, sp);
    shared_release(h.menu.ptr, sp);
    return f_00313a84(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00313c48) {
    f_00313600(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Destructor of the screen-state part: the style slot, then the screen state (root, counted
// object, state base).
GUEST_FN(f_00313a84) {
    auto& h = host_at(r0);
    h.state.vtable = gaddr(vt_BindingMenuHostState);
    shared_release(h.style.ptr, sp);
    return f_003350ec(r0, 0, 0, 0, sp);
}
GUEST_FN(f_00313bc4) {
    f_00313a84(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- switching ----

// Switch the host on (non-zero) or off (host, on).
GUEST_FN(f_00313a18) {
    auto& h = host_at(r0);
    const u8 on = u8(r1);
    if (h.enabled == on) return ret(0);
    h.enabled = on;
    if (on) {
        f_003138d8(r0, 0, 0, 0, sp);
        binding_menu_calls_drain(sp);
        return ret(0);
    }
    SharedPtr target = registry_target(sp);
    if (target.obj && target.obj == h.menu.ptr.obj) f_00310c4c(0, 0, 0, 0, sp);
    shared_release(target, sp);
    return ret(0);
}

// Create and attach the menu (host), the first time only: answers the address of the menu slot.
GUEST_FN(f_003138d8) {
    auto& h = host_at(r0);
    const u32 slot = r0 + HOST_MENU_OFFSET;
    if (h.menu.ptr.obj) return ret(slot);
    u32 menu = default_allocate(MENU_SIZE, sp);
    if (menu) menu = lo32(f_00310e8c(menu, 0, 0, 0, sp));
    if (!menu) return ret(slot);
    SharedPtr made{0, 0};
    shared_make_owning(made, menu, gaddr(vt_MenuNodeBlock), sp);
    f_0031373c(r0, gaddr(&made), 0, 0, sp);
    shared_release(made, sp);
    SharedPtr target = registry_target(sp);
    if (!target.obj) f_0030787c(binding_registry(), slot, 0, 0, sp);
    shared_release(target, sp);
    return ret(slot);
}

// Install a menu (host, menu SharedPtr): the host's root, with the back callback of the host.
GUEST_FN(f_0031373c) {
    auto& h = host_at(r0);
    const auto& given = ref<SharedPtr>(r1);
    if (given.obj != h.menu.ptr.obj || given.ctrl != h.menu.ptr.ctrl) {
        SharedPtr copy{0, 0};
        shared_copy(copy, given);
        std::swap(copy, h.menu.ptr);
        shared_release(copy, sp);
    }
    const u32 menu = h.menu.ptr.obj;
    if (!menu) return ret(0);
    auto& w = ref<UiWidget>(menu);
    w.leftMargin.stretch = 0;
    w.rightMargin.stretch = 1;
    SharedPtr root{0, 0};
    shared_copy(root, h.menu.ptr);
    f_00335040(r0, gaddr(&root), 0, 0, sp);
    shared_release(root, sp);

    BoolMemberCall call{};
    f_00313720(gaddr(&call), guest_word_value(GuestWord(f_00313a18)), 0, r0, sp);
    const u32 block = lo32(f_0027e8e8(sizeof(BoolMemberCall), 0, 0, 0, sp));
    if (!block) return ret(0);
    ref<BoolMemberCall>(block) = call;
    CallbackHolder back{gaddr(vt_HostBackCallback), {block, 0, 0}};
    f_003100d0(menu, gaddr(&back), 0, 0, sp);
    callback_destroy(back, sp);
    return ret(0);
}

// Fill a member call with the argument false (record, function, adjustment, object).
GUEST_FN(f_00313720) {
    ref<BoolMemberCall>(r0) = {r1, r2, r3, 0};
    return ret(r0);
}

// Invoker of the heap member call (storage): function(object, argument).
GUEST_FN(f_003134b4) {
    const auto& call = ref<BoolMemberCall>(ref<u32>(r0));
    const u32 object = member_call_object(call.object, call.adjustment);
    return call_ind(member_call_function(object, call.function, call.adjustment), object, call.argument, 0, 0,
                    sp);
}

// Its manager (source, destination, operation).
GUEST_FN(f_003136ac) { return manage_heap_record(r0, r1, r2, sizeof(BoolMemberCall), sp); }

// ---- touch and draw gates ----

// Touch (host, event, extra): only while on; the root answers. Menu calls that registrations on
// other threads left for this thread are made first, and the menu is dispatched under the
// registry's lock so that no registration changes it meanwhile.
GUEST_FN(f_003135cc) {
    if (!host_at(r0).enabled) return ret(0);
    binding_menu_calls_drain(sp);
    TrackerLock lock(sp);
    return ret(lo32(f_00334fa0(r0, r1, r2, r3, sp)) & 0xFF);
}

// Draw (host, drawing word, second): only while on, the state's layer.
GUEST_FN(f_003135e4) {
    if (!host_at(r0).enabled) return ret(0);
    binding_menu_calls_drain(sp);
    TrackerLock lock(sp);
    if (const u32 drawing = ref<u32>(r1)) ref<s32>(drawing + DRAWING_LAYER_WORD) = -1;
    f_0035761c(r0, r1, u32(-1), 0, sp);
    return ret(0);
}

// ---- the host's paths ----

// The host path function for every path of the host's list.
GUEST_FN(f_00310c4c) {
    CallbackHolder holder{};
    if (const u32 manager = ref<u32>(gaddr(vt_CallbackFunction)))
        call_ind(manager, gaddr(holder.storage), gaddr(holder.storage), CallbackOp::Destroy, 0, sp);
    holder.manager = gaddr(vt_CallbackFunction) | CALLBACK_PLAIN;
    holder.storage[0] = show_path_address();
    const u32 list = lo32(f_003109b4(0, 0, 0, 0, sp));
    if (!list) return ret(0);
    const auto& v = ref<ObjectVector>(list);
    for (u32 e = v.begin; e < v.end; e += sizeof(WString)) callback_invoke(holder, e, 0, 0, sp);
    return ret(0);
}

// The host's path list (its vector), built on first use with one path.
GUEST_FN(f_003109b4) { return ret(path_list_get(gaddr(&g_host_paths), kHostPaths, 1, sp)); }

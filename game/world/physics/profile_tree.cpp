// The physics profile tree fed by the library's profile-zone hooks, and the library's iterator
// operations over it.
#include "game/world/physics/profile_tree.h"

#include <LinearMath/btQuickprof.h>

#include <chrono>
#include <new>
#include <thread>

#include "protos.h"

namespace {

constexpr char ROOT_NAME[] = "Root";

ProfileNode& node(u32 n) { return ref<ProfileNode>(n); }

u64 now_ticks() {
    return u64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count());
}

u32 new_node(const char* name, u32 parent) {
    auto* n = new (std::nothrow) ProfileNode{};
    if (!n) return 0;
    n->name = gaddr(name);
    n->parent = parent;
    return gaddr(n);
}

u32 g_root = 0;
u32 g_current = 0;
std::thread::id g_thread;
bool g_installed = false;

// The child of `parent` for the zone (the library passes the same literal each time), made
// first in the list when it is new.
u32 sub_node(u32 parent, const char* name) {
    for (u32 c = node(parent).child; c; c = node(c).sibling)
        if (node(c).name == gaddr(name)) return c;
    const u32 n = new_node(name, parent);
    if (!n) return 0;
    node(n).sibling = node(parent).child;
    node(parent).child = n;
    return n;
}

void free_children(u32 parent) {
    for (u32 c = node(parent).child; c;) {
        const u32 next = node(c).sibling;
        free_children(c);
        delete ptr<ProfileNode>(c);
        c = next;
    }
    node(parent).child = 0;
}

void hook_enter(const char* name) {
    if (std::this_thread::get_id() == g_thread) profile_tree::enter_zone(name);
}
void hook_leave() {
    if (std::this_thread::get_id() == g_thread) profile_tree::leave_zone();
}

}  // namespace

namespace profile_tree {

u32 root() {
    if (!g_root) g_root = g_current = new_node(ROOT_NAME, 0);
    return g_root;
}

void clear() {
    if (!g_root) return;
    free_children(g_root);
    ProfileNode& r = node(g_root);
    r.totalCalls = 0;
    r.totalTime = 0;
    r.recursion = 0;
    g_current = g_root;
}

void enter_zone(const char* name) {
    if (!root()) return;
    if (node(g_current).name != gaddr(name)) {
        const u32 n = sub_node(g_current, name);
        if (!n) return;
        g_current = n;
    }
    ProfileNode& c = node(g_current);
    c.totalCalls++;
    if (c.recursion++ == 0) c.startTicks = now_ticks();
}

void leave_zone() {
    if (!g_current || g_current == g_root) return;
    ProfileNode& c = node(g_current);
    if (--c.recursion > 0) return;
    c.recursion = 0;
    c.totalTime += float(double(now_ticks() - c.startTicks) / 1e6);
    g_current = c.parent;
}

void install_hooks() {
    root();
    g_thread = std::this_thread::get_id();
    if (g_installed) return;
    g_installed = true;
    btSetCustomEnterProfileZoneFunc(hook_enter);
    btSetCustomLeaveProfileZoneFunc(hook_leave);
}

}  // namespace profile_tree

// Iterator: first child of the current parent.
GUEST_FN(f_0026bc4c) {
    auto& it = ref<ProfileIterator>(r0);
    it.child = it.parent ? node(it.parent).child : 0;
    return ret(r0);
}

// Iterator: next child.
GUEST_FN(f_0026bc5c) {
    auto& it = ref<ProfileIterator>(r0);
    if (it.child) it.child = node(it.child).sibling;
    return ret(r0);
}

// Iterator: no current child.
GUEST_FN(f_0026bc6c) { return ret(ref<ProfileIterator>(r0).child == 0 ? 1 : 0); }

// Iterator: make child `index` the current parent (no change when there is no such child).
GUEST_FN(f_0026bc7c) {
    auto& it = ref<ProfileIterator>(r0);
    s32 index = s32(r1);
    it.child = it.parent ? node(it.parent).child : 0;
    while (it.child && index != 0) {
        index--;
        it.child = node(it.child).sibling;
    }
    if (it.child) {
        it.parent = it.child;
        it.child = node(it.parent).child;
    }
    return ret(r0);
}

// Iterator: back to the parent's parent (the root stays the root).
GUEST_FN(f_0026bcd0) {
    auto& it = ref<ProfileIterator>(r0);
    if (it.parent && node(it.parent).parent) it.parent = node(it.parent).parent;
    it.child = it.parent ? node(it.parent).child : 0;
    return ret(r0);
}

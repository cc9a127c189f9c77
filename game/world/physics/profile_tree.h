// The physics profile tree: the installed physics library keeps no profile of its own, so its
// profile-zone hooks feed this tree, and the game walks it with the library's iterator
// operations. Zones are recorded on the thread that installed the hooks; nodes live until exit.
#pragma once

#include <cstddef>

#include "guest.h"

// One zone (guest-readable): its name (the library's 8-bit literal), calls, total time in
// milliseconds, and its links.
struct ProfileNode {
    u32 name;
    s32 totalCalls;
    float totalTime;
    s32 recursion;
    u32 parent;
    u32 child;    // first child
    u32 sibling;  // next child of the same parent
    u32 pad;
    u64 startTicks;
};
static_assert(offsetof(ProfileNode, totalTime) == 8 && offsetof(ProfileNode, child) == 20);

// The iterator the game allocates (8 bytes): the current parent and the current child.
struct ProfileIterator {
    u32 parent;
    u32 child;
};
static_assert(sizeof(ProfileIterator) == 8);

namespace profile_tree {

// Routes the library's profile zones into the tree from now on (idempotent); the calling thread
// becomes the profiled one.
void install_hooks();
// The root node ("Root"), made on first use.
u32 root();
// Forgets every zone: the root is left without children or counts and becomes the current zone.
// Iterators over the forgotten zones must not be used afterwards.
void clear();
// The library's zone hooks, also callable directly.
void enter_zone(const char* name);
void leave_zone();

}  // namespace profile_tree

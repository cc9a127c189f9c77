// Steps the scripted world objects share.
#include "game/entities/scripted/scripted_support.h"

#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "protos.h"

namespace scripted {

namespace {
// Slot of a counted scene object that adds a reference.
constexpr u32 kAddReference = 3;
}  // namespace

u32 placement_model(u32 e) {
    const u32 placement = ref<Entity>(e).placement.ptr.obj;
    return placement ? ref<u32>(placement + PLACEMENT_MODEL) : 0;
}

void store_node(u32& member, u32 node, u32 sp) {
    if (node == member) return;
    // The new node gains its reference before the old one is released, so a node kept alive only
    // through the old one survives the swap.
    if (node) vcall(node, kAddReference, 0, 0, 0, sp);
    const u32 old = member;
    member = node;
    f_0003da64(old, 0, 0, 0, sp);
}

void release_node(u32& member, u32 sp) {
    // The member is cleared before the release runs, so code reached from it finds 0 here, not the
    // outgoing node.
    const u32 old = member;
    member = 0;
    f_0003da64(old, 0, 0, 0, sp);
}

u32 find_in_model(u32 e, const char16_t* name, u32 recursive, u32 sp) {
    const u32 model = placement_model(e);
    if (!model) return 0;
    cu::LocalText n(name, sp);
    return lo32(f_00058e54(n.addr(), model, recursive, 0, sp));
}

void show(u32 node, bool on, u32 sp) {
    if (node) f_003674c0(node, on ? 1 : 0, 0, 0, sp);
}

void register_links(u32 e, const char16_t* key, u32 sp) {
    cu::LocalText k(key, sp);
    SharedPtr none{};
    // The empty pointer is passed by address, so it must stay alive until the call returns and is
    // released only afterwards.
    ent::shared_empty(none, sp);
    f_0017d5f0(e, k.addr(), gaddr(&none), 0, sp);
    shared_release(none, sp);
}

// The offset counts bytes, and the word comes back as raw bits without float conversion.
u32 tuning_word(u32 offset, u32 sp) { return ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + offset); }

}  // namespace scripted

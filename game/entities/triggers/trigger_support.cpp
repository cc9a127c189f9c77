// Steps the trigger classes share.
#include "game/entities/triggers/trigger_support.h"

#include <cstdio>

#include "game/camera/utility_support.h"
#include "game/entities/entity_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/world/physics/body_adapter.h"
#include "protos.h"

namespace trig {

u32 placement_record(u32 e, u32 offset) {
    const u32 placement = ref<Entity>(e).placement.ptr.obj;
    // The offset counts bytes from the placement's start; the word there is returned unchanged, so
    // callers test a single 0 for both missing cases.
    return placement ? ref<u32>(placement + offset) : 0;
}

void report_missing(u32 e, const char* what) {
    std::fprintf(stderr, "[ENTITY] missing_record=%s type=%u\n", what, ref<Entity>(e).typeId);
}

u32 player(u32 e, u32 sp) { return lo32(f_00177ff8(e, 0, 0, 0, sp)); }

void lock_controls(u32 player, u32 bits, bool on, u32 sp) {
    if (player) f_001977d8(player, bits, on ? 1 : 0, 0, sp);
}

void player_action(u32 player, u32 name, u32 sp) {
    if (player) f_001949f4(player, name, 0, 0, sp);
}

bool is(u32 text, const char16_t* literal, u32 sp) {
    // The literal is wrapped in a local text whose address the comparison takes, so it must
    // outlive that call.
    cu::LocalText l(literal, sp);
    return cu::wstr_equal(text, l.addr(), sp);
}

// The record's own address serves as the text, because its name sits at offset 0; a zero on either
// side never matches.
bool names(u32 record, u32 name, u32 sp) { return record && name && cu::wstr_equal(name, record, sp); }

void flags(u32 e, u32 bits, bool on, u32 sp) { f_00178014(e, bits, on ? 1 : 0, 0, sp); }

void finish(u32 e, u32 sp) {
    // The gone mark is made while the entity is still in the world; removal comes last.
    f_0017fb08(e, 0, 0, 0, sp);
    vcall(e, EntitySlot::Remove, 0, 0, 0, sp);
}

void world_bits(u32 e, u32 bits, bool on, u32 sp) {
    const u32 world = ref<Entity>(e).world;
    if (on)
        f_0021b798(world, bits, 0, 0, sp);
    else
        f_0021b774(world, bits, 0, 0, sp);
}

void bind_use(u32 interactable, u32 descriptor, u32 member, u32 self, u32 sp) {
    // Plain data: the interactable copies the three words and never destroys them.
    CallbackHolder h{};
    // With member 0 the holder stays zeroed, manager included, which is how unbind_linked clears a
    // callback.
    if (member) h = {descriptor | CALLBACK_PLAIN, {member, 0, self}};
    vcall(interactable, INTERACTABLE_SLOT_USE_CALLBACK, gaddr(&h), gaddr(&h.storage[0]), h.manager, sp);
}

s32 find(u32 text, u32 literal, u32 units) {
    const WString& t = ref<WString>(text);
    const u32 n = wstring_length(t);
    if (units > n) return -1;
    const char16_t* a = ptr<char16_t>(t.begin);
    const char16_t* b = ptr<char16_t>(literal);
    // The bound keeps i + k inside the text: with n = 5 and units = 2, i stops at 3 and the last
    // read is a[4]. Zero units match at once and give 0.
    for (u32 i = 0; i + units <= n; i++) {
        u32 k = 0;
        while (k < units && a[i + k] == b[k]) k++;
        if (k == units) return s32(i);
    }
    return -1;
}

// Only the low byte carries the answer, so a result of 0x100 counts as false.
bool linked(u32 e, u32 record, u32 sp) { return lo32(f_0017b764(e, record, 0, 0, sp)) & 0xFF; }
bool interactable(u32 e, u32 sp) { return lo32(vcall(e, EntitySlot::Interactable, 0, 0, 0, sp)) & 0xFF; }

void unbind_linked(u32 self, u32 record, u32 sp) {
    each_world_entity(self, [&](u32 e) {
        if (interactable(e, sp) && linked(e, record, sp)) bind_use(e, 0, 0, 0, sp);
        // Returning true keeps the walk going, so every match is cleared, not just the first.
        return true;
    });
}

GuestTransform body_pose(u32 e) {
    GuestTransform t = ent::identity();
    if (const u32 body = ref<Entity>(e).body.ptr.obj) body_transform(body, gaddr(&t));
    return t;
}

}  // namespace trig

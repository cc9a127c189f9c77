// The store's small operations reached through tables: the type tests of the station and of the
// store screen's widgets, the operations of their owning control blocks, the offer source's count,
// availability and destructor, the bound-member callback through which the store screen makes its
// widgets, a static record's initialiser and two one-line answers.
#include <initializer_list>

#include "game/ui_widgets/stations/store_station_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest.h"
#include "guest_data.h"
#include "protos.h"

namespace {

uint64_t answers(u32 id, u32 root, std::initializer_list<u32> ids) {
    for (u32 own : ids)
        if (id == own) return ret(1, id);
    return ret(id == root ? 1 : 0, id);
}

uint64_t delete_block(u32 block, u32 sp) {
    f_0027e660(block, 0, 0, 0, sp);
    return ret(block);
}

uint64_t dispose_held(u32 block, u32 slot, u32 sp) {
    if (const u32 obj = ref<u32>(block + widgetshared::OWNED_OBJECT)) vcall(obj, slot, 0, 0, 0, sp);
    ref<u32>(block + widgetshared::OWNED_OBJECT) = 0;
    return ret(block);
}

void release(SharedPtr& p, u32 sp) { widgetshared::release(gaddr(&p), 1, sp); }

}  // namespace

// ---- type tests (object, id) -> bool in r0, the id in r1 ----

GUEST_FN(f_000a0a48) {
    return answers(r1, ENTITY_CLASS_ID, {StoreTypeId::Station, StoreTypeId::Station + 9});
}
GUEST_FN(f_000a4ed4) {
    return answers(r1, WidgetTypeId::Root, {StoreTypeId::ThroughButton, StoreTypeId::ThroughButton + 33032});
}
GUEST_FN(f_000a4f14) { return answers(r1, WidgetTypeId::Root, {StoreTypeId::WidgetA}); }
GUEST_FN(f_000a4f40) { return answers(r1, WidgetTypeId::Root, {StoreTypeId::WidgetB}); }
GUEST_FN(f_000a4f6c) { return answers(r1, WidgetTypeId::Root, {StoreTypeId::WidgetC}); }
GUEST_FN(f_000a4f98) {
    return answers(r1, WidgetTypeId::Root, {StoreTypeId::ThroughPanel, StoreTypeId::ThroughPanel + 32996});
}
GUEST_FN(f_000a4fd8) {
    return answers(r1, WidgetTypeId::Root,
                   {StoreTypeId::ThroughOwnerBound, StoreTypeId::ThroughOwnerBound + 33028});
}
GUEST_FN(f_000a5018) {
    return answers(r1, WidgetTypeId::Root,
                   {StoreTypeId::ThroughContent, StoreTypeId::ThroughContent + 32994});
}

// ---- owning control blocks ----

// Destroy: nothing to release; the first two arguments come back unchanged.
GUEST_FN(f_000a0b44) { return ret(r0, r1); }
GUEST_FN(f_000a0b48) { return ret(r0, r1); }
GUEST_FN(f_000a0b4c) { return ret(r0, r1); }
GUEST_FN(f_000a53dc) { return ret(r0, r1); }
GUEST_FN(f_000a53e0) { return ret(r0, r1); }
GUEST_FN(f_000a53e4) { return ret(r0, r1); }
GUEST_FN(f_000a53e8) { return ret(r0, r1); }
GUEST_FN(f_000a53ec) { return ret(r0, r1); }
GUEST_FN(f_000a53f0) { return ret(r0, r1); }

// Deleting destructors of the blocks (block) -> block.
GUEST_FN(f_000a0c10) { return delete_block(r0, sp); }
GUEST_FN(f_000a0c24) { return delete_block(r0, sp); }
GUEST_FN(f_000a0c38) { return delete_block(r0, sp); }
GUEST_FN(f_000a5514) { return delete_block(r0, sp); }
GUEST_FN(f_000a5528) { return delete_block(r0, sp); }
GUEST_FN(f_000a553c) { return delete_block(r0, sp); }
GUEST_FN(f_000a5550) { return delete_block(r0, sp); }
GUEST_FN(f_000a5564) { return delete_block(r0, sp); }
GUEST_FN(f_000a5578) { return delete_block(r0, sp); }

// Dispose of the held object (block): its deleting destructor, then the block forgets it. The
// last one serves classes whose first slot is the type test (deleting destructor in slot 2).
GUEST_FN(f_000a0b50) { return dispose_held(r0, 1, sp); }
GUEST_FN(f_000a0b80) { return dispose_held(r0, 1, sp); }
GUEST_FN(f_000a0bb0) { return dispose_held(r0, 1, sp); }
GUEST_FN(f_000a5424) { return dispose_held(r0, 1, sp); }
GUEST_FN(f_000a5454) { return dispose_held(r0, 1, sp); }
GUEST_FN(f_000a5484) { return dispose_held(r0, 1, sp); }
GUEST_FN(f_000a54b4) { return dispose_held(r0, 1, sp); }
GUEST_FN(f_000a54e4) { return dispose_held(r0, 1, sp); }
GUEST_FN(f_000a53f4) { return dispose_held(r0, 2, sp); }

// ---- the offer source ----

// Its table in the item list's slots: destructors, count, three fixed texts, availability, title,
// description, price, quantity, the item's kind and detail element names; slot 13 the entry's
// available byte.
GUEST_TABLE(vt_StoreOfferSource, f_000a0c4c, f_000a1cb4, f_000a0a84, f_000a1de0, f_000a1ecc, f_000a1fb8,
            f_000a0a98, f_000a1cf8, f_000a1d6c, f_000a39c8, f_000a3acc, f_000a143c, f_000a1458, f_000a0ab4);

// Number of entries (source).
GUEST_FN(f_000a0a84) {
    const StoreSource& s = ref<StoreSource>(r0);
    return ret((s.end - s.begin) >> 3);
}

// Whether entry i can be taken now (source, i), as a signed byte; the caller keeps i in range.
GUEST_FN(f_000a0ab4) { return ret(u32(s32(ref<StoreOffer>(ref<StoreSource>(r0).begin + 8 * r1).available))); }

// Availability through the source's own table (source, a, b): slot 13's low byte, sign-extended.
GUEST_FN(f_000a0a98) { return ret(u32(s32(s8(lo32(vcall(r0, 13, r1, r2, 0, sp)))))); }

// Complete destructor (source): back to the offer source's table, the entry storage freed.
GUEST_FN(f_000a0c4c) {
    StoreSource& s = ref<StoreSource>(r0);
    s.vtable = gaddr(vt_StoreOfferSource);
    if (s.begin) f_0027e644(s.begin, 0, 0, 0, sp);
    return ret(r0);
}

// ---- the bound-member callback ----

// A member pointer's two words (pair, code, adjustment).
GUEST_FN(f_000a0ac4) {
    ref<u32>(r0) = r1;
    ref<u32>(r0 + 4) = r2;
    return ret(r0);
}

// A bound-member functor's three words (functor, code, adjustment, object).
GUEST_FN(f_000a0ad4) {
    ref<u32>(r0) = r1;
    ref<u32>(r0 + 4) = r2;
    ref<u32>(r0 + 8) = r3;
    return ret(r0);
}

// The functor's manager (source, destination, operation): clone and move copy the three words;
// destroying has nothing to free.
GUEST_FN(f_000a0b08) {
    if ((r2 == 0 || r2 == 1) && r1)
        for (u32 i = 0; i < 3; i++) ref<u32>(r1 + 4 * i) = ref<u32>(r0 + 4 * i);
    return ret(r0);
}

// Calls a member operation (result, member pointer, object, first shared pointer; stack: the
// second): the object is adjusted by half the adjustment word; with its bit 0 set the code word
// is a byte offset into the adjusted object's table.
GUEST_FN(f_000a0de4) {
    const u32 result = r0, member = r1;
    const u32 code = ref<u32>(member), adjust = ref<u32>(member + 4);
    const u32 object = r2 + u32(s32(adjust) >> 1);
    const u32 target = adjust & 1 ? ref<u32>(ref<u32>(object) + code) : code;
    SharedPtr first, second;
    widgetshared::copy(first, ref<SharedPtr>(r3));
    widgetshared::copy(second, ref<SharedPtr>(stack_arg(sp, 0)));
    call_ind(target, result, object, gaddr(&first), gaddr(&second), sp);
    release(second, sp);
    release(first, sp);
    return ret(result);
}

// The functor's invoker (result, functor, first shared pointer, second shared pointer).
GUEST_FN(f_000a0e98) {
    const u32 result = r0, functor = r1;
    SharedPtr first, second;
    widgetshared::copy(first, ref<SharedPtr>(r2));
    widgetshared::copy(second, ref<SharedPtr>(r3));
    f_000a0de4(result, functor, ref<u32>(functor + 8), gaddr(&first), StackArgs(sp, {gaddr(&second)}).sp);
    release(second, sp);
    release(first, sp);
    return ret(result);
}

// ---- other rows ----

// The six-word static record of the store screen: two empty words, two open limits, two empty.
u32 g_store_static_record[6];
GUEST_FN(f_000a0be0) {
    const u32 v[6] = {0, 0, 2147483647u, 2147483647u, 0, 0};
    for (u32 i = 0; i < 6; i++) g_store_static_record[i] = v[i];
    return ret(r0, 2147483647u);
}

// The first word of an object; an operation that always answers true.
GUEST_FN(f_000a53d4) { return ret(ref<u32>(r0)); }
GUEST_FN(f_000a4ecc) { return ret(1); }

// The shared helpers of the behaviour states: destruction through the default allocator, request
// texts, and the class tables built from the base class's slots and a class's overrides.
#include "game/behaviour/behaviour_support.h"

#include <string>
#include <vector>

#include "guest_data.h"
#include "host.h"
#include "protos.h"

namespace beh {

namespace {

// The base class's operations. Slots without an operation of the base answer 0 (the library's
// shared small operation): no, nothing, or no clip report handled. GetName has no base
// implementation: every class answers its own name.
const fn_t kBaseSlots[CLASS_SLOTS] = {
    f_0026d178,  // OnClipFinished
    f_0026d178,  // IsModeState
    f_0015ff1c,  // destructor
    f_00160064,  // deleting destructor
    f_0015fef0,  // Enter
    f_0026d178,  // Exit
    f_001605c4,  // Covered
    f_00160204,  // Resume
    f_0015fc54,  // Update
    f_0015fc74,  // HandleEvent
    nullptr,     // GetName
    f_00160110,  // DebugDisplay
    f_0026d178, f_0026d178, f_0026d178, f_0026d178,
    f_0026d178,                          // AnswersQuery
    f_0026d178,                          // ConsumesHit
    f_0026d178,                          // BlocksHit
    f_0026d178,                          // ConsumesEvent
    f_0026d178,                          // PushesReaction
    f_0026d178,                          // OnPushedAway
    f_00160450,                          // React
    f_00160864,                          // RespondToEvent
    f_0026d178,                          // OnClipEvent
    f_0026d178, f_0026d178, f_0026d178,  // OnRangeStart, OnRangeProgress, OnRangeEnd
};

u32& table_word(ClassTables& t, u32 slot) {
    if (slot < EVENT_SLOT) return t.primary[slot];
    if (slot < RANGE_SLOT) return t.events[slot - EVENT_SLOT];
    return t.ranges[slot - RANGE_SLOT];
}

void fill(ClassTables& t, u32 slot, const Slot& s) {
    u32& word = table_word(t, slot);
    if (!s.fn) {
        word = 0;
        return;
    }
    if (const u32 a = guest_addr_of(s.fn)) {
        word = g_base + a;
        return;
    }
    keep_stub(t.stubs[slot], s.name, s.fn);
    word = t.stubs[slot];
}

void put(u32 state, const ClassTables& t) {
    BehaviourState& s = S(state);
    s.vtable = gaddr(t.primary);
    s.clipEventVtable = gaddr(t.events);
    s.clipRangeVtable = gaddr(t.ranges);
}

ClassTables g_base_tables;

}  // namespace

void destroy_state(u32 state, u32 sp) {
    if (!state) return;
    vcall(state, StateSlot::Destructor, 0, 0, 0, sp);
    gallocator_free(cu::default_allocator(sp), state, 0, sp);
}

void copy_name(WString& to, const WString& from, u32 sp) {
    to.alloc[0] = from.alloc[0];
    to.alloc[1] = from.alloc[1];
    f_0003dbb0(gaddr(&to), from.begin, from.end, 0, sp);
}

void set_request(u32 record, s32 kind, u32 state, const char16_t* name, u32 sp) {
    cu::LocalText text(name, sp);
    f_00161384(record, u32(kind), state, gaddr(&text.s), sp);
}

void install(u32 state, ClassTables& t, std::initializer_list<Override> overrides) {
    for (u32 i = 0; i < CLASS_SLOTS; i++) fill(t, i, Slot(kBaseSlots[i]));
    for (const Override& o : overrides) fill(t, o.slot, o.fn);
    put(state, t);
}

void install_base_tables(u32 state) { install(state, g_base_tables, {}); }

}  // namespace beh

namespace beh {

void fill_slot(u32& word, u32& stub, const Slot& s) {
    if (const u32 a = guest_addr_of(s.fn)) {
        word = g_base + a;
        return;
    }
    keep_stub(stub, s.name, s.fn);
    word = stub;
}

void install_over(u32 state, ClassTables& t, std::initializer_list<Override> overrides) {
    const BehaviourState& s = S(state);
    for (u32 i = 0; i < StateSlot::Count; i++) t.primary[i] = ref<u32>(s.vtable + 4 * i);
    for (u32 i = 0; i < ClipEventSlot::Count; i++) t.events[i] = ref<u32>(s.clipEventVtable + 4 * i);
    for (u32 i = 0; i < ClipRangeSlot::Count; i++) t.ranges[i] = ref<u32>(s.clipRangeVtable + 4 * i);
    for (const Override& o : overrides) fill(t, o.slot, o.fn);
    put(state, t);
}

}  // namespace beh

namespace beh {

uint64_t destroy_plain(u32 state, u32 sp) { return f_0015ffc0(state, 0, 0, 0, sp); }

uint64_t destroy_plain_and_delete(u32 state, u32 sp) {
    f_0015ffc0(state, 0, 0, 0, sp);
    cu::global_delete(state, sp);
    return ret(state);
}

uint64_t answer_name(u32 result, const char16_t* name, u32 sp) {
    cu::wstr_literal(ref<WString>(result), name, sp);
    return ret(result);
}

namespace {
struct NameLiteral {
    fn_t op;
    const char16_t* text;
};
// Filled while the program starts (before any state runs), read only afterwards.
std::vector<NameLiteral>& name_literals() {
    static std::vector<NameLiteral> all;
    return all;
}
}  // namespace

bool record_name_literal(fn_t op, const char16_t* text) {
    name_literals().push_back({op, text});
    return true;
}

const char16_t* name_literal(u32 op_word) {
    const u32 d = (op_word & ~1u) - g_base;
    if (d >= g_top || !g_dispatch) return nullptr;
    const fn_t op = g_dispatch[d >> 2];
    if (!op) return nullptr;
    for (const NameLiteral& n : name_literals())
        if (n.op == op) return n.text;
    return nullptr;
}

bool name_is(u32 name, const char16_t* text) {
    // Read in place: equal units up to the string's length, and the text ends there.
    const WString& w = ref<WString>(name);
    const u32 units = wstring_length(w);
    for (u32 i = 0; i < units; i++)
        if (!text[i] || ref<char16_t>(w.begin + 2 * i) != text[i]) return false;
    return !text[units];
}

}  // namespace beh

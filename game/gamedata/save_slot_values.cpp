// The keyed values of a save slot's document: flags and play-time counters of the slot values
// node, the mode setting, the saved level name, the key lists, the timed records, the records
// by name, and the transform arrays of entity and player nodes. Nothing here writes a file.
#include <utility>

#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "protos.h"

using namespace profilekeys;

namespace {

struct TypePair {
    u32 type;
    u32 extra;
};

constexpr u32 DOC_FLOAT = 10;
constexpr float ONE = 1.0f, ZERO = 0.0f;
// Matrix positions of the twelve stored floats: the first three of each row.
constexpr u32 kTransformPositions[TRANSFORM_FLOATS] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};

SaveSlot& slot_at(u32 s) { return ref<SaveSlot>(s); }

TypePair element_type(const DocValueRef& a, u32 sp) {
    TypePair t{0, 0};
    f_00335784(gaddr(&t), gaddr(&a), 0, 0, sp);
    return t;
}
u32 element_storage(const DocValueRef& a, u32 index, u32 sp) {
    return lo32(f_00335f9c(gaddr(&a), index, 0, 0, sp));
}

// The text of a mode code: T(-1) .. T(3), T(x) for every other code.
const char16_t* mode_text(s32 code) {
    if (code == -1) return kModeNone;
    if (code >= 0 && code <= 3) return kModeTexts[code];
    return kModeOther;
}

// Record by name under a records node: found, or made and linked when asked to.
void record_by_name(u32 result, SaveSlot& s, const DocCursor& records, u32 name, bool create, u32 sp) {
    auto& out = ref<DocCursor>(result);
    out = ps::child(records, name, sp);
    if (ps::valid(out) || !create) return;
    out = ps::new_node(s.document.ptr.obj, sp);
    ps::write_node_ref(records, name, out, sp);
}

}  // namespace

// ---- slot values ----

GUEST_FN(f_001ae628) { return ret(ps::read_bool(slot_at(r0).slotValuesNode, kSlotFlagB1, false, sp)); }
// The completion flag, as the menus test it.
GUEST_FN(f_001aea1c) { return ret(ps::read_bool(slot_at(r0).slotValuesNode, kSlotCompleted, false, sp)); }
GUEST_FN(f_001b04a0) {
    const DocCursor& n = slot_at(r0).slotValuesNode;
    if (!ps::has_member(n, kSlotFlagB3, sp)) return ret(0);
    return ret(ps::read_bool(n, kSlotFlagB3, false, sp));
}
GUEST_FN(f_001ae77c) { return ret(u32(ps::read_int(slot_at(r0).slotValuesNode, kSlotPlayTimeA, 0, sp))); }
GUEST_FN(f_001ae8cc) { return ret(u32(ps::read_int(slot_at(r0).slotValuesNode, kSlotPlayTimeB, 0, sp))); }

// Play time (slot, elapsed ms): both counters grow by the elapsed time.
GUEST_FN(f_001af1f8) {
    const DocCursor& n = slot_at(r0).slotValuesNode;
    for (const char16_t* key : {kSlotPlayTimeA, kSlotPlayTimeB})
        ps::write_int(n, key, ps::read_int(n, key, 0, sp) + s32(r1), sp);
    return ret(r0);
}

GUEST_FN(f_001ae3f0) {
    ps::write_bool(slot_at(r0).slotValuesNode, kSlotFlagB4, 1, sp);
    return ret(r0);
}
GUEST_FN(f_001ae50c) {
    ps::write_bool(slot_at(r0).slotValuesNode, kSlotCompleted, 1, sp);
    return ret(r0);
}

// Mode setting (slot): the code whose text is stored; 0 for a missing or unknown text.
GUEST_FN(f_001afbcc) {
    WString text{};
    ps::read_text(text, slot_at(r0).slotValuesNode, kSlotMode, sp);
    s32 code = 0;
    for (s32 c : {-1, 2, 0, 1, 3})
        if (ps::is_text(text, mode_text(c))) {
            code = c;
            break;
        }
    ps::free_text(text, sp);
    return ret(u32(code));
}

// Set the mode setting (slot, code).
GUEST_FN(f_001b0d3c) {
    WString text{};
    f_001b0990(gaddr(&text), r1, 0, 0, sp);
    ps::write_text(slot_at(r0).slotValuesNode, kSlotMode, text, sp);
    ps::free_text(text, sp);
    return ret(r0);
}

// Mode text (result, code): a new string with the code's text.
GUEST_FN(f_001b0990) {
    ps::make_text(ref<WString>(r0), mode_text(s32(r1)), sp);
    return ret(r0);
}

// Saved level name (result, slot): empty when none is stored.
GUEST_FN(f_001aeb70) {
    ps::read_text(ref<WString>(r0), slot_at(r1).saveGameNode, kGameLevel, sp);
    return ret(r0);
}

// ---- key lists ----

// Append to the first key list (slot, key text): true when the element took the text; the list
// has grown by one element either way.
GUEST_FN(f_001adb34) {
    DocValueRef& list = slot_at(r0).keyListA;
    const u32 n = ps::array_count(list, sp);
    f_003358f0(gaddr(&list), n + 1, 0, 0, sp);
    const TypePair t = element_type(list, sp);
    const u32 at = element_storage(list, n, sp);
    if (!at) return ret(0);
    return ret(lo32(f_00344c18(list.document, at, gaddr(&t), r1, sp)) & 0xFF);
}

// Search the first key list (slot, text): true at the first element with the same text.
GUEST_FN(f_001ae0d4) {
    const DocValueRef& list = slot_at(r0).keyListA;
    const WString& wanted = ref<WString>(r1);
    WString empty{};
    ps::make_text(empty, u"", sp);
    bool found = false;
    for (u32 i = 0; !found && i < ps::array_count(list, sp); i++) {
        WString text{};
        f_00094614(gaddr(&text), gaddr(&list), gaddr(&i), gaddr(&empty), sp);
        found = ps::same_text(text, wanted);
        ps::free_text(text, sp);
    }
    ps::free_text(empty, sp);
    return ret(found ? 1 : 0);
}

// Key list group (result reference, slot, index 0 to 5).
GUEST_FN(f_001adba4) {
    u32 index = r2;
    f_0033d2e8(r0, gaddr(&slot_at(r1).keyListGroups), gaddr(&index), 0, sp);
    return ret(r0);
}

// ---- timed records ----

GUEST_FN(f_001adb24) { return ret(ps::array_count(slot_at(r0).timedRecords, sp)); }
GUEST_FN(f_001adb2c) {
    f_003358f0(gaddr(&slot_at(r0).timedRecords), r1, 0, 0, sp);
    return ret(r0);
}

// Write a timed record (slot, index, first name, second name; stack: value): a new node, its
// element refers to it. An index past the array's end stores nothing.
GUEST_FN(f_001aeeb0) {
    SaveSlot& s = slot_at(r0);
    const DocValueRef& list = s.timedRecords;
    const u32 at = element_storage(list, r1, sp);
    if (!at) return ret(r0);
    const DocCursor record = ps::new_node(s.document.ptr.obj, sp);
    ps::write_text(record, kTimedFirst, ref<WString>(r2), sp);
    ps::write_text(record, kTimedSecond, ref<WString>(r3), sp);
    ps::write_int(record, kTimedValue, s32(stack_arg(sp, 0)), sp);
    const TypePair t = element_type(list, sp);
    f_00344bc4(list.document, at, gaddr(&t), gaddr(&record), sp);
    return ret(r0);
}

// Read a timed record (slot, index, first name result, second name result; stack: value result).
GUEST_FN(f_001af668) {
    u32 index = r1;
    DocCursor record{0, -1, -1, 0};
    f_0033d378(gaddr(&record), gaddr(&slot_at(r0).timedRecords), gaddr(&index), 0, sp);
    for (auto [result, key] : {std::pair{r2, kTimedFirst}, std::pair{r3, kTimedSecond}}) {
        WString text{};
        ps::read_text(text, record, key, sp);
        ps::assign_text(ref<WString>(result), text, sp);
        ps::free_text(text, sp);
    }
    ref<s32>(stack_arg(sp, 0)) = ps::read_int(record, kTimedValue, 0, sp);
    return ret(r0);
}

// ---- records by name ----

GUEST_FN(f_001b1068) {
    SaveSlot& s = slot_at(r1);
    record_by_name(r0, s, s.entityRecordsNode, r2, r3 != 0, sp);
    return ret(r0);
}
GUEST_FN(f_001b1178) {
    SaveSlot& s = slot_at(r1);
    record_by_name(r0, s, s.objectRecordsNode, r2, r3 != 0, sp);
    return ret(r0);
}

// Remove an entity record (slot, name): true when it was there.
GUEST_FN(f_001b0fd0) {
    DocCursor& records = slot_at(r0).entityRecordsNode;
    if (!ps::has_member(records, r1, sp)) return ret(0);
    return ret(lo32(f_0033c460(gaddr(&records), r1, 0, 0, sp)) & 0xFF);
}

// ---- transforms ----

// Write a transform (node, key, 4x4 matrix): twelve floats, in a new array when the member holds
// no array of twelve.
GUEST_FN(f_001adca4) {
    const DocCursor& node = ref<DocCursor>(r0);
    DocValueRef a = ps::array_at(node, r1, sp);
    if (a.node == -1 || ps::array_count(a, sp) != TRANSFORM_FLOATS) {
        a = ps::new_array(node.document, DOC_FLOAT, TRANSFORM_FLOATS, sp);
        ps::write_array_ref(node, r1, a, sp);
    }
    const TypePair t = element_type(a, sp);
    for (u32 i = 0; i < TRANSFORM_FLOATS; i++)
        if (const u32 at = element_storage(a, i, sp))
            f_0034478c(a.document, at, gaddr(&t), r2 + 4 * kTransformPositions[i], sp);
    return ret(r0);
}

// Read a transform (result matrix, node, key): the identity unless the member holds twelve
// values; a value that does not read as a float gives 0.
GUEST_FN(f_001afdf4) {
    float* m = ptr<float>(r0);
    for (u32 i = 0; i < 16; i++) m[i] = (i % 5 == 0 && i < 15) ? ONE : ZERO;
    const DocValueRef a = ps::array_at(ref<DocCursor>(r1), r2, sp);
    if (a.node == -1 || ps::array_count(a, sp) != TRANSFORM_FLOATS) return ret(r0);
    const TypePair t = element_type(a, sp);
    for (u32 i = 0; i < TRANSFORM_FLOATS; i++) {
        float v = ZERO;
        const u32 at = element_storage(a, i, sp);
        const bool read =
            t.type != 0 && at &&
            (lo32(f_00343adc(a.document, u32(a.node), 0, at, StackArgs(sp, {gaddr(&t), gaddr(&v)}).sp)) &
             0xFF);
        m[kTransformPositions[i]] = read ? v : ZERO;
    }
    return ret(r0);
}

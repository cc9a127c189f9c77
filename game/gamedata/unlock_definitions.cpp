// The unlock definitions: at start-up the level flags are reset to four clear flags per level
// of the level registry and every definition of the unlock definition document becomes an
// entry of the unlock table, with the condition of its kind and the names it depends on. A
// condition whose level, flag or counter index lies outside the table is not made (the entry
// then unlocks only by name). Also the display text of an entry.
#include <cstdio>

#include "game/gamedata/level_registry_layout.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "game/gamedata/unlock_kinds.h"
#include "guest_data.h"
#include "protos.h"

using namespace profilekeys;
using unlockkinds::Params;
using unlockkinds::Value;

extern u32 vt_UnlockEntryBlock[3];

// The base condition (before a kind's table replaces it) and the thirteen kinds: 0 counting-kind
// test, 1 test, 2 current value.
extern u32 vt_UnlockConditionBase[3];
GUEST_TABLE(vt_UnlockConditionBase, f_001fbfec, f_00205224, f_001fc254);
extern u32 vt_UnlockLevelFlag[3], vt_UnlockCount68[3], vt_UnlockRepeat72[3], vt_UnlockCount76[3],
    vt_UnlockCount80[3], vt_UnlockTotal84[3], vt_UnlockTableC[3], vt_UnlockTableD[3], vt_UnlockTableA[3],
    vt_UnlockTableB[3], vt_UnlockTableF[3], vt_UnlockTableE[3], vt_UnlockCount280[3];
GUEST_TABLE(vt_UnlockLevelFlag, f_001fbfe4, f_002052c8, f_001fc254);
GUEST_TABLE(vt_UnlockCount68, f_001fbfec, f_00205224, f_001fbff4);
GUEST_TABLE(vt_UnlockRepeat72, f_001fbfec, f_00205224, f_001fc23c);
GUEST_TABLE(vt_UnlockCount76, f_001fbfec, f_00205224, f_001fc02c);
GUEST_TABLE(vt_UnlockCount80, f_001fbfec, f_00205224, f_001fc000);
GUEST_TABLE(vt_UnlockTotal84, f_001fbfec, f_00205224, f_001fc020);
GUEST_TABLE(vt_UnlockTableC, f_001fbfec, f_00205224, f_001fd03c);
GUEST_TABLE(vt_UnlockTableD, f_001fbfec, f_00205224, f_001fcf94);
GUEST_TABLE(vt_UnlockTableA, f_001fbfec, f_00205224, f_001fcf2c);
GUEST_TABLE(vt_UnlockTableB, f_001fbfec, f_00205224, f_001fc00c);
GUEST_TABLE(vt_UnlockTableF, f_001fbfec, f_00205224, f_001fcfe8);
GUEST_TABLE(vt_UnlockTableE, f_001fbfec, f_00205224, f_001fd5cc);
GUEST_TABLE(vt_UnlockCount280, f_001fbfec, f_00205224, f_001fc038);

namespace {

constexpr u32 LEVEL_FLAGS = 4;
constexpr u32 ENTRIES = offsetof(UnlockTable, entries);

u32 kind_table(Value v) {
    switch (v) {
        case Value::LEVEL_FLAG:
            return gaddr(vt_UnlockLevelFlag);
        case Value::COUNT_68:
            return gaddr(vt_UnlockCount68);
        case Value::REPEAT_72:
            return gaddr(vt_UnlockRepeat72);
        case Value::COUNT_76:
            return gaddr(vt_UnlockCount76);
        case Value::COUNT_80:
            return gaddr(vt_UnlockCount80);
        case Value::TOTAL_84:
            return gaddr(vt_UnlockTotal84);
        case Value::TABLE_C:
            return gaddr(vt_UnlockTableC);
        case Value::TABLE_D:
            return gaddr(vt_UnlockTableD);
        case Value::TABLE_A:
            return gaddr(vt_UnlockTableA);
        case Value::TABLE_B:
            return gaddr(vt_UnlockTableB);
        case Value::TABLE_F:
            return gaddr(vt_UnlockTableF);
        case Value::TABLE_E:
            return gaddr(vt_UnlockTableE);
        case Value::COUNT_280:
            return gaddr(vt_UnlockCount280);
    }
    return gaddr(vt_UnlockConditionBase);
}

UnlockTable& table_at(u32 t) { return ref<UnlockTable>(t); }
UnlockCondition& cond_at(u32 c) { return ref<UnlockCondition>(c); }

void release_entry(SharedPtr& p, u32 sp) {
    ps::release(
        p, [](u32 e, u32 s) { f_001fd910(e, 0, 0, 0, s); }, sp);
}

// A byte vector resized to `n` bytes: new bytes take `fill`, storage from global new.
void resize_bytes(LevelFlags& l, u32 n, u8 fill, u32 sp) {
    const u32 have = l.end - l.begin;
    if (n <= have) {
        l.end = l.begin + n;
        return;
    }
    if (l.begin + n > l.cap) {
        const u32 storage = ps::global_new(n, sp);
        if (!storage) return;
        for (u32 i = 0; i < have; i++) ref<u8>(storage + i) = ref<u8>(l.begin + i);
        ps::global_delete(l.begin, sp);
        l.begin = storage;
        l.cap = storage + n;
    }
    for (u32 i = have; i < n; i++) ref<u8>(l.begin + i) = fill;
    l.end = l.begin + n;
}

// The level list resized to `n` levels: new levels have no flag bytes, removed ones free theirs.
void resize_levels(UnlockTable& t, u32 n, u32 sp) {
    const u32 have = (t.levelsEnd - t.levelsBegin) / sizeof(LevelFlags);
    for (u32 i = n; i < have; i++)
        ps::global_delete(ref<LevelFlags>(t.levelsBegin + i * sizeof(LevelFlags)).begin, sp);
    if (n <= have) {
        t.levelsEnd = t.levelsBegin + n * sizeof(LevelFlags);
        return;
    }
    if (t.levelsBegin + n * sizeof(LevelFlags) > t.levelsCap) {
        const u32 storage = ps::global_new(n * sizeof(LevelFlags), sp);
        if (!storage) return;
        for (u32 i = 0; i < have; i++)
            ref<LevelFlags>(storage + i * sizeof(LevelFlags)) =
                ref<LevelFlags>(t.levelsBegin + i * sizeof(LevelFlags));
        ps::global_delete(t.levelsBegin, sp);
        t.levelsBegin = storage;
        t.levelsCap = storage + n * sizeof(LevelFlags);
    }
    for (u32 i = have; i < n; i++) ref<LevelFlags>(t.levelsBegin + i * sizeof(LevelFlags)) = LevelFlags{};
    t.levelsEnd = t.levelsBegin + n * sizeof(LevelFlags);
}

// Appends a shared reference to the entry list (room for one, then doubling).
void append_entry(UnlockTable& t, const SharedPtr& p, u32 sp) {
    if (t.listEnd == t.listCap) {
        const u32 count = (t.listEnd - t.listBegin) / sizeof(SharedSlot);
        const u32 grown = count ? 2 * count : 1;
        const u32 storage = ps::global_new(grown * sizeof(SharedSlot), sp);
        if (!storage) return;
        for (u32 i = 0; i < count; i++) {
            SharedSlot& to = ref<SharedSlot>(storage + i * sizeof(SharedSlot));
            to = SharedSlot{};
            ps::share(to.ptr, ref<SharedSlot>(t.listBegin + i * sizeof(SharedSlot)).ptr);
        }
        for (u32 i = 0; i < count; i++)
            release_entry(ref<SharedSlot>(t.listBegin + i * sizeof(SharedSlot)).ptr, sp);
        ps::global_delete(t.listBegin, sp);
        t.listBegin = storage;
        t.listEnd = storage + count * sizeof(SharedSlot);
        t.listCap = storage + grown * sizeof(SharedSlot);
    }
    SharedSlot& slot = ref<SharedSlot>(t.listEnd);
    slot = SharedSlot{};
    ps::share(slot.ptr, p);
    t.listEnd += sizeof(SharedSlot);
}

// An integer parameter that is there and converts.
bool read_present(const DocCursor& params, const char16_t* key, s32& out, u32 sp) {
    if (!ps::has_member(params, key, sp)) return false;
    const s32 a = ps::read_int(params, key, 0, sp), b = ps::read_int(params, key, 1, sp);
    if (a != b) return false;  // the member does not convert
    out = a;
    return true;
}

// Whether a new condition's parameters address the table: a level and flag it has, a counter
// index its kind's table has.
bool parameters_fit(const UnlockCondition& c, const unlockkinds::Kind& k, const UnlockTable& t) {
    if (k.value == Value::LEVEL_FLAG) {
        const u32 levels = (t.levelsEnd - t.levelsBegin) / sizeof(LevelFlags);
        return c.first >= 0 && u32(c.first) < levels && c.second >= -1 && c.second < s32(LEVEL_FLAGS);
    }
    if (k.max_index < 0) return true;
    return c.second >= 0 && c.second <= k.max_index;
}

}  // namespace

// Prepare the table (table, definition path): level flags reset, then the definitions read.
GUEST_FN(f_00203080) {
    UnlockTable& t = table_at(r0);
    const auto& registry = ref<NamedRegistry>(lo32(f_00107bd8(0, 0, 0, 0, sp)));
    const u32 levels = (registry.records.end - registry.records.begin) / sizeof(SharedSlot);
    resize_levels(t, levels, sp);
    for (u32 i = 0; i < (t.levelsEnd - t.levelsBegin) / sizeof(LevelFlags); i++) {
        LevelFlags& l = ref<LevelFlags>(t.levelsBegin + i * sizeof(LevelFlags));
        resize_bytes(l, LEVEL_FLAGS, 0, sp);
        for (u32 b = l.begin; b < l.end; b++) ref<u8>(b) = 0;
    }
    const u32 d = ps::new_document_from(r1, sp);
    if (!d || !ref<u8>(d)) {
        ps::delete_document(d, sp);
        return ret(r0);
    }
    const DocValueRef defs = ps::array_at(ps::root_of(d, sp), kDefinitions, sp);
    for (u32 k = 0; defs.node != -1 && k < ps::array_count(defs, sp); k++) {
        DocCursor def{0, -1, -1, 0};
        f_0033d378(gaddr(&def), gaddr(&defs), gaddr(&k), 0, sp);
        const u32 entry = ps::alloc_object(sizeof(UnlockEntry), sp);
        if (!entry) break;
        f_0020107c(entry, r0, gaddr(&def), 0, sp);
        SharedPtr local{entry, ps::new_owning_block(gaddr(vt_UnlockEntryBlock), entry, sp)};
        const u32 slot = lo32(f_00202e74(r0 + ENTRIES, gaddr(&ref<UnlockEntry>(entry).name), 0, 0, sp));
        if (slot && ref<SharedPtr>(slot).obj != entry)
            ps::assign_shared(ref<SharedPtr>(slot), local, nullptr, sp);
        append_entry(t, local, sp);
        release_entry(local, sp);
    }
    ps::delete_document(d, sp);
    return ret(r0);
}

// Build an entry (56 bytes, table, definition node).
GUEST_FN(f_0020107c) {
    UnlockEntry& e = ref<UnlockEntry>(r0);
    const DocCursor& def = ref<DocCursor>(r2);
    e.table = r1;
    e.condition.ptr = {0, ps::new_empty_block(sp)};
    ps::make_text(e.name, u"", sp);
    e.unlocked = 0;
    e.dependencies = {0, 0, 0};
    WString name{};
    ps::read_text(name, def, kDefinitionName, sp);
    ps::assign_text(e.name, name, sp);
    ps::free_text(name, sp);
    const s32 type = ps::read_int(def, kDefinitionType, 0, sp);
    if (type != 0) {
        const DocCursor params = ps::child(def, kDefinitionParameters, sp);
        SharedPtr cond{0, 0};
        f_00200440(gaddr(&cond), u32(type), gaddr(&params), 0, sp);
        const unlockkinds::Kind* kind = unlockkinds::kind_of(type);
        if (cond.obj && kind && !parameters_fit(cond_at(cond.obj), *kind, table_at(r1))) {
            std::fprintf(stderr,
                         "[UNLOCK] definition=%s condition=%d refused: its level, flag or index is outside "
                         "the table\n",
                         ps::narrow(e.name).c_str(), type);
            ps::free_object(cond.obj, sp);  // nothing else refers to it
        } else if (cond.obj) {
            cond_at(cond.obj).table = r1;
            cond_at(cond.obj).entry = r0;
            ps::assign_shared(e.condition.ptr, cond, nullptr, sp);
        }
        ps::release(cond, nullptr, sp);
    }
    const DocValueRef deps = ps::array_at(def, kDefinitionDependencies, sp);
    for (u32 k = 0; deps.node != -1 && k < ps::array_count(deps, sp); k++) {
        DocCursor dep{0, -1, -1, 0};
        f_0033d378(gaddr(&dep), gaddr(&deps), gaddr(&k), 0, sp);
        WString text{};
        ps::read_text(text, dep, kDependencyName, sp);
        NameVector& list = e.dependencies;
        if (list.end != list.cap) {
            ps::copy_text(ref<WString>(list.end), text, sp);
            list.end += sizeof(WString);
        } else {
            f_00084bcc(gaddr(&list), list.end, gaddr(&text), 0, sp);
        }
        ps::free_text(text, sp);
    }
    return ret(r0);
}

// Build a condition (result SharedPtr, type, parameters): a condition of the kind, or an empty
// pointer for a type outside 1 to 13.
GUEST_FN(f_00200440) {
    SharedPtr& result = ref<SharedPtr>(r0);
    result = {0, ps::new_empty_block(sp)};
    const unlockkinds::Kind* kind = unlockkinds::kind_of(s32(r1));
    if (!kind) return ret(r0);
    const u32 c = ps::alloc_object(kind->size, sp);
    if (!c) return ret(r0);
    switch (kind->params) {
        case Params::LEVEL_AND_FLAG:
            f_001ffd70(c, r2, 0, 0, sp);
            break;
        case Params::COUNT:
            f_001ff7d8(c, r2, 0, 0, sp);
            break;
        case Params::COUNT_REPEAT:
            f_001ff94c(c, r2, 0, 0, sp);
            break;
        case Params::COUNT_INDEX:
            f_001ffab4(c, r2, 0, 0, sp);
            break;
        case Params::TARGET_SLOT:
            f_0020001c(c, r2, 0, 0, sp);
            break;
        case Params::TARGET_SLOT_REPEAT:
            f_002002d8(c, r2, 0, 0, sp);
            break;
    }
    cond_at(c).vtable = kind_table(kind->value);
    SharedPtr made{c, ps::new_owning_block(gaddr(ps::vt_PlainOwningBlock), c, sp)};
    ps::assign_shared(result, made, nullptr, sp);
    ps::release(made, nullptr, sp);
    return ret(r0);
}

// ---- the kinds' constructors (condition, parameters) ----

// One integer: the threshold.
GUEST_FN(f_001ff7d8) {
    UnlockCondition& c = cond_at(r0);
    c.vtable = gaddr(vt_UnlockConditionBase);
    c.table = c.entry = 0;
    c.first = ps::read_int(ref<DocCursor>(r1), kParamCount, 0, sp);
    return ret(r0);
}

// The threshold and the bool of a run of one id.
GUEST_FN(f_001ff94c) {
    f_001ff7d8(r0, r1, 0, 0, sp);
    UnlockCondition& c = cond_at(r0);
    c.second = 0;
    ref<u8>(r0 + offsetof(UnlockCondition, second)) =
        ps::read_bool(ref<DocCursor>(r1), kParamRepeat, false, sp) ? 1 : 0;
    c.vtable = gaddr(vt_UnlockRepeat72);
    return ret(r0);
}

// The threshold and a counter index.
GUEST_FN(f_001ffab4) {
    f_001ff7d8(r0, r1, 0, 0, sp);
    cond_at(r0).second = ps::read_int(ref<DocCursor>(r1), kParamIndex, 0, sp);
    return ret(r0);
}

// The level index and the flag position (the flag number counted from 1 less one; -1, any
// flag, when there is none).
GUEST_FN(f_001ffd70) {
    UnlockCondition& c = cond_at(r0);
    const DocCursor& params = ref<DocCursor>(r1);
    c.vtable = gaddr(vt_UnlockLevelFlag);
    c.table = c.entry = 0;
    c.first = ps::read_int(params, kParamLevel, 0, sp);
    s32 flag = 0;
    c.second = read_present(params, kParamFlag, flag, sp) ? flag - 1 : -1;
    return ret(r0);
}

// A threshold and a counter index under keys of their own.
GUEST_FN(f_0020001c) {
    UnlockCondition& c = cond_at(r0);
    const DocCursor& params = ref<DocCursor>(r1);
    c.vtable = gaddr(vt_UnlockConditionBase);
    c.table = c.entry = 0;
    c.first = ps::read_int(params, kParamTarget, 0, sp);
    c.second = ps::read_int(params, kParamSlot, 0, sp);
    return ret(r0);
}

// As above, and the bool of a run of one id.
GUEST_FN(f_002002d8) {
    f_0020001c(r0, r1, 0, 0, sp);
    UnlockCondition& c = cond_at(r0);
    c.third = ps::read_bool(ref<DocCursor>(r1), kParamRepeat, false, sp) ? 1 : 0;
    c.pad[0] = c.pad[1] = c.pad[2] = 0;
    c.vtable = gaddr(vt_UnlockTableE);
    return ret(r0);
}

// Display text (result, entry): the text table's text for the entry's name and the title suffix.
GUEST_FN(f_00200fac) {
    const UnlockEntry& e = ref<UnlockEntry>(r1);
    WString key{};
    f_0005ca3c(gaddr(&key), gaddr(&e.name), gaddr(kEntryTitleSuffix), 0, sp);
    f_00359ebc(r0, lo32(f_0035a2ec(0, 0, 0, 0, sp)), gaddr(&key), 0, sp);
    ps::free_text(key, sp);
    return ret(r0);
}

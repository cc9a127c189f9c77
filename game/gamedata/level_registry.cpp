// The level registry: the process-wide table of level definitions, loaded from the level
// definitions document at start-up (its level list with nine texts and a count list per level,
// its group list, and the flag-set declaration that names the count entries' flag bits), and the
// lookup of a level's position by its name.
#include <cstring>

#include "game/docs/types.h"
#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/level_helpers.h"
#include "game/gamedata/level_registry_layout.h"
#include "game/render/file_streams.h"
#include "guest_data.h"
#include "protos.h"

using namespace levelkeys;

namespace {

NamedRegistry g_registry;
u32 g_registry_guard;

// The game's own names of the two count-entry flags: bit 0 and bit 1.
constexpr u32 FLAG_BIT0 = 1, FLAG_BIT1 = 2;

// Flag-name list entry and remap table of the document library.
struct FlagName {
    WString name;
    s32 value;
};
static_assert(sizeof(FlagName) == 24);
struct FlagRemap {
    ObjectVector entries;
    u8 identity;
    u8 pad[3];
};
static_assert(sizeof(FlagRemap) == 20);

// ---- records and groups ----

void destroy_record(u32 record, u32 sp) { f_0010828c(record, 0, 0, 0, sp); }

void destroy_group(u32 group, u32 sp) {
    auto& g = ref<RegistryGroup>(group);
    gd::free_list(g.levels, sp);
    gd::free_string(g.name, sp);
}

u64 dispose_record(u32 block, u32, u32, u32, u32 sp) { return gd::dispose_held(block, destroy_record, sp); }
u64 dispose_group(u32 block, u32, u32, u32, u32 sp) { return gd::dispose_held(block, destroy_group, sp); }

u32 record_control() {
    static u32 table[3];
    return gd::control_table(table, "level_record_dispose", dispose_record);
}
u32 group_control() {
    static u32 table[3];
    return gd::control_table(table, "level_group_dispose", dispose_group);
}

// A new record or group with empty texts and lists, held by `p` (p holds nothing when memory ran
// out).
bool new_record(SharedPtr& p, u32 sp) {
    const u32 r = gd::allocate(sizeof(LevelRecord), sp);
    p = {0, 0};
    if (!r) return false;
    auto& rec = ref<LevelRecord>(r);
    for (WString* s = &rec.name; s <= &rec.pictureName; s++) gd::empty_string(*s, sp);
    rec.countEntries = {};
    gd::own(p, r, record_control(), sp);
    return true;
}

bool new_group(SharedPtr& p, u32 sp) {
    const u32 g = gd::allocate(sizeof(RegistryGroup), sp);
    p = {0, 0};
    if (!g) return false;
    auto& grp = ref<RegistryGroup>(g);
    gd::empty_string(grp.name, sp);
    grp.levels = {};
    gd::own(p, g, group_control(), sp);
    return true;
}

// ---- loading ----

struct FlagTranslation {
    ObjectVector names{};
    FlagRemap remap{};

    FlagTranslation(u32 document, u32 sp) : sp_(sp) {
        WString name{};
        gd::make_string(name, kCountFlagNames[0], sp);
        f_0033ba54(gaddr(&names), gaddr(&name), FLAG_BIT0, 0, sp);
        gd::assign(name, kCountFlagNames[1], sp);
        f_0033ba54(gaddr(&names), gaddr(&name), FLAG_BIT1, 0, sp);
        gd::free_string(name, sp);
        DocHandle declaration{};
        gd::Key key(kCountFlagSet, sp);
        f_003371f8(gaddr(&declaration), document, key.addr(), 0, sp);
        f_00336220(gaddr(&remap), gaddr(&names), gaddr(&declaration), 0, sp);
    }
    ~FlagTranslation() {
        for (u32 e = names.begin; e < names.end; e += sizeof(FlagName)) gd::free_string(ref<WString>(e), sp_);
        gd::free_list(names, sp_);
        gd::free_list(remap.entries, sp_);
    }
    u32 translate(u32 raw) const { return lo32(f_00335fa0(gaddr(&remap), raw, 0, 0, sp_)); }

private:
    u32 sp_;
};

void read_counts(LevelRecord& rec, const DocCursor& element, const FlagTranslation& flags, u32 sp) {
    const DocValueRef list = gd::child_array(element, kCountList, sp);
    if (list.node == -1) return;
    const u32 n = gd::element_count(list, sp);
    gd::reserve(rec.countEntries, n, sizeof(LevelCountEntry), sp);
    for (u32 i = 0; i < n; i++) {
        if (rec.countEntries.end == rec.countEntries.cap_end) break;  // storage ran out
        const DocCursor c = gd::element(list, i, sp);
        auto& e = ref<LevelCountEntry>(rec.countEntries.end);
        gd::read_text(e.secondName, c, kCountSecondName, sp);
        gd::read_text(e.firstName, c, kCountFirstName, sp);
        e.count = gd::read_int(c, kCountValue, 0, sp);
        e.flags = flags.translate(u32(gd::read_int(c, kCountFlags, 0, sp)));
        rec.countEntries.end += sizeof(LevelCountEntry);
    }
}

void read_levels(NamedRegistry& reg, const DocValueRef& levels, const FlagTranslation& flags, u32 sp) {
    const u32 n = gd::element_count(levels, sp);
    gd::reserve(reg.records, n, sizeof(SharedSlot), sp);
    for (u32 i = 0; i < n; i++) {
        const DocCursor element = gd::element(levels, i, sp);
        SharedPtr p;
        if (!new_record(p, sp)) break;
        auto& rec = ref<LevelRecord>(p.obj);
        WString* field = &rec.name;
        for (u32 k = 0; k < 9; k++) {
            gd::free_string(field[k], sp);
            gd::read_text(field[k], element, kLevelTexts[k], sp);
        }
        read_counts(rec, element, flags, sp);
        gd::append_slot(reg.records, p, sp);
        shared_release(p, sp);
    }
}

void read_groups(NamedRegistry& reg, u32 registry, const DocValueRef& groups, u32 sp) {
    const u32 n = gd::element_count(groups, sp);
    gd::reserve(reg.groups, n, sizeof(SharedSlot), sp);
    for (u32 i = 0; i < n; i++) {
        const DocCursor element = gd::element(groups, i, sp);
        SharedPtr p;
        if (!new_group(p, sp)) break;
        auto& grp = ref<RegistryGroup>(p.obj);
        gd::free_string(grp.name, sp);
        gd::read_text(grp.name, element, kGroupName, sp);
        const DocValueRef names = gd::child_array(element, kGroupLevels, sp);
        const u32 count = names.node == -1 ? 0 : gd::element_count(names, sp);
        gd::reserve(grp.levels, count, 4, sp);
        for (u32 k = 0; k < count; k++) {
            WString name{};
            gd::read_text(name, gd::element(names, k, sp), kGroupLevelName, sp);
            const s32 at = s32(lo32(f_00107e8c(registry, gaddr(&name), 0, 0, sp)));
            if (at >= 0 && grp.levels.end != grp.levels.cap_end) {
                ref<u32>(grp.levels.end) = gd::slot_object(reg.records, u32(at));
                grp.levels.end += 4;
            }
            gd::free_string(name, sp);
        }
        gd::append_slot(reg.groups, p, sp);
        shared_release(p, sp);
    }
}

}  // namespace

GUEST_TABLE(vt_NamedRegistry, f_00108d48, f_00108e04);

// The registry, made on first use (both lists empty) with its destructor registered for exit.
GUEST_FN(f_00107bd8) {
    if (lo32(imp___cxa_guard_acquire(gaddr(&g_registry_guard), 0, 0, 0, sp))) {
        g_registry = {gaddr(vt_NamedRegistry), {}, {}};
        imp___cxa_guard_release(gaddr(&g_registry_guard), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&g_registry), vt_NamedRegistry[0], 0, 0, sp);
    }
    return ret(gaddr(&g_registry));
}

// Position of the first record of that name (registry, name): exact comparison; -1 when none.
GUEST_FN(f_00107e8c) {
    const auto& reg = ref<NamedRegistry>(r0);
    const auto& name = ref<WString>(r1);
    const u32 n = gd::slot_count(reg.records);
    for (u32 i = 0; i < n; i++)
        if (gd::equals(ref<LevelRecord>(gd::slot_object(reg.records, i)).name, name)) return ret(i);
    return ret(u32(-1));
}

// Destructor: every record and group released, then both lists' storage freed.
GUEST_FN(f_00108d48) {
    auto& reg = ref<NamedRegistry>(r0);
    gd::release_slots(reg.records, sp);
    gd::release_slots(reg.groups, sp);
    gd::free_list(reg.groups, sp);
    gd::free_list(reg.records, sp);
    return ret(r0);
}

GUEST_FN(f_00108e04) {
    f_00108d48(r0, 0, 0, 0, sp);
    gd::free_block(r0, sp);
    return ret(r0);
}

// Record destructor: the count entries' names and storage, then the nine texts from the last.
GUEST_FN(f_0010828c) {
    auto& rec = ref<LevelRecord>(r0);
    for (u32 e = rec.countEntries.begin; e < rec.countEntries.end; e += sizeof(LevelCountEntry)) {
        gd::free_string(ref<LevelCountEntry>(e).firstName, sp);
        gd::free_string(ref<LevelCountEntry>(e).secondName, sp);
    }
    gd::free_list(rec.countEntries, sp);
    for (WString* s = &rec.pictureName; s >= &rec.name; s--) gd::free_string(*s, sp);
    return ret(r0);
}

// Reload (registry, path): every record and group released, then the document loaded.
GUEST_FN(f_0010c008) {
    auto& reg = ref<NamedRegistry>(r0);
    gd::release_slots(reg.records, sp);
    gd::release_slots(reg.groups, sp);
    return f_001096e0(r0, r1, 0, 0, sp);
}

// Loader (registry, path): the level list, then the group list, appended to the two lists. A
// document that does not load, or has no level list, adds nothing.
GUEST_FN(f_001096e0) {
    auto& reg = ref<NamedRegistry>(r0);
    alignas(8) DataDocument document{};
    f_0033b44c(gaddr(&document), r1, 0, 0, sp);
    if (!document.loaded) {
        f_0033757c(gaddr(&document), 0, 0, 0, sp);
        return 0;
    }
    DocCursor root{};
    f_003367e0(gaddr(&root), gaddr(&document), 0, 0, sp);
    const DocValueRef levels = gd::child_array(root, kLevelList, sp);
    if (levels.node == -1) report_unusable_file(r1, "no-level-list", sp);
    if (levels.node != -1) {
        FlagTranslation flags(gaddr(&document), sp);
        read_levels(reg, levels, flags, sp);
        const DocValueRef groups = gd::child_array(root, kGroupList, sp);
        if (groups.node != -1) read_groups(reg, r0, groups, sp);
    }
    f_0033757c(gaddr(&document), 0, 0, 0, sp);
    return 0;
}

// Level play statistics: one process-wide record that counts named player actions and weapon
// uses, and hits taken by creatures, per level; with the level's name and a label from the
// profile. The level-end reports produce no output.
#include <cstddef>

#include "game/entities/entity_layout.h"
#include "game/ui_controllers/screen_parts.h"
#include "guest_data.h"
#include "protos.h"

using namespace uielem;

extern u32 vt_PlayStatisticsMarker[];

namespace {

// Labels of the weapon entity types 51 to 56, and of everything else.
constexpr const char16_t* kWeaponLabels[] = {u"weapon_blade",   u"weapon_pistol",   u"weapon_rifle",
                                             u"weapon_shotgun", u"weapon_launcher", u"weapon_beam"};
constexpr s32 FIRST_WEAPON_TYPE = 51, LAST_WEAPON_TYPE = 56;
constexpr char16_t kDefaultLabel[] = u"other";
// Profile labels by the profile's mode value (0 to 3, anything else), and the suffix added when
// the profile's flag is set.
constexpr const char16_t* kModeLabels[] = {u"mode_0", u"mode_1", u"mode_2", u"mode_3", u"mode_other"};
constexpr char16_t kFlagSuffix[] = u"+";

struct CountNode {
    WString key;
    s32 count;  // +20
    u32 next;   // +24
};
static_assert(offsetof(CountNode, count) == 20 && sizeof(CountNode) == 28);

struct PlayStatistics {
    u32 vtable;
    WString levelName;       // +4
    WString profileLabel;    // +24
    UiNameMap actionCounts;  // +44
    UiNameMap hitCounts;     // +76
};
static_assert(offsetof(PlayStatistics, actionCounts) == 44 && offsetof(PlayStatistics, hitCounts) == 76 &&
              sizeof(PlayStatistics) == 108);

struct Guarded {
    u32 guard;
    PlayStatistics stats;
};
Guarded g_stats;
struct Marker {
    u32 guard;
    u32 vtable;
};
Marker g_report_marker, g_weapon_marker;

CountNode& node_at(u32 n) { return ref<CountNode>(n); }
UiNameMap& map_at(u32 m) { return ref<UiNameMap>(m); }

void init_map(UiNameMap& m) {
    m = {};
    m.buckets = gaddr(g_ui_empty_buckets);
    m.bucketCount = 1;
    m.policy = {uidata::kMaxLoad, uidata::kGrowth, 0};
}
void free_buckets(UiNameMap& m, u32 sp) {
    if (m.bucketCount != 1) global_free(m.buckets, sp);
    m.buckets = gaddr(g_ui_empty_buckets);
    m.bucketCount = 1;
}

// A stateless static object, made once under its guard and registered for exit.
void ensure_marker(Marker& m, u32 sp) {
    if ((__atomic_load_n(&m.guard, __ATOMIC_ACQUIRE) & 1) ||
        !lo32(imp___cxa_guard_acquire(gaddr(&m.guard), 0, 0, 0, sp)))
        return;
    m.vtable = gaddr(vt_PlayStatisticsMarker);
    imp___cxa_guard_release(gaddr(&m.guard), 0, 0, 0, sp);
    imp___aeabi_atexit(gaddr(&m.vtable), vt_PlayStatisticsMarker[0], data_object("__dso_handle"), 0, sp);
}

// The key of an event: the text, else the entity's weapon label, else the default label.
const char16_t* label_of(u32 entity) {
    if (!entity) return kDefaultLabel;
    const s32 type = s32(ref<Entity>(entity).typeId);
    if (type >= FIRST_WEAPON_TYPE && type <= LAST_WEAPON_TYPE) return kWeaponLabels[type - FIRST_WEAPON_TYPE];
    return kDefaultLabel;
}

}  // namespace

// The stateless markers' table: destructor and deleting destructor do nothing.
GUEST_TABLE(vt_PlayStatisticsMarker, f_001cdbe0, f_001cdbe0);
GUEST_TABLE(vt_PlayStatistics, f_001cf044, f_001cf100);

// The record (): built on the first call, destroyed at exit.
GUEST_FN(f_001cef0c) {
    const u32 self = gaddr(&g_stats.stats);
    if (!(__atomic_load_n(&g_stats.guard, __ATOMIC_ACQUIRE) & 1) &&
        lo32(imp___cxa_guard_acquire(gaddr(&g_stats.guard), 0, 0, 0, sp))) {
        auto& s = g_stats.stats;
        s.vtable = gaddr(vt_PlayStatistics);
        wstring_init(s.levelName, sp);
        wstring_init(s.profileLabel, sp);
        init_map(s.actionCounts);
        init_map(s.hitCounts);
        imp___cxa_guard_release(gaddr(&g_stats.guard), 0, 0, 0, sp);
        imp___aeabi_atexit(self, vt_PlayStatistics[0], data_object("__dso_handle"), 0, sp);
    }
    return ret(self);
}

// Destructors (record): both tables emptied and their arrays freed, then both strings.
GUEST_FN(f_001cf044) {
    auto& s = ref<PlayStatistics>(r0);
    for (UiNameMap* m : {&s.hitCounts, &s.actionCounts}) {
        f_001ced6c(gaddr(m), 0, 0, 0, sp);
        free_buckets(*m, sp);
    }
    wstring_free(s.profileLabel, sp);
    wstring_free(s.levelName, sp);
    return ret(r0);
}
GUEST_FN(f_001cf100) {
    f_001cf044(r0, 0, 0, 0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// ResetPlayStatistics (record, level name, profile).
GUEST_FN(f_001cf4dc) {
    auto& s = ref<PlayStatistics>(r0);
    // Without a save slot the label is the one of an unknown mode, without the flag suffix.
    const s32 mode = r2 ? s32(lo32(f_001afbcc(r2, 0, 0, 0, sp))) : -1;
    WString label{};
    wstring_from(label, kModeLabels[mode >= 0 && mode <= 3 ? mode : 4], sp);
    if (r2 && (lo32(f_001b04a0(r2, 0, 0, 0, sp)) & 0xFF)) {
        WString suffix{};
        wstring_from(suffix, kFlagSuffix, sp);
        f_00046f84(gaddr(&label), suffix.begin, suffix.end, 0, sp);
        wstring_free(suffix, sp);
    }
    if (r1 != gaddr(&s.levelName)) wstring_assign(s.levelName, ref<WString>(r1), sp);
    wstring_assign(s.profileLabel, label, sp);
    wstring_free(label, sp);
    f_001ced6c(r0 + offsetof(PlayStatistics, actionCounts), 0, 0, 0, sp);
    f_001ced6c(r0 + offsetof(PlayStatistics, hitCounts), 0, 0, 0, sp);
    return ret(r0);
}

// CountAction and CountHit (record, entity, key text or null).
GUEST_FN(f_001d0554) { return f_001d0290(r1, r2, r0 + offsetof(PlayStatistics, actionCounts), 0, sp); }
GUEST_FN(f_001d0540) { return f_001d0290(r1, r2, r0 + offsetof(PlayStatistics, hitCounts), 0, sp); }

// CountEvent (entity, key text or null, table).
GUEST_FN(f_001d0290) {
    WString key{};
    if (r1)
        wstring_copy(key, ref<WString>(r1), sp);
    else
        wstring_from(key, label_of(r0), sp);
    const u32 n = lo32(f_001cee60(r2, gaddr(&key), 0, 0, sp));
    if (n)
        node_at(n).count++;
    else
        f_001cf198(r2, gaddr(&key), 1, 0, sp);
    wstring_free(key, sp);
    return ret(0);
}

// The level-end reports (record, level record): nothing is shown or kept; without a level record
// there is nothing to read.
GUEST_FN(f_001cf88c) {
    if (r1) f_001ae8cc(r1, 0, 0, 0, sp);
    f_001cf11c(0, 0, 0, 0, sp);
    return ret(0);
}
GUEST_FN(f_001d0170) { return f_001cf88c(r0, r1, 0, 0, sp); }
GUEST_FN(f_001d0200) { return f_001cf88c(r0, r1, 0, 0, sp); }
GUEST_FN(f_001cf11c) {
    ensure_marker(g_report_marker, sp);
    return ret(0);
}
// WeaponLabelText (weapon).
GUEST_FN(f_001cf320) {
    ensure_marker(g_weapon_marker, sp);
    return ret(0);
}

// ---- the count tables ----

// Find (table, key): the node, or 0.
GUEST_FN(f_001cee60) {
    const auto& m = map_at(r0);
    const u32 head = ref<u32>(m.buckets + 4 * bucket_of(name_hash(ref<WString>(r1)), m.bucketCount));
    return f_001cedfc(head, r1, 0, 0, sp);
}
// Chain search (first node, key).
GUEST_FN(f_001cedfc) {
    for (u32 n = r0; n; n = node_at(n).next)
        if (wstring_equal(node_at(n).key, ref<WString>(r1))) return ret(n);
    return ret(0);
}
// Insert (table, key, count): a missing key gets a node at the head of its chain.
GUEST_FN(f_001cf198) {
    if (const u32 found = lo32(f_001cee60(r0, r1, 0, 0, sp))) return ret(found);
    auto& m = map_at(r0);
    if (const u32 grow = growth_needed(m, sp)) f_001cec58(r0, grow, 0, 0, sp);
    const u32 n = lo32(f_0027e7c4(sizeof(CountNode), 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (!n) screens::out_of_memory("play statistics");
    node_at(n) = {};
    wstring_copy(node_at(n).key, ref<WString>(r1), sp);
    node_at(n).count = s32(r2);
    const u32 bucket = m.buckets + 4 * bucket_of(name_hash(node_at(n).key), m.bucketCount);
    node_at(n).next = ref<u32>(bucket);
    ref<u32>(bucket) = n;
    m.size++;
    return ret(n);
}
// Rehash (table, bucket count).
GUEST_FN(f_001cec58) {
    auto& m = map_at(r0);
    const u32 fresh = new_buckets(r1, sp);
    if (!fresh) screens::out_of_memory("play statistics");
    for (u32 b = 0; b < m.bucketCount; b++) {
        u32 n = ref<u32>(m.buckets + 4 * b);
        while (n) {
            const u32 following = node_at(n).next;
            const u32 head = fresh + 4 * bucket_of(name_hash(node_at(n).key), r1);
            node_at(n).next = ref<u32>(head);
            ref<u32>(head) = n;
            n = following;
        }
    }
    if (m.bucketCount != 1) global_free(m.buckets, sp);
    m.buckets = fresh;
    m.bucketCount = r1;
    return ret(r0);
}
// Clear (table): every node freed, the count 0; the buckets stay.
GUEST_FN(f_001ced6c) {
    auto& m = map_at(r0);
    for (u32 b = 0; b < m.bucketCount; b++) {
        u32 n = ref<u32>(m.buckets + 4 * b);
        while (n) {
            const u32 following = node_at(n).next;
            wstring_free(node_at(n).key, sp);
            global_free(n, sp);
            n = following;
        }
        ref<u32>(m.buckets + 4 * b) = 0;
    }
    m.size = 0;
    return ret(r0);
}

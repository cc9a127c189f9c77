// Step sequences and their registry: reset, advance (one step per call), adding steps; the
// registry's map from names to sequences stored in the nodes; and the load from a data document,
// where a sequence with a negative duration takes even durations from the length of the sound
// of the same name. The registry lives from its first use to the exit.
#include "game/ui_controllers/step_sequences.h"

#include <climits>
#include <cstring>

#include "game/audio/sound/sound_manager.h"
#include "game/docs/types.h"
#include "game/ui_controllers/screen_parts.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

using namespace uielem;
using namespace steps;

namespace {

constexpr u16 kOwningBlock = 0x8014;
constexpr u32 SOUND_HANDLE_SIZE = 40;

struct GuardedRegistry {
    u32 guard;
    UiNameMap map;
};
GuardedRegistry g_steps;

StepSequence& seq(u32 a) { return ref<StepSequence>(a); }
StepSequenceNode& node_at(u32 n) { return ref<StepSequenceNode>(n); }
u32 count_of(const StepSequence& s) { return (s.durations[1] - s.durations[0]) / 4; }
u32 name_count(const StepSequence& s) { return (s.names[1] - s.names[0]) / sizeof(WString); }
s32& duration_at(const StepSequence& s, u32 i) { return ref<s32>(s.durations[0] + 4 * i); }

u32 hash(const WString& key) {
    u32 h = kHashBasis;
    for (u32 a = key.begin; a < key.end && ref<u16>(a); a += 2) h = (h * kHashPrime) ^ (ref<u16>(a) & 0xFF);
    return h;
}
u32 bucket_addr(const UiNameMap& m, u32 h) { return m.buckets + 4 * bucket_of(h, m.bucketCount); }
u32 end_bucket(const UiNameMap& m) { return m.buckets + 4 * m.bucketCount; }
u32 chain_find(u32 n, const WString& key) {
    for (; n; n = node_at(n).next)
        if (wstring_equal(node_at(n).key, key)) return n;
    return 0;
}

// Grows a vector {begin, end, capacity end} of `item`-byte entries by one slot; its address.
u32 push_slot(u32* v, u32 item, u32 sp) {
    if (v[1] == v[2]) {
        const u32 n = (v[1] - v[0]) / item, grown = n ? 2 * n : 1;
        const u32 block = lo32(f_0027e7c4(grown * item, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
        if (!block) screens::out_of_memory("step sequence");
        if (n) std::memcpy(ptr<void>(block), ptr<void>(v[0]), n * item);
        global_free(v[0], sp);
        v[0] = block;
        v[1] = block + n * item;
        v[2] = block + grown * item;
    }
    const u32 slot = v[1];
    v[1] += item;
    return slot;
}

void sequence_init(StepSequence& s) { s = {}; }
void sequence_free(StepSequence& s, u32 sp) {
    for (u32 a = s.names[0]; a < s.names[1]; a += sizeof(WString)) wstring_free(ref<WString>(a), sp);
    global_free(s.names[0], sp);
    global_free(s.durations[0], sp);
    s.names[0] = s.names[1] = s.names[2] = 0;
    s.durations[0] = s.durations[1] = s.durations[2] = 0;
}
void sequence_copy(StepSequence& dst, const StepSequence& src, u32 sp) {
    dst = {src.finished, src.index, src.remaining, src.total, {0, 0, 0}, {0, 0, 0}};
    for (u32 a = src.names[0]; a < src.names[1]; a += sizeof(WString))
        wstring_copy(ref<WString>(push_slot(dst.names, sizeof(WString), sp)), ref<WString>(a), sp);
    for (u32 i = 0; i < count_of(src); i++) ref<s32>(push_slot(dst.durations, 4, sp)) = duration_at(src, i);
}

// The string member of a cursor's node, or an empty text.
void text_member(WString& out, const DocCursor& c, const char16_t* key, u32 sp) {
    WString k{}, fallback{};
    wstring_from(k, key, sp);
    wstring_from(fallback, u"", sp);
    f_0009b5f4(gaddr(&out), gaddr(&c), gaddr(&k), gaddr(&fallback), sp);
    wstring_free(fallback, sp);
    wstring_free(k, sp);
}
// The member read as a 32-bit integer, 0 when missing or unreadable.
s32 int_member(const DocCursor& c, const char16_t* key, u32 sp) {
    WString k{};
    wstring_from(k, key, sp);
    u32 info[2] = {0, 0};
    s32 v = 0;
    f_0033bdb8(gaddr(info), gaddr(&c), gaddr(&k), 0, sp);
    const u32 at = lo32(f_0033bd4c(gaddr(&c), gaddr(&k), 0, 0, sp));
    wstring_free(k, sp);
    if (!at || !lo32(f_003439f4(0, 0, 0, at, StackArgs(sp, {gaddr(info), gaddr(&v)}).sp))) return 0;
    return v;
}
// The child node of a key under a cursor's node.
DocValueRef child(const DocCursor& c, const char16_t* key, u32 sp) {
    WString k{};
    wstring_from(k, key, sp);
    DocValueRef r{};
    f_0033d1bc(gaddr(&r), gaddr(&c), gaddr(&k), 0, sp);
    wstring_free(k, sp);
    return r;
}

// The length in ms of the sound of a name, through a shared sound handle.
s32 sound_length(const WString& name, u32 sp) {
    const u32 handle = gallocator_allocate(lo32(f_00350930(0, 0, 0, 0, sp)), SOUND_HANDLE_SIZE, 0, 0, sp);
    if (!handle) screens::out_of_memory("step sequence sound");
    f_001c6dbc(handle, gaddr(&name), 0, 0, sp);
    const u32 block = lo32(f_0027e7c4(20, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (!block) screens::out_of_memory("step sequence sound");
    ref<u32>(block) = sound::sound_handle_block_table();
    ref<u32>(block + 4) = 1;
    ref<u32>(block + 8) = 1;
    ref<u16>(block + 12) = kOwningBlock;
    ref<u16>(block + 14) = 0;
    ref<u32>(block + 16) = handle;
    SharedPtr held{handle, block};
    const s32 length = s32(lo32(f_001c6c34(handle, 0, 0, 0, sp)));
    f_00065754(gaddr(&held), 0, 0, 0, sp);
    return length;
}

// Inserts a sequence under a name unless the name is taken (then the sequence is dropped).
void insert(u32 registry, WString& name, StepSequence& s, u32 sp) {
    StepSequenceNode pair{};
    pair.key = name;
    pair.sequence = s;
    UiMapInsert result;
    f_001d5ecc(gaddr(&result), registry, gaddr(&pair), 0, sp);
    sequence_free(s, sp);
}

// One document entry read into a sequence; false when it has no step list.
bool read_entry(const DocCursor& entry, WString& name, StepSequence& s, u32 sp) {
    text_member(name, entry, kNameKey, sp);
    DocValueRef list = child(entry, kStepsKey, sp);
    if (list.node < 0) return false;
    const u32 n = lo32(f_00335950(gaddr(&list), 0, 0, 0, sp));
    bool negative = false;
    for (u32 i = 0; i < n; i++) {
        DocCursor step{};
        f_0033d378(gaddr(&step), gaddr(&list), gaddr(&i), 0, sp);
        WString step_name{};
        text_member(step_name, step, kStepNameKey, sp);
        const s32 ms = int_member(step, kDurationKey, sp);
        negative = negative || ms < 0;
        f_001d5c68(gaddr(&s), gaddr(&step_name), u32(ms), 0, sp);
        wstring_free(step_name, sp);
    }
    if (negative) {
        const s32 steps_n = s32(count_of(s));
        const s32 pad = ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp)) + 4 * kSoundPadWord);
        // steps_n > 0: a negative duration came from a step.
        const s32 each = s32(u32(sound_length(name, sp) / steps_n) + u32(pad));
        for (s32 i = 0; i < steps_n; i++) duration_at(s, u32(i)) = each;
        s.total = s32(u32(each) * u32(steps_n));
    }
    return true;
}

}  // namespace

GUEST_TABLE(vt_StepSequenceRegistryExit, f_001d5938, f_001d5ab0);

// ---- the sequence ----

// Reset (sequence): back to the first step; a sequence without steps has no time left.
GUEST_FN(f_001d5588) {
    auto& s = seq(r0);
    s.finished = 0;
    s.index = 0;
    s.remaining = count_of(s) ? duration_at(s, 0) : 0;
    return ret(0);
}

// Advance (sequence, ms): at most one step entered per call.
GUEST_FN(f_001d55a4) {
    auto& s = seq(r0);
    if (s.finished) return ret(0);
    s.remaining = s32(u32(s.remaining) - r1);
    if (s.remaining > 0) return ret(0);
    if (u32(s.index) + 1 >= name_count(s) || u32(s.index) + 1 >= count_of(s)) {
        s.finished = 1;
        return ret(0);
    }
    s.index++;
    s.remaining = s32(u32(s.remaining) + u32(duration_at(s, u32(s.index))));
    return ret(0);
}

// AddStep (sequence, name, ms).
GUEST_FN(f_001d5c68) {
    auto& s = seq(r0);
    wstring_copy(ref<WString>(push_slot(s.names, sizeof(WString), sp)), ref<WString>(r1), sp);
    ref<s32>(push_slot(s.durations, 4, sp)) = s32(r2);
    s.total = s32(u32(s.total) + r2);
    return ret(0);
}

// Copy (destination, source), copy of the names (destination vector, source vector), destroy.
GUEST_FN(f_001d5e14) {
    sequence_copy(seq(r0), seq(r1), sp);
    return ret(r0);
}
GUEST_FN(f_001d5d34) {
    u32* dst = &ref<u32>(r0);
    dst[0] = dst[1] = dst[2] = 0;
    for (u32 a = ref<u32>(r1); a < ref<u32>(r1 + 4); a += sizeof(WString))
        wstring_copy(ref<WString>(push_slot(dst, sizeof(WString), sp)), ref<WString>(a), sp);
    return ret(r0);
}
GUEST_FN(f_001d5ae0) {
    sequence_free(seq(r0), sp);
    return ret(r0);
}

// ---- the registry ----

// The registry, made on first use; destroyed at exit.
GUEST_FN(f_001d575c) {
    const u32 self = gaddr(&g_steps.map);
    if (!(__atomic_load_n(&g_steps.guard, __ATOMIC_ACQUIRE) & 1) &&
        lo32(imp___cxa_guard_acquire(gaddr(&g_steps.guard), 0, 0, 0, sp))) {
        auto& m = g_steps.map;
        m = {};
        m.buckets = gaddr(g_ui_empty_buckets);
        m.bucketCount = 1;
        m.policy = {uidata::kMaxLoad, uidata::kGrowth, 0};
        imp___cxa_guard_release(gaddr(&g_steps.guard), 0, 0, 0, sp);
        imp___aeabi_atexit(self, vt_StepSequenceRegistryExit[0], data_object("__dso_handle"), 0, sp);
    }
    return ret(self);
}

// Find (registry, name): the stored sequence or null.
GUEST_FN(f_001d5a70) {
    UiMapPos pos;
    f_001d59c4(gaddr(&pos), r0, r1, 0, sp);
    if (pos.bucket == end_bucket(ref<UiNameMap>(r0))) return ret(0);
    return ret(pos.node + offsetof(StepSequenceNode, sequence));
}

// Map find (result position, map, name).
GUEST_FN(f_001d59c4) {
    const auto& m = ref<UiNameMap>(r1);
    const WString& key = ref<WString>(r2);
    const u32 bucket = bucket_addr(m, hash(key));
    if (const u32 n = chain_find(ref<u32>(bucket), key))
        ref<UiMapPos>(r0) = {n, bucket};
    else
        ref<UiMapPos>(r0) = {ref<u32>(end_bucket(m)), end_bucket(m)};
    return ret(r0);
}

// Bucket search (map, bucket index, name).
GUEST_FN(f_001d5960) {
    const auto& m = ref<UiNameMap>(r0);
    if (r1 >= m.bucketCount) return ret(0);
    return ret(chain_find(ref<u32>(m.buckets + 4 * r1), ref<WString>(r2)));
}

// Rehash (map, bucket count).
GUEST_FN(f_001d5618) {
    auto& m = ref<UiNameMap>(r0);
    const u32 n = r1;
    const u32 fresh = new_buckets(n, sp);
    if (!fresh) screens::out_of_memory("step sequence registry");
    for (u32 b = 0; b < m.bucketCount; b++) {
        u32 node = ref<u32>(m.buckets + 4 * b);
        while (node) {
            const u32 following = node_at(node).next;
            const u32 head = fresh + 4 * bucket_of(hash(node_at(node).key), n);
            node_at(node).next = ref<u32>(head);
            ref<u32>(head) = node;
            node = following;
        }
    }
    if (m.bucketCount != 1) global_free(m.buckets, sp);
    m.buckets = fresh;
    m.bucketCount = n;
    return ret(r0);
}

// Insert-unique (result, map, {name, sequence}): an existing name is kept as it is.
GUEST_FN(f_001d5ecc) {
    const u32 map = r1;
    const auto& pair = ref<StepSequenceNode>(r2);
    auto& result = ref<UiMapInsert>(r0);
    UiMapPos found;
    f_001d59c4(gaddr(&found), map, r2, 0, sp);
    if (found.bucket != end_bucket(ref<UiNameMap>(map))) {
        result = {found, 0};
        return ret(r0);
    }
    const u32 grow = growth_needed(ref<UiNameMap>(map), sp);
    const u32 node = lo32(f_0027e7c4(sizeof(StepSequenceNode), 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (!node) screens::out_of_memory("step sequence registry");
    auto& n = node_at(node);
    n = {};
    wstring_copy(n.key, pair.key, sp);
    sequence_copy(n.sequence, pair.sequence, sp);
    if (grow) f_001d5618(map, grow, 0, 0, sp);
    auto& m = ref<UiNameMap>(map);
    const u32 bucket = bucket_addr(m, hash(pair.key));
    n.next = ref<u32>(bucket);
    ref<u32>(bucket) = node;
    m.size++;
    result = {{node, bucket}, 1};
    return ret(r0);
}

// Clear (map): every node freed, the buckets kept.
GUEST_FN(f_001d5818) {
    auto& m = ref<UiNameMap>(r0);
    for (u32 b = 0; b < m.bucketCount; b++) {
        u32 n = ref<u32>(m.buckets + 4 * b);
        while (n) {
            const u32 following = node_at(n).next;
            sequence_free(node_at(n).sequence, sp);
            wstring_free(node_at(n).key, sp);
            global_free(n, sp);
            n = following;
        }
        ref<u32>(m.buckets + 4 * b) = 0;
    }
    m.size = 0;
    return ret(r0);
}

// Destructor and deleting destructor (registry).
GUEST_FN(f_001d5938) {
    f_001d5818(r0, 0, 0, 0, sp);
    auto& m = ref<UiNameMap>(r0);
    if (m.bucketCount != 1) global_free(m.buckets, sp);
    m.buckets = gaddr(g_ui_empty_buckets);
    m.bucketCount = 1;
    return ret(r0);
}
GUEST_FN(f_001d5ab0) {
    f_001d5938(r0, 0, 0, 0, sp);
    global_free(r0, sp);
    return ret(r0);
}

// Load (registry, document path). An entry without a step list is skipped alone.
GUEST_FN(f_001d604c) {
    const u32 registry = r0;
    alignas(8) u8 document[sizeof(DataDocument)];
    f_0033b44c(gaddr(document), r1, 0, 0, sp);
    if (!ref<DataDocument>(gaddr(document)).loaded) {
        f_0033757c(gaddr(document), 0, 0, 0, sp);
        return ret(0);
    }
    DocCursor root{};
    f_003367e0(gaddr(&root), gaddr(document), 0, 0, sp);
    DocValueRef list = child(root, kListKey, sp);
    if (list.node < 0) {
        f_0033757c(gaddr(document), 0, 0, 0, sp);
        return ret(0);
    }
    const u32 n = lo32(f_00335950(gaddr(&list), 0, 0, 0, sp));
    for (u32 i = 0; i < n; i++) {
        DocCursor entry{};
        f_0033d378(gaddr(&entry), gaddr(&list), gaddr(&i), 0, sp);
        WString name{};
        StepSequence s;
        sequence_init(s);
        if (read_entry(entry, name, s, sp))
            insert(registry, name, s, sp);
        else
            sequence_free(s, sp);
        wstring_free(name, sp);
    }
    {
        WString name{}, step1{}, step2{};
        wstring_from(name, kBuiltIn, sp);
        wstring_from(step1, kBuiltInStep1, sp);
        wstring_from(step2, kBuiltInStep2, sp);
        StepSequence s;
        sequence_init(s);
        f_001d5c68(gaddr(&s), gaddr(&step1), u32(kBuiltInMs1), 0, sp);
        f_001d5c68(gaddr(&s), gaddr(&step2), u32(kBuiltInMs2), 0, sp);
        insert(registry, name, s, sp);
        for (WString* w : {&step2, &step1, &name}) wstring_free(*w, sp);
    }
    f_0033757c(gaddr(document), 0, 0, 0, sp);
    return ret(0);
}

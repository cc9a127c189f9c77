// The level node description: construction, clearing and destruction, its optional blocks with
// their release and dispose operations, its two entry lists, and the small member reads and text
// operations the description builder uses (two of them shared with the UI layer).
#include <cstring>

#include "game/docs/types.h"
#include "game/gamedata/level_data_layout.h"
#include "game/gamedata/level_helpers.h"
#include "game/gamedata/level_node_blocks.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr float kOne = 1.0f, kZero = 0.0f;

// A block kind: its size and the offsets of its texts.
struct BlockShape {
    u32 size;
    u8 texts;
    u8 text_at[6];
};
constexpr BlockShape kShapes[u32(NodeBlock::Count)] = {
    {sizeof(NodeBlockA), 4, {0, 20, 40, 60}},
    {sizeof(NodeBlockB), 3, {0, 20, 64}},
    {sizeof(NodeBlockC), 1, {16}},
    {sizeof(NodeBlockD), 2, {0, 20}},
    {sizeof(NodeBlockText), 1, {0}},
    {sizeof(NodeBlockF), 6, {0, 20, 48, 68, 88, 108}},
    {sizeof(NodeBlockG), 3, {0, 20, 44}},
    {sizeof(NodeBlockH), 4, {0, 20, 52, 72}},
    {sizeof(NodeBlockText), 1, {0}},
    {sizeof(NodeBlockK), 3, {0, 20, 40}},
    {sizeof(NodeBlockText), 1, {0}},
    {sizeof(NodeBlockM), 0, {}},
    {sizeof(NodeBlockN), 0, {}},
    {sizeof(NodePairEntry), 2, {0, 20}},
    {sizeof(NodeTripleEntry), 2, {0, 20}},
};
static_assert(offsetof(NodeBlockC, text) == 16 && offsetof(NodeBlockH, text4) == 72);
static_assert(offsetof(NodeBlockF, text6) == 108 && offsetof(NodeBlockK, text) == 0);

const BlockShape& shape(NodeBlock k) { return kShapes[u32(k)]; }

void destroy_texts(u32 block, NodeBlock k, u32 sp) {
    for (u32 i = 0; i < shape(k).texts; i++) gd::free_string(ref<WString>(block + shape(k).text_at[i]), sp);
}

// Dispose of the block a control block holds at +16: its texts, its storage, the word cleared.
u64 dispose(u32 block, NodeBlock k, u32 sp) {
    if (const u32 b = ref<u32>(block + 16)) {
        destroy_texts(b, k, sp);
        gd::free_block(b, sp);
    }
    ref<u32>(block + 16) = 0;
    return ret(block);
}

// Release of a pointer to a block of one kind: a block that does not dispose of its object has the
// kind's destructor run here.
u64 release(u32 pointer, NodeBlock k, u32 sp) {
    auto& p = ref<SharedPtr>(pointer);
    const u32 ctrl = p.ctrl;
    if (!ctrl) return ret(pointer);
    const bool disposes = ref<u8>(ctrl + 13) & 0x80;
    if (--ref<s32>(ctrl + 4) == 0) {
        if (disposes) {
            vcall(ctrl, 2, 0, 0, 0, sp);
        } else if (p.obj) {
            destroy_texts(p.obj, k, sp);
            gd::free_block(p.obj, sp);
        }
    }
    if (--ref<s32>(ctrl + 8) == 0) {
        if (disposes) vcall(ctrl, 0, 0, 0, 0, sp);
        gd::free_block(ctrl, sp);
    }
    return ret(pointer);
}

// The blocks without texts have no dispose operation of the library: these are host handlers.
u64 dispose_m(u32 block, u32, u32, u32, u32 sp) { return dispose(block, NodeBlock::M, sp); }
u64 dispose_n(u32 block, u32, u32, u32, u32 sp) { return dispose(block, NodeBlock::N, sp); }

LevelNodeDescription& desc_at(u32 a) { return ref<LevelNodeDescription>(a); }

// The string released and left on the shared empty buffer.
void clear_string(WString& s, u32 sp) {
    gd::free_string(s, sp);
    s.begin = s.end = wstring_empty_addr();
    s.cap_end = s.begin + 2;
}

void clear_slot(SharedSlot& s, u32 sp) {
    if (!s.ptr.obj) return;
    SharedPtr fresh;
    gd::make_empty(fresh, sp);
    gd::replace(s.ptr, fresh, sp);
}

void release_list(ObjectVector& v, u32 sp) {
    gd::release_slots(v, sp);
    gd::free_list(v, sp);
}

// Insert a copy of `entry` at `position` of a list of shared slots: a full list moves to storage
// of twice its size (one entry when empty); otherwise the entries from the position move back.
u64 insert_entry(u32 list, u32 position, u32 entry, u32 sp) {
    auto& v = ref<ObjectVector>(list);
    SharedPtr copy;
    shared_copy(copy, ref<SharedPtr>(entry));
    const u32 before = position - v.begin, after = v.end - position;
    if (v.end == v.cap_end) {
        const u32 n = gd::slot_count(v), grown = n ? 2 * n : 1;
        const u32 fresh = lo32(f_000fadec(grown * sizeof(SharedSlot), 0, 0, 0, sp));
        if (!fresh) {
            shared_release(copy, sp);
            return ret(list);
        }
        if (before) std::memcpy(ptr<void>(fresh), ptr<void>(v.begin), before);
        if (after) std::memcpy(ptr<void>(fresh + before + sizeof(SharedSlot)), ptr<void>(position), after);
        if (v.begin) gd::free_block(v.begin, sp);
        v.begin = fresh;
        v.cap_end = fresh + grown * sizeof(SharedSlot);
    } else if (after) {
        std::memmove(ptr<void>(position + sizeof(SharedSlot)), ptr<void>(position), after);
    }
    ref<SharedSlot>(v.begin + before) = {copy, 0};
    v.end = v.begin + before + after + sizeof(SharedSlot);
    return ret(list);
}

}  // namespace

// Control blocks of the blocks: do-nothing destructor, deleting destructor, dispose.
GUEST_TABLE(vt_BlockAControl, f_00103394, f_001033d4, f_000fc330);
GUEST_TABLE(vt_BlockBControl, f_00103394, f_001033d4, f_000fbd0c);
GUEST_TABLE(vt_BlockCControl, f_00103394, f_001033d4, f_000fb78c);
GUEST_TABLE(vt_BlockDControl, f_00103394, f_001033d4, f_000fb87c);
GUEST_TABLE(vt_BlockEControl, f_00103394, f_001033d4, f_000fb73c);
GUEST_TABLE(vt_BlockFControl, f_00103394, f_001033d4, f_000fc3f8);
GUEST_TABLE(vt_BlockGControl, f_00103394, f_001033d4, f_000fbdac);
GUEST_TABLE(vt_BlockHControl, f_00103394, f_001033d4, f_000fbf90);
GUEST_TABLE(vt_BlockIControl, f_00103394, f_001033d4, f_000fb7dc);
GUEST_TABLE(vt_BlockKControl, f_00103394, f_001033d4, f_000fb9e4);
GUEST_TABLE(vt_BlockLControl, f_00103394, f_001033d4, f_000fb82c);
GUEST_TABLE(vt_PairEntryControl, f_00103394, f_001033d4, f_000fb8f4);
GUEST_TABLE(vt_TripleEntryControl, f_00103394, f_001033d4, f_000fb96c);
// The description itself: its block disposes of it through its deleting destructor.
GUEST_TABLE(vt_NodeDescriptionControl, f_00103398, f_001033e8, f_001033a4);
GUEST_TABLE(vt_LevelNodeDescription, f_000fda2c, f_000fdba8);

void make_node_block(SharedPtr& p, NodeBlock k, u32 sp) {
    p = {0, 0};
    const u32 b = gd::allocate(shape(k).size, sp);
    if (!b) return;
    std::memset(ptr<void>(b), 0, shape(k).size);
    for (u32 i = 0; i < shape(k).texts; i++) f_000fad10(b + shape(k).text_at[i], 0, 0, 0, sp);
    static u32 m_table[3], n_table[3];
    u32 control = 0;
    switch (k) {
        case NodeBlock::A:
            control = gaddr(vt_BlockAControl);
            break;
        case NodeBlock::B:
            control = gaddr(vt_BlockBControl);
            break;
        case NodeBlock::C:
            control = gaddr(vt_BlockCControl);
            break;
        case NodeBlock::D:
            control = gaddr(vt_BlockDControl);
            break;
        case NodeBlock::E:
            control = gaddr(vt_BlockEControl);
            break;
        case NodeBlock::F:
            control = gaddr(vt_BlockFControl);
            break;
        case NodeBlock::G:
            control = gaddr(vt_BlockGControl);
            break;
        case NodeBlock::H:
            control = gaddr(vt_BlockHControl);
            break;
        case NodeBlock::I:
            control = gaddr(vt_BlockIControl);
            break;
        case NodeBlock::K:
            control = gaddr(vt_BlockKControl);
            break;
        case NodeBlock::L:
            control = gaddr(vt_BlockLControl);
            break;
        case NodeBlock::M:
            control = gd::control_table(m_table, "node_block_m_dispose", dispose_m);
            break;
        case NodeBlock::N:
            control = gd::control_table(n_table, "node_block_n_dispose", dispose_n);
            break;
        case NodeBlock::Pair:
            control = gaddr(vt_PairEntryControl);
            break;
        default:
            control = gaddr(vt_TripleEntryControl);
            break;
    }
    gd::own(p, b, control, sp);
}

// Release of a block reference, one entry per kind.
GUEST_FN(f_000fc058) { return release(r0, NodeBlock::A, sp); }
GUEST_FN(f_000fba84) { return release(r0, NodeBlock::B, sp); }
GUEST_FN(f_000fc9c8) { return release(r0, NodeBlock::C, sp); }
GUEST_FN(f_000fd910) { return release(r0, NodeBlock::D, sp); }
GUEST_FN(f_000fc6ec) { return release(r0, NodeBlock::E, sp); }
GUEST_FN(f_000fc510) { return release(r0, NodeBlock::F, sp); }
GUEST_FN(f_000fbe4c) { return release(r0, NodeBlock::G, sp); }
GUEST_FN(f_000fc1c4) { return release(r0, NodeBlock::H, sp); }
GUEST_FN(f_000fc8d4) { return release(r0, NodeBlock::I, sp); }
GUEST_FN(f_000fbbc8) { return release(r0, NodeBlock::K, sp); }
GUEST_FN(f_000fc7e0) { return release(r0, NodeBlock::L, sp); }
GUEST_FN(f_000fac54) { return release(r0, NodeBlock::M, sp); }
GUEST_FN(f_000fab98) { return release(r0, NodeBlock::N, sp); }
GUEST_FN(f_000fcabc) { return release(r0, NodeBlock::Pair, sp); }
GUEST_FN(f_000fcf90) { return release(r0, NodeBlock::Triple, sp); }

// Dispose operations of the blocks' control blocks (control block).
GUEST_FN(f_000fc330) { return dispose(r0, NodeBlock::A, sp); }
GUEST_FN(f_000fbd0c) { return dispose(r0, NodeBlock::B, sp); }
GUEST_FN(f_000fb78c) { return dispose(r0, NodeBlock::C, sp); }
GUEST_FN(f_000fc3f8) { return dispose(r0, NodeBlock::F, sp); }
GUEST_FN(f_000fbdac) { return dispose(r0, NodeBlock::G, sp); }
GUEST_FN(f_000fbf90) { return dispose(r0, NodeBlock::H, sp); }
GUEST_FN(f_000fb9e4) { return dispose(r0, NodeBlock::K, sp); }
GUEST_FN(f_000fb73c) { return dispose(r0, NodeBlock::E, sp); }
GUEST_FN(f_000fb7dc) { return dispose(r0, NodeBlock::I, sp); }
GUEST_FN(f_000fb82c) { return dispose(r0, NodeBlock::L, sp); }
GUEST_FN(f_000fb87c) { return dispose(r0, NodeBlock::D, sp); }
GUEST_FN(f_000fb8f4) { return dispose(r0, NodeBlock::Pair, sp); }
GUEST_FN(f_000fb96c) { return dispose(r0, NodeBlock::Triple, sp); }

// Constructor (storage): flags 0, no placed node, empty names and kind, the identity pattern
// (entry 15 zero), every block slot and both lists empty.
GUEST_FN(f_000faf48) {
    auto& d = desc_at(r0);
    d.vtable = gaddr(vt_LevelNodeDescription);
    d.templateFlag = d.spawnFlag = 0;
    d.placedNode = 0;
    f_000fad10(gaddr(&d.nodeName), 0, 0, 0, sp);
    f_000fad10(gaddr(&d.sourceName), 0, 0, 0, sp);
    for (int i = 0; i < 16; i++) d.transform[i] = kZero;
    d.transform[0] = d.transform[5] = d.transform[10] = kOne;
    f_000fad10(gaddr(&d.kind), 0, 0, 0, sp);
    for (SharedSlot* s :
         {&d.blockA, &d.blockB, &d.blockC, &d.blockD, &d.blockE, &d.blockF, &d.blockG, &d.blockH,
          &d.firstLabel, &d.secondLabel, &d.blockK, &d.blockL, &d.blockM, &d.blockN}) {
        gd::make_empty(s->ptr, sp);
        s->unused = 0;
    }
    d.pairs = {};
    d.triples = {};
    d.scalar = kZero;
    return ret(r0);
}

// Clear: the placed node, both names and the kind; blocks A, B, F, both I slots and N; the
// triple list's entries (its storage stays).
GUEST_FN(f_000fd0ac) {
    auto& d = desc_at(r0);
    d.placedNode = 0;
    clear_string(d.nodeName, sp);
    clear_string(d.sourceName, sp);
    clear_string(d.kind, sp);
    for (SharedSlot* s : {&d.blockA, &d.blockB, &d.blockF, &d.firstLabel, &d.secondLabel, &d.blockN})
        clear_slot(*s, sp);
    gd::release_slots(d.triples, sp);
    return ret(r0);
}

// Destructor: clear, then every field released in reverse order.
GUEST_FN(f_000fda2c) {
    auto& d = desc_at(r0);
    d.vtable = gaddr(vt_LevelNodeDescription);
    f_000fd0ac(r0, 0, 0, 0, sp);
    f_000fab98(gaddr(&d.blockN), 0, 0, 0, sp);
    f_000fac54(gaddr(&d.blockM), 0, 0, 0, sp);
    f_000fc7e0(gaddr(&d.blockL), 0, 0, 0, sp);
    f_000fbbc8(gaddr(&d.blockK), 0, 0, 0, sp);
    release_list(d.triples, sp);
    f_000fc8d4(gaddr(&d.secondLabel), 0, 0, 0, sp);
    f_000fc8d4(gaddr(&d.firstLabel), 0, 0, 0, sp);
    f_000fc1c4(gaddr(&d.blockH), 0, 0, 0, sp);
    f_000fbe4c(gaddr(&d.blockG), 0, 0, 0, sp);
    release_list(d.pairs, sp);
    f_000fc510(gaddr(&d.blockF), 0, 0, 0, sp);
    f_000fc6ec(gaddr(&d.blockE), 0, 0, 0, sp);
    f_000fd910(gaddr(&d.blockD), 0, 0, 0, sp);
    f_000fc9c8(gaddr(&d.blockC), 0, 0, 0, sp);
    f_000fba84(gaddr(&d.blockB), 0, 0, 0, sp);
    f_000fc058(gaddr(&d.blockA), 0, 0, 0, sp);
    gd::free_string(d.kind, sp);
    gd::free_string(d.sourceName, sp);
    gd::free_string(d.nodeName, sp);
    return ret(r0);
}

GUEST_FN(f_000fdba8) {
    f_000fda2c(r0, 0, 0, 0, sp);
    gd::free_block(r0, sp);
    return ret(r0);
}

// An empty string (storage) on the shared empty buffer with the default allocator.
GUEST_FN(f_000fad10) {
    gd::empty_string(ref<WString>(r0), sp);
    return ret(r0);
}

// Text member (result, cursor, key), empty when absent.
GUEST_FN(f_000fb698) {
    WString fallback{};
    gd::empty_string(fallback, sp);
    f_0009b5f4(r0, r1, r2, gaddr(&fallback), sp);
    gd::free_string(fallback, sp);
    return ret(r0);
}

// Float member (cursor, key): 0.0 when the cursor, the member, its slot or a float value is
// missing.
GUEST_FN(f_000fad60) { return retf(gd::read_float(ref<DocCursor>(r0), r1, 0.0f, sp)); }

// Position of the first occurrence of n units in a string (string, units, n): -1 when there is
// none; 0 for n = 0.
GUEST_FN(f_000fae18) {
    const auto& s = ref<WString>(r0);
    const u32 len = wstring_length(s), n = r2;
    if (n > len) return ret(u32(-1));
    if (n == 0) return ret(0);
    // Only a position whose first unit matches is compared further, unit by unit (the texts are
    // short, and most comparisons end at their second unit).
    const u16* text = ptr<u16>(s.begin);
    const u16* units = ptr<u16>(r1);
    const u16 first = units[0];
    for (u32 i = 0; i + n <= len; i++) {
        if (text[i] != first) continue;
        u32 j = 1;
        while (j < n && text[i + j] == units[j]) j++;
        if (j == n) return ret(i);
    }
    return ret(u32(-1));
}

// The same for a terminated literal (string, literal).
GUEST_FN(f_000faf20) { return f_000fae18(r0, r1, gd::length(ptr<char16_t>(r1)), 0, sp); }

// Assignment (destination, source) unless both are the same string.
GUEST_FN(f_000fc6cc) {
    if (r0 != r1) gd::assign(ref<WString>(r0), ref<WString>(r1).begin, ref<WString>(r1).end, sp);
    return ret(r0);
}

// A block of the global heap (size).
GUEST_FN(f_000fadec) { return f_0027e7c4(r0, 0, 0, 0, sp); }

// Owning pointer (pointer to fill, description): a new control block that disposes of it.
GUEST_FN(f_000fae78) {
    gd::own(ref<SharedPtr>(r0), r1, gaddr(vt_NodeDescriptionControl), sp);
    return ret(r0);
}

// Pair list: append a copy (list, entry), and the insertion at a position (list, position, entry).
GUEST_FN(f_000fcf2c) {
    auto& v = ref<ObjectVector>(r0);
    if (v.end != v.cap_end) {
        shared_copy(ref<SharedSlot>(v.end).ptr, ref<SharedPtr>(r1));
        ref<SharedSlot>(v.end).unused = 0;
        v.end += sizeof(SharedSlot);
        return ret(r0);
    }
    return f_000fcbd8(r0, v.end, r1, 0, sp);
}
GUEST_FN(f_000fcbd8) { return insert_entry(r0, r1, r2, sp); }

// Triple list: insertion at a position (list, position, entry).
GUEST_FN(f_000fd5bc) { return insert_entry(r0, r1, r2, sp); }

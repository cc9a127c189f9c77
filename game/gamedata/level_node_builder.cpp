// The description builder: a level element's names, placement and other components become its
// node description. Each component, by its name, classifies the node by its source name (an
// ordered list of name rules), sets the entity kind, or fills one of the description's blocks or
// lists; after the walk, a start position requested by the application takes the place of the
// first start node's own.
#include <cstring>

#include "game/docs/types.h"
#include "game/gamedata/level_data_keys.h"
#include "game/gamedata/level_data_layout.h"
#include "game/gamedata/level_helpers.h"
#include "game/gamedata/level_node_blocks.h"
#include "protos.h"

using namespace levelkeys;

namespace {

// Defaults of block N's vectors (the w of both is kVectorW whatever the document holds) and of
// the scalar.
constexpr float kVectorOne = 1.0f, kVectorZero = 0.0f, kVectorW = 1.0f;
constexpr float kScalarDefault = 1.0f;

// The debug settings record's one-shot start override: its flag byte and its four words.
constexpr u32 OPTIONS_START_FLAG = 159;
constexpr u32 OPTIONS_START_WORDS = 160;

LevelNodeDescription& desc_at(u32 a) { return ref<LevelNodeDescription>(a); }

// ---- member reads through a component ----

// A text field takes the member's text (the field's old text released).
void text(u32 field, const DocCursor& c, const char16_t* key, u32 sp) {
    gd::Key k(key, sp);
    gd::free_string(ref<WString>(field), sp);
    f_000fb698(field, gaddr(&c), k.addr(), 0, sp);
}
s32 integer(const DocCursor& c, const char16_t* key, u32 sp) {
    gd::Key k(key, sp);
    return s32(lo32(f_000da02c(gaddr(&c), k.addr(), 0, 0, sp)));
}
float real(const DocCursor& c, const char16_t* key, u32 sp) {
    gd::Key k(key, sp);
    return asf(lo32(f_000fad60(gaddr(&c), k.addr(), 0, 0, sp)));
}

// ---- blocks ----

// A new block of the kind into the slot (releasing the one it held); its address.
u32 new_block(SharedSlot& slot, NodeBlock kind, u32 sp) {
    SharedPtr p;
    make_node_block(p, kind, sp);
    gd::replace(slot.ptr, p, sp);
    return p.obj;
}

// A new entry of the kind appended to a list through `append` (the list takes its own
// reference); the entry's address.
u32 new_entry(u32 list, NodeBlock kind, bool triple, u32 sp) {
    SharedPtr p;
    make_node_block(p, kind, sp);
    if (!p.obj) return 0;
    if (triple)
        f_000fd5bc(list, ref<ObjectVector>(list).end, gaddr(&p), 0, sp);
    else
        f_000fcf2c(list, gaddr(&p), 0, 0, sp);
    shared_release(p, sp);
    return p.obj;
}

void read_vector(float* v, const DocCursor& c, float x, float y, float z, u32 sp) {
    v[0] = gd::read_float(c, kPositionAxes[0], x, sp);
    v[1] = gd::read_float(c, kPositionAxes[1], y, sp);
    v[2] = gd::read_float(c, kPositionAxes[2], z, sp);
    v[3] = kVectorW;
}

void fill_bounds(u32 b, const DocCursor& c, u32 sp) {
    auto& n = ref<NodeBlockN>(b);
    const DocCursor box = gd::child(c, kBoundsChild, sp);
    read_vector(n.first, gd::child(box, kBoundsVectors[0], sp), kVectorOne, kVectorZero, kVectorZero, sp);
    read_vector(n.second, gd::child(box, kBoundsVectors[1], sp), kVectorZero, kVectorZero, kVectorW, sp);
}

void fill_triple(u32 e, const DocCursor& c, u32 sp) {
    auto& t = ref<NodeTripleEntry>(e);
    text(gaddr(&t.text2), c, kTextKeys[1], sp);
    text(gaddr(&t.text1), c, kTextKeys[0], sp);
    t.number = integer(c, kEntryNumber, sp);
}

void fill_pair(u32 e, const DocCursor& c, u32 sp) {
    auto& p = ref<NodePairEntry>(e);
    text(gaddr(&p.text1), c, kTextKeys[0], sp);
    text(gaddr(&p.text2), c, kTextKeys[1], sp);
}

// One entry per element of the component's entry list, in element order.
void fill_list(LevelNodeDescription& d, const DocCursor& c, bool triples, u32 sp) {
    const DocValueRef list = gd::child_array(c, kEntryList, sp);
    const u32 n = gd::element_count(list, sp);
    for (u32 i = 0; i < n; i++) {
        const DocCursor el = gd::element(list, i, sp);
        if (triples) {
            const u32 e = new_entry(gaddr(&d.triples), NodeBlock::Triple, true, sp);
            if (!e) continue;
            auto& t = ref<NodeTripleEntry>(e);
            text(gaddr(&t.text2), el, kTextKeys[1], sp);
            text(gaddr(&t.text1), el, kTextKeys[0], sp);
            t.number = gd::read_int(el, kEntryNumber, 0, sp);
        } else if (const u32 e = new_entry(gaddr(&d.pairs), NodeBlock::Pair, false, sp)) {
            fill_pair(e, el, sp);
        }
    }
}

void set_kind(LevelNodeDescription& d, const char16_t* kind, u32 sp) {
    f_000caec4(gaddr(&d.kind), gaddr(kind), 0, 0, sp);
}

// ---- classification ----

bool holds(const WString& name, const char16_t* part, u32 sp) {
    return s32(lo32(f_000faf20(gaddr(&name), gaddr(part), 0, 0, sp))) != -1;
}
const char16_t* S(u32 n) { return kNameParts[n - 1]; }

// The name ends with S22: longer than its seven units, and its first occurrence starts exactly
// seven units before the end.
bool ends_with_s22(const WString& name, u32 sp) {
    const u32 len = wstring_length(name);
    const s32 at = s32(lo32(f_000faf20(gaddr(&name), gaddr(S(22)), 0, 0, sp)));
    return len > 7 && at == s32(len - 7);
}

struct Rule {
    u8 hit, not_hit;  // S numbers; not_hit 0: no exclusion
    u8 kind;          // K number
    bool placed;
};
// The single-text rules in their order; rule 21 (the S22 suffix) and rule 22 (five texts and an
// exclusion) are tested where they stand, after the rule with index 19.
constexpr Rule kRules[28] = {{1, 0, 1, false},   {2, 0, 2, true},    {3, 0, 2, true},    {4, 0, 2, true},
                             {5, 0, 3, true},    {6, 0, 4, false},   {7, 0, 5, true},    {8, 0, 6, true},
                             {9, 0, 7, true},    {10, 0, 8, true},   {11, 12, 9, true},  {13, 0, 9, true},
                             {14, 0, 10, true},  {15, 0, 11, true},  {16, 0, 12, true},  {17, 0, 13, false},
                             {18, 0, 14, true},  {19, 0, 14, true},  {20, 0, 15, false}, {21, 0, 16, true},
                             {30, 0, 19, false}, {31, 0, 20, false}, {32, 33, 21, true}, {34, 0, 22, false},
                             {35, 0, 23, true},  {36, 0, 24, true},  {37, 0, 25, true},  {38, 0, 26, true}};

bool rule_holds(const Rule& r, const WString& name, u32 sp) {
    return holds(name, S(r.hit), sp) && !(r.not_hit && holds(name, S(r.not_hit), sp));
}

bool creature_name(const WString& name, u32 sp) {
    const bool any = holds(name, S(23), sp) || holds(name, S(24), sp) ||
                     (holds(name, S(25), sp) && !holds(name, S(26), sp)) || holds(name, S(27), sp) ||
                     holds(name, S(28), sp);
    return any && !holds(name, S(29), sp);
}

void classify(LevelNodeDescription& d, u32 sp) {
    const WString& name = d.sourceName;
    auto fire = [&](u32 kind, bool placed) {
        gd::assign(d.kind, kNodeKinds[kind - 1], sp);
        d.templateFlag = placed ? 1 : 0;
        d.spawnFlag = 1;
    };
    for (u32 i = 0; i < 28; i++) {
        if (i == 20) {
            if (ends_with_s22(name, sp)) return fire(17, false);
            if (creature_name(name, sp)) return fire(18, false);
        }
        if (rule_holds(kRules[i], name, sp)) return fire(kRules[i].kind, kRules[i].placed);
    }
    d.templateFlag = 1;
}

// ---- the walk ----

void component(LevelNodeDescription& d, const DocCursor& c, const WString& name, u32 sp) {
    using gd::equals;
    if (equals(name, kTypeComponents[0]) || equals(name, kTypeComponents[1])) {
        classify(d, sp);
    } else if (equals(name, kKindComponent)) {
        text(gaddr(&d.kind), c, kKindText, sp);
        d.spawnFlag = 1;
    } else if (equals(name, kBoundsComponent)) {
        if (const u32 b = new_block(d.blockN, NodeBlock::N, sp)) fill_bounds(b, c, sp);
    } else if (equals(name, kScalarComponent)) {
        d.scalar = gd::read_float(c, kScalarValue, kScalarDefault, sp);
    } else if (equals(name, kLabelComponents[0]) || equals(name, kLabelComponents[1])) {
        SharedSlot& slot = equals(name, kLabelComponents[0]) ? d.firstLabel : d.secondLabel;
        if (const u32 b = new_block(slot, NodeBlock::I, sp)) text(b, c, kLabelText, sp);
    } else if (equals(name, kTripleComponent)) {
        if (const u32 e = new_entry(gaddr(&d.triples), NodeBlock::Triple, true, sp)) fill_triple(e, c, sp);
    } else if (equals(name, kTripleListComponent)) {
        fill_list(d, c, true, sp);
    } else if (equals(name, kBlockAComponent)) {
        if (const u32 b = new_block(d.blockA, NodeBlock::A, sp)) {
            auto& a = ref<NodeBlockA>(b);
            for (u32 i = 0; i < 4; i++) text(gaddr(&a.text[i]), c, kTextKeys[i], sp);
            a.number = integer(c, kIntKeys[0], sp);
        }
    } else if (equals(name, kBlockFComponent)) {
        if (const u32 b = new_block(d.blockF, NodeBlock::F, sp)) {
            auto& f = ref<NodeBlockF>(b);
            text(gaddr(&f.text1), c, kTextKeys[0], sp);
            text(gaddr(&f.text2), c, kTextKeys[1], sp);
            f.int1 = integer(c, kIntKeys[0], sp);
            f.int2 = integer(c, kIntKeys[1], sp);
            WString* rest[4] = {&f.text3, &f.text4, &f.text5, &f.text6};
            for (u32 i = 0; i < 4; i++) text(gaddr(rest[i]), c, kTextKeys[2 + i], sp);
        }
    } else if (equals(name, kPairComponent)) {
        if (const u32 e = new_entry(gaddr(&d.pairs), NodeBlock::Pair, false, sp)) fill_pair(e, c, sp);
    } else if (equals(name, kPairListComponent)) {
        fill_list(d, c, false, sp);
    } else if (equals(name, kBlockGComponent)) {
        if (const u32 b = new_block(d.blockG, NodeBlock::G, sp)) {
            auto& g = ref<NodeBlockG>(b);
            text(gaddr(&g.text1), c, kTextKeys[0], sp);
            text(gaddr(&g.text2), c, kTextKeys[1], sp);
            g.flag = gd::read_bool(c, kFlagKey, false, sp) ? 1 : 0;
            text(gaddr(&g.text3), c, kTextKeys[2], sp);
        }
    } else if (equals(name, kBlockHComponent)) {
        if (const u32 b = new_block(d.blockH, NodeBlock::H, sp)) {
            auto& h = ref<NodeBlockH>(b);
            text(gaddr(&h.text1), c, kTextKeys[0], sp);
            text(gaddr(&h.text2), c, kTextKeys[1], sp);
            h.int1 = integer(c, kIntKeys[0], sp);
            h.int2 = integer(c, kIntKeys[1], sp);
            h.flag = integer(c, kFlagKey, sp) != 0 ? 1 : 0;
            text(gaddr(&h.text3), c, kTextKeys[2], sp);
            text(gaddr(&h.text4), c, kTextKeys[3], sp);
        }
    } else if (equals(name, kBlockBComponent)) {
        if (const u32 b = new_block(d.blockB, NodeBlock::B, sp)) {
            auto& x = ref<NodeBlockB>(b);
            text(gaddr(&x.text1), c, kTextKeys[0], sp);
            text(gaddr(&x.text2), c, kTextKeys[1], sp);
            for (u32 i = 0; i < 4; i++) x.value[i] = real(c, kFloatKeys[i], sp);
            x.int1 = integer(c, kIntKeys[0], sp);
            x.int2 = integer(c, kIntKeys[1], sp);
            text(gaddr(&x.text3), c, kTextKeys[2], sp);
            x.int3 = integer(c, kIntKeys[2], sp);
        }
    } else if (equals(name, kBlockCComponent)) {
        if (const u32 b = new_block(d.blockC, NodeBlock::C, sp)) {
            auto& x = ref<NodeBlockC>(b);
            for (u32 i = 0; i < 4; i++) x.number[i] = integer(c, kIntKeys[i], sp);
            text(gaddr(&x.text), c, kTextKeys[0], sp);
        }
        set_kind(d, kStationKind, sp);
        d.spawnFlag = 1;
        d.templateFlag = 0;
    } else if (equals(name, kBlockDComponent)) {
        if (const u32 b = new_block(d.blockD, NodeBlock::D, sp)) {
            auto& x = ref<NodeBlockD>(b);
            text(gaddr(&x.text1), c, kTextKeys[0], sp);
            text(gaddr(&x.text2), c, kTextKeys[1], sp);
            x.int1 = integer(c, kIntKeys[0], sp);
            x.int2 = integer(c, kIntKeys[1], sp);
        }
        set_kind(d, kShopKind, sp);
        d.spawnFlag = 1;
        d.templateFlag = 0;
    } else if (equals(name, kBlockEComponent)) {
        if (const u32 b = new_block(d.blockE, NodeBlock::E, sp)) text(b, c, kTextKeys[0], sp);
    } else if (equals(name, kBlockKComponent)) {
        if (const u32 b = new_block(d.blockK, NodeBlock::K, sp))
            for (u32 i = 0; i < 3; i++) text(b + 20 * i, c, kTextKeys[i], sp);
        set_kind(d, kSpeakerKind, sp);
        d.spawnFlag = 1;
    } else if (equals(name, kBlockLComponent)) {
        if (const u32 b = new_block(d.blockL, NodeBlock::L, sp)) text(b, c, kTextKeys[0], sp);
    } else if (equals(name, kBlockMComponent)) {
        if (const u32 b = new_block(d.blockM, NodeBlock::M, sp)) {
            ref<NodeBlockM>(b).number = integer(c, kIntKeys[0], sp);
            ref<NodeBlockM>(b).value = real(c, kFloatKeys[0], sp);
        }
    }
}

// A start position the application asked for goes to the first start node built after it.
void take_start_position(LevelNodeDescription& d, u32 sp) {
    if (!gd::equals(d.kind, kStartKind)) return;
    const u32 options = lo32(f_00047260(0, 0, 0, 0, sp));
    if (!ref<u8>(options + OPTIONS_START_FLAG)) return;
    std::memcpy(&d.transform[12], ptr<void>(options + OPTIONS_START_WORDS), 16);
    f_000471a4(options, 0, 0, 0, sp);
}

}  // namespace

// Builder (description, node name, source name, 16 floats; stack: list of component cursors).
GUEST_FN(f_000fdbc4) {
    auto& d = desc_at(r0);
    f_000fc6cc(gaddr(&d.nodeName), r1, 0, 0, sp);
    f_000fc6cc(gaddr(&d.sourceName), r2, 0, 0, sp);
    std::memcpy(d.transform, ptr<void>(r3), sizeof d.transform);
    d.templateFlag = d.spawnFlag = 0;
    const auto& list = ref<ObjectVector>(stack_arg(sp, 0));
    for (u32 at = list.begin; at < list.end; at += sizeof(DocCursor)) {
        const DocCursor c = ref<DocCursor>(at);
        const gd::DocText name(c, sp);
        component(d, c, name.text(), sp);
    }
    take_start_position(d, sp);
    return 0;
}

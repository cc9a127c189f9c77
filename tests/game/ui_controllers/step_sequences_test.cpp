// Step sequences: reset and advance (one step per call, negative time carried, the last step
// kept when finished, a sequence without steps), and the registry's load from a data document:
// the first of two entries of a name wins, float durations are truncated, an entry without a
// step list is skipped alone, a negative duration takes durations from the sound of the same
// name, the built-in sequence, missing documents and list nodes, a table of damaged documents
// (missing members, wrong types, counts beyond the file, every cut of a file) and seeded corruptions.
#include "game/ui_controllers/step_sequences.h"

#include <map>
#include <random>

#include "../render/memory_file_provider.h"
#include "screen_test_util.h"
#include "step_document.h"

using namespace screentest;

namespace {

using namespace stepdoc;

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class Steps : public testing::Test {
protected:
    void SetUp() override {
        environment();
        f_00357a58(0, 0, 0, 0, sp());  // the name table the start-up makes: documents intern their names
        root_ = memfiles::mount(dir_.path(), sp());
        ASSERT_FALSE(root_.empty());
        clear();  // the registry lives for the process: each test starts from an empty one
    }
    u32 registry() { return lo32(f_001d575c(0, 0, 0, 0, sp())); }
    void load(const std::string& file, const std::vector<uint8_t>& bytes) {
        cvtest::write_bytes(dir_.file(file), bytes);
        WString p = uitest::text(wide(root_ + "/" + file));
        f_001d604c(registry(), gaddr(&p), 0, 0, sp());
        uitest::free_text(p);
    }
    StepSequence* find(const std::u16string& name) {
        WString w = uitest::text(name);
        const u32 s = lo32(f_001d5a70(registry(), gaddr(&w), 0, 0, sp()));
        uitest::free_text(w);
        return s ? &ref<StepSequence>(s) : nullptr;
    }
    static std::vector<std::pair<std::u16string, s32>> steps_of(const StepSequence& s) {
        std::vector<std::pair<std::u16string, s32>> v;
        for (u32 i = 0; i < (s.durations[1] - s.durations[0]) / 4; i++)
            v.push_back({uitest::str(ref<WString>(s.names[0] + 20 * i)), ref<s32>(s.durations[0] + 4 * i)});
        return v;
    }
    // Every sequence of the registry by name, with its steps.
    using StepList = std::vector<std::pair<std::u16string, s32>>;
    using Contents = std::map<std::u16string, StepList>;
    Contents contents() {
        Contents all;
        const auto& m = ref<UiNameMap>(registry());
        for (u32 b = 0; b < m.bucketCount; b++)
            for (u32 n = ref<u32>(m.buckets + 4 * b); n; n = ref<StepSequenceNode>(n).next)
                all[uitest::str(ref<StepSequenceNode>(n).key)] = steps_of(ref<StepSequenceNode>(n).sequence);
        return all;
    }
    void clear() { f_001d5818(registry(), 0, 0, 0, sp()); }
    cvtest::TempDir dir_;
    std::string root_;
};

// A sequence built through AddStep.
struct Built {
    StepSequence s{};
    Built(std::initializer_list<s32> durations) {
        int i = 0;
        for (s32 d : durations) {
            WString n = uitest::text(u"step" + std::u16string(1, char16_t(u'0' + i++)));
            f_001d5c68(gaddr(&s), gaddr(&n), u32(d), 0, sp());
            uitest::free_text(n);
        }
    }
    ~Built() { f_001d5ae0(gaddr(&s), 0, 0, 0, sp()); }
    void reset() { f_001d5588(gaddr(&s), 0, 0, 0, sp()); }
    void advance(s32 ms) { f_001d55a4(gaddr(&s), u32(ms), 0, 0, sp()); }
};

TEST_F(Steps, AdvanceEntersOneStepPerCallAndKeepsTheLastWhenFinished) {
    Built b{100, 50, 200};
    EXPECT_EQ(b.s.total, 350);
    b.reset();
    EXPECT_EQ(b.s.remaining, 100);
    struct Frame {
        s32 ms, index, remaining;
        bool finished;
    };
    const Frame frames[] = {
        {30, 0, 70, false}, {400, 1, -280, false},  // far past: one step only
        {0, 2, -80, false}, {0, 2, -80, true},      // the negative time is worked off call by call
        {10, 2, -80, true},                         // finished: nothing changes
    };
    for (const Frame& f : frames) {
        b.advance(f.ms);
        EXPECT_EQ(b.s.index, f.index);
        EXPECT_EQ(b.s.remaining, f.remaining);
        EXPECT_EQ(bool(b.s.finished), f.finished);
    }
    b.reset();
    EXPECT_FALSE(b.s.finished);
    EXPECT_EQ(b.s.index, 0);
    // A sequence without steps has no time and finishes on its first advance.
    Built none{};
    none.s.remaining = 77;
    none.reset();
    EXPECT_EQ(none.s.remaining, 0);
    none.advance(16);
    EXPECT_TRUE(none.s.finished);
    EXPECT_EQ(none.s.index, 0);
}

// A step list grows from one entry by doubling, names and durations alike, and keeps every step
// through each growth; a copy and a copy of the names grow the same way into empty lists.
TEST_F(Steps, StepListsGrowFromOneByDoublingAndKeepEveryStep) {
    auto caps = [](const StepSequence& s) {
        return std::pair{(s.names[2] - s.names[0]) / u32(sizeof(WString)),
                         (s.durations[2] - s.durations[0]) / 4};
    };
    auto names = [](const u32* v) {
        std::vector<std::u16string> out;
        for (u32 a = v[0]; a < v[1]; a += sizeof(WString)) out.push_back(uitest::str(ref<WString>(a)));
        return out;
    };
    Built b{};
    const u32 want[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    std::vector<std::u16string> added;
    for (u32 i = 0; i < 9; i++) {
        added.push_back(u"step" + std::u16string(1, char16_t(u'a' + i)));
        WString n = uitest::text(added.back());
        f_001d5c68(gaddr(&b.s), gaddr(&n), 100 + i, 0, sp());
        uitest::free_text(n);
        EXPECT_EQ(caps(b.s), std::pair(want[i], want[i])) << i + 1 << " steps";
    }
    const std::vector<std::pair<std::u16string, s32>> steps = steps_of(b.s);
    ASSERT_EQ(steps.size(), 9u);
    for (u32 i = 0; i < 9; i++) EXPECT_EQ(steps[i], std::pair(added[i], s32(100 + i))) << i;
    // The copy pushes the nine steps one by one: 1, 2, 4, 8, 16.
    Built copy{};
    f_001d5e14(gaddr(&copy.s), gaddr(&b.s), 0, 0, sp());
    EXPECT_EQ(caps(copy.s), std::pair(16u, 16u));
    EXPECT_EQ(steps_of(copy.s), steps);
    u32 list[3] = {};
    f_001d5d34(gaddr(list), gaddr(b.s.names), 0, 0, sp());
    EXPECT_EQ((list[2] - list[0]) / u32(sizeof(WString)), 16u);
    EXPECT_EQ(names(list), added);
    for (u32 a = list[0]; a < list[1]; a += sizeof(WString)) uitest::free_text(ref<WString>(a));
    uielem::global_free(list[0], sp());
}

TEST_F(Steps, ADocumentFillsTheRegistryFirstDefinitionWinning) {
    load("steps.doc", document({
                          {"door", {{"caption.door_1", W::s32(1200)}, {"caption.door_2", W::s32(800)}}},
                          {"door", {{"caption.other", W::s32(5)}}},
                          {"broken", {}, false},
                          {"floaty", {{"caption.f", W::f32(250.9f)}, {"caption.g", W::f32(-0.5f)}}},
                          {"late", {{"caption.late", W::s32(10)}}},
                      }));
    const StepSequence* door = find(u"door");
    ASSERT_NE(door, nullptr);
    using V = std::vector<std::pair<std::u16string, s32>>;
    EXPECT_EQ(steps_of(*door), (V{{u"caption.door_1", 1200}, {u"caption.door_2", 800}}));
    EXPECT_EQ(door->total, 2000);
    // Floats are truncated; -0.5 truncates to 0, which is not negative.
    ASSERT_NE(find(u"floaty"), nullptr);
    EXPECT_EQ(steps_of(*find(u"floaty")), (V{{u"caption.f", 250}, {u"caption.g", 0}}));
    // The entry without a step list is skipped; the ones after it and the built-in are there.
    EXPECT_EQ(find(u"broken"), nullptr);
    ASSERT_NE(find(u"late"), nullptr);
    const StepSequence* intro = find(steps::kBuiltIn);
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(steps_of(*intro),
              (V{{steps::kBuiltInStep1, steps::kBuiltInMs1}, {steps::kBuiltInStep2, steps::kBuiltInMs2}}));
    EXPECT_EQ(find(u"nowhere"), nullptr);
}

TEST_F(Steps, ANegativeDurationTakesEvenDurationsFromTheSound) {
    // No sound of that name is known: its length is 0, so each step lasts the tuning pad alone.
    load("sound.doc", document({{"narration", {{"caption.a", W::s32(-1)}, {"caption.b", W::s32(500)}}}}));
    const StepSequence* s = find(u"narration");
    ASSERT_NE(s, nullptr);
    const s32 pad = ref<s32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * steps::kSoundPadWord);
    using V = std::vector<std::pair<std::u16string, s32>>;
    EXPECT_EQ(steps_of(*s), (V{{u"caption.a", pad}, {u"caption.b", pad}}));
    EXPECT_EQ(s->total, 2 * pad);
}

TEST_F(Steps, MissingDocumentsAndListsAddNothing) {
    WString p = uitest::text(wide(root_ + "/absent.doc"));
    f_001d604c(registry(), gaddr(&p), 0, 0, sp());
    uitest::free_text(p);
    EXPECT_EQ(find(steps::kBuiltIn), nullptr);
    load("nolist.doc", document({}, false));
    EXPECT_EQ(find(steps::kBuiltIn), nullptr);
    load("empty.doc", document({}));
    EXPECT_NE(find(steps::kBuiltIn), nullptr);
}

TEST_F(Steps, CorruptedDocumentsLoadOrFailCleanly) {
    const std::vector<uint8_t> good = document({
        {"door", {{"caption.door_1", W::s32(1200)}, {"caption.door_2", W::s32(-800)}}},
        {"late", {{"caption.late", W::f32(10.5f)}}},
    });
    std::mt19937 rng(20261219);
    for (int round = 0; round < 300; round++) {
        std::vector<uint8_t> bytes = good;
        const int flips = 1 + int(rng() % 8);
        for (int i = 0; i < flips; i++) bytes[rng() % bytes.size()] = uint8_t(rng());
        if (round % 10 == 0) bytes.resize(rng() % bytes.size());
        load("bad.doc", round % 2 ? resealed(bytes) : bytes);  // half with their hashes made right
    }
    // Whatever loaded, the registry still answers and its sequences hold consistent vectors.
    for (const char16_t* n : {u"door", u"late", steps::kBuiltIn}) {
        if (const StepSequence* s = find(n)) {
            EXPECT_EQ((s->names[1] - s->names[0]) / 20, (s->durations[1] - s->durations[0]) / 4);
        }
    }
}

// A copy of a written document with one word of a chunk replaced (the hashes made right again).
Bytes patched(const W& w, size_t chunk, size_t at, uint32_t word) {
    std::vector<docwriter::Chunk> chunks = w.chunks();
    std::memcpy(&chunks[chunk].payload[at], &word, 4);
    return W::assemble(chunks);
}
constexpr size_t kNodeTable = 3, kHeap = 4, kMembers = 1;
uint32_t node_offset(const W& w, int32_t node) {
    uint32_t word;
    std::memcpy(&word, &w.chunks()[kNodeTable].payload[4 * size_t(node)], 4);
    return word >> 3;
}

// A document whose root's sequence list holds the entry nodes.
Bytes with_list(W& w, const std::vector<docwriter::Value>& nodes) {
    const int32_t list = w.array_node(docwriter::NODE, 0, nodes);
    w.set_root({{"sequences", W::array(list, w.descriptor(docwriter::NODE, 0))}});
    return w.file();
}
// One entry whose steps are structures of a type with the given members and values.
docwriter::Value entry_of(W& w, const std::string& name, const std::vector<docwriter::Member>& members,
                          const std::vector<std::vector<docwriter::Value>>& steps) {
    const uint16_t t = w.struct_type("Step" + name, members);
    std::vector<docwriter::Value> items;
    for (const auto& v : steps) items.push_back(w.inline_struct(t, v));
    const int32_t list = w.array_node(docwriter::STRUCT, t, items);
    return W::node(w.map_node(
        {{"name", w.key_ref(name)}, {"steps", W::array(list, w.descriptor(docwriter::STRUCT, t))}}));
}

TEST_F(Steps, DamagedDocumentsLoadWhatTheyHoldOrNothing) {
    using C = Contents;
    const C intro = {
        {steps::kBuiltIn,
         {{steps::kBuiltInStep1, steps::kBuiltInMs1}, {steps::kBuiltInStep2, steps::kBuiltInMs2}}}};
    auto plus = [&](C c) {
        c.insert(intro.begin(), intro.end());
        return c;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        C expected;
    };
    std::vector<Case> cases;
    {
        W w;  // an entry without a name is kept under the empty name
        const uint16_t t = w.struct_type("Step", {{"text", docwriter::KEY}, {"duration", docwriter::S32}});
        const int32_t steps =
            w.array_node(docwriter::STRUCT, t, {w.inline_struct(t, {w.key_ref("c.a"), W::s32(40)})});
        const std::vector<docwriter::Value> nodes = {
            W::node(w.map_node({{"steps", W::array(steps, w.descriptor(docwriter::STRUCT, t))}}))};
        cases.push_back({"entry without a name", with_list(w, nodes), plus({{u"", {{u"c.a", 40}}}})});
    }
    {
        W w;  // steps without text and duration: empty names and no time
        cases.push_back(
            {"steps without their members",
             with_list(w, {entry_of(w, "bare", {{"other", docwriter::S32}}, {{W::s32(9)}, {W::s32(8)}})}),
             plus({{u"bare", {{u"", 0}, {u"", 0}}}})});
    }
    {
        W w;  // a name and texts of a number type read as empty
        const uint16_t t = w.struct_type("Step", {{"text", docwriter::S32}, {"duration", docwriter::S32}});
        const int32_t steps =
            w.array_node(docwriter::STRUCT, t, {w.inline_struct(t, {W::s32(5), W::s32(70)})});
        const std::vector<docwriter::Value> nodes = {W::node(w.map_node(
            {{"name", W::s32(7)}, {"steps", W::array(steps, w.descriptor(docwriter::STRUCT, t))}}))};
        cases.push_back({"name and text as numbers", with_list(w, nodes), plus({{u"", {{u"", 70}}}})});
    }
    {
        W w;  // durations of other types: a huge float saturates, a text is not a number, a byte widens
        const std::vector<docwriter::Value> nodes = {
            entry_of(w, "big", {{"text", docwriter::KEY}, {"duration", docwriter::F64}},
                     {{w.key_ref("c.b"), W::f64(1e12)}}),
            entry_of(w, "word", {{"text", docwriter::KEY}, {"duration", docwriter::KEY}},
                     {{w.key_ref("c.w"), w.key_ref("c.w")}}),
            entry_of(w, "byte", {{"text", docwriter::KEY}, {"duration", docwriter::U8}},
                     {{w.key_ref("c.y"), W::u8(200)}}),
        };
        cases.push_back(
            {"durations of other types", with_list(w, nodes),
             plus({{u"big", {{u"c.b", INT32_MAX}}}, {u"word", {{u"c.w", 0}}}, {u"byte", {{u"c.y", 200}}}})});
    }
    {
        W w;  // the list member is a number, a map, a node that does not exist: nothing, no built-in
        w.set_root({{"sequences", W::s32(5)}});
        cases.push_back({"list member is a number", w.file(), {}});
        W m;
        const int32_t map = m.map_node({{"name", m.key_ref("x")}});
        m.set_root({{"sequences", W::node(map)}});
        cases.push_back({"list member is a map", m.file(), {}});
        W g;
        g.set_root({{"sequences", W::array(999, g.descriptor(docwriter::NODE, 0))}});
        cases.push_back({"list member names a missing node", g.file(), {}});
    }
    {
        W w;  // list elements that are not nodes hold no steps: each is skipped
        const int32_t list = w.array_node(docwriter::S32, 0, {W::s32(1), W::s32(2)});
        w.set_root({{"sequences", W::array(list, w.descriptor(docwriter::S32, 0))}});
        cases.push_back({"list of numbers", w.file(), intro});
    }
    {
        W w;  // an entry whose steps member is a number is skipped alone
        std::vector<docwriter::Value> nodes = entry_nodes(w, {{"a", {{"c.a", W::s32(10)}}}});
        nodes.push_back(W::node(w.map_node({{"name", w.key_ref("b")}, {"steps", W::s32(3)}})));
        const std::vector<docwriter::Value> more = entry_nodes(w, {{"c", {{"c.c", W::s32(30)}}}});
        nodes.insert(nodes.end(), more.begin(), more.end());
        cases.push_back({"steps member is a number", with_list(w, nodes),
                         plus({{u"a", {{u"c.a", 10}}}, {u"c", {{u"c.c", 30}}}})});
    }
    {
        // Counts far beyond the elements present: only the elements inside the file are read.
        W w;
        const std::vector<docwriter::Value> nodes =
            entry_nodes(w, {{"a", {{"c.a", W::s32(10)}, {"c.b", W::s32(20)}}}, {"b", {{"c.c", W::s32(30)}}}});
        const int32_t list = w.array_node(docwriter::NODE, 0, nodes);
        w.set_root({{"sequences", W::array(list, w.descriptor(docwriter::NODE, 0))}});
        const C both = plus({{u"a", {{u"c.a", 10}, {u"c.b", 20}}}, {u"b", {{u"c.c", 30}}}});
        cases.push_back({"huge entry count", patched(w, kHeap, node_offset(w, list) + 4, 0xFFFFFFF0u), both});
        // The duration member's offset moved outside its structure: the structure grows past the
        // file, so the step lists hold no element.
        uint32_t record;  // the offset and extra words of the first type's second member record
        std::memcpy(&record, &w.chunks()[kMembers].payload[8 + 4], 4);
        cases.push_back({"duration offset outside its structure",
                         patched(w, kMembers, 8 + 4, (record & 0xFFFF0000u) | 0x7FF0u),
                         plus({{u"a", {}}, {u"b", {}}})});

        // A step count beyond the file: the first entry's step list (node 1, made before the
        // entry's map) reads on through the bytes after it, up to the end of the node heap only.
        clear();
        const uint32_t at = node_offset(w, 1);
        load("damaged.doc", patched(w, kHeap, at + 4, 0x7FFFFFFFu));
        const C got = contents();
        ASSERT_EQ(got.size(), 3u);
        const StepList& a = got.at(u"a");
        ASSERT_GE(a.size(), 2u);
        EXPECT_EQ(StepList(a.begin(), a.begin() + 2), (StepList{{u"c.a", 10}, {u"c.b", 20}}));
        const uint32_t stride = 8;  // {key, s32}
        EXPECT_LE(a.size(), (w.chunks()[kHeap].payload.size() - at - 8) / stride);
        EXPECT_EQ(got.at(u"b"), (StepList{{u"c.c", 30}}));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        load("damaged.doc", c.bytes);
        EXPECT_EQ(contents(), c.expected);
    }

    // Every cut of a good document loads all of it or nothing.
    const Bytes good = document({{"door", {{"c.d1", W::s32(1200)}, {"c.d2", W::s32(800)}}}});
    clear();
    load("good.doc", good);
    const C full = contents();
    ASSERT_EQ(full.size(), 2u);
    for (size_t n = 0; n < good.size(); n++) {
        SCOPED_TRACE(n);
        clear();
        load("cut.doc", Bytes(good.begin(), good.begin() + long(n)));
        const C got = contents();
        EXPECT_TRUE(got.empty() || got == full);
    }
}

}  // namespace

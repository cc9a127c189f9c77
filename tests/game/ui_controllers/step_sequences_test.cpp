// Step sequences: reset and advance (one step per call, negative time carried, the last step
// kept when finished, a sequence without steps), and the registry's load from a data document:
// the first of two entries of a name wins, float durations are truncated, an entry without a
// step list is skipped alone, a negative duration takes durations from the sound of the same
// name, the built-in sequence, missing documents and list nodes, and seeded corruptions.
#include "game/ui_controllers/step_sequences.h"

#include <random>

#include "../render/memory_file_provider.h"
#include "screen_test_util.h"
#include "tools/doc_writer.h"

using namespace screentest;

namespace {

using W = docwriter::Writer;

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct Step {
    std::string name;
    docwriter::Value duration;
};
struct Entry {
    std::string name;
    std::vector<Step> steps;
    bool has_steps = true;
};

// A sequence document: a list of entries {name, steps: [{text, duration}]}.
std::vector<uint8_t> document(const std::vector<Entry>& entries, bool with_list = true) {
    W w;
    const u16 step = w.struct_type("Step", {{"text", docwriter::KEY}, {"duration", docwriter::S32}});
    const u16 step_f = w.struct_type("StepF", {{"text", docwriter::KEY}, {"duration", docwriter::F32}});
    std::vector<docwriter::Value> nodes;
    for (const Entry& e : entries) {
        std::vector<std::pair<std::string, docwriter::Value>> members = {{"name", w.key_ref(e.name)}};
        if (e.has_steps) {
            const bool floats = !e.steps.empty() && e.steps[0].duration.type == docwriter::F32;
            const u16 t = floats ? step_f : step;
            std::vector<docwriter::Value> items;
            for (const Step& s : e.steps)
                items.push_back(w.inline_struct(t, {w.key_ref(s.name), s.duration}));
            const s32 list = w.array_node(docwriter::STRUCT, t, items);
            members.push_back({"steps", W::array(list, w.descriptor(docwriter::STRUCT, t))});
        }
        nodes.push_back(W::node(w.map_node(members)));
    }
    const s32 list = w.array_node(docwriter::NODE, 0, nodes);
    if (with_list)
        w.set_root({{"sequences", W::array(list, w.descriptor(docwriter::NODE, 0))}});
    else
        w.set_root({{"other", W::s32(1)}});
    return w.file();
}

class Steps : public testing::Test {
protected:
    void SetUp() override {
        environment();
        root_ = memfiles::mount(dir_.path(), sp());
        ASSERT_FALSE(root_.empty());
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
        load("bad.doc", bytes);
    }
    // Whatever loaded, the registry still answers and its sequences hold consistent vectors.
    for (const char16_t* n : {u"door", u"late", steps::kBuiltIn}) {
        if (const StepSequence* s = find(n)) {
            EXPECT_EQ((s->names[1] - s->names[0]) / 20, (s->durations[1] - s->durations[0]) / 4);
        }
    }
}

}  // namespace

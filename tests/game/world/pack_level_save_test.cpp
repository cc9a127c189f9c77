// The stand-in pack's first level saved at its checkpoint into a real save slot and restored into
// a new world from the saved file: its level data document (the same bytes the pack holds) read
// by the level data reader into the worlds' definition, the checkpoint chain built from it, the
// start completed and the checkpoint past the door current, timed events pending and the door's
// record marked gone in the slot; the restored world has the same chain, the same checkpoint
// states, the same current checkpoint and the same events. A level whose data document does not
// load is reported and saves no progress over the slot's.
#include <gtest/gtest.h>

#include <string>

#include "../render/memory_file_provider.h"
#include "test_support.h"
#include "tools/standin_level.h"
#include "world_save_util.h"

namespace {

using namespace worldsave;
namespace sl = standin_level;

// The pack level's definition, read once per process from its data document.
struct PackDefinition {
    alignas(8) LevelDataSet set{};
    SharedPtr handle{};
    cvtest::TempDir dir;
    bool read = false;
    PackDefinition() {
        f_00103300(gaddr(&set), 0, 0, 0, sp());
        cvtest::write_bytes(dir.file("level01.doc"), sl::data_document());
        const std::string path = memfiles::mount(dir.path(), sp()) + "/level01.doc";
        const std::u16string wide(path.begin(), path.end());
        cu::LocalText p(wide.c_str(), sp());
        f_001076f4(gaddr(&set), gaddr(&p.s), 0, 0, sp());
        read = cu::slot_vector_size(set.treeEntries) == 2 && cu::slot_vector_size(set.descriptions) > 0;
        handle = unowned(gaddr(&set));
    }
    static PackDefinition& get() {
        static PackDefinition* d = new PackDefinition;
        return *d;
    }
};

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// What the tests compare: each checkpoint's record name and state, which one is current (its
// place in the chain, -1 for none), the pending events.
struct State {
    std::vector<std::u16string> names;
    std::vector<s32> states;
    int current = -1;
    std::vector<LevelWorld::Event> events;
};
State state_of(const LevelWorld& w) {
    State s;
    const std::vector<u32> c = w.checkpoints();
    for (size_t i = 0; i < c.size(); i++) {
        s.names.push_back(LevelWorld::record_name(c[i]));
        s.states.push_back(LevelWorld::state(c[i]));
        if (c[i] == w.w.g->currentCheckpoint) s.current = int(i);
    }
    s.events = w.events();
    return s;
}

TEST(PackLevelSave, TheFirstLevelSavedAtItsCheckpointRestoresEqualIntoANewWorld) {
    const u32 s = slot();  // the save environment first: the reader reads through it
    PackDefinition& def = PackDefinition::get();
    ASSERT_TRUE(def.read) << "the document's placements and its two checkpoint entries";
    saveslot::start(s, u"level01");
    Bytes bytes;
    State saved;
    {
        LevelWorld world(s, false, &def.handle);
        f_00228f84(world.addr(), 0, 0, 0, sp());
        const std::vector<u32> c = world.checkpoints();
        ASSERT_EQ(c.size(), 2u) << "the start and the checkpoint past the door";
        f_0010ecd8(c[0], 0, 0, 0, sp());
        f_0010ece0(c[1], 0, 0, 0, sp());
        world.w.g->currentCheckpoint = c[1];
        world.schedule(u"door_1_close", 900);
        world.schedule(u"wind_gust", 35);
        saveslot::write_entity_bool(s, wide(sl::DOOR_NODE).c_str(), ENTITY_GONE_KEY, true);
        saved = state_of(world);
        f_0021d634(world.addr(), 0, 0, 0, sp());
        bytes = saveslot::progress_file(s);
    }
    ASSERT_EQ(saved.states, (std::vector<s32>{STATE_COMPLETED, STATE_CURRENT}));
    ASSERT_EQ(saved.current, 1);
    // The chain as the document gives it: the start's entry leads to the checkpoint, whose entry
    // ends the chain.
    EXPECT_EQ(saved.names, (std::vector<std::u16string>{wide(sl::CHECKPOINT), u""}));
    ASSERT_EQ(saved.events.size(), 2u);
    ASSERT_FALSE(bytes.empty()) << "the save wrote the progress file";

    const u32 fresh = slot();
    ASSERT_TRUE(saveslot::bind(fresh, bytes));
    LevelWorld restored(fresh, true, &def.handle);
    f_00229358(restored.addr(), 0, 0, 0, sp());
    const State back = state_of(restored);
    EXPECT_EQ(back.names, saved.names);
    EXPECT_EQ(back.states, saved.states);
    EXPECT_EQ(back.current, saved.current);
    EXPECT_EQ(back.events, saved.events);
    // A fresh start of the same level, for contrast: nothing completed, no current checkpoint.
    LevelWorld unsaved(slot(1), true, &def.handle);
    f_00228f84(unsaved.addr(), 0, 0, 0, sp());
    EXPECT_EQ(state_of(unsaved).states, (std::vector<s32>{STATE_PENDING, STATE_PENDING}));
}

// A document that loads without a level's element list: its body holds another member only.
Bytes document_without_elements() {
    namespace dw = docwriter;
    using leveldocs::narrow;
    dw::Writer w;
    const int32_t body = w.map_node({{"unrelated", dw::Writer::s32(1)}});
    const int32_t level = w.map_node({{narrow(levelkeys::kDataBody), dw::Writer::node(body)}});
    w.set_root({{narrow(levelkeys::kDataRoot), dw::Writer::node(level)}});
    return w.file();
}

// A level whose data document is damaged or missing, or holds no elements, plays empty: the start
// reports the document, and the world's saves leave the slot's progress file as it was, until a
// later start reads a whole document again.
TEST(PackLevelSave, ALevelWhoseDocumentDoesNotLoadIsReportedAndSavesNoProgress) {
    const u32 s = slot(2);
    saveslot::start(s, u"level01");
    {
        LevelWorld world(s, false, &PackDefinition::get().handle);
        f_00228f84(world.addr(), 0, 0, 0, sp());
        world.schedule(u"door_1_close", 900);  // saved with the progress: an empty level has none
        f_0021d634(world.addr(), 0, 0, 0, sp());
    }
    const Bytes progress = saveslot::progress_file(s);
    ASSERT_FALSE(progress.empty()) << "the good level saved its progress";

    const Bytes good = sl::data_document();
    Bytes flipped = good;
    flipped[good.size() / 2] ^= 0x20;
    const struct {
        const char* label;
        Bytes bytes;         // empty: no file
        const char* reason;  // null: the document loads, without elements
    } damages[] = {
        {"a flipped byte", flipped, "damaged"},
        {"cut in half", Bytes(good.begin(), good.begin() + long(good.size() / 2)), "damaged"},
        {"missing", {}, "missing"},
        {"no element list", document_without_elements(), nullptr},
        {"an empty element list", leveldocs::data_document({}), nullptr},
    };
    cvtest::TempDir dir;
    const std::string folder = memfiles::mount(dir.path(), sp());
    alignas(8) LevelDataSet set{};
    f_00103300(gaddr(&set), 0, 0, 0, sp());
    SharedPtr handle = unowned(gaddr(&set));
    for (const auto& d : damages) {
        const std::string name = std::string("damaged_") + std::to_string(&d - damages) + ".doc";
        if (!d.bytes.empty()) cvtest::write_bytes(dir.file(name), d.bytes);
        const std::u16string path = wide(folder + "/" + name);
        cu::LocalText p(path.c_str(), sp());
        testing::internal::CaptureStderr();
        f_001076f4(gaddr(&set), gaddr(&p.s), 0, 0, sp());
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string file = folder + "/" + name;
        const std::string report =
            d.reason ? "[LEVEL] level data did not load file=" + file + " reason=" + d.reason +
                           " progress=not saved"
                     : "[LEVEL] level data holds no elements file=" + file + " progress=not saved";
        EXPECT_NE(err.find(report), std::string::npos) << d.label << ": " << err;
        EXPECT_FALSE(level_data_loaded(gaddr(&set))) << d.label;
        EXPECT_EQ(cu::slot_vector_size(set.descriptions) + cu::slot_vector_size(set.treeEntries), 0u)
            << d.label;
        LevelWorld world(s, false, &handle);
        f_00228f84(world.addr(), 0, 0, 0, sp());
        f_0021d634(world.addr(), 0, 0, 0, sp());
        EXPECT_EQ(saveslot::progress_file(s), progress) << d.label << ": the slot's progress file stays";
    }
    // The same set reading a whole document again saves again.
    cvtest::write_bytes(dir.file("whole.doc"), good);
    const std::u16string path = wide(folder + "/whole.doc");
    cu::LocalText p(path.c_str(), sp());
    f_001076f4(gaddr(&set), gaddr(&p.s), 0, 0, sp());
    EXPECT_TRUE(level_data_loaded(gaddr(&set)));
    {
        LevelWorld world(s, false, &handle);
        f_00228f84(world.addr(), 0, 0, 0, sp());
        world.schedule(u"wind_gust", 35);
        f_0021d634(world.addr(), 0, 0, 0, sp());
    }
    EXPECT_NE(saveslot::progress_file(s), progress) << "a level that loaded saves its progress";
    f_0010755c(gaddr(&set), 0, 0, 0, sp());
}

}  // namespace

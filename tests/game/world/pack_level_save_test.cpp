// The stand-in pack's first level saved at its checkpoint into a real save slot and restored into
// a new world from the saved file: its level data document (the same bytes the pack holds) read
// by the level data reader into the worlds' definition, the checkpoint chain built from it, the
// start completed and the checkpoint past the door current, timed events pending and the door's
// record marked gone in the slot; the restored world has the same chain, the same checkpoint
// states, the same current checkpoint and the same events.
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

}  // namespace

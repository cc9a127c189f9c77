// A level objective: its initial state and empty target, the locator target (the no-target
// name, the world's look-up), the state changes and what completion does to the target, the
// restore without saved data, and the text look-up.
#include <string>

#include "entity_fixture.h"
#include "game/camera/utility_support.h"

using namespace enttest;

namespace {

// The objective as the world allocates it: 28 bytes, the target's pair at +16/+20.
struct Objective {
    // These words sit at +0, +4 and +8, which puts state at +12 and the target at +16.
    u32 vtable, world, record;
    s32 state;
    SharedSlot target;
};
// Three words, the state and a 12-byte SharedSlot: 12 + 4 + 12 = 28. The guest functions write
// through raw offsets, so a changed layout would make the tests read the wrong fields.
static_assert(sizeof(Objective) == 28);

struct Definition {
    alignas(8) u8 block[84] = {};
    std::vector<std::unique_ptr<cu::LocalText>> texts;
    explicit Definition(const char16_t* target, const char16_t* key = u"obj_text") {
        put(20, target);
        put(60, key);
    }
    void put(u32 offset, const char16_t* t) {
        texts.emplace_back(std::make_unique<cu::LocalText>(t, sp()));
        // Copies the string header, not its characters; the LocalText kept in texts still owns
        // them.
        std::memcpy(block + offset, ptr<void>(texts.back()->addr()), sizeof(WString));
    }
    u32 addr() { return gaddr(block); }
};

TEST(LevelObjective, StartsPendingWithAnEmptyTarget) {
    TestWorld w;
    Definition d(u"door_3");
    Objective o{};
    EXPECT_EQ(lo32(f_0010e92c(gaddr(&o), w.addr(), d.addr(), 0, sp())), gaddr(&o));
    EXPECT_EQ(o.world, w.addr());
    EXPECT_EQ(o.record, d.addr());
    EXPECT_EQ(o.state, 1);
    EXPECT_EQ(o.target.ptr.obj, 0u);
    ASSERT_NE(o.target.ptr.ctrl, 0u);
    // Even an empty target has a control block of its own, with one owner.
    EXPECT_EQ(ref<cu::OwningBlock>(o.target.ptr.ctrl).use_count, 1u);
    EXPECT_EQ(ref<cu::OwningBlock>(o.target.ptr.ctrl).size, 16);
    // Objective is a plain struct without a destructor, so the tests end it by hand.
    f_0010e904(gaddr(&o), 0, 0, 0, sp());
}

TEST(LevelObjective, TheNoTargetNameNeverAsksTheWorld) {
    TestWorld w;
    Definition none(u"none");
    Objective o{};
    f_0010e92c(gaddr(&o), w.addr(), none.addr(), 0, sp());
    EXPECT_EQ(lo32(f_0010e7ac(gaddr(&o), 0, 0, 0, sp())), 0u);
    // A resolved target is answered without a look-up; a group answers its nearest member.
    const u32 e = w.entity(12);
    // The entity is put in without a counted reference, so it is taken out again before the
    // objective is ended.
    o.target.ptr.obj = e;
    EXPECT_EQ(lo32(f_0010e7ac(gaddr(&o), 0, 0, 0, sp())), e);
    o.target.ptr.obj = 0;
    f_0010e904(gaddr(&o), 0, 0, 0, sp());
    // Runs in a child process so that a crash in the look-up shows up as a status instead of
    // ending the test run. The look-up's result is not checked here, just that the child exits
    // with 0.
    const auto r = cvtest::run_in_child([&w] {
        Definition named(u"door_3");
        Objective x{};
        f_0010e92c(gaddr(&x), w.addr(), named.addr(), 0, sp());
        f_0010e7ac(gaddr(&x), 0, 0, 0, sp());
    });
    EXPECT_EQ(r.status, 0) << "the world's search by name finds no door_3: " << r.err;
    const auto g = cvtest::run_in_child([&w] {
        Definition named(u"group_1");
        Objective x{};
        f_0010e92c(gaddr(&x), w.addr(), named.addr(), 0, sp());
        x.target.ptr.obj = w.entity(87);
        // The child's memory is separate from the test's, so the answer travels back as printed
        // text.
        std::printf("nearest=%u\n", lo32(f_0010e7ac(gaddr(&x), 0, 0, 0, sp())));
    });
    // A group without members has no nearest one.
    EXPECT_EQ(g.status, 0) << g.err;
    EXPECT_EQ(g.out, "nearest=0\n");
}

TEST(LevelObjective, StatesAndWhatCompletionDoesToTheTarget) {
    TestWorld w;
    Definition d(u"door_3");
    Objective o{};
    f_0010e92c(gaddr(&o), w.addr(), d.addr(), 0, sp());
    // Remembered to show that completing with nothing resolved leaves the very same block in
    // place, rather than an equal new one.
    const u32 empty_block = o.target.ptr.ctrl;
    f_0010ece0(gaddr(&o), 0, 0, 0, sp());
    EXPECT_EQ(o.state, 0);
    f_0010ecd8(gaddr(&o), 0, 0, 0, sp());
    EXPECT_EQ(o.state, 2);
    EXPECT_EQ(o.target.ptr.ctrl, empty_block)
        << "completion without a resolved target keeps the empty reference";
    ktest::FakeObject target("target");
    o.target.ptr = cu::shared_plain(target.addr(), sp());
    // Drops earlier records, so that the single slot 1 call counted below must come from the state
    // changes that follow.
    ktest::clear_calls();
    f_0010eacc(gaddr(&o), 0, 0, 0, sp());
    EXPECT_EQ(o.target.ptr.obj, target.addr()) << "other states keep the target";
    f_0010ecd8(gaddr(&o), 0, 0, 0, sp());
    EXPECT_EQ(o.target.ptr.obj, 0u);
    ASSERT_NE(o.target.ptr.ctrl, 0u);
    // Size 20 and this flag tell the block made by completion from the size 16 block the
    // constructor made: the target was replaced by a new empty reference, not just cleared.
    const auto& b = ref<cu::OwningBlock>(o.target.ptr.ctrl);
    EXPECT_EQ(b.size, 20);
    EXPECT_EQ(b.flag, 0x94);
    EXPECT_EQ(ktest::calls_of(target.addr(), 1).size(), 1u) << "the old target's reference is released";
    f_0010e904(gaddr(&o), 0, 0, 0, sp());
}

TEST(LevelObjective, RestoreWithoutSavedDataIsPending) {
    TestWorld w;
    Definition d(u"door_3");
    Objective o{};
    f_0010e92c(gaddr(&o), w.addr(), d.addr(), 0, sp());
    for (u32 from_save : {0u, 1u}) {
        // Set to completed before each round, so that the 1 read afterwards can only come from the
        // restore and not from construction or the previous round.
        o.state = 2;
        f_0010ece8(gaddr(&o), from_save, 0, 0, sp());
        EXPECT_EQ(o.state, 1) << from_save;
    }
    f_0010ea14(gaddr(&o), 0, 0, 0, sp());
    EXPECT_EQ(o.state, 1) << "the text look-up changes nothing";
    f_0010e904(gaddr(&o), 0, 0, 0, sp());
}

}  // namespace

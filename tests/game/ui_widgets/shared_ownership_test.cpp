// Shared ownership of UI objects: the makers' blocks, the release rule (plain and owning blocks,
// each destruction variant), assignment, checked casts and event clones, and the fatal line when
// no control block can be had.
#include <sys/resource.h>

#include <algorithm>
#include <functional>

#include "widget_test_util.h"

using namespace wtest;

namespace {

class SharedOwnership : public testing::Test {
protected:
    // The recorded calls are shared between tests, so both lists are emptied to let each test
    // count only its own.
    void SetUp() override {
        environment();
        ktest::clear_calls();
        block_calls().clear();
    }
    // The pair starts with junk in both words, so a maker that leaves one of them unwritten is
    // noticed. The maker also has to return the address of the pair it filled.
    static SharedPtr make(uint64_t (*maker)(u32, u32, u32, u32, u32), u32 object = 0) {
        SharedPtr p{0xdead, 0xbeef};
        EXPECT_EQ(lo32(maker(gaddr(&p), object, 0, 0, sp())), gaddr(&p));
        return p;
    }
    // An owning block with the recording table.
    static SharedPtr owned(u32 object) {
        // Calls through this block's table land in block_calls(), where tests can read the slot,
        // the block and the object held at that moment.
        return widgetshared::make_owning(object, recording_block_table(), sp());
    }
};

using Maker = uint64_t (*)(u32, u32, u32, u32, u32);

TEST_F(SharedOwnership, EmptyMakersGiveEachPointerAFreshPlainBlock) {
    const Maker makers[] = {f_000dd694, f_000dd38c, f_000dd71c, f_000dd13c, f_000dd288,
                            f_000dd7a4, f_000dd82c, f_000dd8b4, f_000dd93c, f_000dd9c4,
                            f_000dda4c, f_000ddad4, f_000ddb5c, f_000ddbe4};
    std::vector<u32> tables;
    for (Maker m : makers) {
        // Both pointers are alive together, so different block addresses cannot come from, or be
        // hidden by, reuse of freed memory.
        SharedPtr a = make(m), b = make(m);
        EXPECT_EQ(a.obj, 0u);
        EXPECT_NE(a.ctrl, b.ctrl) << "every empty pointer has its own block";
        EXPECT_EQ(uses(a), 1);
        EXPECT_EQ(weaks(a), 1);
        EXPECT_EQ(size_word(a), 0x0010);
        // Read before the releases below, since they give the block up.
        tables.push_back(ref<u32>(a.ctrl));
        f_00068a88(gaddr(&a), 0, 0, 0, sp());
        f_00068a88(gaddr(&b), 0, 0, 0, sp());
    }
    std::sort(tables.begin(), tables.end());
    // std::unique only compares neighbours, hence the sort. It returns the end only if no two of
    // the 14 makers share a table.
    EXPECT_EQ(std::unique(tables.begin(), tables.end()), tables.end()) << "one block type per maker";
}

TEST_F(SharedOwnership, OwningMakersHoldTheObjectEvenANullOne) {
    const Maker makers[] = {f_000ddc6c, f_000ddd14, f_000ddfb4, f_000de05c, f_000de104,
                            f_000de1ac, f_000dddbc, f_000dde64, f_000ddf0c};
    for (Maker m : makers) {
        FakeObject* w = heap_fake("widget");
        SharedPtr p = make(m, w->addr());
        EXPECT_EQ(p.obj, w->addr());
        EXPECT_EQ(uses(p), 1);
        EXPECT_EQ(weaks(p), 1);
        EXPECT_EQ(size_word(p), 0x8014);
        // An owning block keeps its own copy of the object's address at +16, apart from the one in
        // the pointer.
        EXPECT_EQ(ref<u32>(p.ctrl + 16), w->addr());
        // The last release disposes through the block: the widget's deleting destructor.
        f_00068a88(gaddr(&p), 0, 0, 0, sp());
        EXPECT_EQ(ktest::calls_of(w->addr(), 1).size(), 1u);
        // A null object still gets an owning block, not a plain one, and releasing it has to cope
        // with there being nothing to delete.
        SharedPtr none = make(m, 0);
        EXPECT_EQ(none.obj, 0u);
        EXPECT_EQ(size_word(none), 0x8014);
        f_00068a88(gaddr(&none), 0, 0, 0, sp());
    }
}

TEST_F(SharedOwnership, ACopyReleasedTwiceDisposesAndDestroysAtTheSecondRelease) {
    FakeObject obj("obj");
    SharedPtr p = owned(obj.addr()), q;
    // The copy raises both counts from 1 to 2, and each release lowers both by one. Dispose
    // belongs to the use count reaching zero, destroy to the other count reaching zero, so neither
    // may happen at the first release.
    widgetshared::copy(q, p);
    EXPECT_EQ(uses(p), 2);
    EXPECT_EQ(weaks(p), 2);
    f_00068a88(gaddr(&q), 0, 0, 0, sp());
    EXPECT_TRUE(block_calls().empty());
    EXPECT_EQ(uses(p), 1);
    EXPECT_EQ(weaks(p), 1);
    // Kept aside because the destroy record is compared with it after the pointer has been
    // released.
    const u32 block = p.ctrl;
    f_00068a88(gaddr(&p), 0, 0, 0, sp());
    ASSERT_EQ(block_calls().size(), 2u);
    EXPECT_EQ(block_calls()[0].slot, 2u) << "dispose first";
    EXPECT_EQ(block_calls()[0].held, obj.addr());
    EXPECT_EQ(block_calls()[1].slot, 0u) << "then destroy";
    EXPECT_EQ(block_calls()[1].block, block);
    EXPECT_EQ(block_calls()[1].held, 0u) << "dispose forgot the object";
    EXPECT_EQ(ktest::calls_of(obj.addr(), 1).size(), 1u);
}

TEST_F(SharedOwnership, PlainBlocksDeleteTheObjectThroughTheVariantsSlot) {
    const struct {
        Maker release;
        u32 slot;
    } variants[] = {{f_00068a88, 1}, {f_000917e8, 1}, {f_000c7110, 1}, {f_000d94b8, 1}, {f_000831f8, 1},
                    {f_00068d74, 2}, {f_00068e48, 2}, {f_00068f1c, 2}, {f_00091714, 2}, {f_0011339c, 3},
                    {f_001a3874, 3}, {f_00346910, 4}, {f_003469e4, 4}, {f_000b92ec, 6}, {f_0020e09c, 6}};
    for (const auto& v : variants) {
        // The fake lives on the stack and may get the same address in each round, and calls are
        // looked up by address, so older records have to go.
        ktest::clear_calls();
        FakeObject obj("obj");
        SharedPtr p = widgetshared::make_empty(recording_block_table(), sp());
        // The object is put into the pointer only; the plain block knows nothing of it. The
        // release therefore has to delete it through the object's own table, at the slot that
        // varies between the functions listed.
        p.obj = obj.addr();
        SharedPtr q;
        widgetshared::copy(q, p);
        EXPECT_EQ(lo32(v.release(gaddr(&q), 0, 0, 0, sp())), gaddr(&q));
        // Releasing q takes the use count from 2 to 1, so the object must not be touched yet.
        EXPECT_TRUE(ktest::calls_of(obj.addr()).empty()) << v.slot;
        v.release(gaddr(&p), 0, 0, 0, sp());
        const auto calls = ktest::calls_of(obj.addr());
        ASSERT_EQ(calls.size(), 1u) << v.slot;
        EXPECT_EQ(calls[0].slot, v.slot);
        EXPECT_TRUE(block_calls().empty()) << "a plain block's table is never used";
    }
    // Objects without a virtual destructor go back through operator delete: no slot is called.
    FakeObject* plain = heap_fake("plain");
    // Taken first because the release frees the fake; afterwards only the address is used, as a
    // key into the recorded calls.
    const u32 addr = plain->addr();
    SharedPtr p = widgetshared::make_empty(recording_block_table(), sp());
    p.obj = addr;
    ktest::clear_calls();
    f_000d9040(gaddr(&p), 0, 0, 0, sp());
    EXPECT_TRUE(ktest::calls_of(addr).empty());
}

TEST_F(SharedOwnership, AUseCountAtZeroOrBelowActsAsTheLastHolder) {
    FakeObject obj("obj");
    SharedPtr p = widgetshared::make_empty(recording_block_table(), sp());
    p.obj = obj.addr();
    // Counts set by hand to a state normal copying does not give: no uses, but two holders of the
    // block. The release must still delete the object, and the second count goes from 2 to 1,
    // which keeps the block.
    ref<s32>(p.ctrl + 4) = 0;
    ref<s32>(p.ctrl + 8) = 2;
    f_00068a88(gaddr(&p), 0, 0, 0, sp());
    EXPECT_EQ(ktest::calls_of(obj.addr(), 1).size(), 1u);
    EXPECT_EQ(weaks(p), 1) << "the block stays for its other holder";
    // With the object cleared, this release has nothing to delete and only drops the block's last
    // holder, from 1 to 0. The recording table stays unused, as the block is a plain one.
    p.obj = 0;
    f_000d9040(gaddr(&p), 0, 0, 0, sp());
    EXPECT_TRUE(block_calls().empty());
}

TEST_F(SharedOwnership, AssignmentComparesObjectsAndReleasesTheOldValue) {
    // Two empty pointers: nothing changes, each keeps its block.
    SharedPtr a = make(f_000dd694), b = make(f_000dd694);
    const SharedPtr a0 = a;
    // Both objects are null and so compare equal, which makes the assignment do nothing although
    // the blocks differ.
    EXPECT_EQ(lo32(f_000a5734(gaddr(&a), gaddr(&b), 0, 0, sp())), gaddr(&a));
    EXPECT_EQ(a.ctrl, a0.ctrl);
    EXPECT_EQ(uses(b), 1);

    // The same object under two blocks: no count changes.
    FakeObject obj("obj"), other("other");
    SharedPtr x = owned(obj.addr()), y = owned(obj.addr());
    f_000d8fd0(gaddr(&x), gaddr(&y), 0, 0, sp());
    EXPECT_EQ(uses(x), 1);
    EXPECT_EQ(uses(y), 1);
    EXPECT_NE(x.ctrl, y.ctrl);

    // A different object: the destination takes a count of the source, the old value goes.
    SharedPtr z = owned(other.addr());
    // z goes from one use to two, while x's former block falls from one to zero. The two block
    // calls expected below are its dispose and its destroy.
    f_000a5734(gaddr(&x), gaddr(&z), 0, 0, sp());
    EXPECT_EQ(x.obj, other.addr());
    EXPECT_EQ(x.ctrl, z.ctrl);
    EXPECT_EQ(uses(z), 2);
    EXPECT_EQ(weaks(z), 2);
    EXPECT_EQ(block_calls().size(), 2u) << "the old owning block was disposed and destroyed";

    // The member form at +112: its result is the source's object when nothing changes.
    u32 holder[32] = {};
    // This plain store copies the pair without counting it. The copy on the next line adds the
    // count, so the three uses are z, x and the holder.
    ref<SharedPtr>(gaddr(holder) + 112) = z;
    widgetshared::copy(ref<SharedPtr>(gaddr(holder) + 112), z);
    EXPECT_EQ(lo32(f_000d92a4(gaddr(holder), gaddr(&z), 0, 0, sp())), other.addr());
    EXPECT_EQ(uses(z), 3);
    // Now the objects differ: the holder gives up its share of z, from 3 to 2, and takes one of y,
    // from 1 to 2.
    f_000d92a4(gaddr(holder), gaddr(&y), 0, 0, sp());
    EXPECT_EQ(uses(z), 2);
    EXPECT_EQ(uses(y), 2);
}

TEST_F(SharedOwnership, ChecksCastsCopyOrGiveAFreshEmptyPointer) {
    FakeObject visual("visual"), plain("plain");
    // The cast asks the object itself through slot 0 with this number, and a nonzero answer means
    // the type fits.
    visual.hook = [](u32 slot, u32 a, u32, u32, u32) -> u64 { return slot == 0 && a == 377001; };
    SharedPtr v = owned(visual.addr()), n = owned(plain.addr()), none = make(f_000dd694);
    SharedPtr out{};
    f_000dd414(gaddr(&out), gaddr(&v), 0, 0, sp());
    EXPECT_EQ(out.obj, visual.addr());
    EXPECT_EQ(out.ctrl, v.ctrl);
    EXPECT_EQ(uses(v), 2);
    // Two ways to fail: an object that answers 0 to the type question, and a null object that
    // cannot be asked. Both must give a new plain block instead of sharing the source's.
    for (SharedPtr* src : {&n, &none}) {
        const s32 before = uses(*src);
        SharedPtr failed{};
        f_000dd414(gaddr(&failed), gaddr(src), 0, 0, sp());
        EXPECT_EQ(failed.obj, 0u);
        EXPECT_NE(failed.ctrl, src->ctrl);
        EXPECT_EQ(uses(failed), 1);
        EXPECT_EQ(size_word(failed), 0x0010);
        EXPECT_EQ(uses(*src), before) << "the source is untouched";
    }
    // The slider cast asks the widget type test (slot 4).
    FakeObject slider("slider");
    slider.hook = [](u32 slot, u32 a, u32, u32, u32) -> u64 {
        return slot == 4 && a == WidgetTypeId::Slider;
    };
    SharedPtr s = owned(slider.addr()), cast{};
    f_000dd310(gaddr(&cast), gaddr(&s), 0, 0, sp());
    EXPECT_EQ(cast.obj, slider.addr());
    // The visual fake passed the first cast but answers 0 at slot 4, so this cast fails.
    f_000dd310(gaddr(&cast), gaddr(&v), 0, 0, sp());
    EXPECT_EQ(cast.obj, 0u);
}

TEST_F(SharedOwnership, PanelContentCallIsPassedToAContentOfTheRightType) {
    FakeObject content("content"), stranger("stranger");
    // Slot 4 is the type test and slot 3 the call being passed on; 77 shows that its result comes
    // back to the caller unchanged.
    content.hook = [](u32 slot, u32 a, u32, u32, u32) -> u64 {
        if (slot == 4) return a == WidgetTypeId::PanelContent;
        return slot == 3 ? 77 : 0;
    };
    u32 panel[40] = {};
    auto& member = ref<SharedPtr>(gaddr(panel) + 124);
    member = owned(content.addr());
    EXPECT_EQ(lo32(f_000dd1c4(gaddr(panel), 0, 0, 0, sp())), 77u);
    EXPECT_EQ(ktest::calls_of(content.addr(), 3).size(), 1u);
    // The call takes counts of its own while it works, and they must all be given back, or the
    // content would outlive the panel.
    EXPECT_EQ(uses(member), 1) << "both locals released";
    member = owned(stranger.addr());
    f_000dd1c4(gaddr(panel), 0, 0, 0, sp());
    EXPECT_TRUE(ktest::calls_of(stranger.addr(), 3).empty());
}

TEST_F(SharedOwnership, EventClonesTakeTheirKindAndTheFourDataWords) {
    const struct {
        Maker clone;
        s32 kind;
    } clones[] = {{f_0009258c, 1}, {f_000de254, 2}, {f_00092698, 3}};
    for (const auto& c : clones) {
        // Kind 7 is given by none of the clones and 0x1234 is no table, so a clone that copied
        // either word from the source would be caught.
        UiInputEvent src{0x1234, 7, -5, 99, 3, 0xabcdef};
        SharedPtr out{};
        c.clone(gaddr(&out), gaddr(&src), 0, 0, sp());
        ASSERT_NE(out.obj, 0u);
        const auto& e = ref<UiInputEvent>(out.obj);
        EXPECT_EQ(e.kind, c.kind) << "whatever the source's kind";
        EXPECT_EQ(e.x, -5);
        EXPECT_EQ(e.y, 99);
        EXPECT_EQ(e.pointer, 3);
        EXPECT_EQ(e.extra, 0xabcdefu);
        EXPECT_NE(e.vtable, src.vtable);
        EXPECT_EQ(size_word(out), 0x8014);
        EXPECT_EQ(ref<u32>(out.ctrl + 16), out.obj);
        // A clone of the clone through its own table gives the same kind.
        SharedPtr again{};
        // The clone entry is at +8, the third word of the event's table. It is called with the
        // result's address first and the event second.
        call_ind(ref<u32>(e.vtable + 8), gaddr(&again), out.obj, 0, 0, sp());
        EXPECT_EQ(ref<UiInputEvent>(again.obj).kind, c.kind);
        f_00068a88(gaddr(&again), 0, 0, 0, sp());
        f_00068a88(gaddr(&out), 0, 0, 0, sp());
    }
}

TEST_F(SharedOwnership, ACloneWhoseAllocationFailsHoldsANullObject) {
    FakeObject refusing("allocator");  // answers 0 to every allocation
    const u32 saved = g_default_allocator;
    g_default_allocator = refusing.addr();
    UiInputEvent src{0, 2, 1, 2, 3, 4};
    SharedPtr out{};
    f_000de254(gaddr(&out), gaddr(&src), 0, 0, sp());
    // Put back before the checks, because a failing ASSERT leaves the test at once and later tests
    // would keep the refusing allocator.
    g_default_allocator = saved;
    EXPECT_EQ(out.obj, 0u);
    ASSERT_NE(out.ctrl, 0u);
    EXPECT_EQ(size_word(out), 0x8014);
    // The owning block exists although its object does not, so it still has to be released.
    f_00068a88(gaddr(&out), 0, 0, 0, sp());
}

// With no memory left for a control block or a vector's new storage the run ends with a clear
// line, instead of handing out a pointer without a block or losing the inserted element.
TEST(SharedOwnershipMemory, NoMemoryForABlockOrAVectorIsFatal) {
    // This test does not use the fixture, so it sets up the environment itself.
    environment();
    static WString text = uitest::text(u"x");  // made while there is memory
    const struct {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"empty maker",
         [] {
             SharedPtr p{};
             f_000dd694(gaddr(&p), 0, 0, 0, sp());
         }},
        {"owning maker",
         [] {
             SharedPtr p{};
             f_000ddc6c(gaddr(&p), 0, 0, 0, sp());
         }},
        {"string vector",
         [] {
             static u32 v[3];
             // Begin, end and capacity are the same address, so the vector is full while empty and
             // the insertion has to ask for new storage.
             v[0] = v[1] = v[2] = lo32(f_0027e7c4(0, 0, 0, 0, sp()));
             f_00084bcc(gaddr(v), v[1], gaddr(&text), 0, sp());
         }},
        {"element reference vector",
         [] {
             static ObjectVector v{};
             static ElementRef e{};
             f_000dfed0(gaddr(&v), v.end, gaddr(&e), 0, sp());
         }},
    };
    for (const auto& c : cases) {
        // Each case runs in a child because it uses up the memory of its whole process.
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            SharedPtr warm{};
            f_000dd694(gaddr(&warm), 0, 0, 0, sp());  // the heap exists before the limit
            rlimit lim{};
            getrlimit(RLIMIT_AS, &lim);
            lim.rlim_cur = 0;  // nothing more can be mapped: the heap cannot grow
            // The exit codes tell the outcomes apart: 4 if the limit could not be set, 1 if the
            // call came back, and 3, the expected one, for the fatal line.
            if (setrlimit(RLIMIT_AS, &lim) != 0) std::exit(4);
            // Takes up what the heap already holds, from 1 MiB pieces down to single bytes,
            // halving each time a size is refused. Without this a small control block could still
            // fit into free space left in the heap.
            for (u32 size = 1u << 20; size >= 1; size /= 2)
                while (lo32(f_0027e7c4(size, 0, 0, 0, sp()))) {
                }
            c.run();
            std::exit(1);
        });
        EXPECT_EQ(r.status, 3) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find("!! out of memory"), std::string::npos) << c.what << "\n" << r.err;
    }
}

}  // namespace

// Listener lists and listener modules: no duplicates, growth, removal and addition during a
// walk, the two module events, destruction.
#include <gtest/gtest.h>

#include "game/system/platform/platform_events.h"
#include "kernel_test_util.h"

using ktest::FakeObject;

namespace {

// Tests a module attached to a fake bus and a counting allocator. Key listeners go into the list
// called second and character listeners into first. A send goes to the bus and then walks the
// matching list, calling a slot chosen by the event's id.
class KernelListenerModule : public testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        ktest::clear_calls();
        f_00286bc8(m(), 0, 0, 0, sp());
        f_00286a98(m(), bus.addr(), alloc.addr(), 0, sp());
    }
    static u32 sp() { return ktest::gsp(); }
    u32 m() { return gaddr(&module); }
    // Entries are 4-byte object addresses, so the count still includes entries that are nulled but
    // not yet closed up.
    u32 count(const ListenerList& l) { return (l.end - l.begin) / 4; }
    void add_key(FakeObject& o) { f_00287330(m(), o.addr(), 0, 0, sp()); }
    void add_char(FakeObject& o) { f_00287180(m(), o.addr(), 0, 0, sp()); }
    void send_key(u32 id, u32 sender, u32 word) { f_00286e8c(m(), id, sender, word, sp()); }

    ListenerModule module{};
    FakeObject bus{"bus"};
    ktest::CountingAllocator alloc;
};

TEST_F(KernelListenerModule, AListenerIsKeptOnceAndNullIsIgnored) {
    FakeObject l("l");
    add_key(l);
    add_key(l);
    f_00287330(m(), 0, 0, 0, sp());
    EXPECT_EQ(count(module.second), 1u);
    EXPECT_EQ(count(module.first), 0u);
}

TEST_F(KernelListenerModule, TheVectorDoublesThroughTheAttachedAllocator) {
    // Held by pointer because the module stores each fake's address, which must not change when
    // this vector grows.
    std::vector<std::unique_ptr<FakeObject>> ls;
    std::vector<u32> capacities;
    for (int i = 0; i < 5; i++) {
        ls.push_back(std::make_unique<FakeObject>("l"));
        add_key(*ls.back());
        capacities.push_back((module.second.cap - module.second.begin) / 4);
    }
    // Room doubles only when full: the third listener raises it from 2 to 4, the fourth fits, and
    // the fifth raises it to 8.
    EXPECT_EQ(capacities, (std::vector<u32>{1, 2, 4, 4, 8}));
    EXPECT_EQ(alloc.live.load(), 1) << "old storage handed back";
    f_00286ffc(gaddr(&module.second), 0, 0, 0, sp());
    EXPECT_EQ(alloc.live.load(), 0);
}

TEST_F(KernelListenerModule, AListenerRemovingItselfDuringASendIsCalledOnceAndGone) {
    FakeObject self("self"), other("other");
    self.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 {
        // Removal during a walk leaves a null entry in place, so the positions of later listeners
        // do not move. The list is closed up when the send ends.
        if (slot == 2) f_00286b18(m(), self.addr(), 0, 0, sp());
        return 0;
    };
    add_key(self);
    add_key(other);
    send_key(0x40108, 0x51, 0x77);
    EXPECT_EQ(ktest::calls_of(self.addr(), 2).size(), 1u);
    EXPECT_EQ(ktest::calls_of(other.addr(), 2).size(), 1u) << "the walk went on past the null entry";
    EXPECT_EQ(count(module.second), 1u);
    EXPECT_EQ(module.second.removed, 0);
    // The recorded calls are not cleared in between, so the total of one for self shows that this
    // second send passed it by.
    send_key(0x40108, 0x51, 0x77);
    EXPECT_EQ(ktest::calls_of(self.addr(), 2).size(), 1u);
}

TEST_F(KernelListenerModule, AListenerAddedDuringASendIsReachedByTheSameWalk) {
    FakeObject first("first"), late("late");
    first.hook = [&](u32 slot, u32, u32, u32, u32) -> u64 {
        // The list has room for one entry, so adding late moves it to new storage in the middle of
        // the walk. The walk must take the bounds from the list again after each call instead of
        // keeping pointers to the old block.
        if (slot == 3) add_key(late);
        return 0;
    };
    add_key(first);
    send_key(0x60108, 0x51, 9);
    auto late_calls = ktest::calls_of(late.addr(), 3);
    ASSERT_EQ(late_calls.size(), 1u);
    EXPECT_EQ(late_calls[0].a, 0x51u);
    EXPECT_EQ(late_calls[0].b, 9u);
}

TEST_F(KernelListenerModule, KeyEventsReachTheBusThenTheListenerSlotOfTheirId) {
    FakeObject l("l");
    add_key(l);
    // The event lives on the sender's stack: read it while the bus has it.
    u32 word = 0;
    bus.hook = [&](u32 slot, u32, u32 event, u32, u32) -> u64 {
        if (slot == BUS_SLOT_SEND) word = ref<PlatformEvent>(event).payload[0];
        return 0;
    };
    const struct {
        u32 id;
        int slot;
    } table[] = {{0x108, 5}, {0x40108, 2}, {0x60108, 3}, {0x80108, 4}, {0x12345, -1}};
    for (const auto& row : table) {
        // The records are cleared for each row, so the sizes checked below belong to one event.
        // The unknown id must still reach the bus even though it calls no listener.
        ktest::clear_calls();
        send_key(row.id, 0x51, 42);
        auto sent = ktest::calls_of(bus.addr(), BUS_SLOT_SEND);
        ASSERT_EQ(sent.size(), 1u) << std::hex << row.id;
        EXPECT_EQ(sent[0].a, row.id);
        EXPECT_EQ(word, 42u) << "the word in the event's first value";
        auto calls = ktest::calls_of(l.addr());
        if (row.slot < 0) {
            EXPECT_TRUE(calls.empty()) << "an id outside the table calls no listener";
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].slot, u32(row.slot));
            EXPECT_EQ(calls[0].a, 0x51u);
            EXPECT_EQ(calls[0].b, 42u);
        }
    }
}

TEST_F(KernelListenerModule, CharacterEventsReachTheBusAndTheFirstList) {
    FakeObject l("l"), key("key");
    add_char(l);
    add_key(key);
    u16 code = 0;
    u32 allocator = 0;
    bus.hook = [&](u32 slot, u32, u32 event, u32, u32) -> u64 {
        if (slot != BUS_SLOT_SEND) return 0;
        // Only the low 16 bits of the payload word are read, which is where the code lies; the
        // other half is left unchecked.
        code = ref<u16>(gaddr(&ref<PlatformEvent>(event).payload[0]));
        allocator = ref<PlatformEvent>(event).allocator;
        return 0;
    };
    // The argument has a bit above the low 16, so 0x10041 must arrive as 0x0041.
    f_00286ce0(m(), 0x51, 0x10041, 0, sp());
    auto sent = ktest::calls_of(bus.addr(), BUS_SLOT_SEND);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].a, 0x103u);
    EXPECT_EQ(code, 0x0041) << "a 16-bit code";
    EXPECT_EQ(allocator, alloc.addr()) << "the module's event allocator";
    auto calls = ktest::calls_of(l.addr(), 2);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].a, 0x51u);
    EXPECT_TRUE(ktest::calls_of(key.addr()).empty());
}

TEST_F(KernelListenerModule, DestructionFreesBothListsThroughTheirAllocator) {
    FakeObject a("a"), b("b");
    add_key(a);
    add_char(b);
    // Outside a send the removal only marks the list, so the removed mark stays at 1 and both
    // lists keep their storage block. Destruction must free the two blocks with this removal still
    // pending.
    f_00286abc(m(), b.addr(), 0, 0, sp());
    EXPECT_EQ(module.first.removed, 1);
    EXPECT_EQ(alloc.live.load(), 2);
    f_00287548(m(), 0, 0, 0, sp());
    EXPECT_EQ(alloc.live.load(), 0);
}

}  // namespace

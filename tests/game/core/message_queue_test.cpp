// The message queue and the event queue: FIFO delivery, shared-pointer counting
// and disposal, block and map growth of the queue storage, queued and immediate
// event delivery, and posting from several threads while the game thread
// drains.
#include <cstring>

#include "game/core/heap.h"
#include "sync_test_util.h"

using namespace synctest;

namespace {

// One delivery to a listener slot, or one disposal of a message.
struct Call {
    std::string what;
    u32 a, b, c;
    // EXPECT_EQ on whole vectors of calls relies on this, so one comparison covers the order, the
    // receiver and the arguments.
    bool operator==(const Call &o) const { return what == o.what && a == o.a && b == o.b && c == o.c; }
};
std::ostream &operator<<(std::ostream &os, const Call &c) {
    return os << c.what << "(" << c.a << "," << c.b << "," << c.c << ")";
}

// The mutex guards only `calls`. The repost words are plain, so a test sets them before it starts
// the delivery that reads them.
struct Log {
    std::mutex m;
    std::vector<Call> calls;
    u32 repost_queue = 0,
        repost_message = 0;      // a delivery that posts one more message
    u32 repost_event_queue = 0;  // a delivery that posts kind 8 once
    void add(Call c) {
        std::lock_guard<std::mutex> lock(m);
        calls.push_back(c);
    }
    // Swapping empties the log, so each take() returns just the calls made since the previous one.
    // An assertion on take() therefore uses up what it checks.
    std::vector<Call> take() {
        std::lock_guard<std::mutex> lock(m);
        std::vector<Call> v;
        v.swap(calls);
        return v;
    }
};
// The stubs are free functions that receive only guest words, so they reach the current fixture's
// log through this pointer. SetUp points it at the new log before each test.
Log *g_log;

// One function serves all 13 listener slots; the name of the stub it was entered through tells the
// log which slot was called.
uint64_t listener_slot(u32 self, u32 a, u32 b, u32, u32) {
    g_log->add({sname(), self, a, b});
    if (g_log->repost_queue && std::string(sname()) == "slot2") {
        u32 q = g_log->repost_queue, m = g_log->repost_message;
        // Cleared before the post: the posted message comes back through slot2 as well, and a word
        // still set would make every delivery post another one and the drain would not end.
        g_log->repost_queue = 0;
        f_00381964(q, m, 0, 0, gsp());
    }
    if (g_log->repost_event_queue && std::string(sname()) == "slot2") {
        u32 q = g_log->repost_event_queue;
        g_log->repost_event_queue = 0;
        f_00382114(q, 0, 0, 0, gsp());
    }
    return 0;
}

// A message: its slot 2 answers a counted SharedPtr to itself; slot 1 is its
// deleting destructor.
struct Message {
    u32 vtable;
    u32 ctrl;
};
// The first argument is the address for the returned pair, the second the message. Offsets 4 and 8
// are `use` and `weak` of ControlBlock. The additions are atomic because a thread may post a
// message while the draining thread releases an earlier reference to it.
uint64_t message_share(u32 result, u32 self, u32, u32, u32) {
    const u32 ctrl = ref<Message>(self).ctrl;
    __atomic_fetch_add(ptr<u32>(ctrl + 4), 1u, __ATOMIC_SEQ_CST);
    __atomic_fetch_add(ptr<u32>(ctrl + 8), 1u, __ATOMIC_SEQ_CST);
    ref<SharedPtr>(result) = {self, ctrl};
    return 0;
}
// Records the call and frees nothing: the fixture's `messages` owns the object, so a test can
// still read a message after its disposal.
uint64_t message_delete(u32 self, u32, u32, u32, u32) {
    g_log->add({"delete", self, 0, 0});
    return 0;
}
uint64_t block_op(u32 self, u32, u32, u32, u32) {
    g_log->add({sname(), self, 0, 0});
    return 0;
}

// message_share reaches the counts by offset, so the order of the first three words must stay. The
// whole block takes 16 bytes (three words, two bytes, two of padding), the value that message()
// stores in `size`.
struct ControlBlock {
    u32 vtable, use, weak;
    u8 size, flag, pad[2];
};

// Each test gets a fresh message queue and a fresh event queue, both bound to the same recording
// listener.
class Queues : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensure_loaded(); }
    void SetUp() override {
        g_log = &log;
        alloc.bind();
        saved_default = g_default_allocator;
        // Must be in place before the queues are constructed below, so that what they take from
        // the default allocator is counted and TearDown can expect a live count of zero.
        g_default_allocator = alloc.addr();
        static const char *names[13] = {"slot0", "slot1", "slot2", "slot3",  "slot4",  "slot5", "slot6",
                                        "slot7", "slot8", "slot9", "slot10", "slot11", "slot12"};
        for (u32 i = 0; i < 13; i++) (*listener_vt)[i] = make_stub(names[i], listener_slot);
        *listener = listener_vt.addr();
        (*message_vt)[1] = make_stub("message_delete", message_delete);
        (*message_vt)[2] = make_stub("message_share", message_share);
        (*block_vt)[0] = make_stub("block_destroy", block_op);
        (*block_vt)[2] = make_stub("block_dispose", block_op);
        f_00381aac(mq.addr(), listener.addr(), 0, 0, gsp());
        f_00382024(eq.addr(), listener.addr(), 0, 0, gsp());
    }
    void TearDown() override {
        // Both queues are destroyed before the live count is read and while the test allocator is
        // still the default one.
        f_00381734(mq.addr(), 0, 0, 0, gsp());
        f_00381da8(eq.addr(), 0, 0, 0, gsp());
        EXPECT_EQ(alloc.live, 0) << "both queue locks were given back";
        g_default_allocator = saved_default;
    }

    // A message whose control block holds `uses` references of the test (0: the
    // queue's are the only ones); the block comes from global new, as a shared
    // pointer's does.
    u32 message(u32 uses = 1, u8 flag = 0) {
        u32 ctrl = lo32(f_0027e8e8(sizeof(ControlBlock), 0, 0, 0, gsp()));
        // `uses` fills both counts. With the default 1, a post raises them to 2 and the release
        // after delivery brings them back to 1; with 0, that release is the last one.
        ref<ControlBlock>(ctrl) = {block_vt.addr(), uses, uses, 16, flag, {0, 0}};
        // Each message is allocated on its own, so its guest address stays valid when the vector
        // grows while a queue refers to it.
        messages.emplace_back(new Guest<Message>);
        **messages.back() = {message_vt.addr(), ctrl};
        return messages.back()->addr();
    }
    // Usable only while a reference is left, since the last release gives up the block. Tests call
    // it for messages created with at least one use of their own.
    static const ControlBlock &block(u32 msg) { return ref<ControlBlock>(ref<Message>(msg).ctrl); }
    void post(u32 msg) { EXPECT_EQ(f_00381964(mq.addr(), msg, 0, 0, gsp()), 0u); }
    void drain() { f_00381510(mq.addr(), 0, 0, 0, gsp()); }
    // Keeps the slot2 calls and drops the rest of the log. A call made on something other than the
    // listener becomes 0, which matches no message address.
    std::vector<u32> delivered() {
        std::vector<u32> v;
        for (const Call &c : log.take())
            if (c.what == "slot2") v.push_back(c.a == listener.addr() ? c.b : 0);
        return v;
    }

    Log log;
    HostAllocator alloc;
    u32 saved_default = 0;
    Guest<u32[13]> listener_vt;
    Guest<u32> listener;
    Guest<u32[3]> message_vt;
    Guest<u32[3]> block_vt;
    Guest<MessageQueue> mq;
    Guest<EventQueue> eq;
    // Fixture members outlive TearDown, so messages still queued at that point can be released by
    // the queue destructors.
    std::vector<std::unique_ptr<Guest<Message>>> messages;
};

TEST_F(Queues, MessagesAreDeliveredInOrderAndCountedOnce) {
    u32 a = message(), b = message();
    post(a);
    post(b);
    EXPECT_EQ(block(a).use, 2u) << "the queue holds one reference";
    EXPECT_EQ(block(a).weak, 2u);
    EXPECT_TRUE(log.take().empty()) << "nothing is delivered before the drain";
    drain();
    EXPECT_EQ(delivered(), (std::vector<u32>{a, b}));
    EXPECT_EQ(block(a).use, 1u);
    EXPECT_EQ(block(b).weak, 1u);
    // A second drain delivers nothing, so the first one removed the entries as well as reading
    // them.
    drain();
    EXPECT_TRUE(delivered().empty());
}

TEST_F(Queues, TheLastReferenceDisposesOfTheMessage) {
    u32 plain = message(0), owned = message(0, 0x80);
    post(plain);
    post(owned);
    drain();
    const std::vector<Call> calls = log.take();
    const u32 owned_ctrl = ref<Message>(owned).ctrl;
    // Each message is disposed of right after its own delivery and before the next one is
    // delivered. With flag 0 the object's slot 1 runs; with 0x80 the block's dispose runs and then
    // its destroy.
    EXPECT_EQ(calls, (std::vector<Call>{{"slot2", listener.addr(), plain, 0},
                                        {"delete", plain, 0, 0},
                                        {"slot2", listener.addr(), owned, 0},
                                        {"block_dispose", owned_ctrl, 0, 0},
                                        {"block_destroy", owned_ctrl, 0, 0}}));
}

TEST_F(Queues, BlocksAreAddedWhenFullAndFreedWhenEmptied) {
    // A reference into the live queue, so every check below sees the state after the latest post
    // or drain.
    const BlockDeque &d = mq->fifo;
    EXPECT_EQ(d.map_size, 8u);
    // Map slots are 4-byte addresses, so slot 3 is at byte 12 and the next block's slot at byte
    // 16.
    EXPECT_EQ(d.front.node, d.map + 12) << "the first block sits in slot 3";
    const u32 first_block = d.front.first;
    // With 20 uses held by the test, the 16 queued references come and go (20 to 36 and back)
    // without disposing of the message.
    u32 m = message(20);
    for (int i = 0; i < 15; i++) post(m);
    EXPECT_EQ(d.back.node, d.map + 12);
    // A block holds 16 entries. This post takes the last free one, and the queue prepares the next
    // block at once, so the back cursor stands at the start of an empty block.
    post(m);
    EXPECT_EQ(d.back.node, d.map + 16) << "the 16th post allocated the next block";
    EXPECT_EQ(d.back.cur, d.back.first);
    drain();
    EXPECT_EQ(delivered().size(), 16u);
    EXPECT_EQ(d.front.node, d.map + 16);
    // Equal front and back cursors mean an empty queue, even though both now stand in the second
    // block.
    EXPECT_EQ(d.front.cur, d.back.cur);
    EXPECT_NE(d.front.first, first_block);
}

// Enough messages to move the used map slots and then to replace the map: FIFO
// order holds.
TEST_F(Queues, TheMapGrowsWithoutLosingOrder) {
    const BlockDeque &d = mq->fifo;
    std::vector<u32> ms;
    for (int i = 0; i < 8; i++) ms.push_back(message(1));
    // 80 posts fill five blocks, map slots 3 to 7, and the sixth block would need slot 8 of an
    // 8-slot map. Slots are free at the front, so the used ones shift down by one: the front goes
    // from byte 12 to byte 8 and the map keeps its size.
    for (int i = 0; i < 80; i++) post(ms[i % 8]);
    EXPECT_EQ(d.front.node, d.map + 8) << "used slots moved one towards the start";
    EXPECT_EQ(d.map_size, 8u);
    // 2000 entries need 125 blocks of 16, far more than 8 slots can address, so shifting is no
    // longer enough and a larger map is required.
    for (int i = 80; i < 2000; i++) post(ms[i % 8]);
    EXPECT_GT(d.map_size, 8u);
    drain();
    std::vector<u32> got = delivered();
    ASSERT_EQ(got.size(), 2000u);
    for (int i = 0; i < 2000; i++) ASSERT_EQ(got[i], ms[i % 8]) << i;
    // Each message was queued 250 times, so a final use count of 1 shows that every queued
    // reference was released.
    for (u32 m : ms) EXPECT_EQ(block(m).use, 1u);
}

TEST_F(Queues, DestroyReleasesQueuedMessagesUndelivered) {
    // A queue of its own, because the test destroys it here and TearDown destroys the fixture's
    // one.
    Guest<MessageQueue> q;
    f_00381aac(q.addr(), listener.addr(), 0, 0, gsp());
    u32 kept = message(1), last = message(0);
    f_00381964(q.addr(), kept, 0, 0, gsp());
    f_00381964(q.addr(), last, 0, 0, gsp());
    f_00381734(q.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(block(kept).use, 1u);
    // No slot2 entry may appear. `kept` goes from 1 to 2 and back to 1, while `last` has only the
    // queue's reference and is deleted.
    EXPECT_EQ(log.take(), (std::vector<Call>{{"delete", last, 0, 0}}));
}

TEST_F(Queues, PostsDuringADrainAreDeliveredByIt) {
    u32 a = message(), b = message();
    log.repost_queue = mq.addr();
    log.repost_message = b;
    // Delivering `a` posts `b` from inside the drain. The single drain call below must see the new
    // entry before it returns.
    post(a);
    drain();
    EXPECT_EQ(delivered(), (std::vector<u32>{a, b}));
}

TEST_F(Queues, PostingThreadsAndADrainingThread) {
    constexpr int kPosters = 3, kEach = 400;
    // One message per poster, so counting a message in the log counts the deliveries of one
    // thread. The order between threads is not fixed and is not checked.
    std::vector<u32> ms;
    for (int i = 0; i < kPosters; i++) ms.push_back(message(1));
    std::atomic<int> finished{0};
    std::vector<std::function<void()>> fns;
    for (int t = 0; t < kPosters; t++)
        fns.push_back([&, t] {
            for (int k = 0; k < kEach; k++) f_00381964(mq.addr(), ms[t], 0, 0, gsp());
            finished++;
        });
    fns.push_back([&] {
        while (finished < kPosters) f_00381510(mq.addr(), 0, 0, 0, gsp());
        // A poster can add its last messages after a drain has returned and then raise `finished`
        // before the loop tests it. This last drain picks those up.
        f_00381510(mq.addr(), 0, 0, 0, gsp());
    });
    run_bounded(fns);
    std::vector<u32> got = delivered();
    EXPECT_EQ(got.size(), size_t(kPosters * kEach));
    for (int t = 0; t < kPosters; t++) {
        EXPECT_EQ(std::count(got.begin(), got.end(), ms[t]), kEach);
        // Posts and releases of the same message overlapped here; a lost count update would leave
        // something other than 1.
        EXPECT_EQ(block(ms[t]).use, 1u);
    }
}

// Event queue: a notification reaches the listener slot it would have reached
// directly.
TEST_F(Queues, EventQueueStandsInForTheListener) {
    // The queue has not been switched to queued mode yet, so each notification arrives during the
    // call itself.
    for (u32 slot : {2u, 5u, 8u, 9u, 10u, 11u, 12u}) {
        vcall(eq.addr(), slot, 0, 0, 0, gsp());
        EXPECT_EQ(log.take(), (std::vector<Call>{{"slot" + std::to_string(slot), listener.addr(), 0, 0}}));
    }
    for (u32 slot : {3u, 6u, 13u}) {
        vcall(eq.addr(), slot, 0, 0, 0, gsp());
        EXPECT_TRUE(log.take().empty()) << slot;
    }
    // An argument of 1 selects queued mode and 0 immediate mode. The two slots below carry
    // arguments, and 21 and 22 must arrive unchanged without a flush.
    f_00381ce8(eq.addr(), 1, 0, 0, gsp());
    for (u32 slot : {4u, 7u}) {
        vcall(eq.addr(), slot, 21, 22, 0, gsp());
        EXPECT_EQ(log.take(), (std::vector<Call>{{"slot" + std::to_string(slot), listener.addr(), 21, 22}}))
            << "forwarded at once, even in queued mode";
    }
}

TEST_F(Queues, QueuedKindsAreReplayedInOrder) {
    f_00381ce8(eq.addr(), 1, 0, 0, gsp());
    f_00382334(eq.addr(), 0, 0, 0, gsp());  // kind 4
    f_0038208c(eq.addr(), 0, 0, 0, gsp());  // kind 0
    f_00382114(eq.addr(), 0, 0, 0, gsp());  // kind 8
    EXPECT_TRUE(log.take().empty());
    // Flushes the queued kinds to the listener in posting order: kinds 4, 0 and 8 arrive as slots
    // 8, 2 and 12.
    f_00381c3c(eq.addr(), 0, 0, 0, gsp());
    auto calls = log.take();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].what, "slot8");
    EXPECT_EQ(calls[1].what, "slot2");
    EXPECT_EQ(calls[2].what, "slot12");
    f_00381c3c(eq.addr(), 0, 0, 0, gsp());
    EXPECT_TRUE(log.take().empty());

    // Switching to immediate mode flushes first; the queue is still in queued
    // mode during the flush, so a kind posted by a delivery is appended and
    // delivered by the same flush.
    f_0038208c(eq.addr(), 0, 0, 0, gsp());
    f_00382224(eq.addr(), 0, 0, 0, gsp());  // kind 6
    // Armed after both posts, so it acts during the flush: the slot2 delivery posts kind 8 behind
    // the waiting kind 6. Immediate delivery at that moment would have put slot12 before slot10.
    log.repost_event_queue = eq.addr();
    f_00381ce8(eq.addr(), 0, 0, 0, gsp());
    calls = log.take();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].what, "slot2");
    EXPECT_EQ(calls[1].what, "slot10");
    EXPECT_EQ(calls[2].what, "slot12");
    EXPECT_EQ(eq->queued, 0);
    f_00382114(eq.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(log.take().size(), 1u) << "immediate mode delivers on the posting thread";
}

TEST_F(Queues, DeliverIgnoresUnknownKinds) {
    // 9 is the first value past kind 8; the largest one would show up a signed comparison, where
    // it would count as -1.
    for (u32 kind : {9u, 100u, 0xFFFFFFFFu}) {
        Guest<u32> k;
        *k = kind;
        f_00381b50(k.addr(), listener.addr(), 0, 0, gsp());
    }
    EXPECT_TRUE(log.take().empty());
    // Kind 1 through the same call does reach the listener, so the empty log above comes from the
    // kinds and not from the way of calling.
    Guest<u32> k;
    *k = 1;
    f_00381b50(k.addr(), listener.addr(), 0, 0, gsp());
    EXPECT_EQ(log.take(), (std::vector<Call>{{"slot3", listener.addr(), 0, 0}}));
}

TEST_F(Queues, SixtyFourKindsFillABlock) {
    f_00381ce8(eq.addr(), 1, 0, 0, gsp());
    for (int i = 0; i < 64; i++) f_003823bc(eq.addr(), 0, 0, 0, gsp());
    // The 64th kind fills the block and the next one is added at once, as in the message queue:
    // the back node is one 4-byte map slot further on.
    EXPECT_EQ(eq->fifo.back.node, eq->fifo.front.node + 4);
    f_00381c3c(eq.addr(), 0, 0, 0, gsp());
    EXPECT_EQ(log.take().size(), 64u);
    EXPECT_EQ(eq->fifo.front.cur, eq->fifo.back.cur);
}

}  // namespace

// The shared-pointer release entries: the last use disposes (through the block when its dispose bit
// is set, else the object's deleting destructor); the last weak count destroys the block.
TEST_F(Queues, SharedPointerReleaseEntries) {
    // The four entries must behave alike, so each goes through the same table of cases.
    const fn_t entries[] = {f_000559dc, f_00055a98, f_0004692c, f_0003cf80};
    struct Case {
        u32 uses;
        u8 flag;
        std::vector<std::string> calls;
    } cases[] = {
        {2, 0, {}},
        {1, 0, {"delete"}},
        {1, 0x80, {"block_dispose", "block_destroy"}},
        {2, 0x80, {}},
    };
    for (fn_t entry : entries) {
        for (const Case &c : cases) {
            // A new message for every case, because a release that reaches zero gives up its
            // control block.
            const u32 msg = message(c.uses, c.flag);
            const u32 ctrl = ref<Message>(msg).ctrl;
            Guest<SharedPtr> handle;
            *handle = {msg, ctrl};
            entry(handle.addr(), 0, 0, 0, gsp());
            std::vector<std::string> got;
            for (const Call &call : log.take()) got.push_back(call.what);
            EXPECT_EQ(got, c.calls) << "uses " << c.uses << " flag " << int(c.flag);
            // Only a block that started with two uses survives the release. Its counts can still
            // be read, and the test then frees it itself; in the other cases `ctrl` must not be
            // touched again.
            if (c.uses == 2) {
                EXPECT_EQ(ref<ControlBlock>(ctrl).use, 1u);
                EXPECT_EQ(ref<ControlBlock>(ctrl).weak, 1u);
                f_0027e660(ctrl, 0, 0, 0, gsp());
            }
        }
        Guest<SharedPtr> empty;
        *empty = {0, 0};
        entry(empty.addr(), 0, 0, 0, gsp());
        EXPECT_TRUE(log.take().empty()) << "a pair without a block is left alone";
    }
}

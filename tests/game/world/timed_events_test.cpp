// Timed events and the checkpoint chain: countdown, broadcast order and removal, the chain's
// lookups and link tests (cycles included), and the advance that waits for the checkpoints.
#include <memory>
#include <string>

#include "../camera/camera_test_util.h"
#include "world_test_util.h"

namespace {

using namespace worldtest;

// A checkpoint (28 bytes) and its description: link at +0, own name at +40, continue byte at +80.
struct Description {
    WString link{};
    u8 gap[20] = {};
    WString name{};
    u8 gap2[20] = {};
    s8 continues = 1;
};
static_assert(offsetof(Description, name) == 40 && offsetof(Description, continues) == 80);
struct Checkpoint {
    u32 words[2] = {};
    u32 description = 0;
    u32 state = 1;
    u32 more[3] = {};
};
static_assert(sizeof(Checkpoint) == 28);

struct Chain {
    std::vector<std::unique_ptr<Description>> descriptions;
    std::vector<std::unique_ptr<Checkpoint>> checkpoints;
    // Adds a checkpoint of that name leading to `link` to the world's list.
    u32 add(BareWorld& w, const char16_t* name, const char16_t* link, bool continues = true) {
        descriptions.push_back(std::make_unique<Description>());
        Description& d = *descriptions.back();
        cu::wstr_literal(d.name, name, sp());
        cu::wstr_literal(d.link, link, sp());
        d.continues = continues ? 1 : 0;
        checkpoints.push_back(std::make_unique<Checkpoint>());
        checkpoints.back()->description = gaddr(&d);
        // An entry whose block owns nothing: the test keeps the checkpoint.
        SharedPtr entry{0, 0};
        cu::shared_empty(entry, sp());
        entry.obj = gaddr(checkpoints.back().get());
        cu::slot_vector_push(w.g->checkpoints, entry, sp());
        entry.obj = 0;
        shared_release(entry, sp());
        return gaddr(checkpoints.back().get());
    }
    void relink(u32 checkpoint, const char16_t* link) {
        Description& d = ref<Description>(ptr<Checkpoint>(checkpoint)->description);
        cu::wstr_free(d.link, sp());
        cu::wstr_literal(d.link, link, sp());
    }
};

class TimedEvents : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        entity_calls().clear();
        for (FakeEntity* f : {&a, &b, &gone}) {
            f->e.vtable = fake_entity_vtable();  // the fixture's entities were made before the library
            f->hook = [this, f](u32 slot, u32 sender, u32 name, u32) -> u64 {
                if (slot == 87)
                    heard.push_back({f->addr(), sender, camtest::narrow(camtest::units_at(name))});
                return ~0ull;
            };
            w.own(*f);
        }
        gone.e.flags |= EF_REMOVED;
    }
    void schedule(FakeEntity& sender, const char16_t* name, s32 countdown) {
        SharedPtr h = world::owning(0, sp());
        h.obj = sender.addr();
        cu::LocalText n(name, sp());
        f_00228e44(w.addr(), gaddr(&h), n.addr(), u32(countdown), sp());
        h.obj = 0;
        shared_release(h, sp());
    }
    std::vector<std::pair<std::string, s32>> pending() {
        std::vector<std::pair<std::string, s32>> out;
        for (u32 e = w.g->timedEvents.begin; e < w.g->timedEvents.end; e += TIMED_EVENT_SIZE)
            out.push_back(
                {camtest::narrow(camtest::units(ref<TimedEvent>(e).name)), ref<TimedEvent>(e).countdown});
        return out;
    }
    struct Heard {
        u32 entity, sender;
        std::string name;
        bool operator==(const Heard&) const = default;
    };
    BareWorld w;
    FakeEntity a, b, gone;
    std::vector<Heard> heard;
};

using Pending = std::vector<std::pair<std::string, s32>>;

TEST_F(TimedEvents, ExpiredEventsAreBroadcastInSchedulingOrderAndRemoved) {
    schedule(a, u"first", 0);
    schedule(b, u"later", 50);
    schedule(b, u"second", 10);
    EXPECT_EQ(pending(), (Pending{{"first", 0}, {"later", 50}, {"second", 10}}));
    f_00229f5c(w.addr(), 10, 0, 0, sp());
    const std::vector<Heard> expected = {{a.addr(), a.addr(), "first"},
                                         {b.addr(), a.addr(), "first"},
                                         {a.addr(), b.addr(), "second"},
                                         {b.addr(), b.addr(), "second"}};
    EXPECT_EQ(heard, expected) << "every entity but the removed one hears each, the sender too";
    EXPECT_EQ(pending(), (Pending{{"later", 40}}));
    heard.clear();
    f_00229f5c(w.addr(), 39, 0, 0, sp());
    EXPECT_TRUE(heard.empty());
    f_00229f5c(w.addr(), 1, 0, 0, sp());
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_TRUE(pending().empty());
}

TEST_F(TimedEvents, AnEventScheduledWhileBroadcastingWaitsForTheNextTick) {
    // An entity answering "ping" with an immediate "pong" (and "pong" with another "pong") must
    // not be heard within the same tick: a relay like this would otherwise never let it end.
    a.hook = [this](u32 slot, u32 sender, u32 name, u32) -> u64 {
        if (slot != 87) return ~0ull;
        const std::string n = camtest::narrow(camtest::units_at(name));
        heard.push_back({a.addr(), sender, n});
        for (int k = 0; k < 5; k++) schedule(a, u"pong", 0);  // enough to move the list's storage
        return ~0ull;
    };
    schedule(b, u"ping", 0);
    f_00229f5c(w.addr(), 1, 0, 0, sp());
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].name, "ping");
    EXPECT_EQ(heard[1].name, "ping") << "b hears the ping after a, from the same event";
    EXPECT_EQ(pending().size(), 5u);
    heard.clear();
    f_00229f5c(w.addr(), 0, 0, 0, sp());
    EXPECT_EQ(heard.size(), 10u) << "the five pongs of the last tick, each heard by both";
    EXPECT_EQ(pending().size(), 25u);
}

TEST_F(TimedEvents, TheChainAnswersWhichNamesLieAheadOfTheCurrentCheckpoint) {
    Chain c;
    const u32 start = c.add(w, u"start", u"second");
    const u32 second = c.add(w, u"second", u"third");
    const u32 third = c.add(w, u"third", u"end", false);
    auto find = [&](const char16_t* n) {
        cu::LocalText t(n, sp());
        return lo32(f_0021de88(w.addr(), t.addr(), 0, 0, sp()));
    };
    auto ahead = [&](const char16_t* n) {
        cu::LocalText t(n, sp());
        return lo32(f_0021dfdc(w.addr(), t.addr(), 0, 0, sp())) != 0;
    };
    EXPECT_EQ(find(u"second"), second);
    EXPECT_EQ(find(u"secon"), 0u);
    EXPECT_FALSE(ahead(u"second")) << "no current checkpoint";
    w.g->currentCheckpoint = start;
    struct Case {
        const char16_t* name;
        bool ahead;
    } cases[] = {
        {u"second", true}, {u"third", true}, {u"end", true}, {u"start", false}, {u"elsewhere", false}};
    for (const Case& k : cases) EXPECT_EQ(ahead(k.name), k.ahead) << camtest::narrow(k.name);
    w.g->currentCheckpoint = third;
    EXPECT_FALSE(ahead(u"second")) << "links are only followed forward";

    // A chain that leads back to its start ends its walk.
    c.relink(third, u"start");
    ref<Description>(ptr<Checkpoint>(third)->description).continues = 1;
    w.g->currentCheckpoint = start;
    EXPECT_FALSE(ahead(u"elsewhere"));
}

// The event names the link of the second checkpoint: the advance leaves the start, enters and
// leaves the second and enters the third, which becomes current; nothing is broadcast and the
// expired events stay for a later tick.
TEST_F(TimedEvents, AnExpiredLinkAheadAdvancesInsteadOfBroadcasting) {
    Chain c;
    const u32 start = c.add(w, u"start", u"second");
    const u32 second = c.add(w, u"second", u"third");
    const u32 third = c.add(w, u"third", u"end", false);
    w.g->currentCheckpoint = start;
    schedule(a, u"noise", 0);
    schedule(b, u"third", 5);
    const auto r = childstop::run(
        [&] { f_00229f5c(w.addr(), 5, 0, 0, sp()); },
        [&] {
            std::printf("heard=%zu current=%s states=%u,%u,%u pending=%zu\n", heard.size(),
                        w.g->currentCheckpoint == third ? "third" : "other", ptr<Checkpoint>(start)->state,
                        ptr<Checkpoint>(second)->state, ptr<Checkpoint>(third)->state, pending().size());
        });
    // Left checkpoints are completed (2), the entered one current (0); no play state: no message.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "heard=0 current=third states=2,2,0 pending=2\n");

    // With no current checkpoint the same events are broadcast (the child's tick left no trace).
    w.g->currentCheckpoint = 0;
    f_00229f5c(w.addr(), 5, 0, 0, sp());
    EXPECT_EQ(heard.size(), 4u);
}

TEST_F(TimedEvents, AnAdvanceIntoAMissingLinkOrWithoutACheckpointChangesNothing) {
    Chain c;
    const u32 start = c.add(w, u"start", u"second");
    c.add(w, u"second", u"missing");
    cu::LocalText to(u"elsewhere", sp());
    f_00224800(w.addr(), to.addr(), 0, 0, sp());  // no current checkpoint
    EXPECT_EQ(w.g->currentCheckpoint, 0u);
    w.g->currentCheckpoint = start;
    f_00224800(w.addr(), to.addr(), 0, 0, sp());
    EXPECT_EQ(w.g->currentCheckpoint, start) << "no checkpoint was left or entered";

    cu::LocalText unknown(u"nowhere", sp()), known(u"second", sp());
    f_0021df2c(w.addr(), unknown.addr(), 0, 0, sp());
    EXPECT_EQ(w.g->currentCheckpoint, 0u);
    const auto r = childstop::run([&] { f_0021df2c(w.addr(), known.addr(), 0, 0, sp()); },
                                  [&] { std::printf("current=%u\n", w.g->currentCheckpoint); });
    EXPECT_EQ(r.status, 0) << "entering hands the checkpoint to the in-game controls: " << r.err;
    const u32 second = gaddr(c.checkpoints[1].get());
    EXPECT_NE(r.out.find("current=" + std::to_string(second)), std::string::npos) << r.out;
}

}  // namespace

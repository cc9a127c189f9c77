// Handler chains, the chain owner, the event filter, the timer and the touch control scheme's
// member operations: order and consumption, growth, reset, set world, mutation during dispatch.
#include "game/camera/utility_support.h"
#include "game/controls/touch/touch_layout.h"
#include "touch_test_util.h"

using namespace touchtest;

namespace {

// A handler double: records the events it sees (by name, in one shared log) and may consume.
struct Handler {
    FakeObject obj;
    bool consume = false;
    // Borrowed, so the log must outlive the handler. Sharing one log between handlers is what
    // makes their relative order visible.
    std::vector<std::string>* log;
    // Runs after the name is logged and before consume is read, so a callback can change the
    // chain, or the answer, in the middle of a dispatch.
    std::function<void()> on_handle;
    Handler(const std::string& name, std::vector<std::string>* l) : obj(name), log(l) {
        // The hook captures this, so a Handler must stay where it was built; a copy's hook would
        // still log and answer for the original.
        obj.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 {
            if (slot == HANDLER_HANDLE) {
                log->push_back(obj.name);
                if (on_handle) on_handle();
                return consume ? 1 : 0;
            }
            if (slot == HANDLER_RESET) log->push_back(obj.name + ".reset");
            return 0;
        };
    }
    u32 addr() { return obj.addr(); }
};

// A shared reference to a fake handler: the control block does not dispose (the fake lives on).
SharedPtr share(u32 obj) { return cu::shared_plain(obj, sp()); }

// Allocates the chain on the heap and then constructs it in place. The caller ends it with
// HANDLER_DELETE.
u32 new_chain() {
    const u32 c = lo32(f_0027e8e8(sizeof(HandlerChain), 0, 0, 0, sp()));
    f_0007a688(c, 0, 0, 0, sp());
    return c;
}
// Passing p by value copies the two words without touching the count. The chain takes a reference
// of its own, so the caller still holds the one it came with.
void append(u32 c, SharedPtr p) { f_0007ab3c(c, gaddr(&p), 0, 0, sp()); }
u32 use_count(const SharedPtr& p) { return ref<u32>(p.ctrl + 4); }
// Only the low byte of the result carries the answer, so the rest is masked off before the test.
bool dispatch(u32 c, u32 event) { return (lo32(vcall(c, HANDLER_HANDLE, event, 0, 0, sp())) & 0xFF) != 0; }

}  // namespace

TEST(HandlerChain, OffersEventsInOrderUntilOneConsumes) {
    ensure_environment();
    std::vector<std::string> log;
    Handler a("a", &log), b("b", &log), c("c", &log);
    const u32 chain = new_chain();
    EXPECT_EQ(ref<HandlerChain>(chain).dispatching, 1);
    TouchTickEvent e = tick(1);
    EXPECT_FALSE(dispatch(chain, gaddr(&e)));  // empty
    SharedPtr null_handler{};
    cu::shared_empty(null_handler, sp());
    // The second element has a control block but no object. Both the dispatch and the reset below
    // have to step over it, or they would call through address 0.
    for (u32 h : {a.addr(), 0u, b.addr(), c.addr()}) append(chain, h ? share(h) : null_handler);
    b.consume = true;
    EXPECT_TRUE(dispatch(chain, gaddr(&e)));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));

    // Dispatch switched off consumes nothing; reset still reaches every handler.
    log.clear();
    // b still has consume set, so a false result with nothing logged shows that the walk never
    // started, not that nobody wanted the event.
    ref<HandlerChain>(chain).dispatching = 0;
    EXPECT_FALSE(dispatch(chain, gaddr(&e)));
    vcall(chain, HANDLER_RESET, 0, 0, 0, sp());
    EXPECT_EQ(log, (std::vector<std::string>{"a.reset", "b.reset", "c.reset"}));
    vcall(chain, HANDLER_DELETE, 0, 0, 0, sp());
}

TEST(HandlerChain, GrowsByDoublingAndHoldsSharedReferences) {
    ensure_environment();
    std::vector<std::string> log;
    Handler h("h", &log);
    SharedPtr p = share(h.addr());
    const u32 chain = new_chain();
    // A live view of the chain's fields: appends move the element storage but not the chain
    // object, so begin, end and cap can be read again after each call. It must not be used once
    // the chain is deleted.
    const HandlerChain& c = ref<HandlerChain>(chain);
    std::vector<u32> capacities;
    for (int i = 0; i < 5; i++) {
        append(chain, p);
        capacities.push_back((c.cap - c.begin) / 12);
    }
    // An append to full storage doubles it, starting from 1. The third append finds 2 of 2 used
    // and goes to 4, the fourth fits, and the fifth goes to 8.
    EXPECT_EQ(capacities, (std::vector<u32>{1, 2, 4, 4, 8}));
    // One reference is p's own and five belong to the elements. Moving the elements to larger
    // storage three times must leave no extra count behind.
    EXPECT_EQ(use_count(p), 6u);
    for (u32 e = c.begin; e != c.end; e += 12) EXPECT_EQ(ref<u32>(e), h.addr());
    f_0007a7a0(chain, 0, 0, 0, sp());
    EXPECT_EQ(c.end, c.begin);
    EXPECT_EQ((c.cap - c.begin) / 12, 8u);  // storage kept
    EXPECT_EQ(use_count(p), 1u);
    // Appending again after the emptying shows that the kept storage is usable, and gives the
    // delete one reference to drop: the count goes from 2 back to 1.
    append(chain, p);
    vcall(chain, HANDLER_DELETE, 0, 0, 0, sp());
    EXPECT_EQ(use_count(p), 1u);
}

TEST(HandlerChain, HandlerThatEmptiesTheChainDuringDispatch) {
    ensure_environment();
    std::vector<std::string> log;
    Handler a("a", &log), b("b", &log);
    const u32 chain = new_chain();
    SharedPtr pa = share(a.addr()), pb = share(b.addr());
    append(chain, pa);
    append(chain, pb);
    shared_release(pb, sp());  // the chain holds the only reference to b
    // Emptying the chain from inside a's handler drops the chain's references while the walk is
    // still on its first element. Without references held by the walk itself, b's count would
    // reach zero before its turn.
    a.on_handle = [&] { f_0007a7a0(chain, 0, 0, 0, sp()); };
    TouchTickEvent e = tick(1);
    EXPECT_FALSE(dispatch(chain, gaddr(&e)));
    // b was still reached: it stayed alive for the walk that had begun.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    // Only pa's own reference is left, so whatever the walk held for its duration has been given
    // back.
    EXPECT_EQ(use_count(pa), 1u);
    vcall(chain, HANDLER_DELETE, 0, 0, 0, sp());
}

TEST(ChainOwner, ForwardsToItsChainAndSetWorldEmptiesIt) {
    ensure_environment();
    std::vector<std::string> log;
    Handler a("a", &log);
    alignas(8) ChainOwner owner{};
    f_0007cfe0(gaddr(&owner), 0, 0, 0, sp());
    EXPECT_EQ(owner.enabled, 1);
    ASSERT_NE(owner.chain.obj, 0u);
    EXPECT_EQ(ref<u8>(owner.chain.ctrl + 13), 0x80);
    append(owner.chain.obj, share(a.addr()));
    a.consume = true;
    TouchTickEvent e = tick(1);
    EXPECT_TRUE(dispatch(gaddr(&owner), gaddr(&e)));
    vcall(gaddr(&owner), HANDLER_RESET, 0, 0, 0, sp());
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a.reset"}));
    FakeObject world{"world"};
    // Setting the world drops the handlers but keeps the chain object, so the owner can be filled
    // again. a would still consume, which makes the false dispatch below proof that it is gone.
    f_0007ce9c(gaddr(&owner), world.addr(), 0, 0, sp());
    EXPECT_EQ(owner.world, world.addr());
    const HandlerChain& c = ref<HandlerChain>(owner.chain.obj);
    EXPECT_EQ(c.begin, c.end);
    EXPECT_FALSE(dispatch(gaddr(&owner), gaddr(&e)));
    f_0007cf90(gaddr(&owner), 0, 0, 0, sp());
}

TEST(ChainOwner, SchemeHandleOffersTapsToTheWorldTargetFirst) {
    ensure_environment();
    std::vector<std::string> log;
    Handler target("target", &log), a("a", &log);
    alignas(8) ChainOwner owner{};
    f_0007cfe0(gaddr(&owner), 0, 0, 0, sp());
    append(owner.chain.obj, share(a.addr()));
    // Zeroed, so the word at +212, where the scheme looks for the target handler, starts as no
    // target.
    alignas(8) u8 world[256] = {};
    TouchPointEvent tap{0, TOUCH_TAP, 1, 2, 0, 0};
    TouchTickEvent t = tick(1);
    // No world: the chain only.
    EXPECT_FALSE(lo32(f_0007d66c(gaddr(&owner), gaddr(&tap), 0, 0, sp())) & 0xFF);
    owner.world = gaddr(world);
    EXPECT_FALSE(lo32(f_0007d66c(gaddr(&owner), gaddr(&tap), 0, 0, sp())) & 0xFF);  // no target
    ref<u32>(gaddr(world) + 212) = target.addr();
    f_0007d66c(gaddr(&owner), gaddr(&tap), 0, 0, sp());
    f_0007d66c(gaddr(&owner), gaddr(&t), 0, 0, sp());
    target.consume = true;
    EXPECT_TRUE(lo32(f_0007d66c(gaddr(&owner), gaddr(&tap), 0, 0, sp())) & 0xFF);
    // By call: the tap without a world gives a, the tap without a target gives a, the tap with a
    // target gives target then a, the tick gives a alone, and the consumed tap gives target alone.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a", "target", "a", "a", "target"}));
    f_0007cf90(gaddr(&owner), 0, 0, 0, sp());
}

TEST(EventFilter, GestureOfItsKindInsideTheRegionBecomesAnAction) {
    ensure_environment();
    Receiver rx;
    FakeObject region{"region"};
    region.hook = [](u32 slot, u32 x, u32, u32, u32) -> u64 { return slot == 2 && s32(x) < 100 ? 1 : 0; };
    alignas(8) u8 obj[36] = {};
    const u32 f = gaddr(obj);
    f_0007c528(f, 0, 0, 0, sp());
    EXPECT_EQ(ref<s32>(f + 28), TOUCH_TAP);
    EXPECT_EQ(ref<s32>(f + 32), 6);
    TouchHandler& h = ref<TouchHandler>(f);
    // The constructor's region reference is set aside and put back before the destroy call, so
    // that the handler is torn down with the reference it was built with and not with the borrowed
    // fake, which has no control block.
    const SharedPtr empty = h.region.ptr;
    h.region.ptr = {region.addr(), 0};
    h.receiver = rx.addr();
    // Differs from the default of 6, so the 8 in the posted action must come from this field.
    ref<s32>(f + 32) = 8;
    struct Case {
        s32 filterKind, eventKind, x, x2;
        bool posts;
    } cases[] = {
        {TOUCH_TAP, TOUCH_TAP, 50, 0, true},
        {TOUCH_TAP, TOUCH_TAP, 150, 0, false},
        {TOUCH_TAP, TOUCH_DOUBLE_TAP, 50, 0, false},
        {TOUCH_DOUBLE_TAP, TOUCH_DOUBLE_TAP, 50, 0, true},
        {TOUCH_LONG_PRESS, TOUCH_LONG_PRESS, 50, 0, true},
        {TOUCH_TWO_FINGER_TAP, TOUCH_TWO_FINGER_TAP, 50, 60, true},
        {TOUCH_TWO_FINGER_TAP, TOUCH_TWO_FINGER_TAP, 50, 160, false},
        {TOUCH_DRAG, TOUCH_DRAG, 50, 0, false},
    };
    // One two-finger event serves for every kind, as the kind and first point come first. The
    // second x matters only for the two-finger tap: 50 with 60 posts, 50 with 160 doesn't, so both
    // fingers must be inside. The drag row shows that a matching kind alone is not enough.
    for (const Case& c : cases) {
        rx.got.clear();
        ref<s32>(f + 28) = c.filterKind;
        TouchTwoFingerEvent e{0, c.eventKind, c.x, 0, 0, 0, c.x2, 0, 1};
        vcall(f, HANDLER_HANDLE, gaddr(&e), 0, 0, sp());
        ASSERT_EQ(rx.got.size(), c.posts ? 1u : 0u) << c.filterKind << " " << c.eventKind << " " << c.x;
        if (c.posts) {
            EXPECT_EQ(rx.got[0].kind(), TOUCH_ACTION);
            EXPECT_EQ(rx.got[0].word(8), 8);
        }
    }
    // The receiver's answer is the filter's.
    ref<s32>(f + 28) = TOUCH_TAP;
    TouchPointEvent tap{0, TOUCH_TAP, 10, 0, 0, 0};
    rx.consume = true;
    EXPECT_EQ(lo32(vcall(f, HANDLER_HANDLE, gaddr(&tap), 0, 0, sp())) & 0xFF, 1u);
    // The receiver would still consume, so the 0 comes from the filter being disabled.
    h.enabled = 0;
    EXPECT_EQ(lo32(vcall(f, HANDLER_HANDLE, gaddr(&tap), 0, 0, sp())) & 0xFF, 0u);
    h.region.ptr = empty;
    vcall(f, HANDLER_DESTROY, 0, 0, 0, sp());
}

TEST(TouchTimer, FiresAtOnceThenOncePerPeriodOfTicks) {
    ensure_environment();
    Receiver rx;
    TouchTimer t{};
    f_00079434(gaddr(&t), 0, 0, 0, sp());
    EXPECT_EQ(t.enabled, 1);
    EXPECT_EQ(t.countdown, 0);
    t.receiver = rx.addr();
    t.value = 3;
    t.period = 50;
    std::vector<int> fired_at;
    for (int i = 0; i < 12; i++) {
        TouchTickEvent e = tick(20);
        EXPECT_EQ(lo32(f_00079474(gaddr(&t), gaddr(&e), 0, 0, sp())), 0u);
        const size_t before = rx.got.size();
        // Ticks only run the countdown down; the posting happens here, and only when the countdown
        // has run out.
        f_000794a4(gaddr(&t), 0, 0, 0, sp());
        if (rx.got.size() > before) fired_at.push_back(i);
    }
    // Firing restarts the countdown at the full 50. Ticks of 20 leave 30, then 10, and the third
    // uses it up, so it fires every third round. The overshoot of 10 is not carried over;
    // otherwise later gaps would shrink.
    EXPECT_EQ(fired_at, (std::vector<int>{0, 3, 6, 9}));
    EXPECT_EQ(rx.got[0].word(8), 3);
    // A non-tick event does not count down; period 0 fires on every call.
    TouchPointEvent down{0, TOUCH_DOWN, 0, 0, 0, 0};
    const s32 left = t.countdown;
    f_00079474(gaddr(&t), gaddr(&down), 0, 0, sp());
    EXPECT_EQ(t.countdown, left);
    t.period = 0;
    // Clears what is left of the earlier period, which would otherwise hold back the first call.
    // No ticks come between the three calls below.
    t.countdown = 0;
    rx.got.clear();
    for (int i = 0; i < 3; i++) f_000794a4(gaddr(&t), 0, 0, 0, sp());
    EXPECT_EQ(rx.got.size(), 3u);
}

TEST(TouchSchemeMembers, SettersReachTheirSlotsAndSkipEmptyOnes) {
    ensure_environment();
    ktest::clear_calls();  // an earlier test's object may have had the region's address
    alignas(8) u8 scheme[236] = {};
    alignas(8) u8 stick[96] = {}, tilt[44] = {}, trigger[36] = {};
    FakeObject region{"region"};
    const u32 s = gaddr(scheme);
    // All empty: nothing happens.
    f_0007d2f0(s, 1, 0, 0, sp());
    f_0007d358(s, 1, 0, 0, sp());
    f_0007d304(s, 5, 6, 0, sp());
    EXPECT_TRUE(ktest::calls_of(region.addr()).empty());
    // The scheme's members are plain addresses at fixed offsets, and 0 means an empty slot. Raw
    // byte arrays are enough here because the setters under test write single bytes into them.
    ref<u32>(s + 140) = gaddr(stick);
    ref<u32>(s + 152) = gaddr(tilt);
    ref<u32>(s + 200) = gaddr(trigger);
    ref<u32>(s + 92) = region.addr();
    f_0007d2f0(s, 1, 0, 0, sp());
    EXPECT_EQ(stick[80], 1);
    EXPECT_EQ(tilt[40], 1);
    f_0007d358(s, 0, 0, 0, sp());
    // The byte was already 0 for the first call, so it is set to 1 to give the second call
    // something to change.
    trigger[4] = 1;
    f_0007d358(s, 0, 0, 0, sp());
    EXPECT_EQ(trigger[4], 0);
    ktest::clear_calls();
    f_0007d320(s, 7, 9, 0, sp());
    f_0007d304(s, 1, 1, 0, sp());  // slot +80 is empty
    // Only the setter for the slot at +92 may reach the region, as its call 3 with 7 and 9. A
    // second entry would mean that the setter for the empty slot had gone to the wrong member.
    auto moves = ktest::calls_of(region.addr(), 3);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].a, 7u);
    EXPECT_EQ(moves[0].b, 9u);
}

// The clip sequence: clips play in order on every clip end without flag 8, the last one hands
// over to the next state (a Replace), the named pop hands over early, the locking clip event
// ends the interruptible answer, and a next state never handed over goes with the sequence.
#include "creature_fixture.h"
#include "game/behaviour/creature_state_names.h"
#include "protos.h"

using namespace ctest;
using btest::journal;

namespace {

using Lines = std::vector<std::string>;

// Drives a ClipSequenceState through the fixture's machine and animation player. Each test builds
// a sequence from clip names and a next state, pushes it, and then reports clip ends, clip events
// or a pop as the game would. The results are read from the pending transition, the stack of state
// names and the journal, where the named test states note their entry and destruction.
struct Text {
    WString s{};
    explicit Text(const std::u16string& n) { cu::wstr_literal(s, n.c_str(), sp()); }
    ~Text() { cu::wstr_free(s, sp()); }
    u32 addr() { return gaddr(&s); }
};

void animate(CreatureFixture& fx) {
    std::vector<animdef::Clip> clips;
    for (const char* n : {"a", "b", "c", "d", "e", "idle"}) clips.push_back(btest::Fixture::clip(n, 0, 10));
    fx.animate(clips);
}

u32 sequence(CreatureFixture& fx, const std::vector<std::u16string>& clips, u32 next) {
    // The first clip goes to the constructor, so the list must hold at least one name; further
    // clips are appended in order.
    Text first(clips[0]);
    const u32 st = beh::alloc_state(sizeof(ClipSequenceState), sp());
    f_0014eba8(st, fx.machine, first.addr(), 0, sp());
    for (size_t i = 1; i < clips.size(); i++) {
        // Freed at the end of each pass, so the address given to the append call is good only
        // during that call.
        Text c(clips[i]);
        f_0014eb48(st, c.addr(), 0, 0, sp());
    }
    f_0014e978(st, next, 0, 0, sp());
    return st;
}

bool has(const std::string& l) { return std::find(journal().begin(), journal().end(), l) != journal().end(); }

TEST(ClipSequenceState, PlaysItsClipsInOrderThenHandsOver) {
    // With one clip the first is also the last, so its end must hand over at once.
    for (size_t n : {1u, 3u, 5u}) {
        SCOPED_TRACE(n);
        CreatureFixture fx;
        animate(fx);
        const std::vector<std::u16string> all = {u"a", u"b", u"c", u"d", u"e"};
        const std::vector<std::u16string> clips(all.begin(), all.begin() + n);
        fx.push(fx.state("Below"));
        const u32 st = sequence(fx, clips, fx.state("Next"));
        fx.push(st);
        EXPECT_EQ(ref<ClipSequenceState>(st).index, 0);
        for (size_t i = 0; i < n; i++) {
            EXPECT_EQ(btest::units(fx.player.p.currentClip), clips[i]);
            EXPECT_FLOAT_EQ(fx.player.p.speed, 1.5f);
            fx.clip_end(1);  // flag 8: never advances
            EXPECT_EQ(ref<ClipSequenceState>(st).index, s32(i));
            EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::None);
            // A clip that ended in reverse still advances the sequence, since only flag 8 holds it
            // back.
            fx.clip_end(0, 1);
        }
        EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Replace);
        // The Replace is only pending until this update applies it: the sequence leaves the stack,
        // Below stays and Next takes the top.
        fx.update(16);
        EXPECT_EQ(fx.stack(), (Lines{"Below", "Next"}));
        EXPECT_TRUE(has("Next.enter"));
        // Once handed over, Next belongs to the machine, and the end of the sequence must not
        // destroy it.
        EXPECT_FALSE(has("Next.destroy"));
    }
}

TEST(ClipSequenceState, LockingEventEndsTheInterruptibleAnswer) {
    CreatureFixture fx;
    animate(fx);
    const u32 st = sequence(fx, {u"a", u"b"}, 0);
    fx.push(st);
    // Only the low byte of the result carries the answer, so the rest is masked off.
    auto answer = [&] { return lo32(vcall(st, SEQUENCE_INTERRUPTIBLE_SLOT, 0, 0, 0, sp())) & 0xFF; };
    EXPECT_EQ(answer(), 1u);
    EXPECT_EQ(fx.clip_event(u"sequence_lock"), 0u);
    EXPECT_EQ(fx.clip_event(u"sequence_locked_"), 0u);
    EXPECT_EQ(answer(), 1u);
    // Moves on to clip b, so the event is also heard after the first clip.
    fx.clip_end();
    EXPECT_EQ(fx.clip_event(cnames::kSequenceLocked), 1u);
    EXPECT_EQ(answer(), 0u);
}

TEST(ClipSequenceState, OnlyTheNamedPopHandsOverEarly) {
    for (bool named : {false, true}) {
        SCOPED_TRACE(named);
        CreatureFixture fx;
        animate(fx);
        fx.push(fx.state("Below"));
        fx.push(sequence(fx, {u"a", u"b"}, fx.state("Next")));
        fx.push(fx.state(named ? "SequenceHandOver" : "Other"));
        // Pops the top state and resumes the sequence with its name; no clip has ended, so a
        // hand-over here skips the rest of a and all of b.
        fx.apply(TransitionKind::PopAlternate);
        if (named) {
            EXPECT_EQ(fx.stack(), (Lines{"Below", "Next"}));
        } else {
            EXPECT_EQ(fx.stack(), (Lines{"Below", "ClipSequenceState"}));
            EXPECT_EQ(beh::S(fx.top()).pending.kind, TransitionKind::None);
            EXPECT_EQ(fx.player.p.endListener, fx.top());  // listening again
        }
    }
}

TEST(ClipSequenceState, ANextStateNeverHandedOverGoesWithTheSequence) {
    CreatureFixture fx;
    animate(fx);
    fx.push(sequence(fx, {u"a"}, fx.state("Next")));
    EXPECT_TRUE(fx.alive("Next"));
    f_00160a2c(fx.machine, 0, 0, 0, sp());
    EXPECT_FALSE(fx.alive("Next"));
    EXPECT_TRUE(has("Next.destroy"));
    // Replaced by another state before the hand-over: the same.
    fx.push(sequence(fx, {u"a"}, fx.state("Next2")));
    fx.apply(TransitionKind::Replace, fx.state("Other"));
    EXPECT_EQ(fx.stack(), (Lines{"Other"}));
    EXPECT_FALSE(fx.alive("Next2"));
}

}  // namespace

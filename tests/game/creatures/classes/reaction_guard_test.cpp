// The reaction guard in a running creature: a creature of types 34 to 36 built by its own
// constructor in a physics world, hit while its behaviour machine runs frame by frame. Time spent
// in the reaction state its hits push builds up to the class's threshold; the next hit is then
// let through without a reaction, for the block time spent outside the reaction state.
#include <cstdio>
#include <string>

#include "creature_fixture.h"
#include "game/creatures/creature_names.h"
#include "test_support.h"

namespace {

using namespace crtest;

constexpr u32 kNoEffect = 0x80, kBlockedReaction = 0x800;
constexpr s32 kFrameMs = 16;

std::u16string current_name(u32 self) {
    const u32 m = ref<Creature>(self).behaviour;
    if (!m || !lo32(f_001609f4(m, 0, 0, 0, sp()))) return u"";
    WString name{};
    f_00160a00(gaddr(&name), m, 0, 0, sp());
    std::u16string s = camtest::units(name);
    cu::wstr_free(name, sp());
    return s;
}

TEST(ReactionGuard, HitReactionsStopAfterTheThresholdForTheBlockTimeOutsideTheReaction) {
    camtest::ensure_environment();
    const cvtest::RunResult r = cvtest::run_in_child([] {
        CreatureWorld w;
        w.physics();
        const u32 self = cu::global_new(440, sp());
        f_001707b0(self, w.world_addr(), 34, 0, sp());
        vcall(self, EntitySlot::Build, 0, 0, 0, sp());
        Creature& c = ref<Creature>(self);
        const s32 threshold = s32(lo32(vcall(self, CreatureSlot::ReactionThreshold, 0, 0, 0, sp())));
        const s32 block = s32(lo32(vcall(self, CreatureSlot::ReactionBlockTime, 0, 0, 0, sp())));
        const std::u16string root = current_name(self);
        auto frame = [&] {
            f_0016e8b8(self, kFrameMs, 0, 0, sp());
            f_0016c7d0(self, kFrameMs, 0, 0, sp());
        };
        auto take = [&] {
            HitRecord h = hit(-1, 0.001f, kNoEffect, HIT_KIND_PLAIN);
            vcall(self, EntitySlot::TakeHit, gaddr(&h), 0, 0, sp());
            return (h.flags & kBlockedReaction) != 0;
        };
        int faults = 0;
        auto check = [&](bool ok, const char* what) {
            if (!ok) std::printf("fault: %s\n", what), faults++;
        };
        check(threshold > kFrameMs && block > 0, "the class guards its reactions");
        // A first hit reacts: the reaction state comes on top at the next machine update.
        check(!take(), "the first hit reacts");
        frame();
        const std::u16string reaction = current_name(self);
        check(reaction == std::u16string(creature_names::kReactionState),
              "the hit pushed the reaction state");
        check(reaction != root, "the reaction is not the root state");
        // Frames in the reaction state build the time up; further hits keep reacting until it
        // reaches the threshold.
        int frames = 1;
        while (c.reactionStateTimeMs < threshold && frames < 1000) {
            check(!take(), "a hit below the threshold reacts");
            frame();
            frames++;
        }
        check(c.reactionStateTimeMs == frames * kFrameMs, "each frame in the reaction state counts");
        check(frames * kFrameMs >= threshold && (frames - 1) * kFrameMs < threshold, "the time reaches it");
        // At the threshold a hit starts the block; while the block runs, hits do not react.
        check(take(), "the hit at the threshold is blocked");
        check(c.reactionBlocked && c.reactionBlockMs == block, "the block starts with the class's time");
        check(take(), "a hit during the block is blocked");
        // The block does not run down in the reaction state, where the time still builds up.
        frame();
        frames++;
        check(c.reactionBlockMs == block && c.reactionStateTimeMs == frames * kFrameMs,
              "in the reaction state the block waits");
        // Their clips end: each reaction pops at the next update (whose base step still counts),
        // and the creature goes on in another state.
        while (current_name(self) == reaction && frames < 1000) {
            const u32 top = lo32(f_001609f4(c.behaviour, 0, 0, 0, sp()));
            vcall(top, StateSlot::OnClipFinished, 0, 0, 0, sp());
            frame();
            frames++;
        }
        check(frames < 1000, "the reactions popped at their clip ends");
        const s32 at_pop = c.reactionStateTimeMs;
        check(at_pop == frames * kFrameMs, "the reaction's last frame counts");
        // Outside the reaction the block runs out over its time, the reaction time decays.
        int outside = 0;
        while (c.reactionBlocked && outside < 1000) {
            frame();
            outside++;
        }
        check(outside * kFrameMs > block && (outside - 1) * kFrameMs <= block, "the block lasts its time");
        // While the decayed time is still at or over the threshold, each hit starts a new block.
        while (c.reactionStateTimeMs >= threshold && outside < 1000) {
            check(take(), "a hit over the threshold after the block is blocked again");
            while (c.reactionBlocked && outside < 1000) {
                frame();
                outside++;
            }
        }
        check(c.reactionStateTimeMs == at_pop - outside * kFrameMs, "the time decays a frame at a time");
        check(c.reactionStateTimeMs < threshold && c.reactionStateTimeMs + kFrameMs >= threshold,
              "the time is just under the threshold");
        check(!take(), "under the threshold the next hit reacts again");
        frame();
        check(current_name(self) == reaction, "and pushes the reaction state");
        std::printf("faults=%d\n", faults);
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "faults=0\n") << r.err;
}

}  // namespace

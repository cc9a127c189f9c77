// The hit reactions of the flyers (types 31/32) and the leapers (types 34-36): the flyer's clip
// by the hit's kind, its direction and the parts left, with the freeze of its two wing nodes at
// the end of the clips that ask for it (a model without them keeps animating) and its call after
// one clip; the leaper's answers to further hits and to the type-2 event, on their own and on the
// machine. The leaper's clip choice asks creature operations written elsewhere and runs in a
// child that must stop at the first of them.
#include "choice_root_scene.h"
#include "game/behaviour/behaviour_names.h"
#include "game/camera/animation_layout.h"
#include "game/core/sync_types.h"
#include "game/creatures/types_b_layout.h"
#include "game/scene/scene_types.h"
#include "protos.h"

using namespace choice;
using btest::Fixture;
using btest::narrow;

namespace {

// The flyer's one-time-call flag and its group counter; the leaper's part-lost flag.
constexpr u32 kCalledFlag = 441, kOwnerGroup = 436, kPartLostFlag = 437;

const char* const kFlyerClips[] = {"flyer_react",
                                   "flyer_react_sever_damaged",
                                   "flyer_react_sever_front",
                                   "flyer_react_sever_left",
                                   "flyer_react_sever_right",
                                   "flyer_react_sever_side",
                                   "flyer_react_hit_damaged",
                                   "flyer_react_hit_back",
                                   "flyer_react_hit_side",
                                   "flyer_react_hit_call",
                                   "flyer_react_hit_front"};

// A model whose two animated nodes are the wings, as the owner's model.
void animate(ChoiceScene& s, bool wings = true) {
    std::vector<animdef::Clip> clips;
    for (const char* c : kFlyerClips) clips.push_back(Fixture::clip(c, 0, 20));
    animmodel::Options o;
    if (wings) o.mover_name = "wing_left", o.blend_name = "wing_right";
    s.animate(clips, o);
    ref<ModelHolder>(s.holder).node = s.model;
}
u32 node(ChoiceScene& s, const char16_t* name) {
    cu::LocalText n(name, sp());
    return lo32(f_0005984c(s.holder, n.addr(), 1, 0, sp()));
}

u32 flyer(ChoiceScene& s, bool type_is_one, s32 direction, u32 third) {
    const u32 st = beh::alloc_state(sizeof(ReactionState31), sp());
    f_00155eec(st, s.machine, type_is_one ? 1 : 0, u32(direction), StackArgs(sp(), {third}).sp);
    return st;
}
u32 leaper(ChoiceScene& s, bool type_is_one, s32 direction, u32 third) {
    const u32 st = beh::alloc_state(sizeof(ReactionState34), sp());
    f_00157dac(st, s.machine, type_is_one ? 1 : 0, u32(direction), StackArgs(sp(), {third}).sp);
    return st;
}

TEST(ReactionState31, ClipByHitKindDirectionAndParts) {
    struct Case {
        bool type_is_one, whole;  // whole: parts 2 and 4 intact
        s32 direction;
        u32 third;
        const char* clip;
        bool freeze;
    };
    const Case cases[] = {
        {true, false, 0, 0, "flyer_react_sever_damaged", false},
        {true, false, 7, 0, "flyer_react_sever_damaged", false},
        {true, true, 0, 0, "flyer_react_sever_front", true},
        {true, true, 1, 0, "flyer_react_sever_left", false},
        {true, true, 3, 0, "flyer_react_sever_right", false},
        {true, true, 2, 0, "flyer_react_sever_side", false},
        {true, true, 4, 0, "flyer_react_sever_side", false},
        {true, true, 5, 0, "flyer_react", false},
        {true, true, -1, 0, "flyer_react", false},  // unsigned: far above 4
        {false, false, 0, 1, "flyer_react_hit_damaged", false},
        {false, true, 3, 0, "flyer_react_hit_back", false},
        {false, true, 4, 0, "flyer_react_hit_back", false},
        {false, true, 1, 0, "flyer_react_hit_side", false},
        {false, true, 2, 0, "flyer_react_hit_side", false},
        {false, true, 0, 1, "flyer_react_hit_call", true},
        {false, true, 0, 2, "flyer_react_hit_front", false},
        {false, true, 7, 1, "flyer_react", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " direction " + std::to_string(c.direction));
        ChoiceScene s;
        animate(s);
        if (!c.whole) s.parts = {1, 3, 5};
        ref<u8>(s.owner + kCalledFlag) = 1;  // called already: the call does nothing more
        const u32 st = flyer(s, c.type_is_one, c.direction, c.third);
        btest::journal().clear();
        vcall(st, StateSlot::Enter, 0, 0, 0, sp());
        EXPECT_EQ(narrow(s.player.current()), c.clip);
        EXPECT_FLOAT_EQ(s.player.p.speed, 1.5f);
        EXPECT_EQ(ref<ReactionState31>(st).freezeNodesAtEnd, c.freeze ? 1 : 0);
        EXPECT_EQ(btest::journal().front(), "owner.stop_motion");  // the base's entry
        beh::destroy_state(st, sp());
    }
}

// A severing hit from the front freezes both wings when its clip ends, then pops; a later
// reaction of another direction leaves them animating. The reaction keeps the base's name and
// the three values of its request.
TEST(ReactionState31, FrontSeverFreezesTheWingsAtTheClipEnd) {
    ChoiceScene s;
    animate(s);
    const u32 left = node(s, u"wing_left"), right = node(s, u"wing_right");
    ASSERT_NE(left, 0u);
    ASSERT_NE(right, 0u);
    ASSERT_EQ(ref<Object3D>(left).animation_enabled, 1);
    const u32 st = flyer(s, true, 0, 9);
    EXPECT_EQ(name_of(st), bnames::kBaseState);
    EXPECT_EQ(ref<CueState>(st).third, 9u);
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    EXPECT_EQ(ref<Object3D>(left).animation_enabled, 1);  // not before the clip ends
    vcall(st, StateSlot::OnClipFinished, s.player.addr(), 0, 0, sp());
    EXPECT_EQ(ref<Object3D>(left).animation_enabled, 0);
    EXPECT_EQ(ref<Object3D>(right).animation_enabled, 0);
    EXPECT_EQ(ref<ReactionState31>(st).freezeNodesAtEnd, 0);
    EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Pop);
    beh::destroy_state(st, sp());

    ref<Object3D>(left).animation_enabled = ref<Object3D>(right).animation_enabled = 1;
    const u32 later = flyer(s, true, 1, 0);
    vcall(later, StateSlot::Enter, 0, 0, 0, sp());
    vcall(later, StateSlot::OnClipFinished, s.player.addr(), 0, 0, sp());
    EXPECT_EQ(ref<Object3D>(left).animation_enabled, 1);
    EXPECT_EQ(ref<Object3D>(right).animation_enabled, 1);
    EXPECT_EQ(beh::S(later).pending.kind, TransitionKind::Pop);
    beh::destroy_state(later, sp());
    ref<ModelHolder>(s.holder).node = 0;
}

TEST(ReactionState31, ModelWithoutTheWingsKeepsAnimatingAndStillPops) {
    ChoiceScene s;
    animate(s, false);
    const u32 mover = node(s, u"mover");
    ASSERT_NE(mover, 0u);
    const u32 st = flyer(s, true, 0, 0);
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    vcall(st, StateSlot::OnClipFinished, s.player.addr(), 0, 0, sp());
    EXPECT_EQ(ref<Object3D>(mover).animation_enabled, 1);
    EXPECT_EQ(beh::S(st).pending.kind, TransitionKind::Pop);
    beh::destroy_state(st, sp());
    ref<ModelHolder>(s.holder).node = 0;
}

// The front hit of the third kind makes a creature that has not called yet call (its group
// counter comes first); the creature's reaction factory builds the reaction from the hit.
TEST(ReactionState31, CallOnTheFrontHitAndTheCreatureBuildsTheReaction) {
    {
        // The group counter reads the application clock: the application comes first, as in play.
        animtest::ensure_environment();
        f_00207ee8(0, 0, 0, 0, sp());
        ChoiceScene s;
        animate(s);
        const u32 st = flyer(s, false, 0, 1);
        vcall(st, StateSlot::Enter, 0, 0, 0, sp());
        EXPECT_EQ(ref<u8>(s.owner + kCalledFlag), 1);
        const u32 group = ref<u32>(s.owner + kOwnerGroup);
        ASSERT_NE(group, 0u);
        EXPECT_EQ(ref<GroupCounter>(group).liveCount, 0);
        EXPECT_EQ(ref<GroupCounter>(group).ownerHolds, 1);
        EXPECT_EQ(ref<ReactionState31>(st).freezeNodesAtEnd, 1);
        gallocator_free(cu::default_allocator(sp()), group, 0, sp());
        beh::destroy_state(st, sp());
    }
    ChoiceScene s;
    animate(s);
    ref<Creature>(s.owner).behaviour = s.machine;
    const u32 st = lo32(f_0016eca0(s.owner, 1, 3, 2, sp()));
    ASSERT_NE(st, 0u);
    const CueState& c = ref<CueState>(st);
    EXPECT_EQ(c.base.machine, s.machine);
    EXPECT_EQ(c.typeIsOne, 1);
    EXPECT_EQ(c.direction, 3);
    EXPECT_EQ(c.third, 2u);
    vcall(st, StateSlot::Enter, 0, 0, 0, sp());
    EXPECT_EQ(s.player.current(), u"flyer_react_sever_right");
    beh::destroy_state(st, sp());
    ref<Creature>(s.owner).behaviour = 0;
}

// The leaper's reaction deals with a further hit only during a severing reaction from the side,
// and never with one of value 4; a type-2 event always gets the creature's response.
TEST(ReactionState34, FurtherHitsAndEvents) {
    struct Case {
        bool type_is_one;
        s32 direction;
        u32 value;
        bool consumed;
    };
    const Case cases[] = {
        {true, 2, 3, true},   {true, 4, 3, true},  {true, 4, 0, true},  {true, 4, 4, false},
        {true, 2, 4, false},  {true, 3, 3, false}, {true, 1, 3, false}, {false, 2, 3, false},
        {false, 4, 0, false}, {true, 0, 0, false}, {true, 5, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type_is_one) + " " + std::to_string(c.direction) + " " +
                     std::to_string(c.value));
        ChoiceScene s;
        const u32 st = leaper(s, c.type_is_one, c.direction, 0);
        EXPECT_EQ(lo32(vcall(st, CUE_ANSWER_SLOT_A, c.value, 0, 0, sp())), c.consumed ? 1u : 0u);
        BehaviourEvent e{BEHAVIOUR_EVENT_RESPONSE, 0, 0};
        EXPECT_EQ(lo32(vcall(st, CUE_ANSWER_SLOT_B, gaddr(&e), 0, 0, sp())), 0u);
        beh::destroy_state(st, sp());
    }
    // Through the base's event handling: a consumed hit starts no reaction, one of value 4 does,
    // and the type-2 event brings the creature's response.
    ChoiceScene s;
    s.make_reaction = [&](u32, u32, u32) { return s.state("Reaction"); };
    s.make_response = [&] { return s.state("Response"); };
    const u32 st = leaper(s, true, 4, 0);
    auto handle = [&](s32 type, s32 value) {
        btest::journal().clear();
        BehaviourEvent e{type, 4u | (7u << 16), value};
        vcall(st, StateSlot::HandleEvent, gaddr(&e), 0, 0, sp());
        const std::string asked = btest::journal().empty() ? "" : btest::journal().front();
        const std::u16string next = pending_name(st);
        beh::destroy_state(pending_state(st), sp());
        vcall(st, StateSlot::Covered, 0, 0, 0, sp());  // clears the request
        return asked + " " + narrow(next);
    };
    EXPECT_EQ(handle(BEHAVIOUR_EVENT_HIT, 3), " ");
    EXPECT_EQ(handle(BEHAVIOUR_EVENT_HIT_ALT, 4), "owner.reaction(1,4,7) Reaction");
    EXPECT_EQ(handle(BEHAVIOUR_EVENT_RESPONSE, 0), "owner.response Response");
    beh::destroy_state(st, sp());
}

// The leaper's clip depends on the creature's part tests: a severing hit on the part lost in the
// last update, an ordinary hit on whether part 2 or 4 is lost.
TEST(ReactionState34, ClipChoiceAsksTheCreature) {
    struct Case {
        bool type_is_one, part_lost;
        std::set<u32> parts;
        std::u16string clip;
    };
    const std::set<u32> all{1, 2, 3, 4, 5}, no_2{1, 3, 4, 5};
    const Case cases[] = {
        {true, false, all, u"leaper_react_sever_3"},
        {true, true, all, u"leaper_react_sever_damaged_3"},
        {false, false, all, u"leaper_react_hit"},
        {false, false, no_2, u"leaper_react_hit_damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.clip));
        ChoiceScene s;
        s.animate({btest::Fixture::clip(narrow(c.clip), 0, 20)});
        s.parts = c.parts;
        ref<u8>(s.owner + kPartLostFlag) = c.part_lost ? 1 : 0;
        const u32 st = leaper(s, c.type_is_one, 3, 0);
        vcall(st, StateSlot::Enter, 0, 0, 0, sp());
        EXPECT_EQ(btest::units(s.player.p.currentClip), c.clip);
        beh::destroy_state(st, sp());
    }
}

}  // namespace

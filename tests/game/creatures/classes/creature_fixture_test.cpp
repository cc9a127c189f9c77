// The creature fixture's definitions, and a check that a creature it makes is the constructor's
// own work with the test operations in the creature slots.
#include "creature_fixture.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "game/camera/utility_support.h"
#include "game/docs/types.h"
#include "game/gamedata/profile_layout.h"
#include "game/gamedata/profile_support.h"
#include "game/player/player_support.h"
#include "game/shell/physics_world_state.h"

namespace crtest {

// The single set of answers that the stubs below read and record into. It is shared by the whole
// program rather than owned by a world, so two worlds alive at once would answer alike and mix
// their counts.
Answers& answers() {
    static Answers a;
    return a;
}

namespace {

// Ties a pushed state's address to the test's StateAnswers. The map keeps pointers, not copies, so
// a test may change an answer after the push and the next call sees it.
std::map<u32, StateAnswers*>& states() {
    static std::map<u32, StateAnswers*> m;
    return m;
}
// Points at the mode of the world built last. The mode stub reads it instead of its own object,
// and answers 0 while no world has set it.
s32* g_mode = nullptr;

u64 nothing(u32, u32, u32, u32, u32) { return ret(0); }
u64 alive(u32, u32, u32, u32, u32) { return ret(answers().alive); }
u64 root(u32, u32, u32, u32, u32) { return ret(u32(answers().root)); }
u64 part_count(u32, u32, u32, u32, u32) { return ret(u32(answers().part_count)); }
u64 part_severed(u32, u32 part, u32, u32, u32) {
    answers().severed.push_back(s32(part));
    return ret(answers().credit_severing);
}
// Counts the call, but the creature stops being alive only if the test set die_kills. Otherwise
// IsAlive keeps its answer after a death.
u64 die(u32, u32, u32, u32, u32) {
    answers().dies++;
    if (answers().die_kills) answers().alive = 0;
    return ret(0);
}
u64 hook(u32, u32, u32, u32, u32) {
    answers().hooks++;
    return ret(0);
}
u64 activation_done(u32, u32, u32, u32, u32) {
    answers().activations++;
    return ret(0);
}
u64 notify(u32, u32, u32, u32, u32) {
    answers().notified++;
    return ret(0);
}
u64 threshold(u32, u32, u32, u32, u32) { return ret(u32(answers().threshold)); }
u64 block_time(u32, u32, u32, u32, u32) { return ret(u32(answers().block_time)); }
u64 statistics_kind(u32, u32, u32, u32, u32) { return ret(u32(answers().statistics_kind)); }
template <int I>
u64 voice(u32, u32, u32, u32, u32) {
    // A stub is not told which slot it was called through, so each voice slot gets its own
    // instance. voice<2>, installed at VoiceName04, logs VoiceName01 + 2, which names the right
    // slot only while the eight slots are consecutive.
    answers().voice_slots_asked.push_back(CreatureSlot::VoiceName01 + I);
    return ret(gaddr(answers().voices[I].c_str()));
}
// The creature's position: four floats of the entity (its cached target position).
u64 position(u32 self, u32, u32, u32, u32) { return ret(self + offsetof(Entity, targetPosition)); }
u64 mode(u32, u32, u32, u32, u32) { return ret(u32(g_mode ? *g_mode : 0)); }

// at() throws for an address that was never registered, where operator[] would quietly add a null
// entry and the stub would then write through it.
StateAnswers& state_of(u32 s) { return *states().at(s); }
// The name is returned by value, so the caller passes the address for the result first and the
// state comes second, unlike in the other state stubs.
u64 state_name(u32 out, u32 s, u32, u32, u32) {
    const std::u16string& n = state_of(s).name;
    cu::wstr_literal(ref<WString>(out), n.c_str(), camtest::sp());
    return ret(out);
}
u64 state_blocks(u32 s, u32, u32, u32, u32) { return ret(state_of(s).blocks_hit); }
u64 state_consumes(u32 s, u32, u32, u32, u32) { return ret(state_of(s).consumes_hit); }
u64 state_event(u32 s, u32 e, u32, u32, u32) {
    state_of(s).events.push_back(ref<BehaviourEvent>(e));
    return ret(0);
}
u64 state_pushed(u32 s, u32 point, u32, u32, u32) {
    state_of(s).pushed_away.push_back(point);
    return ret(0);
}
u64 state_nothing(u32, u32, u32, u32, u32) { return ret(0); }
// Drops the map entry before the state is released, so that a later state given the same address
// does not meet an old entry. A state without an entry is still passed on to f_0015ffc0, with the
// caller's stack pointer.
u64 state_destroy(u32 s, u32, u32, u32, u32 sp) {
    auto it = states().find(s);
    if (it != states().end()) {
        it->second->destroyed++;
        states().erase(it);
    }
    return f_0015ffc0(s, 0, 0, 0, sp);
}

}  // namespace

CreatureWorld::CreatureWorld() {
    // Has to come first: vt_Creature, copied further down, holds code addresses only once the
    // environment has mapped the image.
    camtest::ensure_environment();
    // Every new world starts from default answers, so a test sets its own after building the
    // world; anything set earlier is lost here.
    answers() = Answers{};
    states().clear();
    f_0022f7b8(0, 0, 0, 0, sp());
    world_ = gaddr(std::calloc(1, sizeof(GameWorld)));
    player_ = gaddr(std::calloc(1, 4096));  // room for a player object with empty weapon slots
    world().target.ptr.obj = player_;
    // The circular entity list starts empty: its head is its own neighbour both ways.
    world().flag8000Entities[0] = world().flag8000Entities[1] = gaddr(world().flag8000Entities);
    // Every slot gets a stub answering 0 before the position is set, so a call on the player
    // through a slot the test did not think of still lands in a function.
    for (u32& slot : player_table_) slot = ktest::stub_of("creature_nothing", nothing);
    player_table_[EntitySlot::GetPosition] = ktest::stub_of("creature_position", position);
    ref<Entity>(player_).vtable = gaddr(player_table_);
    ref<Entity>(player_).world = world_;  // the ground under the player is looked for in its world
    // A save slot without values: every stored setting reads as unset.
    save_slot_ = gaddr(std::calloc(1, 512));
    world().saveSlot.ptr.obj = save_slot_;
    mode_object_ = gaddr(std::calloc(1, 16));
    for (u32& s : mode_table_) s = ktest::stub_of("creature_mode_nothing", nothing);
    mode_table_[LEVEL_MODE_QUERY] = ktest::stub_of("creature_mode", mode);
    ref<u32>(mode_object_) = gaddr(mode_table_);
    world().levelMode.ptr.obj = mode_object_;
    g_mode = &mode_;

    // The table is copied into the world, so the replacements below, and those a test makes
    // through table(), end with this world and leave vt_Creature as it was.
    for (u32 i = 0; i < CreatureSlot::Count; i++) table_[i] = vt_Creature[i];
    auto set = [&](u32 slot, const char* name, fn_t fn) { table_[slot] = ktest::stub_of(name, fn); };
    // Slots the base leaves to the concrete classes answer 0.
    for (u32 i = 0; i < CreatureSlot::Count; i++)
        if (!table_[i]) set(i, "creature_nothing", nothing);
    set(EntitySlot::IsAlive, "creature_alive", alive);
    set(EntitySlot::GetPosition, "creature_position", position);
    set(CreatureSlot::PerFrameHook, "creature_hook", hook);
    set(CreatureSlot::HitNotify, "creature_notify", notify);
    set(CreatureSlot::RootPartIndex, "creature_root", root);
    set(CreatureSlot::PartCount, "creature_parts", part_count);
    set(CreatureSlot::PartSevered, "creature_severed", part_severed);
    set(CreatureSlot::Die, "creature_die", die);
    set(CreatureSlot::ActivationDone, "creature_activated", activation_done);
    set(CreatureSlot::ReactionThreshold, "creature_threshold", threshold);
    set(CreatureSlot::ReactionBlockTime, "creature_block", block_time);
    set(CreatureSlot::StatisticsKind, "creature_kind", statistics_kind);
    set(CreatureSlot::VoiceName01, "creature_voice01", voice<0>);
    set(CreatureSlot::VoiceName02, "creature_voice02", voice<1>);
    set(CreatureSlot::VoiceName04, "creature_voice04", voice<2>);
    set(CreatureSlot::VoiceName08, "creature_voice08", voice<3>);
    set(CreatureSlot::VoiceName10, "creature_voice10", voice<4>);
    set(CreatureSlot::VoiceName20, "creature_voice20", voice<5>);
    set(CreatureSlot::VoiceName40, "creature_voice40", voice<6>);
    set(CreatureSlot::VoiceName80, "creature_voice80", voice<7>);
}

CreatureWorld::~CreatureWorld() {
    // Creatures go first, because their destructors are reached through table_ and may still need
    // the world, the physics and the stubs that the rest of this destructor takes away.
    for (u32 c : creatures_) vcall(c, EntitySlot::DeletingDestructor, 0, 0, 0, sp());
    if (document_) {
        f_0033757c(document_, 0, 0, 0, sp());
        std::free(ptr<void>(document_));
        std::free(ptr<void>(document_slot_));
    }
    if (physics_state_) {
        f_000c4264(physics_state_, 0, 0, 0, sp());
        std::free(ptr<void>(physics_state_));
    }
    // mode_ is a member and ends with this world, so the pointer to it must not stay behind.
    g_mode = nullptr;
    std::free(ptr<void>(mode_object_));
    std::free(ptr<void>(save_slot_));
    std::free(ptr<void>(player_));
    std::free(ptr<void>(world_));
}

// Gives a concrete class's table the test's life and position answers and leaves its other filled
// slots alone. The world owns the copy, and the returned address is that of the inner vector's
// buffer, which stays put when further tables are added.
u32 CreatureWorld::class_table(const u32* table) {
    class_tables_.emplace_back(table, table + CreatureSlot::Count);
    std::vector<u32>& t = class_tables_.back();
    t[EntitySlot::IsAlive] = ktest::stub_of("creature_alive", alive);  // the test says whether it lives
    for (u32& slot : t)
        if (!slot) slot = ktest::stub_of("creature_nothing", nothing);
    t[EntitySlot::GetPosition] = ktest::stub_of("creature_position", position);
    return gaddr(t.data());
}

// An empty document (its key table given room first, as growing a full one goes through a
// vector routine this build does not have yet) whose root holds the slot's values and, under
// "entities", the entity records.
void CreatureWorld::use_save_document() {
    // A second call keeps the first document, and with it whatever a test has already written
    // there.
    if (document_) return;
    document_ = gaddr(std::calloc(1, sizeof(DataDocument)));
    document_slot_ = gaddr(std::calloc(1, sizeof(SaveSlot)));
    f_00339194(document_, 0, 0, 0, sp());
    DocVector& k = ref<DataDocument>(document_).keys;
    // These are byte counts, not numbers of keys: begin and end are addresses. With three keys,
    // used is 3 * sizeof(WString) and the new block has room for 259.
    const u32 used = k.end - k.begin, bytes = used + 256 * sizeof(WString);
    const u32 fresh = lo32(f_0027e8e8(bytes, 0, 0, 0, sp()));
    // The strings are moved as raw bytes and the old block is given back without destroying them,
    // so whatever they refer to now belongs to the new block alone.
    if (used) std::memcpy(ptr<void>(fresh), ptr<void>(k.begin), used);
    f_0027e660(k.begin, 0, 0, 0, sp());
    // Only the capacity grows; end keeps the same distance from begin, so the document sees the
    // same keys as before.
    k.begin = fresh, k.end = fresh + used, k.cap = fresh + bytes;
    SaveSlot& slot = ref<SaveSlot>(document_slot_);
    slot.document.ptr.obj = document_;
    slot.slotValuesNode = ps::root_of(document_, sp());
    slot.entityRecordsNode = ps::new_node(document_, sp());
    ps::write_node_ref(slot.slotValuesNode, u"entities", slot.entityRecordsNode, sp());
    // From here the world reads this slot instead of the empty one from the constructor, which
    // save_slot_ still holds for the destructor to free.
    world().saveSlot.ptr.obj = document_slot_;
}

// The physics world is made on the first request and the same address is returned afterwards, so
// tests that never ask do not pay for it.
u32 CreatureWorld::physics() {
    if (!physics_state_) {
        // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: 100
        // bytes would become 112. Unlike calloc it leaves the block unset, so it is cleared next.
        physics_state_ = gaddr(std::aligned_alloc(16, (sizeof(PhysicsWorldState) + 15) / 16 * 16));
        std::memset(ptr<void>(physics_state_), 0, sizeof(PhysicsWorldState));
        // The physics library allocates through the game's heap from the start, as in the game:
        // a block it made before the hook would be given back to the heap (a test that loads a
        // model installs the hook on the way).
        f_0003ccd0(0, 0, 0, 0, sp());
        f_000c4038(physics_state_, 0, 0, 0, sp());
        world().physicsWorld = ref<PhysicsWorldState>(physics_state_).world;
    }
    return world().physicsWorld;
}

u32 CreatureWorld::make(u32 type) {
    const u32 c = cu::global_new(sizeof(Creature) + 4, sp());
    f_0016ccd4(c, world_, type, 0, sp());
    // The table is swapped only after the constructor has run, since the constructor installs its
    // own and would overwrite this one. The world deletes the creature later, so a test must not.
    ref<Creature>(c).base.vtable = gaddr(table_);
    creatures_.push_back(c);
    return c;
}

void CreatureWorld::give_rig(u32 c, const std::vector<std::array<float, 3>>& parts) {
    const u32 r = cu::alloc_object(sizeof(RagdollRig), sp());
    f_00114944(r, c, 0, 0, sp());
    RagdollRig& rig = ref<RagdollRig>(r);
    const u32 n = u32(parts.size());
    // The array is preceded by a word holding its count: three parts take 4 + 288 = 292 bytes, the
    // rig points 4 bytes in, and part 1 lies 96 bytes after that.
    const u32 block = gallocator_allocate(cu::default_allocator(sp()), 4 + 96 * n, 0, 0, sp());
    ref<u32>(block) = n;
    rig.parts = block + 4;
    rig.partCount = n;
    for (u32 i = 0; i < n; i++) {
        // Each part is constructed before its values are written, as the constructor would
        // otherwise overwrite them. The three numbers are the part's health, the share of damage
        // passed to the root and the root's loss when the part is severed.
        f_0011293c(rig.parts + 96 * i, 0, 0, 0, sp());
        RagdollPart& p = ragdoll::part_at(rig, i);
        p.weight = parts[i][0];
        p.factor = parts[i][1];
        p.weightAgain = parts[i][2];
    }
    creature(c).base.ragdoll = r;
}

float CreatureWorld::health(u32 c, u32 part) const {
    return ragdoll::part_at(ref<RagdollRig>(creature(c).base.ragdoll), part).weight;
}

u32 CreatureWorld::push_state(u32 c, StateAnswers& a) {
    const u32 m = creature(c).behaviour;
    const u32 s = cu::alloc_object(sizeof(BehaviourState), sp());
    f_00160340(s, m, 0, 0, sp());
    // Slot 0 doubles as the mark that the table is built. The first state supplies the original
    // entries, so they must be read before its table word is replaced below; later states share
    // the result and are told apart by address.
    if (!state_table_[0]) {
        for (u32 i = 0; i < StateSlot::Count; i++) state_table_[i] = ref<u32>(ref<u32>(s) + 4 * i);
        auto set = [&](u32 slot, const char* name, fn_t fn) {
            state_table_[slot] = ktest::stub_of(name, fn);
        };
        set(StateSlot::GetName, "state_name", state_name);
        set(StateSlot::BlocksHit, "state_blocks", state_blocks);
        set(StateSlot::ConsumesHit, "state_consumes", state_consumes);
        set(StateSlot::HandleEvent, "state_event", state_event);
        set(StateSlot::OnPushedAway, "state_pushed", state_pushed);
        set(StateSlot::Enter, "state_enter", state_nothing);
        set(StateSlot::Covered, "state_covered", state_nothing);
        set(StateSlot::Resume, "state_resume", state_nothing);
        set(StateSlot::Destructor, "state_destroy", state_destroy);
    }
    ref<u32>(s) = gaddr(state_table_);
    // Registered before the machine receives the state, because from then on a stub may be called
    // with this address and state_of throws for an unknown one.
    states()[s] = &a;
    f_00161224(m, s, 0, 0, sp());
    return s;
}

HitRecord hit(s32 part, float amount, u32 flags, s32 kind) {
    HitRecord h{};
    // The fields not set below, such as the hit id, source and weapon, keep what this call leaves
    // in them; tests that need others set them afterwards.
    f_0011de28(gaddr(&h), 0, 0, 0, sp());
    h.part = part;
    h.body_index = 0;
    h.amount = amount;
    h.flags = flags;
    h.event_type = kind;
    return h;
}

}  // namespace crtest

namespace {

using namespace crtest;

TEST(CreatureFixture, AMadeCreatureIsTheConstructorsWorkWithTheTestOperations) {
    CreatureWorld w;
    const u32 c = w.make();
    const Creature& k = w.creature(c);
    EXPECT_EQ(k.base.world, w.world_addr());
    EXPECT_EQ(k.base.typeId, 24u);
    ASSERT_NE(k.behaviour, 0u);
    EXPECT_EQ(ref<StateMachine>(k.behaviour).owner, c);
    EXPECT_TRUE(lo32(vcall(c, EntitySlot::IsAlive, 0, 0, 0, sp())) & 1);
    // Changed after the creature was made: the stub reads the answer at each call, so the new root
    // index shows at once.
    answers().root = 2;
    EXPECT_EQ(lo32(vcall(c, CreatureSlot::RootPartIndex, 0, 0, 0, sp())), 2u);
    w.give_rig(c, {{10.0f, 0.5f, 1.0f}, {0.0f, 0.0f, 0.0f}});
    // Part 0 has 10 health and counts as intact, part 1 has 0 and does not.
    EXPECT_TRUE(lo32(vcall(c, CreatureEntitySlot::IsPartIntact, 0, 0, 0, sp())) & 1);
    EXPECT_FALSE(lo32(vcall(c, CreatureEntitySlot::IsPartIntact, 1, 0, 0, sp())) & 1);
    StateAnswers s;
    s.name = u"Named";
    w.push_state(c, s);
    EXPECT_EQ(lo32(f_001609f4(k.behaviour, 0, 0, 0, sp())) != 0, true);
}

}  // namespace

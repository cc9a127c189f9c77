// The sound emitter entity on a 400-byte block laid out here, with a primary table of recording
// operations and a placement with its sound record: the class test, the starting state, delays, the state
// machine of the per-frame update with repeat counts, the two switches, reset, named events, the start of the
// sound through its handle, the release of the handle's shared reference and the destructor, and the trigger
// zone's operations the emitter runs first. Paths that reach the in-game controls run in a child that stops
// there, and report what they had done by then.
#include "game/audio/sound/sound_emitter.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "../engine_test_util.h"
#include "game/audio/sound/sound_manager.h"
#include "game/core/heap.h"
#include "test_support.h"

using namespace enginetest;
using namespace sound;

namespace {

// Calls of the emitter's own virtual operations: {slot, this, r1, r2}.
std::vector<std::tuple<u32, u32, u32, u32>> g_calls;
alignas(8) float g_position[4] = {3.0f, 4.0f, 5.0f, 1.0f};

uint64_t record_slot(u32 slot, u32 self, u32 a, u32 b) {
    g_calls.push_back({slot, self, a, b});
    return ret(0);
}
uint64_t op_remove(u32 self, u32 a, u32 b, u32, u32) { return record_slot(32, self, a, b); }
uint64_t op_event_a(u32 self, u32 a, u32 b, u32, u32) { return record_slot(88, self, a, b); }
uint64_t op_event_b(u32 self, u32 a, u32 b, u32, u32) { return record_slot(89, self, a, b); }
uint64_t op_position(u32, u32, u32, u32, u32) { return ret(gaddr(g_position)); }

void set_text(WStringWords& w, const std::u16string& s) {
    w.begin = gaddr(s.data());
    w.end = w.begin + 2 * u32(s.size());
    w.cap = w.end;
}

// A sound entry that the manager's slots can hold: only its name hash is read.
struct FakeEntry {
    alignas(8) SoundEntry e{};
    explicit FakeEntry(const char* name) { e.hash_lo = name_hash(name); }
    u32 addr() { return gaddr(&e); }
};

struct Rig {
    alignas(8) SoundEmitter em{};
    alignas(8) u8 placement[336] = {};
    alignas(8) EmitterSound sound{};
    std::u16string name = u"hum", finish = u"", on = u"open", off = u"close";
    u32 table[92] = {};

    Rig() {
        ensure_environment();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, gsp());
        g_calls.clear();
        table[32] = stub_of("emitter_test_remove", op_remove);
        table[49] = stub_of("emitter_test_position", op_position);
        table[88] = stub_of("emitter_test_event_a", op_event_a);
        table[89] = stub_of("emitter_test_event_b", op_event_b);
        em.vtables[0] = gaddr(table);
        em.placement.ptr = {gaddr(placement), 0};
        em.state = kEmitterOff;
        store32(gaddr(placement) + kPlacementSound, gaddr(&sound));
        sound.base_delay = 40;
        texts();
    }
    void texts() {
        set_text(sound.name, name);
        set_text(sound.finish, finish);
        set_text(sound.on_event, on);
        set_text(sound.off_event, off);
    }
    u32 e() { return gaddr(&em); }
    void armed(bool on_) { store32(gaddr(placement) + kPlacementArmed, on_ ? 1 : 0); }
    // A handle for the emitter's sound in slot `slot` (-1: none), owned by the emitter.
    u32 give_handle(s32 slot) {
        const u32 h =
            gallocator_aligned(lo32(f_00350930(0, 0, 0, 0, gsp())), kSoundHandleBytes, 0, 0, 4, 0, gsp());
        f_00348210(gaddr(&sound.name.alloc), 0, 0, 0, gsp());
        f_001c6dbc(h, gaddr(&sound.name), 0, 0, gsp());
        ref<s32>(h) = slot;
        const u32 block = lo32(f_0027e7c4(20, 0, 0, 0, gsp()));
        const u32 words[5] = {sound_handle_block_table(), 1, 1, 0x8014, h};
        for (u32 k = 0; k < 5; k++) store32(block + 4 * k, words[k]);
        em.handle.ptr = {h, block};
        return h;
    }
};

// The manager singleton, on a loaded library with the default Allocator in place.
SoundManager& the_manager() {
    ensure_environment();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, gsp());
    return ref<SoundManager>(manager(gsp()));
}

// What a child reports when it ends, normally or at a function that is not available here.
const Rig* g_reported = nullptr;
void report_at_exit() {
    const SoundEmitter& m = g_reported->em;
    std::printf("state=%d delay=%d starts=%d\n", m.state, m.delay, m.starts);
    std::fflush(stdout);
}
std::string report(s32 state, s32 delay, s32 starts) {
    char text[64];
    std::snprintf(text, sizeof text, "state=%d delay=%d starts=%d\n", state, delay, starts);
    return text;
}

TEST(SoundEmitter, ClassTestAnswersForItselfItsBaseAndEntity) {
    ensure_environment();
    const struct {
        u32 id;
        u32 answer;
    } table[] = {{kSoundEmitterClassId, 1},     {kSoundEmitterClassId - 39, 1}, {ENTITY_CLASS_ID, 1},
                 {kSoundEmitterClassId + 1, 0}, {kSoundEmitterClassId - 40, 0}, {0, 0}};
    for (const auto& row : table) EXPECT_EQ(f_001c6e6c(0, row.id, 0, 0, gsp()), u64(row.answer)) << row.id;
}

// Off with a volume or a positive radius, else armed or waiting by the placement; a placement
// without a sound record leaves the emitter off.
TEST(SoundEmitter, BuildChoosesOffArmedOrWaitingFromThePlacement) {
    const struct {
        u32 volume;
        float radius;
        bool armed, has_sound;
        s32 state, delay;
    } table[] = {
        {0, 0.0f, false, true, kEmitterWaiting, 40},  {0, 0.0f, true, true, kEmitterArmed, 0},
        {1, 0.0f, true, true, kEmitterOff, 0},        {0, 2.5f, false, true, kEmitterOff, 0},
        {0, -1.0f, false, true, kEmitterWaiting, 40}, {0, std::nanf(""), false, true, kEmitterWaiting, 40},
        {0, 0.0f, false, false, kEmitterOff, 0},
    };
    for (const auto& row : table) {
        Rig rig;
        rig.em.state = kEmitterPlaying;
        rig.em.delay = 999;
        store32(gaddr(rig.placement) + kPlacementVolume, row.volume);
        ref<float>(gaddr(rig.placement) + kPlacementRadius) = row.radius;
        rig.armed(row.armed);
        if (!row.has_sound) store32(gaddr(rig.placement) + kPlacementSound, 0);
        emitter_build_step(rig.e(), gsp());
        EXPECT_EQ(rig.em.state, row.state) << row.volume << " " << row.radius << " " << row.armed;
        EXPECT_EQ(rig.em.delay, row.delay) << row.volume << " " << row.radius << " " << row.armed;
    }
}

// The waiting delay is the base (a negative one counts as 0), plus a draw in [0, extra) from the
// gameplay code's shared generator when the extra is positive.
TEST(SoundEmitter, WaitingDelaysTakeTheBaseAndDrawOnlyForAPositiveExtra) {
    const struct {
        s32 base, extra;
    } table[] = {{100, 0}, {25, -5}, {-30, 0}, {-1, -1}, {INT_MAX, -7}, {0, 0}};
    for (const auto& row : table) {
        Rig rig;
        rig.em.delay = 12345;
        rig.sound.base_delay = row.base;
        rig.sound.extra_delay = row.extra;
        f_001c7244(rig.e(), kEmitterWaiting, 0, 0, gsp());
        EXPECT_EQ(rig.em.state, kEmitterWaiting);
        EXPECT_EQ(rig.em.delay, row.base > 0 ? row.base : 0) << row.base << " " << row.extra;
    }
    for (const s32 extra : {1, 50}) {
        bool above_base = false;
        for (int i = 0; i < 200; i++) {
            Rig rig;
            rig.sound.base_delay = 100;
            rig.sound.extra_delay = extra;
            f_001c7244(rig.e(), kEmitterWaiting, 0, 0, gsp());
            ASSERT_GE(rig.em.delay, 100) << extra;
            ASSERT_LT(rig.em.delay, 100 + extra) << extra;
            above_base |= rig.em.delay > 100;
        }
        EXPECT_EQ(above_base, extra > 1) << "the draw spreads over the extra";
    }
}

// The per-frame update by state: armed waits for the zone's trigger; waiting counts down and
// then plays while repeats are left (0 or below: without end) or finishes; playing waits for
// the sound's end. Starting a sound counts the start, then runs on to the subtitle of the in-game
// controls, which shows nothing without a play state. Finishing marks the placement's
// record gone in the save store; an emitter outside a world with a save slot keeps no record.
TEST(SoundEmitter, UpdateRunsTheStateMachineWithRepeatCounts) {
    // Rows that start the sound run on through the subtitle start of the in-game controls, which
    // without a play state shows nothing: they return like the others.
    constexpr const char* kStarts = "starts";
    const struct {
        const char* what;
        s32 state, delay, starts;
        s8 repeats;
        bool triggered, switch_off_mode, sound_playing;
        s32 elapsed;
        const char* stop;  // null or kStarts: the update returns
        s32 end_state, end_delay;
    } table[] = {
        {"armed, not triggered", kEmitterArmed, 0, 0, 0, false, false, false, 16, nullptr, kEmitterArmed, 0},
        {"armed, triggered", kEmitterArmed, 0, 0, 0, true, false, false, 16, nullptr, kEmitterWaiting, 40},
        {"counting down", kEmitterWaiting, 30, 0, 0, false, false, false, 20, nullptr, kEmitterWaiting, 10},
        {"delay 0, no time", kEmitterWaiting, 0, 0, 0, false, false, false, 0, nullptr, kEmitterWaiting, 0},
        {"delay 0 then time", kEmitterWaiting, 0, 0, 0, false, false, false, 1, kStarts, kEmitterPlaying, 0},
        {"exactly used up", kEmitterWaiting, 20, 0, 0, false, false, false, 20, nullptr, kEmitterWaiting, 0},
        {"repeats left", kEmitterWaiting, 5, 1, 2, false, false, false, 16, kStarts, kEmitterPlaying, 0},
        {"repeats used, off", kEmitterWaiting, 5, 2, 2, false, true, false, 16, nullptr, kEmitterOff, 0},
        {"repeats used", kEmitterWaiting, 5, 2, 2, false, false, false, 16, nullptr, kEmitterFinished, 0},
        {"negative count", kEmitterWaiting, 5, 90, -3, false, false, false, 16, kStarts, kEmitterPlaying, 0},
        {"unlimited", kEmitterWaiting, 5, 1000, 0, false, false, false, 16, kStarts, kEmitterPlaying, 0},
        {"still playing", kEmitterPlaying, 0, 1, 0, false, false, true, 16, nullptr, kEmitterPlaying, 0},
        {"sound ended", kEmitterPlaying, 0, 1, 0, false, false, false, 16, nullptr, kEmitterWaiting, 40},
        {"off", kEmitterOff, 7, 0, 0, true, false, false, 16, nullptr, kEmitterOff, 7},
        {"finished", kEmitterFinished, 7, 0, 0, true, false, false, 16, nullptr, kEmitterFinished, 7},
    };
    FakeEntry hum("hum");
    for (const auto& row : table) {
        const auto r = cvtest::run_in_child([&] {
            static Rig rig;
            rig.em.state = row.state;
            rig.em.delay = row.delay;
            rig.em.starts = row.starts;
            rig.em.triggered = row.triggered ? 1 : 0;
            rig.sound.repeats = row.repeats;
            if (row.switch_off_mode) rig.finish = kEmitterSwitchOffMode;
            rig.texts();
            if (row.state == kEmitterPlaying) {
                rig.give_handle(2);
                the_manager().slot_entry[2] = row.sound_playing ? hum.addr() : 0;
            }
            g_reported = &rig;
            std::atexit(report_at_exit);
            emitter_update_step(rig.e(), row.elapsed, gsp());
            report_at_exit();
        });
        const bool stops = row.stop && row.stop != kStarts;
        EXPECT_EQ(r.status, stops ? 3 : 0) << row.what << "\n" << r.err;
        if (stops) EXPECT_NE(r.err.find(row.stop), std::string::npos) << row.what << "\n" << r.err;
        const s32 started = row.stop == kStarts ? 1 : 0;
        EXPECT_EQ(r.out, report(row.end_state, row.end_delay, row.starts + started)) << row.what;
    }
}

// Switching off takes a waiting or playing emitter to off and leaves a playing sound alone;
// switching on starts an emitter that is off waiting; other states keep theirs.
TEST(SoundEmitter, SwitchesOffAndOnByState) {
    FakeEntry hum("hum");
    SoundManager& m = the_manager();
    const struct {
        s32 state, after_off, after_on;
    } table[] = {
        {kEmitterWaiting, kEmitterOff, kEmitterWaiting},
        {kEmitterOff, kEmitterOff, kEmitterWaiting},
        {kEmitterArmed, kEmitterArmed, kEmitterArmed},
        {kEmitterPlaying, kEmitterOff, kEmitterPlaying},
        {kEmitterFinished, kEmitterFinished, kEmitterFinished},
    };
    for (const auto& row : table) {
        Rig rig;
        rig.give_handle(1);
        m.slot_entry[1] = hum.addr();
        rig.em.state = row.state;
        emitter_switch_off_step(rig.e(), gsp());
        EXPECT_EQ(rig.em.state, row.after_off) << row.state;
        EXPECT_EQ(m.slot_entry[1], hum.addr()) << "a playing sound plays on";
        rig.em.state = row.state;
        rig.em.delay = 3;
        emitter_switch_on_step(rig.e(), gsp());
        EXPECT_EQ(rig.em.state, row.after_on) << row.state;
        EXPECT_EQ(rig.em.delay, row.state == kEmitterOff ? 40 : 3) << row.state;
        m.slot_entry[1] = 0;
        f_00065754(gaddr(&rig.em.handle), 0, 0, 0, gsp());
    }
}

// Reset stops the handle's sound, then arms the emitter again or finishes it (here the finishing
// mode switches it off, so nothing outside the emitter is needed).
TEST(SoundEmitter, ResetStopsTheSoundAndRearmsOrFinishes) {
    FakeEntry hum("hum");
    SoundManager& m = the_manager();
    for (const bool armed : {true, false}) {
        Rig rig;
        rig.finish = kEmitterSwitchOffMode;
        rig.texts();
        rig.armed(armed);
        rig.give_handle(3);
        m.slot_entry[3] = hum.addr();
        rig.em.state = kEmitterPlaying;
        emitter_reset_step(rig.e(), gsp());
        EXPECT_EQ(m.slot_entry[3], 0u);
        EXPECT_EQ(rig.em.state, armed ? kEmitterArmed : kEmitterOff);
        f_00065754(gaddr(&rig.em.handle), 0, 0, 0, gsp());
    }
    // Without a handle there is nothing to stop.
    Rig rig;
    rig.armed(true);
    emitter_reset_step(rig.e(), gsp());
    EXPECT_EQ(rig.em.state, kEmitterArmed);
}

// The placement's two event names call slots 88 and 89 with the event; others call nothing.
TEST(SoundEmitter, NamedEventsCallTheTwoPlacementOperations) {
    Rig rig;
    const struct {
        std::u16string event;
        u32 slot;  // 0: none
    } table[] = {{u"open", 88}, {u"close", 89}, {u"opens", 0}, {u"", 0}, {u"Open", 0}};
    for (const auto& row : table) {
        g_calls.clear();
        WStringWords event{};
        set_text(event, row.event);
        emitter_event_step(rig.e(), gaddr(&event), gsp());
        if (row.slot == 0) {
            EXPECT_TRUE(g_calls.empty());
            continue;
        }
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0], std::make_tuple(row.slot, rig.e(), gaddr(&event), gaddr(&event)));
    }
}

// Starting the sound: the first start makes the handle at the entity's position, owned by the
// emitter; later starts keep it and move it; every start counts. The start then shows the
// sound's subtitle through the in-game controls (not available here). The
// single-instance sound, already playing,
// lets the start pass the manager without playing; any other name reaches the manager's play.
TEST(SoundEmitter, StartMakesTheHandleOnceAndCountsEveryStart) {
    FakeEntry single(kSingleInstanceSound);
    const std::u16string single_name(kSingleInstanceSound,
                                     kSingleInstanceSound + std::strlen(kSingleInstanceSound));
    const struct {
        bool existing_handle;
        bool single_name;
        s32 starts;
    } table[] = {{false, true, 1}, {true, true, 2}, {false, false, 1}};
    for (const auto& row : table) {
        const auto r = cvtest::run_in_child([&] {
            static Rig rig;
            if (row.single_name) rig.name = single_name;
            rig.texts();
            the_manager().slot_entry[4] = single.addr();
            static u32 kept = 0;
            if (row.existing_handle) {
                kept = rig.give_handle(-1);
                rig.em.starts = 1;
            }
            static const auto print = [] {
                const SoundEmitter& m = rig.em;
                const u32 h = m.handle.ptr.obj, b = m.handle.ptr.ctrl;
                const bool owned = b && load16(b + 12) == 0x8014 && load32(b + 16) == h && load32(b + 4) == 1;
                const bool at_entity = h && std::memcmp(ptr<void>(h + 24), g_position, 16) == 0;
                std::printf("handle=%d kept=%d owned=%d at_entity=%d starts=%d\n", h != 0, kept && h == kept,
                            owned, at_entity, m.starts);
                std::fflush(stdout);
            };
            f_001c6ea8(rig.e(), 0, 0, 0, gsp());
            print();
        });
        EXPECT_EQ(r.status, 0) << "the start runs on through the subtitle start, without a play state\n"
                               << r.err;
        char want[96];
        std::snprintf(want, sizeof want, "handle=1 kept=%d owned=1 at_entity=1 starts=%d\n",
                      row.existing_handle, row.starts);
        EXPECT_EQ(r.out, want);
    }
}

// The handle's shared reference: the last of two releases destroys the handle (its sound
// stops) and frees the block; the emitter's destructor releases it before the zone's destructor.
TEST(SoundEmitter, HandleReferenceReleaseAndDestructor) {
    FakeEntry hum("hum");
    SoundManager& m = the_manager();
    {
        Rig rig;
        rig.give_handle(0);
        m.slot_entry[0] = hum.addr();
        SharedPtr copy;
        shared_copy(copy, rig.em.handle.ptr);
        const u32 block = copy.ctrl;
        f_00065754(gaddr(&copy), 0, 0, 0, gsp());
        EXPECT_EQ(load32(block + 4), 1u);
        EXPECT_EQ(load32(block + 8), 1u);
        EXPECT_EQ(m.slot_entry[0], hum.addr());
        EXPECT_EQ(f_00065754(gaddr(&rig.em.handle), 0, 0, 0, gsp()), u64(gaddr(&rig.em.handle)));
        EXPECT_EQ(m.slot_entry[0], 0u);
    }
    // Built through the real constructor, the destructor ends the handle's sound, then runs the
    // zone's and the entity's destructors, which leave the entity's tables behind.
    Rig rig;
    f_001c711c(rig.e(), 0, 113, 0, gsp());
    const u32 own_table = rig.em.vtables[0];
    rig.give_handle(0);
    m.slot_entry[0] = hum.addr();
    f_001c7060(rig.e(), 0, 0, 0, gsp());
    EXPECT_EQ(m.slot_entry[0], 0u);
    EXPECT_NE(rig.em.vtables[0], own_table);
    EXPECT_EQ(lo32(vcall(rig.e(), 3, kSoundEmitterClassId - 39, 0, 0, gsp())), 0u)
        << "the entity's class test";
    EXPECT_EQ(lo32(vcall(rig.e(), 3, ENTITY_CLASS_ID, 0, 0, gsp())), 1u);
}

// The emitter's operations run the trigger zone's first: construction enables the zone and takes
// its flags; a placement that arms the emitter builds a disabled zone; the zone's update tests
// the player only while enabled (no world, no player here: nothing changes); reset disables the
// zone; the enter and exit actions (no links) switch the emitter on and off.
TEST(SoundEmitter, OperationsRunThroughTheTriggerZone) {
    Rig rig;
    f_001c711c(rig.e(), 0, 113, 0, gsp());
    EXPECT_EQ(rig.em.triggered, 1);
    EXPECT_EQ(rig.em.flags & (EF_NO_MODEL | EF_BODY_NOT_ADDED), EF_NO_MODEL | EF_BODY_NOT_ADDED);
    EXPECT_EQ(rig.em.state, kEmitterOff);
    EXPECT_EQ(lo32(vcall(rig.e(), 3, kSoundEmitterClassId - 39, 0, 0, gsp())), 1u);
    SharedPtr empty = rig.em.placement.ptr;
    rig.em.placement.ptr = {gaddr(rig.placement), 0};
    shared_release(empty, gsp());
    rig.em.flags |= EF_NO_BODY;
    rig.armed(true);
    vcall(rig.e(), 24, gaddr(rig.placement), 0, 0, gsp());
    EXPECT_EQ(rig.em.triggered, 0) << "an arming placement builds a disabled zone";
    EXPECT_EQ(rig.em.state, kEmitterArmed);
    f_001c75ac(rig.e(), 16, 0, 0, gsp());
    EXPECT_EQ(rig.em.state, kEmitterArmed) << "not triggered yet";
    rig.em.triggered = 1;
    f_001c75ac(rig.e(), 16, 0, 0, gsp());
    EXPECT_EQ(rig.em.state, kEmitterWaiting);
    EXPECT_EQ(rig.em.delay, 40);
    f_001c7550(rig.e(), 0, 0, 0, gsp());
    EXPECT_EQ(rig.em.state, kEmitterOff);
    f_001c7580(rig.e(), 0, 0, 0, gsp());
    EXPECT_EQ(rig.em.state, kEmitterWaiting);
    f_001c7504(rig.e(), 0, 0, 0, gsp());
    EXPECT_EQ(rig.em.triggered, 0);
    EXPECT_EQ(rig.em.state, kEmitterArmed);
    f_001c7060(rig.e(), 0, 0, 0, gsp());
}

// A named event goes to the entity's own handling first (the placement's first event text, slot
// 88), then to the emitter's switch for its sound's on event (slot 88 again).
TEST(SoundEmitter, NamedEventReachesThePlacementBeforeTheSwitch) {
    Rig rig;
    std::u16string open = u"open";
    WStringWords event{};
    set_text(event, open);
    // The placement's first event block: its first field is the event text.
    WStringWords block[1] = {event};
    store32(gaddr(rig.placement) + kPlacementArmed, gaddr(block));
    f_001c70a8(rig.e(), 0, gaddr(&event), 0, gsp());
    const std::vector<std::tuple<u32, u32, u32, u32>> expected = {
        {88, rig.e(), gaddr(&event), gaddr(&event)}, {88, rig.e(), gaddr(&event), gaddr(&event)}};
    EXPECT_EQ(g_calls, expected);
}

// The world reaches the emitter only through its tables: the spawn's build with a body (through
// the motion-state table), the per-frame update (the emitter's own, which runs the state machine)
// and the broadcast of a named event. Each step must find an operation in its slot.
TEST(SoundEmitter, TheWorldsCallsFindTheEmittersOperationsInItsTables) {
    const cvtest::RunResult r = cvtest::run_in_child([] {
        Rig rig;
        f_001c711c(rig.e(), 0, 113, 0, gsp());
        SharedPtr empty = rig.em.placement.ptr;
        rig.em.placement.ptr = {gaddr(rig.placement), 0};
        shared_release(empty, gsp());
        rig.armed(true);
        vcall(rig.e(), 24, gaddr(rig.placement), 0, 0, gsp());
        std::printf("built body=%d state=%d\n", ref<Entity>(rig.e()).body.ptr.obj != 0, rig.em.state);
        rig.em.triggered = 1;
        vcall(rig.e(), 33, 16, 0, 0, gsp());
        std::printf("updated state=%d delay=%d\n", rig.em.state, rig.em.delay);
        // The placement's first event block names another event than the one broadcast.
        std::u16string open = u"open", other = u"elsewhere";
        WStringWords block[1] = {};
        set_text(block[0], open);
        store32(gaddr(rig.placement) + kPlacementArmed, gaddr(block));
        WStringWords event{};
        set_text(event, other);
        vcall(rig.e(), 87, 0, gaddr(&event), 0, gsp());
        std::printf("heard state=%d\n", rig.em.state);
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("built body=1 state=" + std::to_string(kEmitterArmed) + "\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("updated state=" + std::to_string(kEmitterWaiting) + " delay=40\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("heard state=" + std::to_string(kEmitterWaiting) + "\n"), std::string::npos)
        << r.out;
}

}  // namespace

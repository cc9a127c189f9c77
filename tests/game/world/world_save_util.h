// A world saved into a real save slot and restored from it: the level's definition (a chain of
// three checkpoints after the start and two placed entities whose type is not an entity type),
// fake entities for the level mode, the player and the world's singleton, and the world built on
// them, saved at a checkpoint with pending timed events and one placed entity gone. Shared by the
// save and restore tests and the restore's fuzz harness; the save environment is the save
// readers' own (world_save_slot.h).
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/entities/entity_support.h"
#include "game/gamedata/level_data_layout.h"
#include "world_save_slot.h"
#include "world_test_util.h"

namespace worldsave {

inline u32 sp() { return worldtest::sp(); }
using Bytes = std::vector<uint8_t>;

constexpr u32 TYPE_SINGLETON = 109;
constexpr u32 PLACEMENT_BYTES = 160, PLACEMENT_SPAWNED = 5, PLACEMENT_NAME = 12, PLACEMENT_TYPE = 116;
constexpr s32 STATE_CURRENT = 0, STATE_PENDING = 1, STATE_COMPLETED = 2;
constexpr u32 OBJECTIVE_RECORD = 8, OBJECTIVE_STATE = 12;

// The checkpoint records: own name and the name of the one before (the first follows "start").
constexpr const char16_t* CHECKPOINTS[3][2] = {
    {u"gate", u"start"}, {u"ridge", u"gate"}, {u"summit", u"ridge"}};
constexpr const char16_t* PLACEMENTS[2] = {u"crate_1", u"door_a"};

inline SharedPtr unowned(u32 object) {
    SharedPtr h = world::owning(0, sp());
    h.obj = object;
    return h;
}

// What every world of these tests shares; made once per process (the worlds only count their
// uses of it).
struct Fixture {
    LevelDataSet def{};
    LevelTreeEntry entries[3]{};
    alignas(8) uint8_t placements[2][PLACEMENT_BYTES]{};
    worldtest::FakeEntity mode, player, singleton{TYPE_SINGLETON};
    SharedPtr def_handle{}, mode_handle{}, player_handle{}, singleton_handle{};

    Fixture() {
        for (int i = 0; i < 3; i++) {
            LevelTreeEntry& e = entries[i];
            cu::wstr_literal(e.name, CHECKPOINTS[i][0], sp());
            cu::wstr_literal(e.parentName, CHECKPOINTS[i][1], sp());
            for (WString* s : {&e.secondText, &e.textKey}) cu::wstr_literal(*s, u"", sp());
            SharedPtr h = unowned(gaddr(&e));
            cu::slot_vector_push(def.treeEntries, h, sp());
            h.obj = 0;
            shared_release(h, sp());
        }
        for (int i = 0; i < 2; i++) {
            const u32 p = gaddr(placements[i]);
            ref<u8>(p + PLACEMENT_SPAWNED) = 1;
            cu::wstr_literal(ref<WString>(p + PLACEMENT_NAME), PLACEMENTS[i], sp());
            cu::wstr_literal(ref<WString>(p + PLACEMENT_TYPE), u"fixture_prop", sp());
            SharedPtr h = unowned(p);
            cu::slot_vector_push(def.descriptions, h, sp());
            h.obj = 0;
            shared_release(h, sp());
        }
        def_handle = unowned(gaddr(&def));
        mode.answers[4] = 1;  // a level kind that keeps progress
        mode_handle = unowned(mode.addr());
        player_handle = unowned(player.addr());
        singleton.answers[EntitySlot::ContactQuery] = 1;  // kept by a restore
        singleton_handle = unowned(singleton.addr());
    }
    static Fixture& get() {
        static Fixture* f = new Fixture;
        return *f;
    }
};

inline void replace(SharedSlot& slot, const SharedPtr& with) {
    SharedPtr old = slot.ptr;
    shared_copy(slot.ptr, with);
    shared_release(old, sp());
}

// A world of the level on the slot: its mode, definition (the fixture's unless another is given)
// and singleton, the player when asked.
struct LevelWorld {
    worldtest::BareWorld w;
    explicit LevelWorld(u32 slot, bool with_player, const SharedPtr* definition = nullptr) {
        Fixture& f = Fixture::get();
        replace(w.g->levelMode, f.mode_handle);
        replace(w.g->levelDefinition, definition ? *definition : f.def_handle);
        if (with_player) replace(w.g->target, f.player_handle);
        w.g->saveSlot.ptr.obj = slot;
        cu::slot_vector_push(w.g->allEntities, f.singleton_handle, sp());
    }
    ~LevelWorld() {
        GameWorld& g = *w.g;
        ObjectVector& ev = g.timedEvents;
        for (u32 at = ev.begin; at < ev.end; at += TIMED_EVENT_SIZE) {
            cu::wstr_free(ref<TimedEvent>(at).name, sp());
            shared_release(ref<TimedEvent>(at).entity.ptr, sp());
        }
        if (ev.begin) cu::global_delete(ev.begin, sp());
        cu::slot_vector_free(g.checkpoints, sp());
        cu::slot_vector_free(g.allEntities, sp());
        world::ptr_free(g.pendingRemovals, sp());
        g.saveSlot.ptr.obj = 0;
        for (SharedSlot* s : {&g.saveSlot, &g.levelMode, &g.gameCamera, &g.levelDefinition, &g.target})
            shared_release(s->ptr, sp());
    }
    LevelWorld(const LevelWorld&) = delete;
    LevelWorld& operator=(const LevelWorld&) = delete;
    u32 addr() const { return w.addr(); }

    std::vector<u32> checkpoints() const {
        std::vector<u32> out;
        for (u32 i = 0; i < cu::slot_vector_size(w.g->checkpoints); i++)
            out.push_back(cu::slot_at(w.g->checkpoints, i).ptr.obj);
        return out;
    }
    static s32 state(u32 checkpoint) { return ref<s32>(checkpoint + OBJECTIVE_STATE); }
    static std::u16string record_name(u32 checkpoint) {
        return std::u16string(ptr<char16_t>(ref<WString>(ref<u32>(checkpoint + OBJECTIVE_RECORD)).begin),
                              wstring_length(ref<WString>(ref<u32>(checkpoint + OBJECTIVE_RECORD))));
    }
    struct Event {
        std::u16string name;
        s32 countdown;
        bool operator==(const Event& o) const { return name == o.name && countdown == o.countdown; }
    };
    std::vector<Event> events() const {
        std::vector<Event> out;
        const ObjectVector& ev = w.g->timedEvents;
        for (u32 at = ev.begin; at < ev.end; at += TIMED_EVENT_SIZE) {
            const TimedEvent& e = ref<TimedEvent>(at);
            out.push_back({std::u16string(ptr<char16_t>(e.name.begin), wstring_length(e.name)), e.countdown});
        }
        return out;
    }
    void schedule(const char16_t* name, s32 countdown) {
        SharedPtr none{};
        f_0013baec(gaddr(&none), 0, 0, 0, sp());
        cu::LocalText n(name, sp());
        f_00228e44(addr(), gaddr(&none), n.addr(), u32(countdown), sp());
        shared_release(none, sp());
    }
};

using saveslot::slot;

// What a saved world held: its checkpoints' states, the current one's name, its timed events.
struct Saved {
    Bytes bytes;  // the progress file the save wrote
    std::vector<s32> states;
    std::u16string current;
    std::vector<LevelWorld::Event> events;
};

// A world of the level started on the slot, its checkpoints made, the first completed and the
// second current, two timed events pending and the first placement gone; then `damage` (when
// given) changes the world or the slot, and the world is saved.
inline Saved save_at_checkpoint(const std::function<void(u32 slot, LevelWorld&)>& damage = {}) {
    const u32 s = slot();
    saveslot::start(s, u"docks");
    LevelWorld world(s, false);
    f_00228f84(world.addr(), 0, 0, 0, sp());
    const std::vector<u32> c = world.checkpoints();
    if (c.size() == 3) {
        f_0010ecd8(c[0], 0, 0, 0, sp());
        f_0010ece0(c[1], 0, 0, 0, sp());
        world.w.g->currentCheckpoint = c[1];
    }
    world.schedule(u"open_gate", 1500);
    world.schedule(u"rain", 40);
    saveslot::write_entity_bool(s, PLACEMENTS[0], ENTITY_GONE_KEY, true);
    if (damage) damage(s, world);
    Saved out;
    for (u32 cp : world.checkpoints()) out.states.push_back(LevelWorld::state(cp));
    if (world.w.g->currentCheckpoint) out.current = LevelWorld::record_name(world.w.g->currentCheckpoint);
    out.events = world.events();
    f_0021d634(world.addr(), 0, 0, 0, sp());
    out.bytes = saveslot::progress_file(s);
    return out;
}

using saveslot::bind;

// The restored world's own consistency: the definition's three checkpoints, each in one of the
// three states, the current one among them, no event with a countdown below 1.
inline bool consistent(const LevelWorld& w) {
    const std::vector<u32> c = w.checkpoints();
    bool ok = c.size() == 3;
    for (u32 cp : c)
        ok = ok && LevelWorld::state(cp) >= STATE_CURRENT && LevelWorld::state(cp) <= STATE_COMPLETED;
    const u32 current = w.w.g->currentCheckpoint;
    ok = ok && (current == 0 || std::find(c.begin(), c.end(), current) != c.end());
    for (const LevelWorld::Event& e : w.events()) ok = ok && e.countdown >= 1;
    return ok;
}

}  // namespace worldsave

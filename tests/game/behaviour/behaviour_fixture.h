// The fixture of the behaviour tests: a test owner (an entity block whose creature table holds
// host operations that record their calls: position, root, reaction and response states, the
// default per-frame step), a world block naming a target, a real animation player reached
// through the owner's model holder, a state machine on the owner, and scripted test states
// whose operations record what the machine calls and make the requests a test sets.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../camera/animation/animation_test_util.h"
#include "../core/kernel_test_util.h"
#include "game/behaviour/behaviour_layout.h"
#include "game/behaviour/behaviour_support.h"
#include "game/camera/utility_support.h"
#include "game/player/player_layout.h"
#include "game/world/game_world_layout.h"

namespace btest {

inline u32 sp() { return ktest::gsp(); }

// Operations of the program that the fixture calls (defined in behaviour_fixture_test.cpp, so
// that no header names a translated function).
namespace ops {
u64 machine_construct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 machine_delete(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 clear_definition_table(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 state_construct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 machine_current(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 record_construct(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 machine_apply(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 machine_update(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 machine_event(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 machine_push(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 state_destroy_base(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 state_register(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 state_clear_transition(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 state_base_resume(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 state_reactivate(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
u64 state_base_event(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp);
}  // namespace ops

inline std::u16string units(const WString& s) {
    return std::u16string(ptr<char16_t>(s.begin), wstring_length(s));
}
inline std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Everything the owner's and the test states' operations record, in order.
inline std::vector<std::string>& journal() {
    static std::vector<std::string> j;
    return j;
}
inline void note(const std::string& s) { journal().push_back(s); }

// A scripted state: a behaviour state with a test id, whose operations are host functions.
struct TestState {
    BehaviourState base;
    u32 id;
};

// What a test state does in each operation; an empty hook does nothing but record the call.
struct Script {
    std::string name;
    std::function<void(u32 state)> enter, exit, covered, update, event, clip_end;
    std::function<void(u32 state, const std::u16string& popped, s32 kind)> resume;
    bool base_resume = false;  // Resume runs the base class's Resume (after recording)
    bool base_event = false;   // HandleEvent runs the base class's HandleEvent
};

struct Fixture;
inline Fixture*& current() {
    static Fixture* f = nullptr;
    return f;
}

struct Fixture {
    static constexpr u32 kOwnerSize = 1024;
    struct Env {
        Env() { animtest::ensure_environment(); }
    } env;
    u32 owner = 0, target = 0, world = 0, holder = 0, machine = 0;
    float owner_pos[4] = {0, 0, 0, 1}, target_pos[4] = {0, 0, 0, 1};
    float owner_radius = 0.5f;
    // The model and definition the player is bound to by `animate` (destroyed after the player).
    std::unique_ptr<animtest::Files> files;
    std::unique_ptr<animtest::Definition> definition;
    u32 model = 0;
    animtest::Player player;
    u32 owner_table[CreatureSlot::Count] = {};
    std::map<u32, Script> scripts;  // by test id
    std::map<u32, u32> state_of;    // id -> state address while alive
    u32 next_id = 1;
    // Owner operations.
    std::function<u32()> make_root;
    std::function<u32(u32 type_is_one, u32 low, u32 high)> make_reaction;
    std::function<u32()> make_response;

    Fixture() {
        current() = this;
        journal().clear();
        owner = block(kOwnerSize);
        // The target stands for the player: the states ask the player's own tests of it.
        target = block(sizeof(Player));
        world = block(sizeof(GameWorld));
        holder = block(sizeof(ModelHolder));
        build_owner_table();
        ref<Entity>(owner).vtable = gaddr(owner_table);
        ref<Entity>(target).vtable = gaddr(owner_table);
        ref<Entity>(owner).world = world;
        ref<Entity>(target).world = world;
        ref<GameWorld>(world).target.ptr.obj = target;
        ref<ModelHolder>(holder).player.ptr.obj = player.addr();
        ref<Entity>(owner).model.ptr.obj = holder;
        ref<float>(owner + CREATURE_CLIP_SPEED) = 1.5f;
        machine = cu::global_new(sizeof(StateMachine), sp());
        ops::machine_construct(machine, owner, 0, 0, sp());
    }
    ~Fixture() {
        if (machine) ops::machine_delete(machine, 0, 0, 0, sp());
        player.p.endListener = player.p.eventListener = player.p.rangeListener = 0;
        if (model) animtest::drop(model);
        for (u32 b : blocks_) std::free(ptr<void>(b));
        current() = nullptr;
    }

    // Binds the player to a two-bone model (of these node names) and a definition of these clips
    // (time scale 1).
    void animate(const std::vector<animdef::Clip>& clips, animmodel::Options o = {}) {
        files = std::make_unique<animtest::Files>();
        ops::clear_definition_table(0, 0, 0, 0, sp());  // the shared definition table, fresh
        o.bones = 2;
        files->write("creature.m3g", animmodel::write(o));
        model = animtest::load_model(files->path("creature.m3g"));
        animdef::Definition d;
        d.clips = clips;
        files->write("creature_anim.dat", animdef::write(d));
        definition = std::make_unique<animtest::Definition>(files->path("creature_anim.dat"));
        player.bind(model, definition->addr());
        player.p.timeScale = 1.0f;
    }
    static animdef::Clip clip(const std::string& name, uint16_t start, uint16_t end, bool loop = false) {
        animdef::Clip c;
        c.name = name;
        c.start = start;
        c.end = end;
        c.loop = loop;
        return c;
    }

    u32 block(u32 size) {
        void* p = std::calloc(1, size);
        blocks_.push_back(gaddr(p));
        return gaddr(p);
    }

    // A new scripted state on the fixture's machine (allocated as the machine frees it).
    u32 state(Script s) {
        const u32 id = next_id++;
        scripts[id] = std::move(s);
        const u32 st = beh::alloc_state(sizeof(TestState), sp());
        ops::state_construct(st, machine, 0, 0, sp());
        install_test_tables(st);
        ref<TestState>(st).id = id;
        state_of[id] = st;
        return st;
    }
    u32 state(const std::string& name) {
        Script s;
        s.name = name;
        return state(s);
    }
    static std::string name_of(u32 st) { return current()->scripts[ref<TestState>(st).id].name; }
    Script& script(u32 st) { return scripts[ref<TestState>(st).id]; }
    bool alive(const std::string& name) {
        for (auto& [id, st] : state_of)
            if (scripts[id].name == name) return true;
        return false;
    }

    // Sets a state's pending request (the name is a fixed test text).
    static void request(u32 st, s32 kind, u32 next = 0) {
        beh::set_request(gaddr(&beh::S(st).pending), kind, next, u"test_request", sp());
    }

    // The stack from the bottom, by test name (other states by their GetName).
    std::vector<std::string> stack() {
        std::vector<std::string> out;
        const StateMachine& m = ref<StateMachine>(machine);
        for (u32 n = m.next; n != machine + offsetof(StateMachine, next); n = ref<StateNode>(n).next) {
            const u32 st = ref<StateNode>(n).state;
            WString w{};
            beh::state_name(st, w, sp());
            out.push_back(narrow(units(w)));
            cu::wstr_free(w, sp());
        }
        return out;
    }
    u32 top() { return lo32(ops::machine_current(machine, 0, 0, 0, sp())); }

    void apply(s32 kind, u32 next = 0) {
        TransitionRecord r{};
        cu::LocalText n(u"applied", sp());
        ops::record_construct(gaddr(&r), u32(kind), next, gaddr(&n.s), sp());
        ops::machine_apply(machine, gaddr(&r), 0, 0, sp());
        cu::wstr_free(r.name, sp());
    }
    void update(s32 ms) { ops::machine_update(machine, u32(ms), 0, 0, sp()); }
    void event(s32 type, u32 packed = 0, s32 value = 0) {
        BehaviourEvent e{type, packed, value};
        ops::machine_event(machine, gaddr(&e), 0, 0, sp());
    }
    void push(u32 st) { ops::machine_push(machine, st, 0, 0, sp()); }

private:
    std::vector<u32> blocks_;
    beh::ClassTables tables_{};

    // ---- the test states' operations ----
    static TestState& T(u32 st) { return ref<TestState>(st); }
    static Script& sc(u32 st) { return current()->scripts[T(st).id]; }
    static void rec(u32 st, const std::string& op) { note(name_of(st) + "." + op); }

    static u64 t_destroy(u32 st, u32, u32, u32, u32 sp_) {
        rec(st, "destroy");
        current()->state_of.erase(T(st).id);
        ops::state_destroy_base(st, 0, 0, 0, sp_);
        return ret(st);
    }
    static u64 t_enter(u32 st, u32, u32, u32, u32 sp_) {
        rec(st, "enter");
        ops::state_register(st, 0, 0, 0, sp_);
        if (sc(st).enter) sc(st).enter(st);
        return 0;
    }
    static u64 t_exit(u32 st, u32, u32, u32, u32) {
        rec(st, "exit");
        if (sc(st).exit) sc(st).exit(st);
        return 0;
    }
    static u64 t_covered(u32 st, u32, u32, u32, u32 sp_) {
        rec(st, "covered");
        ops::state_clear_transition(st, 0, 0, 0, sp_);
        if (sc(st).covered) sc(st).covered(st);
        return 0;
    }
    static u64 t_resume(u32 st, u32 name, u32 kind, u32, u32 sp_) {
        const std::u16string popped = units(ref<WString>(name));
        rec(st, "resume(" + narrow(popped) + "," + std::to_string(s32(kind)) + ")");
        if (sc(st).base_resume) return ops::state_base_resume(st, name, kind, 0, sp_);
        ops::state_reactivate(st, 0, 0, 0, sp_);
        if (sc(st).resume) sc(st).resume(st, popped, s32(kind));
        return 0;
    }
    static u64 t_update(u32 st, u32 ms, u32 flag, u32, u32) {
        rec(st, "update(" + std::to_string(s32(ms)) + "," + std::to_string(flag) + ")");
        if (sc(st).update) sc(st).update(st);
        return 0;
    }
    static u64 t_event(u32 st, u32 e, u32, u32, u32 sp_) {
        rec(st, "event(" + std::to_string(ref<BehaviourEvent>(e).type) + ")");
        if (sc(st).base_event) return ops::state_base_event(st, e, 0, 0, sp_);
        if (sc(st).event) sc(st).event(st);
        return 0;
    }
    static u64 t_name(u32 result, u32 st, u32, u32, u32 sp_) {
        const std::string& n = name_of(st);
        std::u16string w(n.begin(), n.end());
        cu::wstr_literal(ref<WString>(result), w.c_str(), sp_);
        return ret(result);
    }
    static u64 t_clip_end(u32 st, u32, u32, u32, u32) {
        rec(st, "clip_end");
        if (sc(st).clip_end) sc(st).clip_end(st);
        return 0;
    }
    void install_test_tables(u32 st) {
        beh::install(st, tables_,
                     {{StateSlot::Destructor, {t_destroy, "test_state_destroy"}},
                      {StateSlot::Enter, {t_enter, "test_state_enter"}},
                      {StateSlot::Exit, {t_exit, "test_state_exit"}},
                      {StateSlot::Covered, {t_covered, "test_state_covered"}},
                      {StateSlot::Resume, {t_resume, "test_state_resume"}},
                      {StateSlot::Update, {t_update, "test_state_update"}},
                      {StateSlot::HandleEvent, {t_event, "test_state_event"}},
                      {StateSlot::GetName, {t_name, "test_state_name"}},
                      {StateSlot::OnClipFinished, {t_clip_end, "test_state_clip_end"}}});
    }

    // ---- the owner's operations ----
    static u64 o_default(u32, u32, u32, u32, u32) { return 0; }
    static u64 o_position(u32 e, u32, u32, u32, u32) {
        Fixture* f = current();
        return ret(gaddr(e == f->target ? f->target_pos : f->owner_pos));
    }
    static u64 o_root(u32, u32, u32, u32, u32) {
        note("owner.root");
        return ret(current()->make_root ? current()->make_root() : 0);
    }
    static u64 o_reaction(u32, u32 a, u32 b, u32 c, u32) {
        note("owner.reaction(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ")");
        return ret(current()->make_reaction ? current()->make_reaction(a, b, c) : 0);
    }
    static u64 o_response(u32, u32, u32, u32, u32) {
        note("owner.response");
        return ret(current()->make_response ? current()->make_response() : 0);
    }
    static u64 o_step(u32, u32 ms, u32 flag, u32, u32) {
        note("owner.step(" + std::to_string(s32(ms)) + "," + std::to_string(flag) + ")");
        return 0;
    }
    static u64 o_segment_kind(u32, u32 kind, u32, u32, u32) {
        note("owner.segment(" + std::to_string(s32(kind)) + ")");
        return 0;
    }
    static u64 o_radius(u32, u32, u32, u32, u32) { return retf(current()->owner_radius); }
    void build_owner_table() {
        const u32 nothing = ktest::stub_of("test_owner_default", o_default);
        for (u32& w : owner_table) w = nothing;
        owner_table[EntitySlot::GetPosition] = ktest::stub_of("test_owner_position", o_position);
        owner_table[CreatureSlot::MakeRootState] = ktest::stub_of("test_owner_root", o_root);
        owner_table[CreatureSlot::CreateReactionState] = ktest::stub_of("test_owner_reaction", o_reaction);
        owner_table[CreatureSlot::CreateEventResponseState] =
            ktest::stub_of("test_owner_response", o_response);
        owner_table[BehaviourEntitySlot::DefaultStateUpdate] = ktest::stub_of("test_owner_step", o_step);
        owner_table[BehaviourEntitySlot::OnPathSegmentKind] =
            ktest::stub_of("test_owner_segment", o_segment_kind);
        owner_table[EntitySlot::Radius] = ktest::stub_of("test_owner_radius", o_radius);
    }
};

}  // namespace btest

// Triggers on the fixture world (the out-of-line parts are in trigger_fixture_test.cpp): a trigger record
// with its texts, a placement that points at it, triggers constructed with a table of their own whose chosen
// slots are recorded (and whose removal only marks them removed), and entities linked to a trigger by its
// name.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "entity_fixture.h"
#include "game/entities/triggers/trigger_layout.h"

namespace trigtest {

using enttest::sp;

// Calls of the recorded slots, in order: {object, slot, first argument}.
struct Call {
    u32 obj, slot, arg;
    bool operator==(const Call& o) const { return obj == o.obj && slot == o.slot && arg == o.arg; }
};
inline std::vector<Call>& calls() {
    static std::vector<Call> c;
    return c;
}
// One recorder per slot number (a stub knows only its function).
template <u32 Slot>
uint64_t record_slot(u32 obj, u32 a, u32, u32, u32) {
    calls().push_back({obj, Slot, a});
    if constexpr (Slot == EntitySlot::Remove) ref<Entity>(obj).flags |= EF_REMOVED;
    return ret(0);
}
template <u32 Slot>
u32 recorder() {
    return ktest::stub_of(("trigger_test_slot_" + std::to_string(Slot)).c_str(), record_slot<Slot>);
}

// A record with its name, parameter, times, track and action.
struct Record {
    TriggerRecord r{};
    explicit Record(const char16_t* name, const char16_t* param = u"", s32 first = 0, s32 second = 0,
                    const char16_t* track = u"none", const char16_t* action = u"") {
        cu::wstr_literal(r.name, name, sp());
        cu::wstr_literal(r.param, param, sp());
        cu::wstr_literal(r.track, track, sp());
        cu::wstr_literal(r.action, action, sp());
        r.firstTime = first, r.secondTime = second;
    }
    ~Record() {
        for (WString* s : {&r.name, &r.param, &r.track, &r.action}) cu::wstr_free(*s, sp());
    }
    Record(const Record&) = delete;
    u32 addr() { return gaddr(&r); }
};

struct Text {
    WString s{};
    explicit Text(const char16_t* t) { cu::wstr_literal(s, t, sp()); }
    ~Text() { cu::wstr_free(s, sp()); }
    Text(const Text&) = delete;
    u32 addr() { return gaddr(&s); }
};

// A trigger object of a class: constructed on the world, with a copy of its primary table of
// `slots` entries in which Remove is recorded; destroyed through its own destructor.
class Trigger {
public:
    Trigger(enttest::TestWorld& w, fn_t construct, u32 size, u32 type, u32 slots)
        : block_(std::calloc(1, size + 64)), slots_(slots) {
        e = gaddr(block_);
        construct(e, w.addr(), type, 0, sp());
        own_table();
        record(EntitySlot::Remove, recorder<EntitySlot::Remove>());
        // Positions and bodies as the fixture's entities give them.
        record(EntitySlot::GetBody, ktest::stub_of("entity_test_body", enttest::test_get_body));
        record(EntitySlot::GetPosition, ktest::stub_of("entity_test_position", enttest::test_get_position));
    }
    ~Trigger() {
        ref<Entity>(e).placement.ptr.obj = 0;  // the test's own placement
        vcall(e, EntitySlot::Destructor, 0, 0, 0, sp());
        std::free(block_);
    }
    Trigger(const Trigger&) = delete;
    // Gives the object its own copy of the current table (after a build or state change that
    // might reinstall the class's tables, call again).
    void own_table() {
        if (ref<Entity>(e).vtable == gaddr(table_.data())) return;
        const u32* current = ptr<u32>(ref<Entity>(e).vtable);
        std::vector<u32> t(current, current + slots_);
        for (auto& [slot, fn] : overrides_) t[slot] = fn;
        table_ = std::move(t);
        ref<Entity>(e).vtable = gaddr(table_.data());
    }
    void record(u32 slot, u32 fn) {
        overrides_.emplace_back(slot, fn);
        table_[slot] = fn;
    }
    // Places the trigger on a placement whose +196 word is the record.
    void place(enttest::Placement& p, Record& r) {
        const u32 a = r.addr();
        std::memcpy(p.block + PLACEMENT_TRIGGER_RECORD, &a, 4);
        ref<Entity>(e).placement.ptr.obj = p.addr();
    }
    template <typename T>
    T& as() {
        return ref<T>(e);
    }
    u32 e = 0;

private:
    void* block_;
    u32 slots_;
    std::vector<u32> table_;
    std::vector<std::pair<u32, u32>> overrides_;
};

// The game application made before a test world: the overlay colour lives in its play state, and
// making it once a physics world exists would hand that world's memory to another heap.
struct AppFirst {
    AppFirst();
};

// The world's node-tag helpers made empty (state-mask bit 64 switches their tagged nodes).
void node_tags(enttest::TestWorld& w);

// Calls of one slot on one object.
inline size_t count(u32 obj, u32 slot) {
    size_t n = 0;
    for (const Call& c : calls()) n += c.obj == obj && c.slot == slot;
    return n;
}

// An entity of the world list of a type whose placement links it to a trigger name (or to
// nothing when name is null); interactables answer true through slot 16.
struct Linked {
    enttest::Placement placement;
    u32 e = 0;
    // The entity's slots and the interactable's use-callback slot; kept for the whole process (the
    // world's list releases the entity through it after this object is gone).
    u32* table = nullptr;
    Linked(enttest::TestWorld& w, u32 type, const char16_t* name, bool interactable = false);
    ~Linked() { ref<Entity>(e).placement.ptr.obj = 0; }
    Linked(const Linked&) = delete;
};

inline uint64_t answer_true(u32, u32, u32, u32, u32) { return ret(1); }
inline uint64_t answer_false(u32, u32, u32, u32, u32) { return ret(0); }

inline Linked::Linked(enttest::TestWorld& w, u32 type, const char16_t* name, bool is_interactable) {
    e = w.entity(type);
    if (name) placement.list(208, {{name, u"", 0}});
    ref<Entity>(e).placement.ptr.obj = placement.addr();
    w.list(e);
    const u32* current = ptr<u32>(ref<Entity>(e).vtable);
    static std::vector<std::unique_ptr<u32[]>> kept;
    kept.emplace_back(std::make_unique<u32[]>(INTERACTABLE_SLOT_USE_CALLBACK + 1));
    table = kept.back().get();
    std::memcpy(table, current, 4 * EntitySlot::Count);
    table[EntitySlot::Remove] = recorder<EntitySlot::Remove>();
    table[EntitySlot::NestingChanged] = recorder<EntitySlot::NestingChanged>();
    table[INTERACTABLE_SLOT_USE_CALLBACK] = recorder<INTERACTABLE_SLOT_USE_CALLBACK>();
    if (is_interactable)
        table[EntitySlot::Interactable] = ktest::stub_of("trigger_test_true", answer_true);
    else
        table[EntitySlot::Interactable] = ktest::stub_of("trigger_test_false", answer_false);
    ref<Entity>(e).vtable = gaddr(table);
}

}  // namespace trigtest

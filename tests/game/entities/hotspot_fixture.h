// Hotspots of the entity tests: a constructed and built hotspot on the fixture world whose
// primary table carries test operations (position from the body, a settable "usable" answer, a
// recorded tap reaction, and touch areas that are recording doubles), a player entity as the
// world's target, and a camera on the world for the marker projection. Operations are defined
// in hotspot_fixture_test.cpp.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "entity_fixture.h"
#include "game/entities/hotspot/hotspot_layout.h"

namespace hottest {

using enttest::sp;

// A touch-area double: kind and active byte where a touch area has them; slot 3 stores the
// position, slots 4 and 5 answer it, slot 6 stores the size; every call is recorded.
struct FakeArea {
    ktest::FakeObject obj{"area"};
    explicit FakeArea(s32 kind = TOUCH_AREA_CIRCLE);
    u32 addr() { return obj.addr(); }
    TouchArea& area() { return ref<TouchArea>(addr()); }
    s32 x() { return s32(obj.words[2]); }
    s32 y() { return s32(obj.words[3]); }
    s32 size() { return s32(obj.words[4]); }
};

class Hotspot {
public:
    // Constructed (complete-object constructor) and built; its body at `at`.
    explicit Hotspot(enttest::TestWorld& w, u32 type = 8);
    ~Hotspot();
    u32 addr() const { return e_; }
    HotspotEntity& h() { return ref<HotspotEntity>(e_); }
    void place(const GuestTransform& t);
    void set_usable(bool on);
    // A handler stand-in, so that the marker update runs.
    void fake_handler();
    // The slot table the hotspot runs on (95 slots).
    u32* table() { return table_.get(); }
    std::vector<std::unique_ptr<FakeArea>>& areas() { return areas_; }
    int tap_reactions = 0;
    bool usable = false;

private:
    enttest::TestWorld& w_;
    u32 e_ = 0;
    std::unique_ptr<u32[]> table_;
    std::vector<std::unique_ptr<FakeArea>> areas_;
    ktest::FakeObject handler_{"handler"};
    bool fake_handler_ = false;
};

// Gives a hotspot's marker group a table of test destructors (the group's own belong to the
// in-game controls), so that the hotspot can be destroyed.
void stand_in_group_table(u32 e);
// Gives a constructed hotspot-based entity its own copy of its primary table whose position
// comes from its body, and that marker-group table; the caller keeps the copy.
std::unique_ptr<u32[]> test_table(u32 e);

// A player entity as the world's target, with its body placed.
u32 make_player(enttest::TestWorld& w, const GuestTransform& t);

// The visibility ticker's goal and its current output.
float goal(Hotspot& s);
float visibility(Hotspot& s);

}  // namespace hottest

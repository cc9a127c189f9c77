// Stations of the station tests: an upgrade station constructed on the entity tests' fixture world,
// a player entity as the world's target with its inventory record and weapon doubles, and a save
// slot whose upgrade records the station writes. Operations are defined in
// station_fixture_test.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../../entities/hotspot_fixture.h"
#include "game/gamedata/profile_layout.h"
#include "game/player/player_layout.h"
#include "game/ui_widgets/stations/upgrade_station_layout.h"

namespace stationtest {

using enttest::sp;

// A weapon double: upgrade counters at their offsets, a ready flag, and an answer to the
// completion question.
struct FakeWeapon {
    alignas(8) u8 bytes[640] = {};
    bool complete = false;
    FakeWeapon();
    u32 addr() { return gaddr(bytes); }
    s32 counter(u32 k) { return ref<s32>(addr() + WEAPON_UPGRADE_COUNTERS + 4 * k); }
};

// The application exists before the fixture world: making it installs the physics library's
// memory hooks, which must not see blocks the world allocated before them.
struct ApplicationFirst {
    ApplicationFirst();
};

class Rig {
public:
    Rig();
    ~Rig();
    ApplicationFirst app;
    enttest::TestWorld world;
    u32 station = 0;
    u32 player = 0;
    UpgradeStation& s() { return ref<UpgradeStation>(station); }
    Player& p() { return ref<Player>(player); }
    s32& points() { return ref<s32>(gaddr(inventory_) + INVENTORY_POINTS); }
    // Puts a weapon double into a slot of the player (ready or not).
    void arm(u32 slot, FakeWeapon& w, bool ready = true);
    // A save slot with the default layout, held by the world.
    void with_save();
    // The game's file system with the disk backend over a host folder at a mount point.
    bool mount(const std::string& host_dir, const std::u16string& at);
    // The names saved for a station kind.
    std::vector<std::u16string> saved(u32 kind);
    // Names as guest strings that live as long as the rig.
    u32 text(const std::u16string& t);
    std::vector<std::u16string> pending();
    // The station's primary table as the tests run it (positions from the bodies).
    std::unique_ptr<u32[]> table;

private:
    alignas(8) u8 inventory_[64] = {};
    u32 save_ = 0;
    std::vector<std::unique_ptr<WString>> texts_;
};

std::u16string str(const WString& s);

}  // namespace stationtest

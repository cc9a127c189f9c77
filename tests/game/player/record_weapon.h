// The player's record tests' pieces: a weapon with its saved name, ammunition, ready flag and
// alternative mode and a capacity of 30 (every other operation of its table answers 0), a player
// armed with two of them and the tool, and a level mode object that answers a mode number.
#pragma once

#include <cstring>

#include "game/gamedata/profile_support.h"
#include "player_fixture.h"

namespace pltest {

inline uint64_t record_weapon_zero(u32, u32, u32, u32, u32) { return ret(0); }

struct RecordWeapon {
    alignas(8) u8 block[640] = {};
    const char16_t* name;
    u32 ammo = 0;
    u8 alt = 0;

    static RecordWeapon& of(u32 self) { return *reinterpret_cast<RecordWeapon*>(ptr<u8>(self)); }
    static uint64_t save_name(u32 self, u32 out, u32, u32, u32 sp) {
        ps::make_text(ref<WString>(out), of(self).name, sp);
        return ret(out);
    }
    static uint64_t get_ammo(u32 self, u32, u32, u32, u32) { return ret(of(self).ammo); }
    static uint64_t set_ammo(u32 self, u32 n, u32, u32, u32) {
        of(self).ammo = n;
        return ret(self);
    }
    static uint64_t alt_mode(u32 self, u32, u32, u32, u32) { return ret(of(self).alt); }
    static uint64_t set_alt(u32 self, u32 on, u32, u32, u32) {
        of(self).alt = u8(on);
        return ret(self);
    }
    static uint64_t capacity(u32, u32, u32, u32, u32) { return ret(30); }

    static u32 table() {
        static u32 t[WeaponSlot::Count];
        static u32 built_for = ~0u;
        if (built_for != ktest::load_generation()) {
            built_for = ktest::load_generation();
            const u32 zero = ktest::stub_of("record_weapon_zero", record_weapon_zero);
            for (u32& s : t) s = zero;
            t[WeaponUse::SaveName] = ktest::stub_of("record_weapon_name", save_name);
            t[WeaponSlot::GetAmmo] = ktest::stub_of("record_weapon_ammo", get_ammo);
            t[WeaponSlot::SetAmmo] = ktest::stub_of("record_weapon_set_ammo", set_ammo);
            t[WeaponSlot::IsAltMode] = ktest::stub_of("record_weapon_alt", alt_mode);
            t[WeaponSlot::SetAltMode] = ktest::stub_of("record_weapon_set_alt", set_alt);
            t[WeaponSlot::GetAmmoCapacity] = ktest::stub_of("record_weapon_capacity", capacity);
        }
        return gaddr(t);
    }
    explicit RecordWeapon(const char16_t* n, u32 a, u8 ready) : name(n), ammo(a) {
        static_assert(offsetof(RecordWeapon, block) == 0);
        const u32 t = table();
        std::memcpy(block, &t, 4);
        block[WEAPON_COMPLETED] = ready;
    }
    u32 addr() { return gaddr(block); }
};

// A player on the fixture world with weapons "first" (12 rounds, ready) and "second" (empty) in
// slots 0 and 1 and the tool (3, ready) in slot 4; the slots are emptied before its destruction.
struct ArmedPlayer {
    RecordWeapon first{u"first", 12, 1}, second{u"second", 0, 0}, tool{u"tool", 3, 1};
    TestPlayer player;
    explicit ArmedPlayer(enttest::TestWorld& w) : player(w) {
        Player& p = player.p();
        p.slots[0] = first.addr();
        p.slots[1] = second.addr();
        p.slots[PLAYER_TOOL_SLOT] = tool.addr();
        p.tool = tool.addr();
    }
    ~ArmedPlayer() {
        Player& p = player.p();
        for (u32& s : p.slots) s = 0;
        p.tool = 0;
    }
    ArmedPlayer(const ArmedPlayer&) = delete;
    ArmedPlayer& operator=(const ArmedPlayer&) = delete;
};

struct LevelModeStub {
    ktest::FakeObject object{"level_mode"};
    u32 mode = 0;
    LevelModeStub() {
        object.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 { return slot == LEVEL_MODE_QUERY ? mode : 0; };
    }
};

}  // namespace pltest

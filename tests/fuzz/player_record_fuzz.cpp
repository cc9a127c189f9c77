// Fuzz target of the player's record loading: the input is the file image of a save slot, bound to
// the profile store's slot; a player on the fixture world, with two weapons and the tool, loads
// its record from the slot (position load, in the full-equipment level mode for every other
// input). It must end with a current slot from 0 to 5 (one that holds a weapon in that mode), a
// model level from 0 to the highest, a finite health within its bounds and a finite transform.
// What it loaded is then saved into a sound document and loaded by a second player: both must
// agree (nothing saved is lost on the way back).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "../game/player/player_fixture.h"
#include "fuzz_target.h"
#include "game/gamedata/tuning_layout.h"
#include "game/player/player_save_keys.h"
#include "game/gamedata/profile_support.h"
#include "../game/gamedata/save_slot_access.h"

using Bytes = std::vector<uint8_t>;

namespace {

// Which check failed, for a debugger on a replayed input (output is silenced while inputs run).
volatile int g_failed_check = 0;
[[noreturn]] void finding(int check) {
    g_failed_check = check;
    std::abort();
}

using enttest::sp;

uint64_t answer_zero(u32, u32, u32, u32, u32) { return ret(0); }

// A weapon of the tests: its saved name, ammunition and alternative mode; every other operation
// answers 0.
struct FuzzWeapon {
    alignas(8) u8 block[640] = {};
    const char16_t* name;
    u32 ammo = 0;
    u8 alt = 0;

    static FuzzWeapon& of(u32 self) { return *reinterpret_cast<FuzzWeapon*>(ptr<u8>(self)); }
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
        if (!t[0]) {
            const u32 zero = ktest::stub_of("fuzz_weapon_zero", answer_zero);
            for (u32& s : t) s = zero;
            t[WeaponUse::SaveName] = ktest::stub_of("fuzz_weapon_name", save_name);
            t[WeaponSlot::GetAmmo] = ktest::stub_of("fuzz_weapon_ammo", get_ammo);
            t[WeaponSlot::SetAmmo] = ktest::stub_of("fuzz_weapon_set_ammo", set_ammo);
            t[WeaponSlot::IsAltMode] = ktest::stub_of("fuzz_weapon_alt", alt_mode);
            t[WeaponSlot::SetAltMode] = ktest::stub_of("fuzz_weapon_set_alt", set_alt);
            t[WeaponSlot::GetAmmoCapacity] = ktest::stub_of("fuzz_weapon_capacity", capacity);
        }
        return gaddr(t);
    }
    explicit FuzzWeapon(const char16_t* n, u32 a, u8 ready) : name(n), ammo(a) {
        static_assert(offsetof(FuzzWeapon, block) == 0);
        const u32 t = table();
        std::memcpy(block, &t, 4);
        block[WEAPON_COMPLETED] = ready;
    }
    u32 addr() { return gaddr(block); }
};

struct Armed {
    FuzzWeapon first{u"first", 12, 1}, second{u"second", 0, 0}, tool{u"tool", 3, 1};
    pltest::TestPlayer player;
    explicit Armed(enttest::TestWorld& w) : player(w) {
        Player& p = player.p();
        p.slots[0] = first.addr();
        p.slots[1] = second.addr();
        p.slots[PLAYER_TOOL_SLOT] = tool.addr();
        p.tool = tool.addr();
    }
    ~Armed() {
        Player& p = player.p();
        for (u32& s : p.slots) s = 0;
        p.tool = 0;
    }
};

struct LevelMode {
    ktest::FakeObject object{"level_mode"};
    u32 mode = 0;
    LevelMode() {
        object.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 { return slot == LEVEL_MODE_QUERY ? mode : 0; };
    }
};

u32 slot() { return saveaccess::slot(); }

enttest::TestWorld& world() {
    static enttest::TestWorld* w = nullptr;
    if (w) return *w;
    saveaccess::environment();
    w = new enttest::TestWorld;
    w->game().saveSlot.ptr.obj = slot();
    const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
    ref<float>(tuning + TUNING_HEALTH_BASE) = 100.0f;
    ref<float>(tuning + TUNING_HEALTH_STEP) = 25.0f;
    return *w;
}

LevelMode& level_mode() {
    static LevelMode* m = new LevelMode;
    return *m;
}

struct Loaded {
    float health, transform[16];
    s32 slot, model_level;
    u32 health_level, second_level, flags, ammo[3];
    u8 ready[3];
};

Loaded loaded(Armed& a) {
    const Player& p = a.player.p();
    Loaded l{};
    l.health = p.health;
    std::memcpy(l.transform, p.entity.graphicsTransform.m, sizeof l.transform);
    l.slot = p.currentSlot, l.model_level = p.modelLevel;
    l.health_level = p.healthUpgradeLevel, l.second_level = p.secondUpgradeLevel, l.flags = p.playerFlags;
    FuzzWeapon* w[3] = {&a.first, &a.second, &a.tool};
    for (int i = 0; i < 3; i++) l.ammo[i] = w[i]->ammo, l.ready[i] = w[i]->block[WEAPON_COMPLETED];
    return l;
}

void check(Armed& a, bool full_equipment) {
    const Player& p = a.player.p();
    if (p.currentSlot < 0 || p.currentSlot > PLAYER_NO_SLOT) finding(1);
    if (full_equipment && !pl::current_weapon(p)) finding(2);
    if (p.modelLevel < 0 || p.modelLevel > PLAYER_MODEL_LEVEL_MAX) finding(3);
    const float top = asf(lo32(f_00187a84(a.player.addr(), 0, 0, 0, sp())));
    if (!std::isfinite(p.health) || p.health < 0.0f || (std::isfinite(top) && p.health > top)) finding(4);
    for (const float v : p.entity.graphicsTransform.m)
        if (!std::isfinite(v)) finding(5);
}

// The same values, with the transform compared bit for bit.
bool same(const Loaded& a, const Loaded& b) {
    return std::memcmp(a.transform, b.transform, sizeof a.transform) == 0 &&
           std::memcmp(&a.health, &b.health, 4) == 0 && a.slot == b.slot && a.model_level == b.model_level &&
           a.health_level == b.health_level && a.second_level == b.second_level && a.flags == b.flags &&
           std::memcmp(a.ammo, b.ammo, sizeof a.ammo) == 0 && std::memcmp(a.ready, b.ready, sizeof a.ready) == 0;
}

}  // namespace

std::vector<std::vector<uint8_t>> make_seeds();

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    if (!saveaccess::available(make_seeds)) return {{0}};
    return make_seeds();
}

// The slot with the record of an armed player (current slot 0, a moved transform, levels, flags,
// reduced health) and with the record of a player without current slot.
std::vector<std::vector<uint8_t>> make_seeds() {
    enttest::TestWorld& w = world();
    const u32 s = slot();
    std::vector<Bytes> seeds = {saveaccess::file_of_slot(s)};
    for (const s32 current : {0, PLAYER_NO_SLOT}) {
        Armed a(w);
        Player& p = a.player.p();
        p.currentSlot = current;
        p.modelLevel = 2, p.healthUpgradeLevel = 1, p.secondUpgradeLevel = 2;
        p.moverFlag = 1, p.playerFlags = 0x8040;
        p.health = 57.5f;
        p.entity.graphicsTransform.m[12] = 4.5f;
        p.entity.graphicsTransform.m[14] = -2.0f;
        f_0018d320(a.player.addr(), gaddr(&ref<SaveSlot>(s).playerNode), 0, 0, sp());
        seeds.push_back(saveaccess::file_of_slot(s));
    }
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    if (!saveaccess::available(make_seeds)) return;
    enttest::TestWorld& w = world();
    const u32 s = slot();
    if (!saveaccess::bind(s, data, size)) return;
    ktest::clear_calls();
    const bool full_equipment = (size / 2) % 2 == 1;
    level_mode().mode = full_equipment ? 3 : 1;
    w.game().levelMode.ptr.obj = level_mode().object.addr();
    const u32 record = gaddr(&ref<SaveSlot>(s).playerNode);
    // What the player took from the damaged slot, saved into a sound document (a damaged record
    // may hide what is written into it) and loaded by a second player, is what the first had.
    enttest::TestSaveSlot sound;
    const DocCursor kept = sound.record(u"player", true);
    Loaded first{};
    {
        Armed a(w);
        f_0019c340(a.player.addr(), record, 2, 0, sp());
        check(a, full_equipment);
        first = loaded(a);
        f_0018d320(a.player.addr(), gaddr(&kept), 0, 0, sp());
    }
    Armed b(w);
    f_0019c340(b.player.addr(), gaddr(&kept), 2, 0, sp());
    check(b, full_equipment);
    if (!same(loaded(b), first)) finding(6);
    w.game().levelMode.ptr.obj = 0;
}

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
#include "../game/player/record_weapon.h"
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

using Armed = pltest::ArmedPlayer;
using LevelMode = pltest::LevelModeStub;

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
    pltest::RecordWeapon* w[3] = {&a.first, &a.second, &a.tool};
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

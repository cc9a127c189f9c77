// The station fixture's operations (no tests of its own). The entity tests' fixture world and
// hotspot helpers are compiled in from their own sources.
// The included sources name functions this file does not: it takes every prototype.
#undef CV_PROTOS_FILE
#include "station_fixture.h"

#include "../../entities/entity_fixture_test.cpp"
#include "../../entities/hotspot_fixture_test.cpp"
#include "game/gamedata/profile_support.h"
#include "game/player/player_support.h"

namespace stationtest {

namespace {

// Builds the station on a fixture world, gives it a player with an inventory and weapon doubles,
// and reads back what the station saved or still has pending. Weapon doubles enter themselves in
// one process-wide list, which the completion stub searches by address and the rig's destructor
// empties. Calls follow an order: the application exists before the world, and with_save comes
// before saved, which reads the slot it made.
std::vector<FakeWeapon*>& weapons() {
    static std::vector<FakeWeapon*> v;
    return v;
}

// Finds the double by the address the station passes in; an address that is not listed counts as
// not complete.
uint64_t weapon_complete(u32 w, u32, u32, u32, u32) {
    for (FakeWeapon* x : weapons())
        if (x->addr() == w) return ret(x->complete ? 1 : 0);
    return ret(0);
}

// The stub is registered again whenever the load generation changes, since an address from an
// earlier load cannot be reused. The start value ~0u forces the first registration.
u32 weapon_table() {
    static u32 table[160];
    static u32 built_for = ~0u;
    if (built_for != ktest::load_generation()) {
        table[WEAPON_SLOT_COMPLETE] = ktest::stub_of("station_weapon_complete", weapon_complete);
        built_for = ktest::load_generation();
    }
    return gaddr(table);
}

}  // namespace

// The list holds this object's address, so a double must stay where it was made. A copy would
// carry the table word but not be listed, and would answer 0 whatever its complete flag says.
FakeWeapon::FakeWeapon() {
    ref<u32>(addr()) = weapon_table();
    weapons().push_back(this);
}

// The ends are byte addresses and a unit takes two bytes, so a span of 10 bytes is 5 units.
std::u16string str(const WString& s) { return std::u16string(ptr<char16_t>(s.begin), (s.end - s.begin) / 2); }

ApplicationFirst::ApplicationFirst() {
    ktest::ensure_loaded();
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
    f_00207ee8(0, 0, 0, 0, sp());
}

Rig::Rig() {
    static bool names = false;
    // The static flag limits this to once per process, however many rigs are made.
    if (!names) f_00357a58(0, 0, 0, 0, sp());  // the process-wide name table, made at start-up
    names = true;
    player = hottest::make_player(world, enttest::at(0, 0, 0));
    p().inventory.ptr.obj = gaddr(inventory_);
    // Zeroed host memory, so the destructor below ends the station's life with a plain destructor
    // call and then std::free.
    station = gaddr(std::calloc(1, UPGRADE_STATION_SIZE));
    f_0008eac8(station, world.addr(), UPGRADE_STATION_TYPE, 0, sp());
    table = hottest::test_table(station);
}

Rig::~Rig() {
    f_000839b0(station, 0, 0, 0, sp());
    std::free(ptr<void>(station));
    // The rig drops the save slot from the world before the world member is destroyed, which
    // happens after this body.
    world.game().saveSlot.ptr.obj = 0;
    for (auto& t : texts_) f_00048dc4(gaddr(t.get()), 0, 0, 0, sp());
    weapons().clear();
}

void Rig::arm(u32 slot, FakeWeapon& w, bool ready) {
    p().slots[slot] = w.addr();
    ref<u8>(w.addr() + WEAPON_COMPLETED) = ready ? 1 : 0;
}

void Rig::with_save() {
    save_ = ps::alloc_object(sizeof(SaveSlot), sp());
    f_001b52e0(save_, text(u"stations"), 0, 0, sp());
    world.game().saveSlot.ptr.obj = save_;
}

// The host path is widened one char at a time, so it must be plain ASCII. The mount counts as done
// only if a file system exists and the call answers 1.
bool Rig::mount(const std::string& host_dir, const std::u16string& at) {
    SharedPtr backend{0, 0};
    f_003730dc(gaddr(&backend), 0, 0, 0, sp());
    const std::string root = host_dir + "/";
    const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp()));
    return fs && lo32(f_0035ebdc(fs, gaddr(&backend), text(std::u16string(root.begin(), root.end())),
                                 text(at), sp())) == 1;
}

std::vector<std::u16string> Rig::saved(u32 kind) {
    std::vector<std::u16string> out;
    DocValueRef group{};
    f_001adba4(gaddr(&group), save_, kind, 0, sp());
    const u32 n = lo32(f_00335950(gaddr(&group), 0, 0, 0, sp()));
    for (u32 i = 0; i < n; i++) {
        WString t{};
        f_00094614(gaddr(&t), gaddr(&group), gaddr(&i), text(u"?"), sp());
        // The text is copied to the host before its guest buffer is freed.
        out.push_back(str(t));
        f_00048dc4(gaddr(&t), 0, 0, 0, sp());
    }
    return out;
}

u32 Rig::text(const std::u16string& t) {
    // Each string has its own heap object, so the address handed out stays valid when the vector
    // grows.
    texts_.push_back(std::make_unique<WString>());
    WString& s = *texts_.back();
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&s), gaddr(t.data()), gaddr(t.data() + t.size()), 0, sp());
    return gaddr(&s);
}

std::vector<std::u16string> Rig::pending() {
    std::vector<std::u16string> out;
    // Begin and end are addresses, so the step is the size of a string; equal ends give an empty
    // result.
    for (u32 at = s().pending.begin; at < s().pending.end; at += sizeof(WString))
        out.push_back(str(ref<WString>(at)));
    return out;
}

}  // namespace stationtest

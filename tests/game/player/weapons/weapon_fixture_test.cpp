// The fixture world's operations, shared with the entity tests (no tests of its own). The
// translated functions they call are declared by their own file's list, which comes first.
// clang-format off
#include "protos.h"
#include "protos/tests__game__entities__entity_fixture_test.cpp.h"
#include "../../entities/entity_fixture_test.cpp"
// clang-format on

#include "weapon_fixture.h"

#include <map>

namespace wtest {

namespace {

// Callers keep pointers into the entries (answer_position hands out the address of one), which
// works because a std::map leaves its elements in place as others are added.
std::map<u32, TestAnswers>& all_answers() {
    static std::map<u32, TestAnswers> m;
    return m;
}

uint64_t answer_position(u32 w, u32, u32, u32, u32) { return ret(gaddr(&answers(w).position)); }
uint64_t answer_capacity(u32 w, u32, u32, u32, u32) { return ret(answers(w).capacity); }
uint64_t answer_item(u32 w, u32, u32, u32, u32) { return ret(answers(w).ammoItem); }

// The slot is a template argument because a stub is not told which slot it was called through.
template <u32 SLOT>
uint64_t record(u32 w, u32 a, u32 b, u32 c, u32 sp) {
    std::vector<u32> args{a, b, c};
    // A fourth argument comes from the word at sp, so a log entry holds three words when sp is 0
    // and four otherwise.
    if (sp) args.push_back(ref<u32>(sp));
    answers(w).log.calls.emplace_back(SLOT, args);
    return ret(0);
}

}  // namespace

TestAnswers& answers(u32 weapon) { return all_answers()[weapon]; }

// The delegated constructor stores world_ref_ first, and world_ then takes ownership of it. A
// world passed in by the caller leaves world_ empty and stays the caller's.
WeaponWorld::WeaponWorld() : WeaponWorld(*new enttest::TestWorld) { world_.reset(world_ref_); }

// The player is zeroed memory on which no constructor runs, so the fields needed are set by hand.
WeaponWorld::WeaponWorld(enttest::TestWorld& world) : world_ref_(&world) {
    player_ = std::calloc(1, sizeof(Player));
    f_0009ac7c(gaddr(&inventory_), 0, 0, 0, sp());
    p().inventory.ptr.obj = gaddr(&inventory_);
    p().entity.typeId = 1;
    p().entity.world = world_ref_->addr();
    world_ref_->game().target.ptr.obj = player();
}

// Weapons go first, while the player, inventory and world they may refer to still exist. The
// target is cleared before the player's memory is freed.
WeaponWorld::~WeaponWorld() {
    for (const Made& m : made_) {
        call_ind(m.destructor, m.addr, 0, 0, 0, sp());
        std::free(ptr<void>(m.addr));
    }
    world_ref_->game().target.ptr.obj = 0;
    f_0009ad10(gaddr(&inventory_), 0, 0, 0, sp());
    std::free(player_);
}

// Sets the count rather than adding to it: with 5 held, stock(item, 2) passes the 5 to f_0009af14
// and then appends a stack of 2. A count of 0 or less appends nothing.
void WeaponWorld::stock(s32 item, s32 count) {
    Inventory& inv = inventory_;
    const s32 have = stock(item);
    if (have > 0) f_0009af14(gaddr(&inv), u32(item), u32(have), 0, sp());
    if (count > 0) inventory_append(inv, {gaddr(vt_ItemStack), item, count, count}, sp());
}
s32 WeaponWorld::stock(s32 item) { return s32(lo32(f_0009acc4(gaddr(&inventory_), u32(item), 0, 0, sp()))); }

u32 WeaponWorld::weapon(fn_t constructor, u32 type, u32 size) {
    const u32 w = gaddr(std::calloc(1, size));
    constructor(w, world_ref_->addr(), type, 0, sp());
    // Destroyed at the end through the class's own complete destructor.
    made_.push_back({w, ref<u32>(ref<u32>(w))});
    tables_.emplace_back(std::make_unique<u32[]>(WeaponSlot::Count));
    u32* t = tables_.back().get();
    // The stubs go into a copy of the table, so they affect this weapon alone, and slots not
    // replaced below keep the class's own functions.
    std::memcpy(t, ptr<u32>(ref<u32>(w)), 4 * WeaponSlot::Count);
    t[EntitySlot::GetPosition] = ktest::stub_of("weapon_test_position", answer_position);
    t[WeaponSlot::GetAmmoCapacity] = ktest::stub_of("weapon_test_capacity", answer_capacity);
    t[WeaponSlot::GetAmmoItemId] = ktest::stub_of("weapon_test_item", answer_item);
    t[WeaponSlot::ApplyPulse] = ktest::stub_of("weapon_test_pulse", record<WeaponSlot::ApplyPulse>);
    t[WeaponSlot::OnFrame] = ktest::stub_of("weapon_test_frame", record<WeaponSlot::OnFrame>);
    t[WeaponSlot::OnImpactEntity] = ktest::stub_of("weapon_test_entity", record<WeaponSlot::OnImpactEntity>);
    t[WeaponSlot::OnImpactWorld] = ktest::stub_of("weapon_test_world", record<WeaponSlot::OnImpactWorld>);
    t[WeaponSlot::OnImpactCreature] =
        ktest::stub_of("weapon_test_creature", record<WeaponSlot::OnImpactCreature>);
    t[WeaponSlot::OnHitDelivered] =
        ktest::stub_of("weapon_test_delivered", record<WeaponSlot::OnHitDelivered>);
    t[WeaponSlot::AimAtPoint] = ktest::stub_of("weapon_test_aim", record<WeaponSlot::AimAtPoint>);
    ref<u32>(w) = gaddr(t);
    // The allocator may reuse the address of an earlier weapon, whose answers and log would still
    // be in the map.
    answers(w) = TestAnswers{};
    return w;
}

// Expects a weapon made by weapon(), whose table is a private copy.
void WeaponWorld::slot(u32 weapon, u32 slot, fn_t fn, const char* name) {
    ptr<u32>(ref<u32>(weapon))[slot] = ktest::stub_of(name, fn);
}
u32 WeaponWorld::table_slot(u32 weapon, u32 slot) const { return ptr<u32>(ref<u32>(weapon))[slot]; }

u32 group_at(float x, float y, float z) {
    const u32 g = scene::allocate_object(sizeof(Group), sp());
    f_0036245c(g, 0, 0, 0, sp());
    scene::add_ref(g, sp());
    f_0036bc00(g, fbits(x), fbits(y), fbits(z), sp());
    return g;
}

void nodes_bound(u32 weapon) {
    if (!ref<Weapon>(weapon).animNode) ref<Weapon>(weapon).animNode = group_at(0, 0, 0);
}

// The index counts 32-bit words, so word 644 lies at byte 2576. The value is stored as raw bits,
// hence the conversion in tune_f.
void tune(u32 word, u32 value) { ref<u32>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * word) = value; }
void tune_f(u32 word, float value) { tune(word, fbits(value)); }

// Keeps the low byte of each 16-bit unit, so only single-byte characters come through intact.
std::string text_of(const WString& s) {
    std::string out;
    for (u32 a = s.begin; a < s.end; a += 2) out += char(ref<u16>(a));
    return out;
}

std::vector<std::string>& played_clips() {
    static std::vector<std::string> clips;
    return clips;
}

namespace {
// Unlike text_of, this reads up to a zero unit, so the name must be terminated.
uint64_t record_clip(u32, u32 name, u32, u32, u32) {
    std::string s;
    for (u32 a = name; ref<u16>(a); a += 2) s += char(ref<u16>(a));
    played_clips().push_back(s);
    return ret(0);
}
}  // namespace

// One list serves all weapons, so starting to record for a second one drops the clips of the
// first.
void record_clips(WeaponWorld& w, u32 weapon) {
    w.slot(weapon, EntitySlot::PlayClip, record_clip, "weapon_test_clip");
    played_clips().clear();
}

}  // namespace wtest

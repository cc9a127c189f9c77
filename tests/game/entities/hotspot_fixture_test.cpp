// The hotspot fixture's operations (no tests of its own).
#include "hotspot_fixture.h"

#include <map>

#include "game/entities/entity_support.h"
#include "game/world/physics/body_adapter.h"

namespace hottest {

namespace {

// Builds a real hotspot and swaps chosen slots of its primary table for test functions. Those
// functions receive a bare entity address, so a map from address to Hotspot leads them back to the
// wrapper holding the test's answers and records. The constructor registers the wrapper,
// constructs the entity, patches a private copy of the table and builds last, so the build already
// runs on the doubles. The destructor keeps the map entry until the entity is destroyed.
std::map<u32, Hotspot*>& registry() {
    static std::map<u32, Hotspot*> m;
    return m;
}
// Counts first because indexing a missing address would insert a null entry into the map.
Hotspot* of(u32 e) { return registry().count(e) ? registry()[e] : nullptr; }

uint64_t test_usable(u32 e, u32, u32, u32, u32) { return ret(of(e) && of(e)->usable ? 1 : 0); }
uint64_t test_tap_reaction(u32 e, u32, u32, u32, u32) {
    if (of(e)) of(e)->tap_reactions++;
    return ret(e);
}
// Slot 90 (result record, receiver): a new recording area, owned by a plain block.
uint64_t test_touch_area(u32 out, u32 e, u32, u32, u32 sp) {
    Hotspot* s = of(e);
    s->areas().push_back(std::make_unique<FakeArea>());
    // areas_ keeps ownership of the double, so a test can still read an area after the hotspot has
    // dropped its reference.
    ref<SharedPtr>(out) = cu::shared_plain(s->areas().back()->addr(), sp);
    return ret(out);
}
// The group's deleting destructor: its entries go, then its storage and the object.
uint64_t test_group_delete(u32 g, u32, u32, u32, u32 sp) {
    TouchAreaGroup& group = ref<TouchAreaGroup>(g);
    // Entries are released while their storage still exists; an empty group has begin equal to end
    // and skips the loop.
    for (u32 at = group.begin; at != group.end; at += sizeof(SharedSlot)) cu::shared_release_at(at, sp);
    if (group.begin) cu::global_delete(group.begin, sp);
    ent::free_object(g, sp);
    return ret(g);
}

}  // namespace

FakeArea::FakeArea(s32 kind) {
    obj.words[0] = u32(kind);
    obj.words[1] = 1;
    // The hook captures this, so a FakeArea must stay at its address; areas_ therefore holds it
    // through a unique_ptr.
    obj.hook = [this](u32 slot, u32 a, u32 b, u32, u32) -> u64 {
        switch (slot) {
            case TouchAreaSlot::SetPosition:
                obj.words[2] = a, obj.words[3] = b;
                return ret(addr());
            case TouchAreaSlot::X:
                return ret(obj.words[2]);
            case TouchAreaSlot::Y:
                return ret(obj.words[3]);
            case TouchAreaSlot::SetSize:
                obj.words[4] = a;
                return ret(addr());
            default:
                return ret(0);
        }
    };
}

Hotspot::Hotspot(enttest::TestWorld& w, u32 type) : w_(w) {
    e_ = gaddr(std::calloc(1, HOTSPOT_SIZE));
    registry()[e_] = this;
    f_0012714c(e_, w.addr(), type, 0, sp());
    stand_in_group_table(e_);
    table_ = std::make_unique<u32[]>(HOTSPOT_PRIMARY_SLOTS);
    // Slots not replaced below keep the operations the constructor installed, and other hotspots'
    // tables are untouched.
    std::memcpy(table_.get(), ptr<u32>(h().base.vtable), 4 * HOTSPOT_PRIMARY_SLOTS);
    table_[EntitySlot::GetBody] = ktest::stub_of("entity_test_body", enttest::test_get_body);
    table_[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", enttest::test_get_position);
    table_[EntitySlot::PlayerMayUse] = ktest::stub_of("hotspot_test_usable", test_usable);
    table_[HotspotSlot::TapReaction] = ktest::stub_of("hotspot_test_tap_reaction", test_tap_reaction);
    table_[HotspotSlot::TouchArea] = ktest::stub_of("hotspot_test_touch_area", test_touch_area);
    h().base.vtable = gaddr(table_.get());
    f_00126348(e_, 0, 0, 0, sp());
}

Hotspot::~Hotspot() {
    if (fake_handler_) h().handler.ptr.obj = 0;
    f_0012703c(e_, 0, 0, 0, sp());
    registry().erase(e_);
    std::free(ptr<void>(e_));
}

void Hotspot::place(const GuestTransform& t) { body_set_transform(h().base.body.ptr.obj, gaddr(&t)); }
void Hotspot::set_usable(bool on) { usable = on; }
void Hotspot::fake_handler() {
    h().handler.ptr.obj = handler_.addr();
    fake_handler_ = true;
}

void stand_in_group_table(u32 e) {
    // One static table serves all groups; refilling it writes the same entries again. Slots 2 to 5
    // stay zero.
    static u32 group_table[6];
    group_table[0] = ktest::stub_of("hotspot_test_nothing", [](u32 a, u32, u32, u32, u32) { return ret(a); });
    group_table[1] = ktest::stub_of("hotspot_test_group_delete", test_group_delete);
    if (const u32 g = ref<HotspotEntity>(e).group.ptr.obj) ref<u32>(g) = gaddr(group_table);
}

std::unique_ptr<u32[]> test_table(u32 e) {
    stand_in_group_table(e);
    auto table = std::make_unique<u32[]>(HOTSPOT_PRIMARY_SLOTS);
    std::memcpy(table.get(), ptr<u32>(ref<Entity>(e).vtable), 4 * HOTSPOT_PRIMARY_SLOTS);
    table[EntitySlot::GetBody] = ktest::stub_of("entity_test_body", enttest::test_get_body);
    table[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", enttest::test_get_position);
    // The entity now points into the returned copy, so the copy must outlive the entity's last
    // virtual call.
    ref<Entity>(e).vtable = gaddr(table.get());
    return table;
}

u32 make_player(enttest::TestWorld& w, const GuestTransform& t) {
    const u32 p = w.built();
    w.test_slots(p);
    body_set_transform(ref<Entity>(p).body.ptr.obj, gaddr(&t));
    // Sets the object word alone: the world's target holds no counted reference to the player.
    w.game().target.ptr.obj = p;
    return p;
}

float goal(Hotspot& s) { return s.h().visibility.input; }
float visibility(Hotspot& s) {
    // The ticker returns its float as raw bits in the low word, hence asf rather than a numeric
    // conversion.
    return asf(lo32(f_00064bd4(s.addr() + offsetof(HotspotEntity, visibility), 0, 0, 0, sp())));
}

}  // namespace hottest

// The pickup item: its class test, construction and destruction (and the factory's object), its
// marker area, its states with the body set-up and the record each one keeps, the load of a saved
// item (unknown kinds dropped, amounts kept in range), the capped drop, the per-frame work and
// the tap reaction up to the player's inventory.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../camera/camera_test_util.h"
#include "../camera/view/view_test_util.h"
#include "../ui_toolkit/ui_element_test_util.h"
#include "entity_fixture.h"
#include "game/entities/entity_support.h"
#include "game/entities/items/pickup_item_layout.h"
#include "game/gamedata/level_helpers.h"
#include "game/scene/scene_types.h"
#include "hotspot_fixture.h"

using namespace enttest;

// The module's start-up record.
extern u32 g_pickup_empty_rect[6];

namespace {

constexpr s32 kCrystal = 14;

// The world's removal of an entity is beyond these tests: Remove marks the item removed and is
// recorded.
std::vector<u32> g_removed;
uint64_t test_remove(u32 e, u32, u32, u32, u32) {
    g_removed.push_back(e);
    ref<Entity>(e).flags |= EF_REMOVED;
    return ret(e);
}

// A named pickup on the fixture world, constructed (not built), its position from its body and
// its Remove recorded beside the real one.
struct Item {
    TestWorld& w;
    u32 e;
    std::unique_ptr<u32[]> table;
    explicit Item(TestWorld& world, const char16_t* name = u"item_1") : w(world) {
        e = gaddr(std::calloc(1, PICKUP_ITEM_SIZE));
        f_0012d5f8(e, w.addr(), PICKUP_ITEM_TYPE, 0, sp());
        cu::wstr_literal(ref<Entity>(e).name, name, sp());
        table = hottest::test_table(e);
        table[EntitySlot::Remove] = ktest::stub_of("pickup_test_remove", test_remove);
    }
    ~Item() {
        f_0012d47c(e, 0, 0, 0, sp());
        std::free(ptr<void>(e));
    }
    PickupItem& p() { return ref<PickupItem>(e); }
    Entity& ent() { return ref<Entity>(e); }
    u32 body() { return ent().body.ptr.obj; }
    // A body of the entity base (the item's own build needs the model loader).
    void give_body() {
        f_0017f5f8(e, 0, 0, 0, sp());
        w.solid(e, 0.25f, 1.0f);
    }
};

u32 tuning() { return lo32(f_0022f7b8(0, 0, 0, 0, sp())); }

s32 saved_int(TestSaveSlot& slot, const char16_t* name, const char16_t* key) {
    DocCursor c = slot.record(name);
    return gd::valid(c) ? gd::read_int(c, key, -99, sp()) : -100;
}
std::u16string saved_kind(TestSaveSlot& slot, const char16_t* name) {
    DocCursor c = slot.record(name);
    if (!gd::valid(c)) return u"<none>";
    WString text{};
    gd::read_text(text, c, u"kind", sp());
    std::u16string out(ptr<char16_t>(text.begin), ptr<char16_t>(text.end));
    cu::wstr_free(text, sp());
    return out;
}

TEST(PickupItem, ClassTestAndSmallAnswers) {
    ktest::ensure_loaded();
    const struct {
        u32 id, answer;
    } ids[] = {{882016, 1}, {882011, 1}, {882000, 1}, {882017, 0}, {882015, 0}, {0, 0}};
    for (const auto& row : ids) EXPECT_EQ(lo32(f_0012d224(0, row.id, 0, 0, sp())), row.answer) << row.id;
    EXPECT_EQ(lo32(f_0012d260(0x1234, 0, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(f_0012d268(0x1234, 0, 0, 0, sp())), 0x1234u);
    f_0012d26c(0, 0, 0, 0, sp());
    const u32 want[6] = {0, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(g_pickup_empty_rect[i], want[i]) << i;
}

TEST(PickupItem, ConstructionStartsRestingWithoutKindOrCard) {
    TestWorld w;
    const u32 window = tuning() + 3476;
    ref<s32>(window) = 120;
    Item it(w);
    const PickupItem& p = it.p();
    EXPECT_EQ(p.state, PickupState::Resting);
    EXPECT_EQ(p.stateTime, 0);
    EXPECT_EQ(p.value.type, -1);
    EXPECT_EQ(p.value.count, 0);
    EXPECT_EQ(p.value.vtable, gaddr(vt_ItemStack));
    EXPECT_EQ(p.modelChild | p.cardMesh | p.overlay, 0u);
    EXPECT_EQ(p.binding.ptr.obj, 0u);
    EXPECT_NE(p.binding.ptr.ctrl, 0u) << "an empty reference has its own block";
    EXPECT_EQ(p.flash.flags, 0u);
    EXPECT_EQ(p.cardScale.kind, 0);
    EXPECT_EQ(p.cardScale.input, 0.0f);
    EXPECT_NE(it.ent().flags & (EF_POST_UPDATE | EF_LIST_D), 0u);
    EXPECT_EQ(lo32(vcall(it.e, EntitySlot::IsA, PICKUP_ITEM_CLASS_ID, 0, 0, sp())), 1u);
}

// The factory's object of type 67 is a pickup item.
TEST(PickupItem, FactoryBuildsAPickupItem) {
    const auto r = cvtest::run_in_child([] {
        TestWorld& w = *new TestWorld;
        const u32 e = lo32(f_00179264(w.addr(), PICKUP_ITEM_TYPE, 0, 0, sp()));
        std::printf("item=%d class=%u state=%d kind=%d\n", e ? 1 : 0,
                    e ? lo32(vcall(e, EntitySlot::IsA, PICKUP_ITEM_CLASS_ID, 0, 0, sp())) : 0,
                    e ? ref<PickupItem>(e).state : -9, e ? ref<PickupItem>(e).value.type : -9);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "item=1 class=1 state=1 kind=-1\n");
}

TEST(PickupItem, MarkerAreaIsAFortyByFortyBox) {
    TestWorld w;
    SharedPtr area{};
    f_0012d324(gaddr(&area), 0, 0, 0, sp());
    ASSERT_NE(area.obj, 0u);
    const BoxTouchArea& b = ref<BoxTouchArea>(area.obj);
    EXPECT_EQ(b.head.kind, TOUCH_AREA_BOX);
    EXPECT_EQ(b.head.active, 1);
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.y, 0);
    EXPECT_EQ(b.width, 40);
    EXPECT_EQ(b.height, 40);
    shared_release(area, sp());
}

// Dropping the binding: a held one is replaced by an empty reference, an empty one is left.
TEST(PickupItem, DropBindingEmptiesAHeldReferenceOnly) {
    TestWorld w;
    Item it(w);
    SharedSlot& b = it.p().binding;
    const u32 block = b.ptr.ctrl;
    f_0012d4f8(gaddr(&b.ptr), 0, 0, 0, sp());
    EXPECT_EQ(b.ptr.ctrl, block) << "an empty reference stays as it is";
    alignas(8) static u8 target[32];
    ent::shared_replace(b.ptr, cu::shared_owning(gaddr(target), ent::empty_block_table(), sp()), sp());
    ASSERT_EQ(b.ptr.obj, gaddr(target));
    f_0012d4f8(gaddr(&b.ptr), 0, 0, 0, sp());
    EXPECT_EQ(b.ptr.obj, 0u);
    EXPECT_NE(b.ptr.ctrl, 0u);
}

struct SavedPickup : ::testing::Test {
    TestWorld w;
    TestSaveSlot slot;
    void SetUp() override {
        ktest::ensure_loaded();
        w.game().saveSlot.ptr.obj = slot.addr();
    }
    void TearDown() override { w.game().saveSlot.ptr.obj = 0; }
};

// Every state other than taken stores kind, amount and state, and sets the body up for it.
TEST_F(SavedPickup, StatesStoreTheRecordAndSetUpTheBody) {
    ref<float>(tuning() + 3440) = 2.5f;   // mass
    ref<float>(tuning() + 1044) = -9.0f;  // gravity
    ref<float>(tuning() + 3436) = 0.4f;   // radius
    Item it(w);
    it.give_body();
    it.p().value.type = kCrystal;
    it.p().value.count = 7;
    it.p().stateTime = 55;

    f_0012e5b0(it.e, PickupState::Physical, 0, 0, sp());
    EXPECT_EQ(it.p().stateTime, 0);
    EXPECT_EQ(saved_kind(slot, u"item_1"), u"crystal");
    EXPECT_EQ(saved_int(slot, u"item_1", u"amount"), 7);
    EXPECT_EQ(saved_int(slot, u"item_1", u"state"), 0);
    EXPECT_NE(it.ent().flags & EF_SAVE_PENDING, 0u);
    EXPECT_FLOAT_EQ(1.0f / body_inverse_mass(it.body()), 2.5f);
    GuestVector g{}, f{};
    body_gravity(it.body(), gaddr(&g));
    EXPECT_FLOAT_EQ(g.v[1], -9.0f);
    body_linear_factor(it.body(), gaddr(&f));
    EXPECT_EQ(f.v[0] * f.v[1] * f.v[2], 1.0f);

    f_0012e5b0(it.e, PickupState::Resting, 0, 0, sp());
    EXPECT_EQ(saved_int(slot, u"item_1", u"state"), 1);
    EXPECT_EQ(body_inverse_mass(it.body()), 0.0f);
    body_gravity(it.body(), gaddr(&g));
    body_linear_factor(it.body(), gaddr(&f));
    EXPECT_EQ(g.v[1], 0.0f);
    EXPECT_EQ(f.v[0] + f.v[1] + f.v[2], 0.0f);
    EXPECT_EQ(it.ent().flags & EF_HIDDEN, 0u);

    f_0012e5b0(it.e, PickupState::Dormant, 0, 0, sp());
    EXPECT_EQ(saved_int(slot, u"item_1", u"state"), 3);
    EXPECT_EQ(it.ent().flags & (EF_HIDDEN | EF_AWAKE), EF_HIDDEN | EF_AWAKE);
}

// Taken: the record goes, the card is set to grow away.
TEST_F(SavedPickup, TakenDeletesTheRecord) {
    Item it(w);
    f_0012e5b0(it.e, PickupState::Resting, 0, 0, sp());
    ASSERT_TRUE(gd::valid(slot.record(u"item_1")));
    f_0012e5b0(it.e, PickupState::Taken, 0, 0, sp());
    EXPECT_EQ(it.p().state, PickupState::Taken);
    EXPECT_FALSE(gd::valid(slot.record(u"item_1")));
    EXPECT_EQ(it.p().cardScale.input, 2.0f);
}

// A saved item comes back with its kind, amount and state; a saved kind no item has, or no
// record at all, removes the item; amounts are kept in range.
TEST_F(SavedPickup, LoadRestoresKindAmountAndStateAndDropsWhatIsNotAnItem) {
    const struct {
        const char16_t* kind;
        s32 amount, state;
        bool kept;
        s32 want_kind, want_amount, want_state;
    } rows[] = {
        {u"crystal", 5, 1, true, 14, 5, 1},      {u"medkit", 2, 3, true, 6, 2, 1},
        {u"rifle_rounds", -4, 1, true, 9, 0, 1}, {u"coins_small", 2000000, 1, true, 11, 9999, 1},
        {u"pistol_ammo", 4, 0, true, 7, 4, 0},   {u"no_such_item", 3, 1, false, -1, 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.kind, row.kind + std::char_traits<char16_t>::length(row.kind)));
        // The record's members as a save holds them.
        DocCursor c = slot.record(u"saved_1", true);
        ASSERT_TRUE(gd::valid(c));
        cu::LocalText kind_key(u"kind", sp()), amount_key(u"amount", sp()), state_key(u"state", sp());
        WString kind{};
        cu::wstr_literal(kind, row.kind, sp());
        u32 type[2] = {};
        f_0009b418(gaddr(type), gaddr(&c), kind_key.addr(), gaddr(&kind), sp());
        f_00344c18(c.document, lo32(f_0033bc80(gaddr(&c), kind_key.addr(), gaddr(type), 0, sp())),
                   gaddr(type), gaddr(&kind), sp());
        cu::wstr_free(kind, sp());
        f_0009b35c(gaddr(type), gaddr(&c), amount_key.addr(), 0, sp());
        f_003443d4(c.document, lo32(f_0033bc80(gaddr(&c), amount_key.addr(), gaddr(type), 0, sp())),
                   gaddr(type), gaddr(&row.amount), sp());
        f_0009b4cc(gaddr(type), gaddr(&c), state_key.addr(), 0, sp());
        f_003442a4(c.document, lo32(f_0033bc80(gaddr(&c), state_key.addr(), gaddr(type), 0, sp())),
                   gaddr(type), gaddr(&row.state), sp());
        Item reader(w, u"saved_1");
        f_0012fbc0(reader.e, 0, 0, 0, sp());
        EXPECT_EQ((reader.ent().flags & EF_REMOVED) == 0, row.kept);
        EXPECT_EQ(reader.p().value.type, row.want_kind);
        EXPECT_EQ(reader.p().value.count, row.want_amount);
        EXPECT_EQ(reader.p().state, row.want_state);
        f_0017fa9c(reader.e, 0, 0, 0, sp());
    }
    Item fresh(w, u"never_saved");
    f_0012fbc0(fresh.e, 0, 0, 0, sp());
    EXPECT_NE(fresh.ent().flags & EF_REMOVED, 0u) << "no record: the item does not survive";
}

bool has_member(TestSaveSlot& slot, const char16_t* name, const char16_t* key) {
    DocCursor c = slot.record(name);
    return gd::valid(c) && (lo32(f_0033be6c(gaddr(&c), cu::LocalText(key, sp()).addr(), 0, 0, sp())) & 0xFF);
}

// The save keeps the owner link only when the owner's placement has links to fire.
TEST_F(SavedPickup, SaveKeepsTheOwnerOnlyWhenItsPlacementHasLinks) {
    for (bool links : {false, true}) {
        SCOPED_TRACE(links);
        Item it(w, links ? u"item_linked" : u"item_plain");
        const u32 owner = w.built();
        cu::wstr_literal(ref<Entity>(owner).name, u"crate_7", sp());
        Placement placement;
        if (links) placement.list(272, {{u"on_item_taken", u"door_1", 0}});
        ref<Entity>(owner).placement.ptr.obj = placement.addr();
        it.ent().owner.ptr.obj = owner;
        vcall(it.e, PickupSlot::Save, 0, 0, 0, sp());
        EXPECT_EQ(has_member(slot, links ? u"item_linked" : u"item_plain", u"owner"), links);
        it.ent().owner.ptr.obj = 0;
        ref<Entity>(owner).placement.ptr.obj = 0;
    }
}

// ---- per frame ----

struct PickupFrame : ::testing::Test {
    TestWorld w;
    void SetUp() override { ktest::ensure_loaded(); }
    void TearDown() override { w.game().stateMask = 0; }
};

// A dormant item does nothing but count its time: the world's hidden bit is not mirrored and
// the wake operation makes it rest.
TEST_F(PickupFrame, DormantItemOnlyCountsItsTime) {
    Item it(w);
    it.give_body();
    f_0012e5b0(it.e, PickupState::Dormant, 0, 0, sp());
    it.ent().flags &= ~EF_HIDDEN;
    w.game().stateMask = 0x400;
    it.p().base.markersEnabled = 1;
    f_0012ee14(it.e, 16, 0, 0, sp());
    f_0012ee14(it.e, 20, 0, 0, sp());
    EXPECT_EQ(it.p().stateTime, 36);
    EXPECT_EQ(it.ent().flags & EF_HIDDEN, 0u);
    EXPECT_EQ(it.p().base.markersEnabled, 1);
    vcall(it.e, PickupSlot::Wake, 0, 0, 0, sp());
    EXPECT_EQ(it.p().state, PickupState::Resting);
    // Awake, the item follows the world's hidden bit and, with no card shown, its markers are off.
    it.ent().flags &= ~EF_AWAKE;
    f_0012ee14(it.e, 16, 0, 0, sp());
    EXPECT_EQ(it.ent().flags & (EF_HIDDEN | EF_AWAKE), EF_HIDDEN | EF_AWAKE);
    EXPECT_EQ(it.p().base.markersEnabled, 0);
    w.game().stateMask = 0;
    f_0012ee14(it.e, 16, 0, 0, sp());
    EXPECT_EQ(it.ent().flags & EF_HIDDEN, 0u);
}

// Waking an item that is not dormant changes nothing: a loose item still falls, a resting one
// keeps its time, a taken one is not brought back.
TEST_F(PickupFrame, WakeChangesNothingOfAnItemThatIsNotDormant) {
    for (s32 state : {PickupState::Physical, PickupState::Resting, PickupState::Taken}) {
        SCOPED_TRACE(state);
        Item it(w);
        it.give_body();
        f_0012e5b0(it.e, u32(state), 0, 0, sp());
        it.p().stateTime = 40;
        vcall(it.e, PickupSlot::Wake, 0, 0, 0, sp());
        EXPECT_EQ(it.p().state, state);
        EXPECT_EQ(it.p().stateTime, 40);
    }
}

// A loose item rests once its body stops being active, not before.
TEST_F(PickupFrame, LooseItemRestsWhenItsBodySleeps) {
    Item it(w);
    it.give_body();
    f_0012e5b0(it.e, PickupState::Physical, 0, 0, sp());
    body_force_activation_state(it.body(), 1);
    f_0012ee14(it.e, 16, 0, 0, sp());
    EXPECT_EQ(it.p().state, PickupState::Physical);
    EXPECT_EQ(it.p().stateTime, 16);
    body_force_activation_state(it.body(), 2);
    f_0012ee14(it.e, 16, 0, 0, sp());
    EXPECT_EQ(it.p().state, PickupState::Resting);
    EXPECT_EQ(it.p().stateTime, 0);
}

// A taken item fades over the tuning time and is marked gone and removed only after it.
TEST_F(PickupFrame, TakenItemIsRemovedAfterItsFade) {
    ref<s32>(tuning() + 3448) = 100;
    Item it(w);
    f_0012e5b0(it.e, PickupState::Taken, 0, 0, sp());
    g_removed.clear();
    f_0012ee14(it.e, 60, 0, 0, sp());
    f_0012ee14(it.e, 40, 0, 0, sp());
    EXPECT_TRUE(g_removed.empty()) << "100 ms is not beyond the fade";
    f_0012ee14(it.e, 1, 0, 0, sp());
    ASSERT_EQ(g_removed.size(), 1u);
    EXPECT_EQ(g_removed[0], it.e);
    EXPECT_EQ(it.p().base.markersEnabled, 0);
}

// ---- tap ----

// A tap on a taken item or on one whose card is hidden does nothing; on a shown card it offers
// the item to the player (the inventory is beyond these tests: the child stops there).
TEST_F(PickupFrame, TapNeedsAShownCardAndAnItemNotTaken) {
    Item it(w);
    it.give_body();
    hottest::make_player(w, at(0, 0, 0));
    f_0013027c(it.e, 0, 0, 0, sp());
    EXPECT_EQ(it.p().flash.flags, 0u);
    EXPECT_EQ(it.p().state, PickupState::Resting);
    const auto shown = [](s32 state) {
        return cvtest::run_in_child([state] {
            TestWorld& w2 = *new TestWorld;
            Item& it2 = *new Item(w2);
            hottest::make_player(w2, at(0, 0, 0));
            it2.p().cardMesh = camtest::node(u"card");
            ref<Node>(it2.p().cardMesh).rendering_enabled = 1;
            it2.p().state = state;
            f_0013027c(it2.e, 0, 0, 0, sp());
            std::printf("state=%d flash=%u\n", it2.p().state, it2.p().flash.flags);
        });
    };
    const auto taken = shown(PickupState::Taken);
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_EQ(taken.out, "state=2 flash=0\n");
    const auto offered = shown(PickupState::Resting);
    EXPECT_EQ(offered.status, 0) << offered.err;
    // The player is offered the item; the stand-in player takes nothing, so the card flashes its
    // refusal and the item stays where it is.
    EXPECT_EQ(offered.out, "state=1 flash=1\n") << offered.err;
}

// ---- capped drop ----

uint64_t g_mode = 0;
uint64_t test_mode(u32, u32, u32, u32, u32) { return ret(u32(g_mode)); }

// In the capped mode the surplus items with the greatest time go (the earlier entry on a tie;
// removed items neither count nor are chosen), then the dropped item falls.
TEST_F(PickupFrame, CappedDropRemovesTheNewestSurplusItems) {
    static u32 mode_table[8];
    mode_table[4] = ktest::stub_of("pickup_test_mode", test_mode);
    u32 mode_object = gaddr(mode_table);
    const struct {
        const char* name;
        s32 mode, cap;
        std::vector<s32> times;  // the dropped item is the first
        std::vector<bool> removed_before;
        std::vector<bool> removed_after;
    } rows[] = {
        {"one over the cap", 3, 2, {5, 9, 7}, {0, 0, 0}, {0, 1, 0}},
        {"at the cap", 3, 3, {5, 9, 7}, {0, 0, 0}, {0, 0, 0}},
        {"two over", 3, 1, {5, 9, 7}, {0, 0, 0}, {0, 1, 1}},
        {"removed ones ignored", 3, 2, {5, 9, 100, 7}, {0, 0, 1, 0}, {0, 1, 1, 0}},
        {"tie keeps the earlier", 3, 2, {1, 9, 9}, {0, 0, 0}, {0, 1, 0}},
        {"the dropped one may go", 3, 1, {50, 9}, {0, 0}, {1, 0}},
        {"other mode", 1, 1, {5, 9, 7}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        g_mode = u64(row.mode);
        ref<s32>(tuning() + 4228) = row.cap;
        std::vector<std::unique_ptr<Item>> items;
        std::vector<SharedSlot> entries;
        for (size_t i = 0; i < row.times.size(); i++) {
            items.push_back(std::make_unique<Item>(w));
            items.back()->ent().timeA = u32(row.times[i]);
            if (row.removed_before[i]) items.back()->ent().flags |= EF_REMOVED;
            entries.push_back(SharedSlot{{items.back()->e, 0}, 0});
        }
        // Another entity type with a greater time is never chosen.
        Item other(w);
        other.ent().typeId = 66;
        other.ent().timeA = 1000;
        entries.push_back(SharedSlot{{other.e, 0}, 0});
        GameWorld& g = w.game();
        const ObjectVector saved = g.allEntities;
        g.allEntities.begin = gaddr(entries.data());
        g.allEntities.end = g.allEntities.cap_end =
            g.allEntities.begin + u32(entries.size() * sizeof(SharedSlot));
        const u32 saved_mode = g.levelMode.ptr.obj;
        g.levelMode.ptr.obj = gaddr(&mode_object);
        f_0012f6b4(items[0]->e, 0, 0, 0, sp());
        g.allEntities = saved;
        g.levelMode.ptr.obj = saved_mode;
        for (size_t i = 0; i < items.size(); i++)
            EXPECT_EQ((items[i]->ent().flags & EF_REMOVED) != 0, row.removed_after[i]) << i;
        EXPECT_EQ(other.ent().flags & EF_REMOVED, 0u);
        EXPECT_EQ(items[0]->p().state, PickupState::Physical);
    }
}

// ---- the card ----

// The card's binding: a panel render target as the pool hands it out.
struct FakeBinding {
    alignas(8) InfoCardBinding b{};
    SharedPtr hold(u32 sp) { return cu::shared_owning(gaddr(&b), ent::empty_block_table(), sp); }
};

float card_green(Item& it) { return ref<Mesh>(it.p().cardMesh).colour[1]; }

// The card shows only once its binding has rendered; it is tappable only while big enough; out
// of range it shrinks and, below the threshold, is hidden and its binding given back.
TEST_F(PickupFrame, CardShowsAfterRenderingAndGivesItsBindingBackWhenShrunk) {
    ref<float>(tuning() + 3460) = 5.0f;  // show distance
    ref<float>(tuning() + 3452) = 1.0f;  // card factor
    ref<s32>(tuning() + 3476) = 60;      // smoothing window
    Item it(w);
    it.give_body();
    f_0012f7d8(it.e, kCrystal, 0, 0, sp());
    ASSERT_NE(it.p().cardMesh, 0u);
    EXPECT_EQ(ref<Node>(it.p().cardMesh).rendering_enabled, 0);
    EXPECT_EQ(it.p().value.type, kCrystal);
    const u32 player = hottest::make_player(w, at(1, 0, 0));
    FakeBinding fb;
    fb.b.state = 1;
    ent::shared_replace(it.p().binding.ptr, fb.hold(sp()), sp());
    for (int i = 0; i < 5; i++) f_0012ee14(it.e, 100, 0, 0, sp());
    EXPECT_EQ(ref<Node>(it.p().cardMesh).rendering_enabled, 0) << "not rendered yet";
    EXPECT_EQ(it.p().base.markersEnabled, 0);
    fb.b.state = INFO_CARD_RENDERED;
    for (int i = 0; i < 5; i++) f_0012ee14(it.e, 100, 0, 0, sp());
    EXPECT_EQ(ref<Node>(it.p().cardMesh).rendering_enabled, 1);
    EXPECT_EQ(it.p().base.markersEnabled, 1);
    EXPECT_GT(it.p().base.markerSize, 0.05f);
    // The refusal flash colours the card for 500 ms, then it is white again.
    f_00054a18(it.e + offsetof(PickupItem, flash), 500, 17, 0, sp());
    f_0012ee14(it.e, 100, 0, 0, sp());
    EXPECT_LT(card_green(it), 1.0f);
    for (int i = 0; i < 5; i++) f_0012ee14(it.e, 100, 0, 0, sp());
    EXPECT_EQ(it.p().flash.flags & TIMER_RUNNING, 0u) << "500 ms are over";
    f_0012ee14(it.e, 100, 0, 0, sp());
    EXPECT_EQ(card_green(it), 1.0f);
    // Out of range the card shrinks; it and the binding go only below the threshold.
    const GuestTransform far = at(50, 0, 0);
    body_set_transform(ref<Entity>(player).body.ptr.obj, gaddr(&far));
    f_0012ee14(it.e, 16, 0, 0, sp());
    EXPECT_EQ(it.p().cardScale.input, 0.0f);
    EXPECT_EQ(it.p().binding.ptr.obj, gaddr(&fb.b)) << "still big enough";
    for (int i = 0; i < 30 && it.p().binding.ptr.obj; i++) f_0012ee14(it.e, 100, 0, 0, sp());
    EXPECT_EQ(it.p().binding.ptr.obj, 0u);
    EXPECT_EQ(fb.b.state, 2);
    EXPECT_EQ(fb.b.item, 0u);
    EXPECT_EQ(ref<Node>(it.p().cardMesh).rendering_enabled, 0);
    EXPECT_EQ(it.p().base.markersEnabled, 0);
}

// The shown card turns its front (the quad's +z side, from which its picture reads as drawn)
// to the camera, its right to the camera's right, wherever the camera stands, so that its text is
// never seen from behind, mirrored; the turn leaves the card where its placement put it.
TEST_F(PickupFrame, TheShownCardTurnsItsFrontToTheCamera) {
    constexpr int W = 320, H = 240;
    viewtest::AppViewport viewport(W, H);
    viewtest::DisplayWords display(W, H);
    viewtest::TestCamera cam(w.addr());
    const u32 scene = scenetest::new_group();
    f_0036280c(scene, cam.node(), 0, 0, sp());
    f_0003dd7c(cam.addr, fbits(0.1f), fbits(100.0f), 0, sp());
    f_0003dd14(cam.addr, fbits(float(W) / H), 0, 0, sp());
    w.game().gameCamera.ptr.obj = cam.addr;
    ref<float>(tuning() + 3460) = 5.0f;  // show distance
    ref<float>(tuning() + 3452) = 1.0f;  // card factor
    ref<float>(tuning() + 3456) = 1e6f;  // no screen-size cap
    ref<s32>(tuning() + 3476) = 60;      // smoothing window
    Item it(w);
    it.give_body();
    f_0012f7d8(it.e, kCrystal, 0, 0, sp());
    hottest::make_player(w, at(1, 0, 0));
    FakeBinding fb;
    fb.b.state = INFO_CARD_RENDERED;
    ent::shared_replace(it.p().binding.ptr, fb.hold(sp()), sp());
    struct Row {
        const char* name;
        float eye[3];
    } rows[] = {{"in front", {0, 1, 6}}, {"beside", {6, 1, 0}}, {"behind", {0, 1, -6}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        viewtest::FakeRig r;
        r.view() = viewtest::view_of({row.eye[0], row.eye[1], row.eye[2], 0}, {0, 1, 0, 0}, {0, 1, 0, 0});
        f_0003e378(cam.addr, r.addr(), 0, 0, sp());
        for (int i = 0; i < 5; i++) f_0012ee14(it.e, 100, 0, 0, sp());
        const u32 card = it.p().cardMesh;
        ASSERT_EQ(ref<Node>(card).rendering_enabled, 1);
        const u32 general = ref<Transformable>(card).general;
        ASSERT_NE(general, 0u);
        const float* m = ref<Transform>(general).m;  // column-major
        const float* o = it.p().cardOffset;
        float to_eye[3], right[3];
        for (int k = 0; k < 3; k++) to_eye[k] = row.eye[k] - o[k];
        const float n = std::sqrt(to_eye[0] * to_eye[0] + to_eye[1] * to_eye[1] + to_eye[2] * to_eye[2]);
        for (float& v : to_eye) v /= n;
        // The camera's right: its look (towards the card) crossed with its up (0, 1, 0).
        right[0] = to_eye[2], right[1] = 0, right[2] = -to_eye[0];
        const float front = m[8] * to_eye[0] + m[9] * to_eye[1] + m[10] * to_eye[2];
        const float side = m[0] * right[0] + m[1] * right[1] + m[2] * right[2];
        EXPECT_GT(front, 0.99f) << "the card's +z side faces the camera";
        EXPECT_GT(side, 0.9f) << "the card's +x runs to the camera's right";
        EXPECT_NEAR(std::fabs(m[12]) + std::fabs(m[13]) + std::fabs(m[14]), 0.0f, 1e-5f)
            << "the turn moves the card nowhere";
    }
    w.game().gameCamera.ptr.obj = 0;
    f_00362528(scene, cam.node(), 0, 0, sp());
    scenetest::drop(scene);
}

// The bounds take in the card while it is shown.
TEST_F(PickupFrame, BoundsTakeInTheShownCard) {
    Item it(w);
    it.give_body();
    f_0012f7d8(it.e, 6, 0, 0, sp());
    const GuestTransform t = at(1, 2, 3);
    body_set_transform(it.body(), gaddr(&t));
    float plain[13] = {}, widened[13] = {};
    f_0012d29c(gaddr(plain), it.e, 0, 0, sp());
    const float offset[4] = {0, 4, 0, 0};
    std::memcpy(it.p().cardOffset, offset, sizeof offset);
    f_0012d29c(gaddr(widened), it.e, 0, 0, sp());
    EXPECT_EQ(std::memcmp(plain, widened, sizeof plain), 0) << "a hidden card changes nothing";
    ref<Node>(it.p().cardMesh).rendering_enabled = 1;
    f_0012d29c(gaddr(widened), it.e, 0, 0, sp());
    EXPECT_FLOAT_EQ(widened[8 + 1], 6.0f) << "the maximum reaches the card";
    EXPECT_FLOAT_EQ(widened[4 + 1], plain[4 + 1]);
}

// Build: the item's filter, sphere body, marker range and handler; a placed item takes the
// placement's kind, and starts dormant when the placement asks for it.
TEST_F(PickupFrame, BuildTakesThePlacedKindAndMayStartDormant) {
    ref<float>(tuning() + 3436) = 0.3f;  // radius
    ref<float>(tuning() + 3440) = 2.0f;  // mass
    ref<float>(tuning() + 3444) = 3.5f;  // marker range
    for (u32 dormant : {0u, 1u}) {
        SCOPED_TRACE(dormant);
        Item it(w);
        alignas(8) u8 placement[320] = {};
        cu::LocalText kind(u"medkit", sp());
        const u32 kind_addr = kind.addr();
        std::memcpy(placement + 300, &kind_addr, 4);
        std::memcpy(placement + 248, &dormant, 4);
        it.ent().placement.ptr.obj = gaddr(placement);
        vcall(it.e, EntitySlot::Build, 0, 0, 0, sp());
        EXPECT_EQ(it.ent().collisionGroup, 32);
        EXPECT_EQ(it.ent().collisionMask, 0x817);
        EXPECT_EQ(it.p().base.range, 3.5f);
        EXPECT_EQ(it.p().base.markersEnabled, 0);
        EXPECT_NE(it.p().base.handler.ptr.obj, 0u);
        ASSERT_NE(it.body(), 0u);
        const auto* shape = ptr<btCollisionShape>(body_shape(it.body()));
        ASSERT_EQ(shape->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
        EXPECT_FLOAT_EQ(static_cast<const btSphereShape*>(shape)->getRadius(), 0.3f);
        EXPECT_FLOAT_EQ(body_friction(it.body()), 0.8f);
        // Set up resting: no mass until it is dropped.
        EXPECT_EQ(body_inverse_mass(it.body()), 0.0f);
        EXPECT_EQ(it.p().value.type, 6);
        EXPECT_NE(it.p().cardMesh, 0u);
        EXPECT_EQ(it.p().state, dormant ? PickupState::Dormant : PickupState::Resting);
        it.ent().placement.ptr.obj = 0;
    }
}

// Remove gives a held binding back (the entity's removal itself is done once: an item already
// removed goes straight to its own step).
TEST_F(PickupFrame, RemoveGivesTheBindingBack) {
    Item it(w);
    FakeBinding fb;
    fb.b.state = INFO_CARD_RENDERED;
    fb.b.item = it.e;
    ent::shared_replace(it.p().binding.ptr, fb.hold(sp()), sp());
    it.ent().flags |= EF_REMOVED;
    f_0012d5cc(it.e, 0, 0, 0, sp());
    EXPECT_EQ(it.p().binding.ptr.obj, 0u);
    EXPECT_EQ(fb.b.state, 2);
    EXPECT_EQ(fb.b.item, 0u);
}

// ---- the panel ----

// The panel shows the icon of the item's kind in the layout of its group, and draws it.
TEST(PickupPanel, ShowsTheKindsIconInItsGroupsLayout) {
    uitest::environment();
    // The application first: making it installs the physics memory hooks the world is made under.
    const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp()));
    ASSERT_NE(app, 0u);
    TestWorld w;
    const u32 manager = lo32(f_00321dd8(0, 0, 0, 0, sp()));
    ASSERT_NE(manager, 0u);
    const std::vector<std::u16string> gear = {u"icon_pistol",   u"icon_rifle",  u"icon_shotgun",
                                              u"icon_launcher", u"icon_medkit", u"icon_scanner",
                                              u"icon_torch",    u"icon_relic"};
    const struct {
        const char16_t* layout;
        std::vector<std::u16string> icons;
        s32 kind;
        int shown;  // index of the one visible icon, -1 for none
    } rows[] = {
        {u"pickup_card_ammo", {u"icon_pistol_ammo", u"icon_shells", u"icon_rounds", u"icon_grenades"}, 8, 1},
        {u"pickup_card_gear", gear, 1, 2},
        {u"pickup_card_gear", gear, 17, -1},
    };
    const u32 renderer = lo32(f_00356124(0, 0, 0, 0, sp()));
    // A play state whose in-game controller holds no draw context.
    std::vector<u32> play_state(1200 / 4, 0);
    const u32 kept = ref<u32>(app + 204);
    ref<u32>(app + 204) = gaddr(play_state.data());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        SharedPtr layout = uitest::new_layout(row.layout);
        std::vector<u32> icons;
        for (const auto& n : row.icons) {
            icons.push_back(uitest::add(layout, uitest::Kind::Visual, n));
            uielem::el(icons.back()).visible = 1;
        }
        WString key = uitest::text(row.layout);
        const u32 entry = lo32(f_0031de10(manager + offsetof(UiManager, layouts), gaddr(&key), 0, 0, sp()));
        ASSERT_NE(entry, 0u);
        shared_copy(ref<SharedPtr>(entry), layout);
        Item it(w);
        it.p().value.type = row.kind;
        it.p().value.count = 12;
        f_0012d880(it.e, renderer, 255, 255, sp());
        for (size_t i = 0; i < icons.size(); i++)
            EXPECT_EQ(uielem::el(icons[i]).visible, int(i) == row.shown ? 1 : 0) << i;
        shared_release(ref<SharedPtr>(entry), sp());
        ref<SharedPtr>(entry) = {};
        uitest::free_text(key);
        uitest::release(layout);
    }
    ref<u32>(app + 204) = kept;
}

}  // namespace

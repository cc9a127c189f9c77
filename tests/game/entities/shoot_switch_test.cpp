// The shoot switches on the fixture world with a small placement model: class tests, the state
// nodes and the variant they choose, the hit rules (refusal by the weapon's mode, the player's
// flag, ignored kinds, the cover), the trace lines, the activation and lock through a real save
// document, the cover, and the aim hint.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../camera/camera_test_util.h"
#include "../shell/child_stop.h"
#include "entity_fixture.h"
#include "game/entities/entity_support.h"
#include "game/entities/switches/switch_layout.h"
#include "game/player/player_layout.h"

using namespace enttest;

namespace {

bool rendered(u32 node) { return ref<Node>(node).rendering_enabled != 0; }

// A placement model with the state nodes of the pairs asked for (0 first, 1 second, 2 both,
// 3 the first pair's activated node and the second pair).
struct SwitchModel {
    u32 model = 0, hit = 0, armed = 0, hit_b = 0, armed_b = 0;
    Placement placement;
    explicit SwitchModel(int pairs) {
        scenetest::ensure_environment();
        model = camtest::group(u"model");
        if (pairs == 0 || pairs == 2 || pairs == 3) hit = camtest::node(u"target_hit");
        if (pairs == 0 || pairs == 2) armed = camtest::node(u"target_armed");
        if (pairs >= 1) hit_b = camtest::node(u"target_hit_b"), armed_b = camtest::node(u"target_armed_b");
        for (u32 n : {hit, armed, hit_b, armed_b})
            if (n) camtest::add(model, n);
        std::memcpy(placement.block + 8, &model, 4);
    }
};

struct Rig {
    TestWorld w;
    SwitchModel m;
    u32 player = 0;
    std::vector<u32> made;
    std::vector<std::unique_ptr<u32[]>> tables;
    explicit Rig(int pairs = 0) : m(pairs) {
        player = w.entity(1);
        w.game().target.ptr.obj = player;
    }
    ~Rig() {
        w.game().target.ptr.obj = 0;
        w.game().saveSlot.ptr.obj = 0;
        for (u32 e : made) {
            ref<Entity>(e).placement.ptr.obj = 0;
            vcall(e, EntitySlot::Destructor, 0, 0, 0, sp());
            std::free(ptr<void>(e));
        }
    }
    // A constructed and built switch of type 17 or 18.
    u32 make(u32 type) {
        const u32 e = gaddr(std::calloc(1, sizeof(CoveredShootSwitch)));
        if (type == 17)
            f_001327a0(e, w.addr(), 17, 0, sp());
        else
            f_001332d8(e, w.addr(), 18, 0, sp());
        made.push_back(e);
        // A copy of the class's table with the position the level's entities answer.
        tables.emplace_back(std::make_unique<u32[]>(SHOOT_SWITCH_PRIMARY_SLOTS));
        std::memcpy(tables.back().get(), ptr<u32>(ref<Entity>(e).vtable), 4 * SHOOT_SWITCH_PRIMARY_SLOTS);
        tables.back()[EntitySlot::GetPosition] = ktest::stub_of("entity_test_position", test_get_position);
        ref<Entity>(e).vtable = gaddr(tables.back().get());
        SharedPtr none = ref<Entity>(e).placement.ptr;
        ref<Entity>(e).placement.ptr.obj = m.placement.addr();
        shared_release(none, sp());
        ref<Entity>(e).placement.ptr.ctrl = 0;
        vcall(e, EntitySlot::Build, m.placement.addr(), 0, 0, sp());
        return e;
    }
};

ShootSwitch& S(u32 e) { return ref<ShootSwitch>(e); }
CoveredShootSwitch& C(u32 e) { return ref<CoveredShootSwitch>(e); }

struct Hit {
    u8 block[112] = {};
    u32 addr() { return gaddr(block); }
    Hit(u32 source, s32 kind) {
        store32(addr() + HIT_SOURCE, source);
        std::memcpy(block + HIT_KIND, &kind, 4);
    }
    u32 flags() { return load32(addr() + HIT_FLAGS); }
};

TEST(ShootSwitch, ClassTests) {
    const struct {
        fn_t test;
        u32 id, answer;
    } table[] = {
        {f_0013240c, SHOOT_SWITCH_CLASS_ID, 1},
        {f_0013240c, SWITCH_BASE_CLASS_ID, 1},
        {f_0013240c, 882011, 1},
        {f_0013240c, ENTITY_CLASS_ID, 1},
        {f_0013240c, COVERED_SHOOT_SWITCH_CLASS_ID, 0},
        {f_001330d0, COVERED_SHOOT_SWITCH_CLASS_ID, 1},
        {f_001330d0, SHOOT_SWITCH_CLASS_ID, 1},
        {f_001330d0, SWITCH_BASE_CLASS_ID, 1},
        {f_001330d0, 882011, 1},
        {f_001330d0, ENTITY_CLASS_ID, 1},
        {f_001330d0, TAP_SWITCH_CLASS_ID, 0},
    };
    for (const auto& row : table) EXPECT_EQ(lo32(row.test(0, row.id, 0, 0, sp())), row.answer) << row.id;
}

// The first pair when both of its nodes are there, else the second pair as found; the build
// leaves the switch armed with the armed node shown.
TEST(ShootSwitch, StateNodesChooseTheVariant) {
    for (int pairs : {0, 1, 2, 3}) {
        Rig r(pairs);
        const u32 e = r.make(17);
        SCOPED_TRACE(pairs);
        const bool first = pairs == 0 || pairs == 2;
        EXPECT_EQ(S(e).variant, first ? 0 : 1);
        EXPECT_EQ(S(e).activatedNode, first ? r.m.hit : r.m.hit_b);
        EXPECT_EQ(S(e).armedNode, first ? r.m.armed : r.m.armed_b);
        EXPECT_EQ(S(e).base.state, SWITCH_ARMED);
        EXPECT_TRUE(rendered(S(e).armedNode));
        EXPECT_FALSE(rendered(S(e).activatedNode));
    }
}

// The hit rules of the shoot switch.
TEST(ShootSwitch, HitsActivateUnlessRefusedOrIgnored) {
    const struct {
        const char* what;
        int source;  // 0 none, 1 the player's weapon (type 51), 2 another entity
        u8 mode;
        s32 kind;
        bool activated_before;
        s32 state;
        bool refused, player_flag;
    } table[] = {
        {"no source", 0, 0, 1, false, SWITCH_ACTIVATED, false, false},
        {"weapon in the variant's mode", 1, 0, 1, false, SWITCH_ARMED, true, false},
        {"weapon in the other mode", 1, 1, 1, false, SWITCH_ACTIVATED, false, true},
        {"another source", 2, 0, 1, false, SWITCH_ACTIVATED, false, true},
        {"ignored kind", 2, 0, 5, false, SWITCH_ARMED, false, false},
        {"already activated", 2, 0, 1, true, SWITCH_ACTIVATED, false, false},
    };
    for (const auto& row : table) {
        Rig r;
        const u32 e = r.make(17);
        if (row.activated_before) vcall(e, 95, 0, 0, 0, sp());
        const u32 source = row.source == 0 ? 0 : r.w.entity(row.source == 1 ? 51 : 9);
        if (source) ref<u8>(source + 636) = row.mode;
        Hit h(source, row.kind);
        vcall(e, EntitySlot::TakeHit, h.addr(), 0, 0, sp());
        SCOPED_TRACE(row.what);
        EXPECT_EQ(S(e).base.state, row.state);
        EXPECT_EQ(h.flags(), row.refused ? 0x10000u : 0u);
        EXPECT_EQ(ref<Player>(r.player).playerFlags & 0x80, row.player_flag ? 0x80u : 0u);
        if (row.state == SWITCH_ACTIVATED && !row.activated_before) {
            EXPECT_TRUE(rendered(S(e).activatedNode));
            EXPECT_FALSE(rendered(S(e).armedNode));
        }
    }
}

// The trace lines: printed for every hit while CV_AIM_DIAG is set to anything but 0 (also empty);
// a covered switch prints only its own line, an uncovered one passes the hit on and prints both.
TEST(ShootSwitch, AimDiagnosticLines) {
    for (int covered : {-1, 1, 0}) {
        const auto c = cvtest::run_in_child([covered] {
            setenv("CV_AIM_DIAG", "", 1);
            Rig& r = *new Rig;
            const u32 e = r.make(covered < 0 ? 17 : 18);
            if (covered >= 0) C(e).covered = covered;
            static Hit h(0, 5);
            vcall(e, EntitySlot::TakeHit, h.addr(), 0, 0, sp());
            std::printf("%08x %08x\n", e, h.addr());
            std::fflush(stdout);
            unsetenv("CV_AIM_DIAG");
            vcall(e, EntitySlot::TakeHit, h.addr(), 0, 0, sp());
            std::exit(0);
        });
        ASSERT_EQ(c.status, 0) << c.err;
        const std::string e = c.out.substr(0, 8), h = c.out.substr(9, 8);
        const std::string shoot = "[AIM_FUSE_HIT] ShootSwitch this=" + e + " hit=" + h + " event_type=5\n";
        const std::string cover =
            "[AIM_FUSE_HIT] CoveredShootSwitch this=" + e + " hit=" + h + " event_type=5\n";
        // The ignored kind stops the covered switch before the shoot switch's handling.
        EXPECT_EQ(c.err, covered < 0 ? shoot : cover) << covered;
    }
    const auto both = cvtest::run_in_child([] {
        setenv("CV_AIM_DIAG", "1", 1);
        Rig& r = *new Rig;
        const u32 e = r.make(18);
        C(e).covered = 0;
        static Hit h(0, 2);
        vcall(e, EntitySlot::TakeHit, h.addr(), 0, 0, sp());
        std::printf("state=%d\n", S(e).base.state);
        std::exit(0);
    });
    EXPECT_EQ(both.out, "state=1\n");
    EXPECT_NE(both.err.find("CoveredShootSwitch"), std::string::npos);
    EXPECT_NE(both.err.find("] ShootSwitch"), std::string::npos) << both.err;
}

// Activation is saved and a reload shows it; the covered switch's lock is restored the same way.
TEST(ShootSwitch, ActivationAndLockThroughTheSaveDocument) {
    Rig r;
    TestSaveSlot slot;
    r.w.game().saveSlot.ptr.obj = slot.addr();
    r.m.placement.name(u"target_1");
    const u32 e = r.make(17);
    vcall(e, EntitySlot::TakeHit, Hit(0, 1).addr(), 0, 0, sp());
    EXPECT_TRUE(ent::saved_flag(e, SWITCH_ACTIVATED_KEY, false, sp()));
    const u32 again = r.make(17);
    EXPECT_EQ(S(again).base.state, SWITCH_ARMED);
    vcall(again, EntitySlot::Load, 0, 0, 0, sp());
    EXPECT_EQ(S(again).base.state, SWITCH_ACTIVATED);
    EXPECT_TRUE(rendered(S(again).activatedNode));

    r.m.placement.name(u"target_2");
    u32 text = 1;
    store32(r.m.placement.addr() + 248, gaddr(&text));
    const u32 locked = r.make(18);
    EXPECT_EQ(C(locked).locked, 1);
    EXPECT_EQ(C(locked).base.base.hotspot.markersEnabled, 0);
    f_00133608(locked, 0, 0, 0, sp());
    EXPECT_EQ(C(locked).locked, 0);
    EXPECT_EQ(C(locked).base.base.hotspot.markersEnabled, 1) << "covered and unlocked";
    // A fresh copy of the locked switch reads the saved unlock.
    const u32 reloaded = r.make(18);
    EXPECT_EQ(C(reloaded).locked, 1);
    vcall(reloaded, EntitySlot::Load, 0, 0, 0, sp());
    EXPECT_EQ(C(reloaded).locked, 0);
    EXPECT_EQ(C(reloaded).base.base.hotspot.markersEnabled, 1)
        << "unlocked and still covered after the reload: the cover can be tapped open";
    // Saved as locked, the markers stay off.
    ent::save_flag(reloaded, SHOOT_SWITCH_LOCK_KEY, true, sp());
    C(reloaded).locked = 0;
    C(reloaded).base.base.hotspot.markersEnabled = 1;
    vcall(reloaded, EntitySlot::Load, 0, 0, 0, sp());
    EXPECT_EQ(C(reloaded).locked, 1);
    EXPECT_EQ(C(reloaded).base.base.hotspot.markersEnabled, 0);
    store32(r.m.placement.addr() + 248, 0);
}

// The cover: closed after build and ignoring hits; opened, it takes them; a shown activation
// opens it too.
TEST(ShootSwitch, TheCoverKeepsHitsOut) {
    Rig r;
    const u32 e = r.make(18);
    EXPECT_EQ(C(e).covered, 1);
    EXPECT_EQ(C(e).base.base.hotspot.markersEnabled, 1);
    vcall(e, EntitySlot::TakeHit, Hit(0, 1).addr(), 0, 0, sp());
    EXPECT_EQ(S(e).base.state, SWITCH_ARMED);
    f_00133a00(e, 0, 0, 0, sp());
    EXPECT_EQ(C(e).covered, 0);
    EXPECT_EQ(C(e).base.base.hotspot.markersEnabled, 0);
    vcall(e, EntitySlot::TakeHit, Hit(0, 1).addr(), 0, 0, sp());
    EXPECT_EQ(S(e).base.state, SWITCH_ACTIVATED);
    const u32 shown = r.make(18);
    vcall(shown, 95, 0, 0, 0, sp());
    EXPECT_EQ(C(shown).covered, 0);
    EXPECT_EQ(S(shown).base.state, SWITCH_ACTIVATED);
}

// The aim hint: while armed, with the player within the height band and the distance (the
// view and sight thresholds opened wide here), the world's bit 16 is set; nothing clears it.
TEST(ShootSwitch, AimHintNeedsTheHeightBandAndTheDistance) {
    const struct {
        const char* what;
        float at[3];
        bool activated, covered_form;
        u32 mask;
    } table[] = {
        {"level and near", {0, 0.5f, -3}, false, false, 16},
        {"above the band", {0, 2.5f, -3}, false, false, 0},
        {"too far", {0, 0, -6}, false, false, 0},
        {"activated", {0, 0, -3}, true, false, 0},
        {"covered form, no band, uncovered", {0, 2.5f, -3}, false, true, 16},
    };
    for (const auto& row : table) {
        const auto c = childstop::run([&row] {
            Rig& r = *new Rig;
            const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp()));
            ref<float>(tuning + 3892) = 2.0f;
            ref<float>(tuning + 3336) = 5.0f;
            ref<float>(tuning + 3340) = -2.0f;
            const u32 player = r.w.built();
            r.w.test_slots(player);
            r.w.game().target.ptr.obj = player;
            GuestVector v{{row.at[0], row.at[1], row.at[2], 0}};
            body_set_origin(ref<Entity>(player).body.ptr.obj, gaddr(&v));
            const u32 e = r.make(row.covered_form ? 18 : 17);
            if (row.covered_form) C(e).covered = 0;
            if (row.activated) vcall(e, 95, 0, 0, 0, sp());
            vcall(e, SHOOT_SWITCH_AIM_HINT_SLOT, 0, 0, 0, sp());
            std::printf("mask=%u\n", r.w.game().stateMask);
        });
        EXPECT_EQ(c.status, 0) << row.what << c.err;
        EXPECT_EQ(c.out, "mask=" + std::to_string(row.mask) + "\n") << row.what;
    }
}

}  // namespace

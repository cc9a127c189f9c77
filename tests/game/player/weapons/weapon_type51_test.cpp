// The type-51 weapon: its orientation (the alternative mode) set, snapped and toggled, the damage
// rule with its orientation bonus, the small answers, the trigger codes and the shot of up to
// five parallel rays with its trace lines, and the reaction to a refused hit.
#include "game/player/weapons/weapon_type51.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../scene/scene_test_util.h"
#include "game/camera/animation_layout.h"
#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/scene/scene_types.h"
#include "game/shell/app_types.h"
#include "game/ui_controllers/hint_panel.h"
#include "weapon_fixture.h"

using namespace wtest;

namespace {

u32 weapon51(WeaponWorld& w) { return w.weapon(f_001f5e68, 51, sizeof(WeaponType51)); }
WeaponType51& T(u32 w) { return ref<WeaponType51>(w); }
u32 ask(u32 w, u32 slot, u32 a = 0) { return lo32(vcall(w, slot, a, 0, 0, sp())); }
u32 tuning() { return lo32(f_0022f7b8(0, 0, 0, 0, sp())); }
float angle(u32 w) { return asf(lo32(f_001f5acc(w, 0, 0, 0, sp()))); }

TEST(WeaponType51, SavedAlternativeModeComesBackAndTheBeamHeadSnaps) {
    WeaponWorld w;
    const u32 id = weapon51(w);
    EXPECT_EQ(ref<u8>(id + WEAPON_MODE_TYPE51), 1);
    EXPECT_EQ(ask(id, WeaponSlot::IsAltMode) & 0xFF, 0u);
    vcall(id, WeaponSlot::SetAltMode, 1, 0, 0, sp());
    EXPECT_EQ(ask(id, WeaponSlot::IsAltMode) & 0xFF, 1u);
    EXPECT_EQ(angle(id), 90.0f);
    vcall(id, WeaponSlot::SetAltMode, 1, 0, 0, sp());
    EXPECT_EQ(ask(id, WeaponSlot::IsAltMode) & 0xFF, 1u);
    vcall(id, WeaponSlot::SetAltMode, 0, 0, 0, sp());
    EXPECT_EQ(ask(id, WeaponSlot::IsAltMode) & 0xFF, 0u);
    EXPECT_EQ(angle(id), 0.0f);
}

u32 named_group(const char16_t* name) {
    const u32 g = scene::allocate_object(sizeof(Group), sp());
    f_0036245c(g, 0, 0, 0, sp());
    scene::add_ref(g, sp());
    cu::wstr_assign(ref<WString>(gaddr(&ref<Node>(g).base.base.name)), cu::LocalText(name, sp()).addr(),
                    sp());
    return g;
}

TEST(WeaponType51, NodesAreBoundOnceAndTheBeamHeadTakesTheSnappedAngle) {
    WeaponWorld w;
    const u32 id = weapon51(w);
    alignas(8) ModelHolder holder{};
    holder.node = named_group(u"model");
    const u32 head = named_group(u"beam_head"), anim = named_group(u"weapon51_anim"),
              grip = named_group(u"weapon51_grip");
    for (u32 n : {head, anim, grip}) f_0036280c(holder.node, n, 0, 0, sp());
    ref<Entity>(id).model.ptr.obj = gaddr(&holder);
    vcall(id, WeaponSlot::PrepareFrame, 0, 0, 0, sp());
    EXPECT_EQ(T(id).beamNode, head);
    EXPECT_EQ(ref<Weapon>(id).animNode, anim);
    EXPECT_EQ(ref<Weapon>(id).typeNode, grip);
    for (u32 i = 0; i < WEAPON_EMITTERS; i++) EXPECT_EQ(ref<Weapon>(id).emitterFlags[i], 1);
    // Bound once: a second binding leaves the nodes as they are.
    ref<Weapon>(id).typeNode = 0;
    vcall(id, WeaponSlot::PrepareFrame, 0, 0, 0, sp());
    EXPECT_EQ(ref<Weapon>(id).typeNode, 0u);
    // The turned orientation rotates the beam head about z at once.
    EXPECT_EQ(ref<Transformable>(head).general, 0u);
    vcall(id, WeaponSlot::SetAltMode, 1, 0, 0, sp());
    const u32 general = ref<Transformable>(head).general;
    ASSERT_NE(general, 0u);
    const float* m = ref<Transform>(general).m;
    EXPECT_NEAR(m[0], 0.0f, 1e-5);  // cos 90
    EXPECT_NEAR(m[1], 1.0f, 1e-5);  // sin 90: x turns onto y
    ref<Entity>(id).model.ptr.obj = 0;
}

TEST(WeaponType51, ToggleActsOnlyWhileThePlayerAims) {
    WeaponWorld w;
    const u32 id = weapon51(w);
    vcall(id, WeaponSlot::ModeToggle, 0, 0, 0, sp());
    EXPECT_EQ(T(id).beamOrientation, 1);
    w.p().aimMode = 1;
    vcall(id, WeaponSlot::ModeToggle, 0, 0, 0, sp());
    EXPECT_EQ(T(id).beamOrientation, 0);
    // The angle moves toward its new target only while the beam is shown, in fixed steps.
    vcall(id, EntitySlot::Update, 300, 0, 0, sp());
    EXPECT_EQ(angle(id), 0.0f);
    ref<Weapon>(id).beamShownFlag = 1;
    for (int i = 0; i < 40; i++) vcall(id, EntitySlot::Update, 100, 0, 0, sp());
    EXPECT_NEAR(angle(id), 90.0f, 0.5f);
    vcall(id, WeaponSlot::ModeToggle, 0, 0, 0, sp());
    EXPECT_EQ(T(id).beamOrientation, 1);
}

TEST(WeaponType51, DamageTakesTheLevelAndTheBonusAlongTheBeam) {
    struct Case {
        const char* what;
        u8 orientation;
        float axis_x, axis_y;
        bool no_bonus_part;
        float base;
        u32 damage;
    };
    for (const Case& c :
         {Case{"no part along the beam", 1, 0.5f, 0.1f, false, 10, 15},
          Case{"upright beam, part along y", 1, 0, 0.9f, false, 10, 30},
          Case{"turned beam, part along y", 0, 0, 0.9f, false, 10, 15},
          Case{"turned beam, part along -x", 0, -0.8f, 0, false, 10, 30},
          Case{"part without the bonus", 1, 0, 0.9f, true, 10, 15},
          Case{"negative amount", 1, 0, 0, false, -8, 0}, Case{"fraction truncated", 1, 0, 0, false, 2.9f, 7},
          Case{"not a number", 1, 0, 0, false, NAN, 0}}) {
        WeaponWorld w;
        const u32 id = weapon51(w);
        ref<float>(tuning() + 4 * 644) = c.base;
        ref<float>(tuning() + 4 * 645) = 2.5f;
        ref<float>(tuning() + 4 * 648) = 2.0f;
        ref<float>(tuning() + 4 * 649) = 0.8f;
        ref<Weapon>(id).levels[1] = 2;
        T(id).beamOrientation = c.orientation;
        alignas(8) u8 hit[HIT_RECORD_SIZE] = {};
        u8 part[100] = {};
        if (c.no_bonus_part) ref<u32>(gaddr(part) + RAGDOLL_BODY_PART_FLAGS) = PART_FLAG_NO_BONUS | 1;
        ref<u32>(gaddr(hit) + HIT_RECORD_TARGET) = gaddr(part);
        ref<float>(gaddr(hit) + HIT_RECORD_PART_AXIS) = c.axis_x;
        ref<float>(gaddr(hit) + HIT_RECORD_PART_AXIS + 4) = c.axis_y;
        EXPECT_EQ(ask(id, WeaponSlot::GetIntStat, gaddr(hit)), c.damage) << c.what;
    }
}

TEST(WeaponType51, UpgradesNamesAndLevelAnswers) {
    WeaponWorld w;
    const u32 id = weapon51(w);
    s32* l = ref<Weapon>(id).levels;
    struct Levels {
        s32 a, b, c, d;
        u32 complete;
    };
    for (const Levels& v : {Levels{4, 5, 2, 2, 1}, Levels{4, 5, 2, 1, 0}, Levels{5, 5, 2, 2, 0}}) {
        l[1] = v.a, l[2] = v.b, l[3] = v.c, l[4] = v.d;
        EXPECT_EQ(ask(id, WeaponSlot::UpgradesComplete) & 0xFF, v.complete) << v.a << v.b << v.c << v.d;
    }
    for (u32 kind : {7u, 8u, 9u, 17u, 100u}) EXPECT_EQ(ask(id, WeaponSlot::NameTable, kind), 0u) << kind;
    for (u32 kind : {0u, 6u, 10u, 16u}) {
        const u64 r = vcall(id, WeaponSlot::NameTable, kind, 0, 0, sp());
        EXPECT_NE(lo32(r), 0u) << kind;
        EXPECT_EQ(hi32(r), kind);
    }
    ref<u32>(tuning() + 4 * 641) = 10;
    ref<u32>(tuning() + 4 * 642) = 2;
    l[2] = 3;
    EXPECT_EQ(lo32(f_001f5d0c(id, 0, 0, 0, sp())), 16u);  // the fixture's table answers its own
    ref<u8>(tuning() + 604) = 0xFF;
    EXPECT_EQ(lo32(f_001f5b80(id, 0, 0, 0, sp())), 0xFFFFFFFFu);
    // No view of its own for the aim camera: the aim rig keeps its offsets from the player.
    EXPECT_EQ(ask(id, WeaponSlot::SuppliesCameraView), 0u);
    EXPECT_EQ(ask(id, WeaponSlot::GetAmmoItemId), 7u);
}

TEST(WeaponType51, DamageStatTextLeavesTheBonusOut) {
    WeaponWorld w;
    const u32 id = weapon51(w);
    ref<float>(tuning() + 4 * 644) = 10;
    ref<float>(tuning() + 4 * 645) = 2.5f;
    ref<Weapon>(id).levels[1] = 2;
    T(id).beamOrientation = 1;
    WString out{};
    f_001f7450(gaddr(&out), id, 1, 0, sp());
    std::string text;
    for (u32 a = out.begin; a < out.end; a += 2) text += char(ref<u16>(a));
    EXPECT_EQ(text, "15.0");
    cu::wstr_free(out, sp());
    f_001f7450(gaddr(&out), id, 9, 0, sp());  // other kinds: the base's text
    EXPECT_EQ(wstring_length(out), 1u);
    cu::wstr_free(out, sp());
}

TEST(WeaponType51, TriggerAnswersFiredCanReloadOrNothing) {
    struct Case {
        s32 ammo;
        u32 capacity;
        u32 code;
        s32 ammo_after;
    };
    for (const Case& c : {Case{3, 10, 0, 2}, Case{0, 10, 2, 0}, Case{0, 0, 3, 0}}) {
        WeaponWorld w;
        const u32 id = weapon51(w);
        answers(id).capacity = c.capacity;
        ref<Weapon>(id).ammo = c.ammo;
        EXPECT_EQ(ask(id, WeaponSlot::ForwardedAction), c.code) << c.ammo << "/" << c.capacity;
        EXPECT_EQ(ref<Weapon>(id).ammo, c.ammo_after);
    }
}

// Emitters: nodes below a scene root, one unit apart along x, all aiming along +z.
struct Emitters {
    u32 root;
    explicit Emitters(WeaponWorld& w, u32 weapon, u32 count) {
        root = group();
        w.world().game().sceneWorld = root;
        nodes_bound(weapon);
        for (u32 k = 0; k < count; k++) {
            const u32 node = group();
            f_0036bc00(node, fbits(float(k)), fbits(0.0f), fbits(0.0f), sp());
            f_0036280c(root, node, 0, 0, sp());
            scene::counted_store(ref<Weapon>(weapon).emitterNodes[k], node, sp());
            scene::release(node, sp());
        }
    }
    static u32 group() {
        const u32 g = scene::allocate_object(sizeof(Group), sp());
        f_0036245c(g, 0, 0, 0, sp());
        scene::add_ref(g, sp());
        return g;
    }
};

// A wall in front of the emitters, struck as a ragdoll body of a creature without a rig.
struct Wall {
    btBoxShape shape{btVector3(10, 10, 1)};
    btRigidBody body{0.0f, nullptr, &shape};
    u8 part[100] = {};
    u32 rig[2] = {};
    s32 record[3] = {1, 0, 0};
    u32 world;
    Wall(WeaponWorld& w, u32 creature) {
        rig[0] = creature;
        ref<u32>(gaddr(part) + 80) = gaddr(rig);
        record[1] = s32(gaddr(part));
        body.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 20)));
        body.setUserPointer(record);
        world = w.world().physics();
        ptr<btDynamicsWorld>(world)->addRigidBody(&body, 1, -1);
    }
    ~Wall() { ptr<btDynamicsWorld>(world)->removeRigidBody(&body); }
};

TEST(WeaponType51, EveryPresentEmitterCastsOneRayAndItsHitKeepsTheRayIndex) {
    WeaponWorld w;
    const u32 id = weapon51(w);
    ref<float>(tuning() + 4 * 135) = 50.0f;  // beam length
    ref<Weapon>(id).ammo = 5;
    Emitters e(w, id, 3);
    scene::release(ref<Weapon>(id).emitterNodes[1], sp());
    ref<Weapon>(id).emitterNodes[1] = 0;  // an empty emitter casts nothing
    const u32 creature = w.world().entity(24);
    Wall wall(w, creature);
    EXPECT_EQ(ask(id, WeaponSlot::ForwardedAction), 0u);
    EXPECT_EQ(ref<Weapon>(id).ammo, 4);
    const HookLog& log = answers(id).log;
    ASSERT_EQ(log.count(WeaponSlot::OnImpactCreature), 2u);
    for (u32 i = 0; i < 2; i++) {
        const auto& args = log.calls[i].second;
        EXPECT_EQ(args[0], creature);
        EXPECT_EQ(args.at(3), i == 0 ? 0u : 2u);  // ray index
        const auto& point = ref<GuestVector>(args[1]);
        EXPECT_NEAR(point.v[2], 19.0f, 1e-3) << i;  // the wall's near face
    }
    scene::release(e.root, sp());
}

// A weapon whose model is loaded and none of whose nodes a test set by hand: its first shot
// prepares the frame, which binds the model's nodes by name, so the muzzle (emitter1, in the
// model's clip group) is found and the ray leaves from where the model puts it in the scene. A
// second binding keeps what the first found; emitters the model lacks stay empty and cast nothing.
TEST(WeaponType51, TheFirstShotBindsTheModelsEmittersAndCastsFromWhereTheModelPutsThem) {
    WeaponWorld w;
    const u32 id = weapon51(w);
    ref<float>(tuning() + 4 * 135) = 50.0f;  // beam length
    ref<Weapon>(id).ammo = 5;
    // The scene root holds the weapon's model node at (1, 2, 0); below it the clip group at
    // (0.5, 0, 0) holds the muzzle 0.3 ahead, and a third emitter beside it.
    const u32 root = Emitters::group();
    w.world().game().sceneWorld = root;
    alignas(8) ModelHolder holder{};
    holder.node = named_group(u"weapon51");
    f_0036bc00(holder.node, fbits(1.0f), fbits(2.0f), fbits(0.0f), sp());
    f_0036280c(root, holder.node, 0, 0, sp());
    const u32 anim = named_group(u"weapon51_anim"), muzzle = named_group(u"emitter1"),
              third = named_group(u"emitter3");
    f_0036bc00(anim, fbits(0.5f), fbits(0.0f), fbits(0.0f), sp());
    f_0036bc00(muzzle, fbits(0.0f), fbits(0.0f), fbits(0.3f), sp());
    f_0036bc00(third, fbits(-2.0f), fbits(0.0f), fbits(0.3f), sp());
    f_0036280c(holder.node, anim, 0, 0, sp());
    f_0036280c(anim, muzzle, 0, 0, sp());
    f_0036280c(anim, third, 0, 0, sp());
    ref<Entity>(id).model.ptr.obj = gaddr(&holder);
    // A level surface across the way, its near face at z = 19.
    ObjectVector& all = w.world().game().allEntities;
    cu::slot_vector_reserve(all, 4, sp());
    btBoxShape shape(btVector3(10, 10, 1));
    btRigidBody slab(0.0f, nullptr, &shape);
    s32 record[3] = {-1, 0, 0};
    slab.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 20)));
    slab.setUserPointer(record);
    btDynamicsWorld* physics = ptr<btDynamicsWorld>(w.world().physics());
    physics->addRigidBody(&slab, 1, -1);

    EXPECT_EQ(ask(id, WeaponSlot::ForwardedAction), 0u);
    physics->removeRigidBody(&slab);
    // Each bound emitter's ray met the surface straight ahead of it: one impact effect (type 76)
    // each, in the order of the emitters.
    std::vector<u32> effects;
    for (u32 i = 0; i < cu::slot_vector_size(all); i++)
        if (const u32 e = cu::slot_at(all, i).ptr.obj; e && ref<Entity>(e).typeId == 76) effects.push_back(e);
    ASSERT_EQ(effects.size(), 2u);
    const float xs[2] = {1.5f, -0.5f};
    for (u32 i = 0; i < 2; i++) {
        const float* m = ref<Entity>(effects[i]).graphicsTransform.m;
        EXPECT_NEAR(m[12], xs[i], 1e-3) << i;
        EXPECT_NEAR(m[13], 2.0f, 1e-3) << i;
        EXPECT_NEAR(m[14], 19.0f, 1e-3) << i;
    }
    const Weapon& x = ref<Weapon>(id);
    EXPECT_EQ(x.animNode, anim);
    EXPECT_EQ(ask(id, WeaponSlot::GetModelRoot), anim) << "the clip group is what the hand takes";
    const u32 expected[WEAPON_EMITTERS] = {muzzle, 0, third, 0, 0};
    for (u32 i = 0; i < WEAPON_EMITTERS; i++) EXPECT_EQ(x.emitterNodes[i], expected[i]) << i;
    GuestTransform t{};
    f_0005c330(gaddr(&t), x.emitterNodes[0], root, 0, sp());
    EXPECT_NEAR(t.origin[0], 1.5f, 1e-5);
    EXPECT_NEAR(t.origin[1], 2.0f, 1e-5);
    EXPECT_NEAR(t.origin[2], 0.3f, 1e-5);
    // Bound once: the next shot's preparation leaves the nodes as they are.
    ref<Weapon>(id).typeNode = 0xdead0;
    EXPECT_EQ(ask(id, WeaponSlot::ForwardedAction), 0u);  // nothing in the way now
    EXPECT_EQ(x.typeNode, 0xdead0u);
    EXPECT_EQ(x.emitterNodes[0], muzzle);
    ref<Weapon>(id).typeNode = 0;
    ref<Entity>(id).model.ptr.obj = 0;
    scene::release(root, sp());
}

// A shot from a turned emitter at a tilted level surface: the impact effect (type 76) stands at
// the point where the ray meets the surface's face, its z axis along the face's normal, both
// computed here from the emitter's pose and the surface's.
TEST(WeaponType51, TheImpactEffectStandsWhereTheRayMeetsATiltedSurface) {
    WeaponWorld w;
    const u32 id = weapon51(w);
    ref<float>(tuning() + 4 * 135) = 50.0f;  // beam length
    ref<Weapon>(id).ammo = 5;
    ObjectVector& all = w.world().game().allEntities;
    cu::slot_vector_reserve(all, 4, sp());
    // One emitter at (0.5, 0.3, 0), turned 20 degrees about y: it aims along (sin 20, 0, cos 20).
    const u32 root = Emitters::group();
    w.world().game().sceneWorld = root;
    const u32 node = Emitters::group();
    f_0036bc00(node, fbits(0.5f), fbits(0.3f), fbits(0.0f), sp());
    f_0036c128(node, fbits(20.0f), fbits(0.0f), fbits(1.0f), StackArgs(sp(), {fbits(0.0f)}).sp);
    f_0036280c(root, node, 0, 0, sp());
    scene::counted_store(ref<Weapon>(id).emitterNodes[0], node, sp());
    scene::release(node, sp());
    nodes_bound(id);
    // A slab of the level, its centre at (3, 0, 15), tilted 25 degrees about x.
    const btQuaternion tilt(btVector3(1, 0, 0), 25 * SIMD_PI / 180);
    const btVector3 centre(3, 0, 15);
    btBoxShape shape(btVector3(10, 10, 1));
    btRigidBody slab(0.0f, nullptr, &shape);
    s32 record[3] = {-1, 0, 0};
    slab.setWorldTransform(btTransform(tilt, centre));
    slab.setUserPointer(record);
    btDynamicsWorld* physics = ptr<btDynamicsWorld>(w.world().physics());
    physics->addRigidBody(&slab, 1, -1);

    EXPECT_EQ(ask(id, WeaponSlot::ForwardedAction), 0u);
    physics->removeRigidBody(&slab);

    const double a = 20 * M_PI / 180;
    const btVector3 origin(0.5f, 0.3f, 0), direction(float(std::sin(a)), 0, float(std::cos(a)));
    const btVector3 normal = btMatrix3x3(tilt) * btVector3(0, 0, -1);  // the face towards the emitter
    const btVector3 on_face = centre + normal;
    const float t = (on_face - origin).dot(normal) / direction.dot(normal);
    const btVector3 hit = origin + direction * t;
    ASSERT_GT(t, 0.0f);
    ASSERT_LT(t, 50.0f) << "the surface lies within the beam";
    std::vector<u32> effects;
    for (u32 i = 0; i < cu::slot_vector_size(all); i++)
        if (const u32 e = cu::slot_at(all, i).ptr.obj; e && ref<Entity>(e).typeId == 76) effects.push_back(e);
    ASSERT_EQ(effects.size(), 1u) << "one impact effect for the one ray that hit";
    // The transform's basis is stored by rows: its z axis is the third column.
    const float* m = ref<Entity>(effects[0]).graphicsTransform.m;
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(m[12 + i], hit[i], 1e-3) << "position " << i;
        EXPECT_NEAR(m[4 * i + 2], normal[i], 1e-3) << "z axis " << i;
    }
    scene::release(root, sp());
}

TEST(WeaponType51, ShotTracesCountRaysPerEmitter) {
    const auto r = cvtest::run_in_child([] {
        setenv("CV_AIM_DIAG", "", 1);
        static WeaponWorld w;
        const u32 id = weapon51(w);
        ref<float>(tuning() + 4 * 135) = 50.0f;
        ref<Weapon>(id).ammo = 5;
        static Emitters e(w, id, 5);
        for (int i = 0; i < 3; i++) vcall(id, WeaponSlot::ForwardedAction, 0, 0, 0, sp());
    });
    EXPECT_EQ(r.status, 0) << r.err;
    auto count = [&](const std::string& s) {
        size_t n = 0;
        for (size_t at = r.err.find(s); at != std::string::npos; at = r.err.find(s, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count("[AIM_FIRE] beam-cutter onFire weapon="), 3u);
    EXPECT_EQ(count("[AIM_SHOT_RAY] shot_ray=1 "), 5u);
    EXPECT_EQ(count("[AIM_SHOT_RAY] shot_ray=3 "), 5u);
    EXPECT_EQ(count("[AIM_SHOT_RAY] shot_ray=4 "), 0u);
    EXPECT_EQ(count("[AIM_SHOT_RESULT] hit_object=00000000 callback_result="), 15u);
    EXPECT_NE(r.err.find("start=(4.00000,0.00000,0.00000) end=(4.00000,0.00000,50.00000)"), std::string::npos)
        << r.err;
}

TEST(WeaponType51, RefusedHitGetsTheControllerEffectOthersOnlyTheTrace) {
    const auto plain = cvtest::run_in_child([] {
        setenv("CV_AIM_DIAG", "1", 1);
        static WeaponWorld w;
        alignas(8) static u8 hit[HIT_RECORD_SIZE] = {};
        f_001f6ea4(weapon51(w), gaddr(hit), 0, 0, sp());
    });
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_NE(plain.err.find("[AIM_POST_HIT] beam cutter="), std::string::npos);
    // A refused hit with no in-game controller (outside play) plays its sound and shows nothing.
    const auto refused = cvtest::run_in_child([] {
        static WeaponWorld w;
        alignas(8) static u8 hit[HIT_RECORD_SIZE] = {};
        ref<u32>(gaddr(hit) + HIT_RECORD_FLAGS) = HIT_FLAG_REFUSED;
        f_001f6ea4(weapon51(w), gaddr(hit), 0, 0, sp());
    });
    EXPECT_EQ(refused.status, 0) << refused.err;
}

// In play, a refused hit shows the controller's tip for its fixed time.
TEST(WeaponType51, RefusedHitShowsTheTipForItsTime) {
    const auto r = cvtest::run_in_child([] {
        scenetest::ensure_environment();
        alignas(8) static u8 play[608 + sizeof(InGameController)] = {};
        ref<GameApplication>(lo32(f_00207ee8(0, 0, 0, 0, sp()))).playState.ptr.obj = gaddr(play);
        InGameController& controller = *reinterpret_cast<InGameController*>(play + 608);
        f_001db1bc(gaddr(controller.tipScreen), 0, 0, 0, sp());
        static WeaponWorld w;
        alignas(8) static u8 hit[HIT_RECORD_SIZE] = {};
        ref<u32>(gaddr(hit) + HIT_RECORD_FLAGS) = HIT_FLAG_REFUSED;
        f_001f6ea4(weapon51(w), gaddr(hit), 0, 0, sp());
        std::printf("close=%d\n", ref<HintPanel>(gaddr(controller.tipScreen)).closeTime);
        std::fflush(stdout);
        std::_Exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "close=5000\n") << r.err;
}

}  // namespace

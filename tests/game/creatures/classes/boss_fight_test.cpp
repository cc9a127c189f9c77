// A scripted fight with the boss creature built by its own set-up on a small model written for the
// test (its named nodes, the rig's body nodes and the weak points' named points): awakened, its
// frames run, the armour, the side parts and the weak points of each phase beaten in turn, the
// phase moved on as its states do, aimed and area hits brought to the weak points at the model's
// points, the view handed to the creature and back through the world's game camera (its blends,
// the camera at the model's view nodes), and the phase kept in its saved record.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../../render/memory_file_provider.h"
#include "creature_fixture.h"
#include "game/camera/resources/resource_types.h"
#include "game/camera/view/camera_layout.h"
#include "game/core/sync_types.h"
#include "game/creatures/ragdoll/ragdoll_names.h"
#include "game/creatures/types/boss_layout.h"
#include "test_support.h"
#include "tools/m3g_writer.h"

namespace {

using namespace crtest;

// Tuning words the fight reads: the part healths, the aiming reach and view value.
constexpr u32 kArmourHealth = 482, kPhaseOneHealth = 484, kSideHealth = 486, kWeakHealth = 488,
              kLastWeakHealth = 490, kReach = 834, kWeakPointView = 835;
constexpr u32 kViewHeld = 1024, kAimOnWeakPoint = 16;

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The boss's model: a root group with the named nodes the set-up looks for, the rig's body
// nodes of the type-24 family and the three weak points' named points, each at its own place.
struct Named {
    std::string name;
    std::array<float, 3> at;
};
std::vector<uint8_t> boss_model(const std::vector<std::string>& extra = {}) {
    using namespace m3gw;
    std::vector<Named> nodes = {{"heavy_root", {0, 0, 0}},   {"head", {0, 3, 0}},
                                {"head_mirror", {0, 3, 1}},  {"view_a", {0, 4, -3}},
                                {"view_b", {0, 4, 3}},       {"mount", {1, 2, 0}},
                                {"mount_group", {1, 2, 0}},  {"weak_point_8", {-2, 2, 0}},
                                {"weak_point_9", {2, 2, 0}}, {"weak_point_10", {0, 1, 2}}};
    for (int body = 0; body < 10; body++)
        nodes.push_back(
            {narrow(ragdoll::node_name(24, body, ragdoll::NodeEnd::Sphere)), {float(body), 1, 0}});
    for (int body = 10; body < 12; body++) {
        nodes.push_back({narrow(ragdoll::node_name(24, body, ragdoll::NodeEnd::A)), {float(body), 2, 0}});
        nodes.push_back({narrow(ragdoll::node_name(24, body, ragdoll::NodeEnd::B)), {float(body), 0, 0}});
    }
    for (const std::string& n : extra) nodes.push_back({n, {0, 2, 0}});
    File file;
    std::vector<uint32_t> kids;
    for (const Named& n : nodes) {
        NodeRecord r;
        r.object.name(n.name);
        r.transform.component = true;
        r.transform.translation = n.at;
        kids.push_back(file.add(T_GROUP, group(r, {})));
    }
    NodeRecord root;
    root.object.name("heavy");
    file.add(T_GROUP, group(root, kids));
    return file.bytes();
}

// The model directory of the named-resource registry holds the boss's model.
void install_model(const cvtest::TempDir& dir, const std::vector<uint8_t>& bytes) {
    mkdir((dir.path() + "/models").c_str(), 0700);
    std::FILE* f = std::fopen((dir.path() + "/models/heavy").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const u32 registry = lo32(f_0006030c(0, 0, 0, 0, sp()));
    f_00060bfc(registry, 0, 0, 0, sp());
    const std::string models = memfiles::mount(dir.path(), sp()) + "/models/";
    const std::u16string wide(models.begin(), models.end());
    f_000470b0(registry + offsetof(ResourceRegistry, modelDirectory), gaddr(wide.data()),
               gaddr(wide.data() + wide.size()), 0, sp());
}

void set_tuning(u32 word, float v) { ref<float>(lo32(f_0022f7b8(0, 0, 0, 0, sp())) + 4 * word) = v; }
bool yes(u64 r) { return (lo32(r) & 0xFF) != 0; }

TEST(BossFight, ScriptedThroughItsPhasesAndCameraModesOnItsModel) {
    camtest::ensure_environment();
    cvtest::TempDir dir;
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        std::string faults;
        auto check = [&](bool ok, const std::string& what) {
            if (!ok) faults += "fault: " + what + "\n";
        };
        install_model(dir, boss_model());
        for (auto [word, v] : {std::pair<u32, float>{kArmourHealth, 10},
                               {kPhaseOneHealth, 10},
                               {kSideHealth, 10},
                               {kWeakHealth, 10},
                               {kLastWeakHealth, 10},
                               {kReach, 100},
                               {kWeakPointView, -2}})
            set_tuning(word, v);

        CreatureWorld w;
        w.physics();
        w.use_save_document();
        const u32 b = cu::global_new(896, sp());
        f_00162344(b, w.world_addr(), 24, 0, sp());
        vcall(b, EntitySlot::Build, 0, 0, 0, sp());
        BossCreature& k = ref<BossCreature>(b);
        check(k.headNode && k.headNodeMirror && k.viewNodeA && k.viewNodeB && k.mountNode && k.mountGroup,
              "the set-up finds the model's named nodes");
        const u32 rig = ref<Entity>(b).ragdoll;
        bool bodies = rig && ref<RagdollRig>(rig).bodyCount == 12;
        for (u32 i = 0; bodies && i < 12; i++) {
            const RagdollBody* body = ragdoll::body_at(ref<RagdollRig>(rig), i);
            bodies = body && body->rigidBody && body->nodeA;
        }
        check(bodies, "the rig has a body at each of the model's body nodes");
        check(k.phase == 1 && !k.awake, "asleep in the first phase");
        auto health = [&](u32 part) { return ragdoll::part_at(ref<RagdollRig>(rig), part).weight; };
        auto active = [&](u32 part) { return ragdoll::part_at(ref<RagdollRig>(rig), part).active != 0; };
        auto frames = [&](int n) {
            for (int i = 0; i < n; i++) vcall(b, EntitySlot::Update, 16, 0, 0, sp());
        };
        auto hit_part = [&](s32 part, float amount) {
            HitRecord h = hit(part, amount, 0x80, HIT_KIND_PLAIN);
            h.source = w.player();
            vcall(b, EntitySlot::TakeHit, gaddr(&h), 0, 0, sp());
        };
        // Asleep, frames change nothing; the awakening event wakes it.
        frames(3);
        check(k.attackKind == 0 && k.cameraMode == 2, "asleep, the frames do nothing");
        WString event{};
        cu::wstr_literal(event, u"boss_awaken", sp());
        f_00164000(b, gaddr(&event), 0, 0, sp());
        cu::wstr_free(event, sp());
        check(k.awake == 1, "the awakening event wakes it");
        frames(3);
        check(lo32(f_001609f4(ref<Creature>(b).behaviour, 0, 0, 0, sp())) != 0, "its phase state runs");

        // Phase 1: the armour and the first phase's part take the hits (their hits switched on
        // as the fight's states do); the side parts stand from the start.
        check(health(1) == 10.0f && health(5) == 10.0f && health(6) == 10.0f,
              "phase 1 has its armour, its own part and the side parts");
        check(!active(8) && !active(9) && !active(10), "no weak point takes hits yet");
        check(!yes(f_00161984(b, 0, 0, 0, sp())), "the armour stands");
        f_001620e8(b, 1, 0, 0, sp());
        for (s32 p = 1; p <= 4; p++) {
            check(!yes(f_00161984(b, 0, 0, 0, sp())), "an armour part stands");
            hit_part(p, 20.0f);
        }
        check(yes(f_00161984(b, 0, 0, 0, sp())), "every armour part is beaten");
        f_001620dc(b, 1, 0, 0, sp());
        hit_part(5, 20.0f);
        check(health(5) <= 0.0f, "the first phase's part is beaten");
        f_00163e6c(b, 2, 0, 0, sp());
        frames(2);
        check(k.phase == 2, "phase 2");
        check(!active(8) && !active(9) && !active(10), "still no weak point takes hits");

        // Phase 2: the side parts.
        f_00162070(b, 1, 0, 0, sp());
        hit_part(6, 20.0f);
        check(yes(f_00161a54(b, 0, 0, 0, sp())) && !yes(f_00161a08(b, 0, 0, 0, sp())), "one side part down");
        hit_part(7, 20.0f);
        check(yes(f_00161a08(b, 0, 0, 0, sp())), "both side parts down");
        f_00163e6c(b, 3, 0, 0, sp());
        frames(2);
        check(k.phase == 3 && active(8) && active(9) && !active(10), "phase 3 opens the two weak points");

        // Phase 3: the player aims at a weak point at its named point; the aimed hit goes there.
        w.set_mode(0);
        f_00165878(b, 0, 0, 0, sp());
        const bool aimed = k.aimZone == 9;
        check(aimed, "the aim picks the first weak point in reach");
        if (aimed) {
            check((w.world().stateMask & kAimOnWeakPoint) != 0, "the world knows a weak point is aimed at");
            const float x = k.aimZone == 9 ? 2.0f : -2.0f;
            check(std::fabs(k.aimPoint[0] - x) < 1e-4f && std::fabs(k.aimPoint[1] - 2.0f) < 1e-4f,
                  "the aim point is the model's named point");
            const u32 zone = u32(k.aimZone);
            const float before = health(zone);
            HitRecord h = hit(-1, 4.0f, 0x80, HIT_KIND_PLAIN);
            h.source = w.player();
            h.event_type = 7;
            vcall(b, EntitySlot::TakeHit, gaddr(&h), 0, 0, sp());
            check(health(zone) == before - 4.0f, "the aimed hit strikes the aimed weak point");
        }
        // An explosion next to weak point 8 reaches it, one far from both does not.
        {
            const float before8 = health(8), before9 = health(9);
            HitRecord far = hit(-1, 3.0f, 0x80, HIT_KIND_PLAIN);
            far.point[0] = 50, far.point[1] = 2, far.point[2] = 0, far.radius = 1.0f;
            f_001661f8(b, gaddr(&far), 0, 0, sp());
            check(health(8) == before8 && health(9) == before9,
                  "an explosion far away reaches no weak point");
            HitRecord near = far;
            near.point[0] = -2.5f;
            f_001661f8(b, gaddr(&near), 0, 0, sp());
            check(health(8) == before8 - 3.0f && health(9) == before9,
                  "the explosion at point 8 strikes part 8");
        }
        hit_part(8, 20.0f);
        hit_part(9, 20.0f);
        f_00163e6c(b, 4, 0, 0, sp());
        frames(2);
        check(health(8) <= 0.0f && health(9) <= 0.0f, "both weak points are beaten");
        check(k.phase == 4 && active(10), "phase 4 opens the last weak point");
        {
            const float before = health(10);
            HitRecord near = hit(-1, 2.0f, 0x80, HIT_KIND_PLAIN);
            near.point[0] = 0, near.point[1] = 1, near.point[2] = 2.5f, near.radius = 1.0f;
            f_001661f8(b, gaddr(&near), 0, 0, sp());
            check(health(10) == before - 2.0f, "the explosion at point 10 strikes part 10");
        }

        // The view goes to the creature and comes back, with the world's game camera: entering
        // blends for 1500 ms, then the creature's view holds and the camera's view follows the
        // model's view node; returning blends back to the player's view. (The player's own state
        // changes are the player's: this world's player is a stand-in without them.)
        w.world().target.ptr.obj = 0;
        const u32 camera =
            gallocator_aligned(lo32(f_0036fd50(0, 0, 0, 0, sp())), sizeof(GameCamera), 0, 0, 4, 0, sp());
        f_0003e544(camera, w.world_addr(), 0, 0, sp());
        f_0003ffc8(camera, 2, 0, 0, sp());  // the player's view
        w.world().gameCamera.ptr.obj = camera;
        auto camera_frames = [&](int n) {
            for (int i = 0; i < n; i++) {
                vcall(b, EntitySlot::Update, 16, 0, 0, sp());
                f_00040164(camera, 16, 0, 0, sp());
            }
        };
        f_00161dbc(b, 0, 0, 0, sp());
        check(k.cameraMode == 1 && (w.world().stateMask & kViewHeld),
              "entering the creature's view holds it");
        camera_frames(50);
        check(k.cameraMode == 1, "the view still blends over");
        camera_frames(50);
        check(k.cameraMode == 0, "after the blend the creature's view holds");
        camera_frames(1);
        {
            const u32 rig = ref<GameCamera>(camera).current.ptr.obj;
            const CameraView* v = rig ? &ref<CameraRig>(rig).view : nullptr;
            check(v && std::fabs(v->eye.x) < 1e-3f && std::fabs(v->eye.y - 4.0f) < 1e-3f &&
                      std::fabs(v->eye.z + 3.0f) < 1e-3f,
                  "the camera's view stands at the model's first view node");
        }
        f_00161dcc(b, 1, 0, 0, sp());
        camera_frames(2);
        {
            const u32 rig = ref<GameCamera>(camera).current.ptr.obj;
            const CameraView* v = rig ? &ref<CameraRig>(rig).view : nullptr;
            check(k.cameraMode == 0 && k.cameraAlt == 1 && v && std::fabs(v->eye.z - 3.0f) < 1e-3f,
                  "the creature's second view stands at the second view node");
        }
        f_00161dac(b, 0, 0, 0, sp());
        check(k.cameraMode == 3 && !(w.world().stateMask & kViewHeld), "returning frees the view");
        camera_frames(100);
        check(k.cameraMode == 2 && ref<GameCamera>(camera).mode == 2,
              "after the blend back the player's view");
        w.world().gameCamera.ptr.obj = 0;
        // The saved record keeps the last phase and the awake flag: the boss's own load takes them
        // back after they were changed.
        k.phase = 2;
        k.awake = 0;
        vcall(b, EntitySlot::Load, 0, 0, 0, sp());
        check(k.phase == 4 && k.awake == 1, "the saved record gives the phase and the awake flag back");
        std::printf("%sdone\n", faults.c_str());
        std::fflush(stdout);
        _exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "done\n") << r.err;
}

// The mount node and the two pieces mounted under the mount group are moved by the boss's own
// followers: the set-up takes them out of the model's animation; other nodes keep theirs.
TEST(BossFight, TheMountedPiecesLeaveTheModelsAnimation) {
    camtest::ensure_environment();
    cvtest::TempDir dir;
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        install_model(dir, boss_model({"mount_piece_a", "mount_piece_b"}));
        CreatureWorld w;
        w.physics();
        const u32 b = cu::global_new(896, sp());
        f_00162344(b, w.world_addr(), 24, 0, sp());
        vcall(b, EntitySlot::Build, 0, 0, 0, sp());
        const BossCreature& k = ref<BossCreature>(b);
        const u32 holder = ref<Entity>(b).model.ptr.obj;
        auto named = [&](const char16_t* n) {
            cu::LocalText t(n, sp());
            return holder ? lo32(f_0005984c(holder, t.addr(), 1, 0, sp())) : 0u;
        };
        const u32 a = named(u"mount_piece_a"), c = named(u"mount_piece_b");
        auto animated = [](u32 node) { return node ? int(ref<Object3D>(node).animation_enabled) : -1; };
        std::printf("mount=%d a=%d b=%d head=%d under_group=%d\n", animated(k.mountNode), animated(a),
                    animated(c), animated(k.headNode),
                    a && ref<Node>(a).parent == k.mountGroup && c && ref<Node>(c).parent == k.mountGroup);
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "mount=0 a=0 b=0 head=1 under_group=1\n") << r.err;
}

// The bursts at the armour's two glowing nodes are one effect each in the world's entity list,
// held by the list alone once the boss is done with them.
TEST(BossFight, TheArmourBurstsAreHeldByTheWorldAlone) {
    camtest::ensure_environment();
    cvtest::TempDir dir;
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        install_model(dir, boss_model({"armour_glow_a", "armour_glow_b"}));
        CreatureWorld w;
        w.physics();
        const u32 b = cu::global_new(896, sp());
        f_00162344(b, w.world_addr(), 24, 0, sp());
        vcall(b, EntitySlot::Build, 0, 0, 0, sp());
        const ObjectVector& all = w.world().allEntities;
        const u32 before = cu::slot_vector_size(all);
        f_00163af8(b, 0, 0, 0, sp());
        int bursts = 0, shared = 0;
        for (u32 i = before; i < cu::slot_vector_size(all); i++) {
            const SharedPtr& h = cu::slot_at(all, i).ptr;
            if (!h.obj || ref<Entity>(h.obj).typeId != 79) continue;
            bursts++;
            if (h.ctrl && ref<SharedControlBlock>(h.ctrl).use_count != 1) shared++;
        }
        std::printf("bursts=%d shared=%d\n", bursts, shared);
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "bursts=2 shared=0\n") << r.err;
}

// Awake, the boss's frames carry the mount node's place and turn over to the mounted pieces
// through their followers: each piece stands one unit along x from the mount group, its
// translation eased in, and takes the group's turn only once its delay has passed.
TEST(BossFight, TheMountedPiecesFollowTheMountGroup) {
    camtest::ensure_environment();
    cvtest::TempDir dir;
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        install_model(dir, boss_model({"mount_piece_a", "mount_piece_b"}));
        CreatureWorld w;
        w.physics();
        const u32 b = cu::global_new(896, sp());
        f_00162344(b, w.world_addr(), 24, 0, sp());
        vcall(b, EntitySlot::Build, 0, 0, 0, sp());
        BossCreature& k = ref<BossCreature>(b);
        const u32 holder = ref<Entity>(b).model.ptr.obj;
        const u32 root = holder ? ref<ModelHolder>(holder).node : 0;
        auto named = [&](const char16_t* n) {
            cu::LocalText t(n, sp());
            return holder ? lo32(f_0005984c(holder, t.addr(), 1, 0, sp())) : 0u;
        };
        const u32 pieces[2] = {named(u"mount_piece_a"), named(u"mount_piece_b")};
        if (!root || !k.mountNode || !k.mountGroup || !pieces[0] || !pieces[1]) {
            std::printf("the model's nodes are missing\n");
            return;
        }
        k.awake = 1;
        auto frames = [&](int n) {
            for (int i = 0; i < n; i++) vcall(b, EntitySlot::Update, 16, 0, 0, sp());
        };
        // The mount moves to (5, 2, 0) and turns a quarter about y.
        f_0036bc00(k.mountNode, fbits(5), fbits(2), fbits(0), sp());
        f_0036c128(k.mountNode, fbits(90), fbits(0), fbits(1), StackArgs(sp(), {fbits(0)}).sp);
        auto report = [&](const char* when) {
            float group[4] = {};
            f_00058f3c(gaddr(group), k.mountGroup, root, 0, sp());
            std::printf("%s group=%.2f,%.2f,%.2f", when, group[0], group[1], group[2]);
            for (u32 p : pieces) {
                const float* t = ref<Transformable>(p).translation;
                float q[4] = {};
                f_0036bb00(p, gaddr(q), 0, 0, sp());
                std::printf(" piece=%.2f,%.2f,%.2f turn=%.2f", t[0] - group[0], t[1] - group[1],
                            t[2] - group[2], std::fabs(q[1]));
            }
            std::printf("\n");
        };
        frames(1);
        report("first");
        frames(20);
        report("eased");
        frames(25);
        report("turned");
        frames(40);
        report("settled");
        std::fflush(stdout);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    // On the first frame the pieces are still one unit along x from the group's old place
    // (1, 2, 0) and unturned. The first piece eases in faster and takes the turn sooner than the
    // second; once settled, each is one unit along x from the group and turned as it is (sin 45
    // degrees about y).
    EXPECT_EQ(r.out,
              "first group=5.00,2.00,0.00 piece=-3.00,0.00,0.00 turn=0.00 piece=-3.00,0.00,0.00 turn=0.00\n"
              "eased group=5.00,2.00,0.00 piece=1.00,0.00,0.00 turn=0.00 piece=-0.43,0.00,0.00 turn=0.00\n"
              "turned group=5.00,2.00,0.00 piece=1.00,0.00,0.00 turn=0.71 piece=1.00,0.00,0.00 turn=0.00\n"
              "settled group=5.00,2.00,0.00 piece=1.00,0.00,0.00 turn=0.71 piece=1.00,0.00,0.00 turn=0.71\n")
        << r.err;
}

}  // namespace

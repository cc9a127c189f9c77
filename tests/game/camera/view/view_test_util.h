// Helpers of the camera and culling tests: the scene environment, the application's viewport as
// the screen conversions read it, a game world record, a game camera made on it, rigs whose
// operations record their calls, a real physics world with the memory hook installed first, and
// the check whether a function the code calls is translated yet.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../scene/scene_test_util.h"
#include "../../shell/child_stop.h"
#include "game/camera/view/camera_layout.h"
#include "game/core/static_service.h"
#include "game/shell/app_types.h"
#include "game/shell/state_types.h"
#include "game/world/game_world_layout.h"

namespace viewtest {

using ktest::FakeObject;
using scenetest::sp;

inline float fr(u64 r) { return asf(lo32(r)); }

// A WString holding a copy of the text (freed by the caller with the WString destructor).
inline WString text(const std::u16string& s) {
    WString w{};
    f_00348210(gaddr(&w.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&w), gaddr(s.data()), gaddr(s.data()) + 2 * u32(s.size()), 0, sp());
    return w;
}

// The application's display service answering a view record of the given size, for as long as
// the object lives.
struct AppViewport {
    FakeObject display{"display"};
    alignas(8) StateContextView view{};
    SharedPtr record{};
    u32 app = 0;
    SharedPtr saved{};
    AppViewport(s32 width, s32 height) {
        scenetest::ensure_environment();
        view.width = width;
        view.height = height;
        record = {gaddr(&view), 0};
        display.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 {
            return ret(slot == RENDER_VIEW_RECORD ? gaddr(&record) : 0);
        };
        // An application record seated as the singleton (nothing else of it is read).
        alignas(8) static u8 seated[sizeof(GameApplication)];
        if (!g_app) {
            g_app = gaddr(seated);
            g_app_guard = 1;
        }
        app = lo32(f_00207ee8(0, 0, 0, 0, sp()));
        auto& a = ref<FrameworkApplication>(app);
        saved = a.render.ptr;
        a.render.ptr = {display.addr(), 0};
    }
    ~AppViewport() { ref<FrameworkApplication>(app).render.ptr = saved; }
};

// A zeroed game world record (no player, no physics world, no culler contents).
struct WorldRecord {
    alignas(8) GameWorld w{};
    u32 addr() { return gaddr(&w); }
};

// The display-size words the camera's first aspect comes from.
struct DisplayWords {
    u32 saved0, saved1;
    DisplayWords(u32 width, u32 height) : saved0(g_display_state_word0), saved1(g_display_state_word1) {
        g_display_state_word0 = width;
        g_display_state_word1 = height;
    }
    ~DisplayWords() {
        g_display_state_word0 = saved0;
        g_display_state_word1 = saved1;
    }
};

inline u32 allocate(u32 size) {
    return gallocator_aligned(lo32(f_0036fd50(0, 0, 0, 0, sp())), size, 0, 0, 4, 0, sp());
}

// A game camera on a world record.
struct TestCamera {
    u32 addr = 0;
    explicit TestCamera(u32 world) {
        addr = allocate(sizeof(GameCamera));
        f_0003e544(addr, world, 0, 0, sp());
    }
    ~TestCamera() {
        if (addr) f_0003db94(addr, 0, 0, 0, sp());
    }
    GameCamera& c() { return ref<GameCamera>(addr); }
    u32 rig(s32 mode) { return c().rigs[rig_slot_of_mode(mode)].ptr.obj; }
    u32 node() { return c().node; }
    ::Camera& m3g() { return ref<::Camera>(c().node); }
};

// A rig double: every slot records its call; its view is words 0..11 of the object.
struct FakeRig {
    FakeObject obj{"rig"};
    FakeRig() {}
    CameraView& view() { return ref<CameraView>(obj.addr() + 4); }
    u32 addr() { return obj.addr(); }
    std::vector<u32> slots() {
        std::vector<u32> out;
        for (const auto& c : ktest::calls_of(addr())) out.push_back(c.slot);
        return out;
    }
};

// Puts a rig double into a mode's slot of the camera (the real rig stays alive elsewhere until the
// slot is given back).
struct RigInSlot {
    SharedPtr& slot;
    SharedPtr saved;
    RigInSlot(TestCamera& cam, s32 mode, FakeRig& rig)
        : slot(cam.c().rigs[rig_slot_of_mode(mode)].ptr), saved(slot) {
        slot = {rig.addr(), 0};
    }
    ~RigInSlot() { slot = saved; }
};

inline CameraView view_of(const Vec4& eye, const Vec4& target, const Vec4& up) { return {eye, target, up}; }

// The translation column and the -z axis of the camera node's transform (the look-at result).
struct NodePose {
    float position[3];
    float forward[3];  // the node's -z axis
    float up[3];       // the node's y axis
};
inline NodePose node_pose(u32 node) {
    Transform t;
    f_0036b780(gaddr(&t), 0, 0, 0, sp());
    f_0036c44c(node, gaddr(&t), 0, 0, sp());
    NodePose p{};
    for (int i = 0; i < 3; i++) {
        p.position[i] = t.m[12 + i];
        p.forward[i] = -t.m[8 + i];
        p.up[i] = t.m[4 + i];
    }
    f_0036f3c0(gaddr(&t), 0, 0, 0, sp());
    return p;
}

// ---- a real physics world, the memory hook installed before its first object ----

struct PhysicsWorld {
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    PhysicsWorld() {
        scenetest::ensure_environment();
        f_0003ccd0(0, 0, 0, 0, sp());
        config = std::make_unique<btDefaultCollisionConfiguration>();
        dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
        broadphase = std::make_unique<btDbvtBroadphase>();
        solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                          config.get());
    }
    ~PhysicsWorld() {
        for (auto& o : objects) world->removeCollisionObject(o.get());
        objects.clear();
        shapes.clear();
        world.reset();
        solver.reset();
        broadphase.reset();
        dispatcher.reset();
        config.reset();
    }
    // A static box of half extents h at a point, in the given collision group.
    void box(const btVector3& centre, const btVector3& half, int group = 1, int mask = -1) {
        shapes.push_back(std::make_unique<btBoxShape>(half));
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shapes.back().get());
        btTransform t;
        t.setIdentity();
        t.setOrigin(centre);
        o->setWorldTransform(t);
        world->addCollisionObject(o.get(), group, mask);
        objects.push_back(std::move(o));
    }
    u32 addr() { return gaddr(static_cast<btDynamicsWorld*>(world.get())); }
};

}  // namespace viewtest

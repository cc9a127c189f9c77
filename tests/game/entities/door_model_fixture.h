// A lockable door on the fixture world built from the stand-in pack's door model (written by
// tools/door_model_writer.h): the model read from the writer's bytes, the door built from a
// placement whose model is it, and the door's model holder then bound to the door's clips (read
// from a file of the writer's clips) as a model loaded by name would have it.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../render/memory_file_provider.h"
#include "../scene/m3g_test_util.h"
#include "entity_fixture.h"
#include "game/camera/animation_layout.h"
#include "game/entities/mechanisms/mechanism_layout.h"
#include "hotspot_fixture.h"
#include "tools/door_model_writer.h"

namespace enttest {

// A node below `root` by name, or 0.
inline u32 node_named(u32 root, const std::string& name) {
    const std::u16string w(name.begin(), name.end());
    cu::LocalText t(w.c_str(), sp());
    return lo32(f_00058e54(t.addr(), root, 1, 0, sp()));
}

class ModelDoor {
public:
    // Leaves the test to check that the door found its part (`ok`).
    explicit ModelDoor(TestWorld& w) {
        roots_ = m3gtest::read_bytes(loader_, doormodel::model());
        for (u32 r : roots_)
            if (node_named(r, doormodel::PART_NODE)) model_ = r;
        cvtest::write_bytes(dir_.file(kClipFile), doormodel::clips());
        const std::string path = memfiles::mount(dir_.path(), sp()) + "/" + kClipFile;
        const std::u16string wpath(path.begin(), path.end());
        f_0004c30c(0, 0, 0, 0, sp());  // the start-up's empty cache of animation definitions
        {
            cu::LocalText p(wpath.c_str(), sp());
            f_00051310(gaddr(&clips_), p.addr(), 0, 0, sp());
        }
        door_ = gaddr(std::calloc(1, LOCKABLE_DOOR_SIZE));
        f_00121598(door_, w.addr(), 11, 0, sp());
        table_ = hottest::test_table(door_);
        if (!model_ || !clips_.obj) return;
        ref<u32>(placement_.addr() + 8) = model_;
        entity().placement.ptr.obj = placement_.addr();
        vcall(door_, EntitySlot::Build, 0, 0, 0, sp());
        const u32 holder = entity().model.ptr.obj;
        if (!holder || !d().nodeDoor) return;
        f_0005aaac(holder, gaddr(&clips_), ref<ModelHolder>(holder).node, 0, sp());
        // The clip listener, as the build sets it on the holder's player.
        ref<u32>(ref<ModelHolder>(holder).player.ptr.obj + kPlayerEventListener) = door_ + 8;
        leaves_[0] = node_named(d().nodeDoor, doormodel::LEAF_A);
        leaves_[1] = node_named(d().nodeDoor, doormodel::LEAF_B);
        ok_ = leaves_[0] && leaves_[1];
    }
    ~ModelDoor() {
        entity().placement.ptr.obj = 0;
        f_001212f0(door_, 0, 0, 0, sp());
        std::free(ptr<void>(door_));
        for (u32 r : roots_) scenetest::drop(r);
        shared_release(clips_, sp());
    }
    ModelDoor(const ModelDoor&) = delete;
    ModelDoor& operator=(const ModelDoor&) = delete;

    bool ok() const { return ok_; }
    u32 addr() const { return door_; }
    Entity& entity() { return ref<Entity>(door_); }
    LockableDoor& d() { return ref<LockableDoor>(door_); }
    // The group the door's model is drawn from (the holder's node) and leaf A (0) or B (1).
    u32 shown() { return ref<ModelHolder>(entity().model.ptr.obj).node; }
    u32 leaf(int i) const { return leaves_[i]; }

private:
    static constexpr const char* kClipFile = "door_anim.dat";
    static constexpr u32 kPlayerEventListener = 124;
    m3gtest::Loader loader_;
    std::vector<u32> roots_;
    u32 model_ = 0;
    cvtest::TempDir dir_;
    SharedPtr clips_{0, 0};
    u32 door_ = 0;
    std::unique_ptr<u32[]> table_;
    Placement placement_;
    u32 leaves_[2] = {0, 0};
    bool ok_ = false;
};

}  // namespace enttest

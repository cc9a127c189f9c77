// The set-up of the creature classes on a model of their own: each loads its model (with its
// animation definition beside it) and binds the animation player's motion node to the model's
// node of the class's name, so that the clips' root motion moves the creature.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../render/memory_file_provider.h"
#include "creature_fixture.h"
#include "game/camera/animation/animation_types.h"
#include "game/camera/animation_layout.h"
#include "game/camera/resources/resource_types.h"
#include "game/scene/scene_types.h"
#include "test_support.h"
#include "tools/animation_definition_writer.h"
#include "tools/m3g_writer.h"

namespace {

using namespace crtest;

// A model: a root group with one child group of each given name.
std::vector<uint8_t> model_of(const std::string& root_name, const std::vector<std::string>& names) {
    using namespace m3gw;
    File file;
    std::vector<uint32_t> kids;
    for (const std::string& n : names) {
        NodeRecord r;
        r.object.name(n);
        kids.push_back(file.add(T_GROUP, group(r, {})));
    }
    NodeRecord root;
    root.object.name(root_name);
    file.add(T_GROUP, group(root, kids));
    return file.bytes();
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string name_of(u32 object) {
    const WString& n = ref<WString>(object + offsetof(Object3D, name));
    const char16_t* b = ptr<char16_t>(n.begin);
    return std::string(b, b + (n.end - n.begin) / 2);
}

struct Class {
    const char* name;
    fn_t ctor;
    u32 bytes, type;
    const char *model, *motion_node;
};
const Class kClasses[] = {
    {"exploding", f_00168908, 440, 27, "t27_model", "t27_root"},
    {"anchored", f_0016b50c, 456, 29, "creature_spitter", "root_motion"},
    {"spawner", f_0016efe4, 460, 31, "creature_flyer", "root_motion"},
};

TEST(CreatureClassModels, TheSetUpBindsTheMotionNodeOfItsModel) {
    camtest::ensure_environment();
    for (const Class& c : kClasses) {
        SCOPED_TRACE(c.name);
        cvtest::TempDir dir;
        const cvtest::RunResult r = cvtest::run_in_child([&] {
            mkdir((dir.path() + "/models").c_str(), 0700);
            // A decoy first, so that a name the search cannot read finds nothing rather than the
            // first node.
            write_file(dir.path() + "/models/" + c.model, model_of(c.model, {"decoy", c.motion_node}));
            animdef::Definition d;
            animdef::Clip idle;
            idle.name = "idle";
            d.clips = {idle};
            write_file(dir.path() + "/models/" + c.model + "_anim.dat", animdef::write(d));
            f_0004cfa8(0, 0, 0, 0, sp());  // the definition loader's tables
            const u32 registry = lo32(f_0006030c(0, 0, 0, 0, sp()));
            f_00060bfc(registry, 0, 0, 0, sp());
            const std::string models = memfiles::mount(dir.path(), sp()) + "/models/";
            const std::u16string wide(models.begin(), models.end());
            f_000470b0(registry + offsetof(ResourceRegistry, modelDirectory), gaddr(wide.data()),
                       gaddr(wide.data() + wide.size()), 0, sp());

            CreatureWorld w;
            w.physics();
            const u32 self = cu::global_new(c.bytes, sp());
            c.ctor(self, w.world_addr(), c.type, 0, sp());
            vcall(self, EntitySlot::Build, 0, 0, 0, sp());
            const u32 holder = ref<Entity>(self).model.ptr.obj;
            const u32 player = holder ? ref<ModelHolder>(holder).player.ptr.obj : 0;
            const u32 node = player ? ref<AnimationPlayer>(player).motionNode : 0;
            std::printf("player=%d motion=%s\n", player != 0, node ? name_of(node).c_str() : "-");
            std::fflush(stdout);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string("player=1 motion=") + c.motion_node + "\n") << r.err;
    }
}

}  // namespace

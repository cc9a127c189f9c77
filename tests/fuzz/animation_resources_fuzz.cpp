// Fuzz target of the animation and model resources: the bytes are both a model file and its
// animation definition file in a mounted directory. A scene holder loads the model by name (the
// model file read through the resource registry, the definition read from its file) and its
// player plays every clip, steps, seeks and cross-fades; then the file is registered as a pooled
// model whose copies are handed out. Seeds are definitions from the definition writer and
// animated models from the model writer.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../game/render/memory_file_provider.h"
#include "fuzz_target.h"
#include "game/camera/animation/animation_types.h"
#include "game/camera/resources/resource_types.h"
#include "game/core/heap.h"
#include "host.h"
#include "protos.h"
#include "test_support.h"
#include "tools/animated_model_writer.h"
#include "tools/animation_definition_writer.h"

namespace {

u32 sp() { return ktest::gsp(); }

// A guest string holding a copy of a host text.
struct Text {
    WString s{};
    explicit Text(const std::string& t) {
        const std::u16string w(t.begin(), t.end());
        f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
        f_0003dbb0(gaddr(&s), gaddr(w.data()), gaddr(w.data() + w.size()), 0, sp());
    }
    ~Text() { f_00048dc4(gaddr(&s), 0, 0, 0, sp()); }
    u32 addr() { return gaddr(&s); }
};

struct Environment {
    cvtest::TempDir dir;
    std::string root;
    u32 registry = 0;
    Environment() {
        if (!g_base) cvtest::load_standin();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
        f_00357a58(0, 0, 0, 0, sp());
        mkdir(dir.file("models").c_str(), 0700);
        root = memfiles::mount(dir.path(), sp());
        registry = lo32(f_0006030c(0, 0, 0, 0, sp()));
        f_00060bfc(registry, 0, 0, 0, sp());
        const std::string models = root + "/models/";
        const std::u16string w(models.begin(), models.end());
        f_000470b0(registry + offsetof(ResourceRegistry, modelDirectory), gaddr(w.data()),
                   gaddr(w.data() + w.size()), 0, sp());
    }
};

Environment& environment() {
    static Environment* e = new Environment();
    return *e;
}

void exercise_player(u32 player) {
    AnimationPlayer& p = ref<AnimationPlayer>(player);
    const u32 definition = p.definition.ptr.obj;
    const u32 clips = definition ? ref<AnimationDefinition>(definition).clips.size : 0;
    for (u32 i = 0; i < clips && i < 8; i++) {
        WString name{};
        f_0004d65c(gaddr(&name), definition, i, 0, sp());
        for (u32 options : {0u, PLAY_REVERSE | PLAY_RESTART, PLAY_LOOP | PLAY_CUT}) {
            f_00054594(player, gaddr(&name), options, 0, sp());
            for (s32 dt : {0, 16, 1000, 70000}) f_00053d3c(player, u32(dt), 0, 0, sp());
            for (s32 frames : {-10, -1, 1, 10}) f_0005406c(player, u32(frames), 0, 0, sp());
        }
        f_00053e64(player, gaddr(&name), gaddr(&name), fbits(0.5f), sp());
        f_0005216c(player, gaddr(&name), 0, 0, sp());
        f_00052228(player, gaddr(&name), 0, 0, sp());
        f_00048dc4(gaddr(&name), 0, 0, 0, sp());
    }
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    animdef::Definition d;
    d.blended = true;
    d.nodes = {"mover", "bone0"};
    animdef::Clip walk;
    walk.name = "walk";
    walk.start = 0;
    walk.end = 90;
    walk.events = {{"step", 10}, {"step", 50}};
    walk.ranges = {{"air", 20, 40}};
    animdef::Clip run = walk;
    run.name = "run";
    run.loop = false;
    run.cut_in = false;
    run.root_motion = true;
    d.clips = {walk, run};
    seeds.push_back(animdef::write(d));
    d.blended = false;
    d.extra_headers = 1;
    d.foreign_children = true;
    seeds.push_back(animdef::write(d));
    animmodel::Options o;
    o.submeshes = {"red", "blue"};
    seeds.push_back(animmodel::write(o));
    o.bones = 5;
    o.blend_node = false;
    seeds.push_back(animmodel::write(o));
    return seeds;
}

void fuzz_one(const uint8_t* data, size_t size) {
    Environment& env = environment();
    const std::vector<uint8_t> bytes(data, data + size);
    cvtest::write_bytes(env.dir.file("models/in.m3g"), bytes);
    cvtest::write_bytes(env.dir.file("models/in_anim.dat"), bytes);
    const u32 s = sp();
    f_0004cfa8(0, 0, 0, 0, s);  // the definition is read anew for every input

    alignas(8) SceneHolder holder{};
    f_000599d4(gaddr(&holder), 0, 0, 0, s);
    Text name("in.m3g"), variant("red");
    f_0005f200(gaddr(&holder), name.addr(), 0, 0, s);
    if (holder.player.ptr.obj) exercise_player(holder.player.ptr.obj);
    f_0005ec1c(gaddr(&holder), name.addr(), variant.addr(), 0, s);
    f_0005e7dc(gaddr(&holder), 0, 0, 0, s);

    // the model as a pool: two copies, a hand-out, then the pools dropped again
    ResourceRegistry& r = ref<ResourceRegistry>(env.registry);
    f_00062c38(env.registry, name.addr(), 2, 0, s);
    Text path(env.root + "/models/in.m3g");
    SharedPtr copy{0, 0};
    f_00062574(gaddr(&copy), env.registry, path.addr(), 1, s);
    f_00058740(gaddr(&copy), 0, 0, 0, s);
    OrderedMapWords detached{};
    detached.right = detached.left = gaddr(&detached) + 4;
    f_0005f664(gaddr(&r.modelPools), gaddr(&detached), 0, 0, s);
    f_0005ff68(detached.parent, 0, 0, 0, s);
    // the file cache keeps what it read: empty it with a fresh pair
    f_00060bfc(env.registry, 0, 0, 0, s);
}

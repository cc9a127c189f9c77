// The stand-in pack's pooled models and prepared images as the start-up's loader asks for them:
// the pack mounted under the start-up's roots the way the start-up mounts them, the resource
// registry armed with the start-up's folders, then every pool registered and every image prepared
// by its name from the start-up's tables. Each must come back as a usable object with the
// writer's content, not as the empty pool or absent image a wrong name or path gives.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../game/camera/resources/resource_test_util.h"
#include "game/camera/ordered_tables.h"
#include "game/camera/resources/render_interface.h"
#include "game/gamedata/profile_layout.h"
#include "game/render/renderer2d_types.h"
#include "game/shell/named_objects.h"
#include "pack_files.h"
#include "sanitizer.h"

namespace {

using namespace restest;
namespace sa = standin_assets;

// The game's file system with the disk backend mounted at `point` over a host folder (given with
// its closing slash).
void mount_disk(const std::string& host_dir, const std::u16string& point) {
    SharedPtr backend{0, 0};
    f_003730dc(gaddr(&backend), 0, 0, 0, sp());
    Text root(wide(host_dir)), at(point);
    const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp()));
    ASSERT_NE(fs, 0u);
    ASSERT_EQ(lo32(f_0035ebdc(fs, gaddr(&backend), root.addr(), at.addr(), sp())), 1u);
}

class PackRegistry : public testing::Test {
protected:
    // Each test runs in a child process: the start-up's roots mounted in the file-system service
    // and the armed resource registry are process-wide, and the later tests of this program start
    // the game in children of this process, whose saves would go through those mounts.
    void in_child(const std::function<void()>& body) {
        const cvtest::RunResult r = cvtest::run_in_child(
            [&] {
                prepare();
                if (!testing::Test::HasFailure()) body();
                std::fflush(stdout);
                _exit(testing::Test::HasFailure() ? 1 : 0);
            },
            cvtest::kSanitizerBuild ? 1200 : 120);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    // The pack under the start-up's roots and the registry armed with the start-up's folders.
    void prepare() {
        ensure_environment();
        static bool mounted = false;
        if (!mounted) {
            // As the start-up: the first root at the pack's folder, the others at its data folder.
            const std::string base = std::string(CV_ASSET_PACK) + "/";
            const std::string data = base + sa::narrow(assetnames::kStartupDataSuffix);
            for (size_t i = 0; i < std::size(assetnames::kStartupRootNames); i++)
                mount_disk(i == 0 ? base : data, assetnames::kStartupRootNames[i]);
            mounted = true;
        }
        reg = lo32(f_0006030c(0, 0, 0, 0, sp()));
        f_00060bfc(reg, 0, 0, 0, sp());
        ResourceRegistry& r = ref<ResourceRegistry>(reg);
        assign(r.modelDirectory, sa::narrow(assetnames::kRegistryModelDirectory));
        assign(r.imageDirectory, sa::narrow(assetnames::kRegistryImageDirectory));
        assign(r.imageFallbackDirectory, sa::narrow(assetnames::kRegistryImageFallbackDirectory));
    }
    // The pool registered for a model name, or null.
    const ModelPool* pool(const std::string& name) {
        ResourceRegistry& r = ref<ResourceRegistry>(reg);
        Text path(wide(sa::narrow(assetnames::kRegistryModelDirectory) + name));
        const u32 n = lo32(f_0005f948(gaddr(&r.modelPools), path.addr(), 0, 0, sp()));
        if (n == omap::anchor(gaddr(&r.modelPools))) return nullptr;
        return &ref<ModelPool>(ref<otab::NameNode>(n).value.ptr.obj);
    }
    static u32 node_of(const SharedPtr& instance) {
        return instance.obj ? ref<ModelInstance>(instance.obj).node : 0;
    }
    u32 reg = 0;
};

TEST_F(PackRegistry, EveryStartupPoolGetsItsModelAndItsCopies) {
    in_child([&] {
        for (const NamedPool& entry : kStartupPools) {
            const std::string name = sa::narrow(entry.name);
            SCOPED_TRACE(name);
            EXPECT_EQ(packtest::pack_file(sa::pooled_model_file(entry)), sa::pooled_model(sa::stem(name)))
                << "the pack's file is not the one the writer describes";
            Text text(entry.name);
            f_00062c38(reg, text.addr(), entry.count, entry.flags, sp());
            const ModelPool* p = pool(name);
            ASSERT_NE(p, nullptr);
            const u32 root = node_of(p->prototype.ptr);
            ASSERT_NE(root, 0u) << "the registry read no model root from the pack";
            EXPECT_TRUE(scene::is_a(root, MODEL_ROOT_CLASS, sp()));
            EXPECT_EQ(name_of(root), wide(sa::stem(name)));
            Text mesh(u"mesh");
            EXPECT_NE(lo32(f_00058e54(mesh.addr(), root, 1, 0, sp())), 0u) << "the model's mesh is missing";
            ASSERT_EQ(cu::slot_vector_size(p->instances), entry.count);
            for (u32 i = 0; i < entry.count; i++) {
                const u32 copy = node_of(cu::slot_at(p->instances, i).ptr);
                EXPECT_NE(copy, 0u);
                EXPECT_NE(copy, root) << "a copy is the prototype itself";
            }
        }
        // A name that carries the model folder again names no file: its pool holds no model.
        const std::string doubled =
            sa::narrow(assetnames::kRegistryModelDirectory) + sa::narrow(kStartupPools[0].name);
        Text text(wide(doubled));
        testing::internal::CaptureStderr();
        f_00062c38(reg, text.addr(), 1, 0, sp());
        testing::internal::GetCapturedStderr();
        const ModelPool* p = pool(doubled);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(node_of(p->prototype.ptr), 0u);
    });
}

TEST_F(PackRegistry, EveryPreparedImageIsCachedWithItsPixels) {
    in_child([&] {
        const u32 cache = ref<ResourceRegistry>(reg).fileCache.ptr.obj;
        ASSERT_NE(cache, 0u);
        for (size_t i = 0; i < std::size(kPreparedImages); i++) {
            const char16_t* name = kPreparedImages[i];
            SCOPED_TRACE(sa::narrow(name));
            const sa::Image expected = i == sa::HUD_IMAGE ? sa::hud_image() : sa::prepared_image(i);
            EXPECT_EQ(packtest::pack_file(sa::prepared_image_file(i)), sa::prepared_image_bytes(i));
            Text text(name);
            Text cached(wide(sa::narrow(assetnames::kRegistryImageFallbackDirectory) + sa::narrow(name)));
            f_00061e18(reg, text.addr(), 0, 0, sp());
            EXPECT_EQ(lo32(f_0032bbf4(cache, cached.addr(), 0, 0, sp())), 1u)
                << "preparing left it out of the cache";
            u32 image = 0;
            f_00061a9c(gaddr(&image), reg, text.addr(), 0, sp());
            ASSERT_NE(image, 0u);
            const Image2D& im = ref<Image2D>(image);
            EXPECT_EQ(u32(im.width), expected.width);
            EXPECT_EQ(u32(im.height), expected.height);
            const u32 bytes = lo32(f_00363024(image, 0, 0, 0, sp()));
            ASSERT_EQ(bytes, expected.rgba.size());
            EXPECT_EQ(
                std::memcmp(ptr<u8>(lo32(f_0036300c(image, 0, 0, 0, sp()))), expected.rgba.data(), bytes), 0)
                << "pixels differ from the pack's image";
            drop(image);
        }
    });
}

// The files the first level's start reads through the same roots: each level's scene model by the
// registry's model folder, and the unlock announcer's panel with the frame it draws.
TEST_F(PackRegistry, LevelScenesAndTheAnnouncersPanelLoadWhereTheGameAsksForThem) {
    in_child([&] {
        for (const leveldocs::Level& level : leveldocs::standin_levels()) {
            const std::string scene = level.texts[4];
            SCOPED_TRACE(scene);
            // The first level's scene is the played level's; the others are their rooms'.
            const bool played = level.texts[0] == leveldocs::standin_levels()[0].texts[0];
            const standin_small_level::Room* room = standin_small_level::room_of(level.texts[0]);
            ASSERT_TRUE(played || room);
            EXPECT_EQ(packtest::pack_file(sa::level_scene_file(level)),
                      played ? standin_level::scene(sa::stem(scene))
                             : standin_small_level::scene(*room, sa::stem(scene)));
            Text path(wide(sa::narrow(assetnames::kRegistryModelDirectory) + scene));
            u32 root = 0;
            f_000629b4(gaddr(&root), reg, path.addr(), 0, sp());
            ASSERT_NE(root, 0u) << "the registry read no scene root from the pack";
            EXPECT_TRUE(scene::is_a(root, MODEL_ROOT_CLASS, sp()));
            EXPECT_EQ(name_of(root), wide(sa::stem(scene)));
            drop(root);
        }

        EXPECT_EQ(packtest::pack_file(sa::stored_at(profilekeys::kNotifierAsset)), sa::panel_file());
        Text asset(profilekeys::kNotifierAsset), panel(profilekeys::kNotifierTexture);
        SharedPtr set{0, 0};
        f_0035c844(gaddr(&set), asset.addr(), 0, 0, sp());
        ASSERT_NE(set.obj, 0u) << "the panel's file did not load";
        SharedPtr frame{0, 0};
        f_0035a77c(gaddr(&frame), set.obj, panel.addr(), 0, sp());
        ASSERT_NE(frame.obj, 0u) << "the panel's frame definitions were not read";
        const ImageFrame& f = ref<ImageFrame>(frame.obj);
        EXPECT_NE(f.texture, 0u);
        EXPECT_EQ(f.width, 64);
        EXPECT_EQ(f.height, 16);
        shared_release(frame, sp());
        shared_release(set, sp());
    });
}

// The announcer's first draw loads its panel from the pack and hands the panel frame's texture
// to the render object held by the word the state stack's draw passes (as every state's draw
// reads it), and only on that draw.
TEST_F(PackRegistry, TheAnnouncersFirstDrawHandsItsPanelTextureToTheRenderObject) {
    const cvtest::RunResult r = cvtest::run_in_child([&] {
        prepare();
        u32 taken = 0, takes = 0;
        const u32 camera = scenetest::new_camera();
        ktest::FakeObject render{"render"};
        render.hook = [&](u32 slot, u32 a, u32, u32, u32) -> u64 {
            if (slot == render3d::TAKE_TEXTURE) {
                takes++;
                taken = ref<u32>(a);
            }
            if (slot == render3d::GET_CAMERA) return camera;
            return 0;
        };
        ref<ResourceRegistry>(reg).screenCamera = camera;
        UnlockNotifier n;
        std::memset(&n, 0, sizeof n);  // idle: the draw stops after its first step
        const u32 holder = render.addr();
        f_001fdd30(gaddr(&n), gaddr(&holder), 0, 0, sp());
        Text panel(profilekeys::kNotifierTexture);
        SharedPtr frame{0, 0};
        if (n.asset.ptr.obj) f_0035a77c(gaddr(&frame), n.asset.ptr.obj, panel.addr(), 0, sp());
        const u32 texture = frame.obj ? ref<ImageFrame>(frame.obj).texture : 0;
        const u32 first = takes;
        f_001fdd30(gaddr(&n), gaddr(&holder), 0, 0, sp());
        std::printf("loaded=%d frame=%d takes=%u,%u same=%d\n", n.asset.ptr.obj != 0, texture != 0, first,
                    takes, texture != 0 && taken == texture);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "loaded=1 frame=1 takes=1,1 same=1\n") << r.err;
}

}  // namespace

namespace {

// The HUD's image, once prepared, loads through the registry's loader cache under the path the
// in-game controller reads it by, and gives the frames of the markers the play screen draws: each
// drawn over its whole size (its trimmed rectangle, which the 2D renderer cuts a drawn frame to,
// is the whole frame; without one the marker would shrink to a point) and textured by the whole
// image.
TEST_F(PackRegistry, TheHudsMarkerFramesLoadThroughTheLoaderCache) {
    in_child([&] {
        const u32 cache = ref<ResourceRegistry>(reg).fileCache.ptr.obj;
        ASSERT_NE(cache, 0u);
        Text name(kPreparedImages[sa::HUD_IMAGE]);
        f_00061e18(reg, name.addr(), 0, 0, sp());
        Text file(u"textures/hud.m3g");
        SharedPtr set{0, 0};
        f_0035c7d0(gaddr(&set), file.addr(), cache, 0, sp());
        ASSERT_NE(set.obj, 0u);
        for (const std::string& name : sa::HUD_MARKER_FRAMES) {
            SCOPED_TRACE(name);
            Text key(wide(name));
            SharedPtr frame{0, 0};
            f_0035a77c(gaddr(&frame), set.obj, key.addr(), 0, sp());
            ASSERT_NE(frame.obj, 0u) << "the marker's frame was not read";
            const ImageFrame& f = ref<ImageFrame>(frame.obj);
            EXPECT_NE(f.texture, 0u);
            EXPECT_EQ(u32(f.width), sa::HUD_IMAGE_SIZE);
            EXPECT_EQ(u32(f.height), sa::HUD_IMAGE_SIZE);
            float x0 = 10, y0 = 20, x1 = 10 + float(f.width), y1 = 20 + float(f.height);
            f_00353c3c(frame.obj, gaddr(&x0), gaddr(&y0), gaddr(&x1), StackArgs(sp(), {gaddr(&y1)}).sp);
            EXPECT_EQ(
                std::vector<float>({x0, y0, x1, y1}),
                std::vector<float>({10, 20, 10 + float(sa::HUD_IMAGE_SIZE), 20 + float(sa::HUD_IMAGE_SIZE)}))
                << "the frame's drawn rectangle";
            EXPECT_NE(f.u0, f.u1);
            EXPECT_NE(f.v0, f.v1);
            shared_release(frame, sp());
        }
        shared_release(set, sp());
    });
}

}  // namespace

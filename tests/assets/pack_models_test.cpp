// The stand-in pack's models read back through the game's M3G loader: the notice layout and the
// splash image (a world with a camera and a textured quad whose image holds the pack's pixels)
// and the model viewer's cube (a world with a coloured mesh); and the player's knock-back clips
// beside its model, through the game's animation definitions.
#include <cstring>
#include <string>

#include "../game/camera/animation/animation_test_util.h"
#include "../game/scene/m3g_test_util.h"
#include "game/player/player_asset_names.h"
#include "pack_files.h"

namespace {

using m3gtest::sp;
namespace sa = standin_assets;

class PackModels : public testing::Test {
protected:
    void SetUp() override { scenetest::ensure_environment(); }
};

// The loaded object of the given name, or 0.
u32 named(const m3gtest::Loader& loader, const std::string& name) {
    for (u32 i = 0; i < loader.slots(); i++)
        if (const u32 o = loader.object(i); o && m3gtest::name_of(o) == name) return o;
    return 0;
}

TEST_F(PackModels, ImagesComeBackWithTheirPixels) {
    struct Case {
        const char16_t* file;
        std::string world;
        sa::Image image;
    } cases[] = {{assetnames::kNoticeLayoutFile, "notice", sa::notice_image()},
                 {assetnames::kSplashImageFile, "splash", sa::splash_image()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(sa::narrow(c.file));
        const m3gtest::Bytes file = packtest::pack_file(c.file);
        m3gtest::Loader loader;
        const std::vector<u32> roots = m3gtest::read_bytes(loader, file);
        ASSERT_EQ(roots.size(), 1u) << "the world is the file's only root";
        EXPECT_EQ(m3gtest::name_of(roots[0]), c.world);
        const u32 image = named(loader, c.image.name);
        ASSERT_NE(image, 0u);
        const Image2D& im = ref<Image2D>(image);
        EXPECT_EQ(u32(im.width), c.image.width);
        EXPECT_EQ(u32(im.height), c.image.height);
        EXPECT_EQ(im.format & 0xFF, sa::RGBA_FORMAT);
        const u32 bytes = lo32(f_00363024(image, 0, 0, 0, sp()));
        ASSERT_EQ(bytes, c.image.rgba.size());
        const u8* level = ptr<u8>(lo32(f_0036300c(image, 0, 0, 0, sp())));
        EXPECT_EQ(std::memcmp(level, c.image.rgba.data(), bytes), 0) << "pixels differ from the pack's image";
        // The quad's mesh is textured with that image.
        EXPECT_NE(named(loader, "mesh"), 0u);
        m3gtest::drop_all(roots);
    }
}

TEST_F(PackModels, ViewerModelIsAWorldWithItsMesh) {
    const std::string name = sa::model_file();
    ASSERT_NE(name.find(sa::narrow(assetnames::kModelTest)), std::string::npos) << "the viewer lists it";
    ASSERT_EQ(name.rfind(sa::narrow(assetnames::kModelDir) + "/", 0), 0u) << "in the viewer's folder";
    const m3gtest::Bytes file = packtest::pack_file(name);
    m3gtest::Loader loader;
    const std::vector<u32> roots = m3gtest::read_bytes(loader, file);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(m3gtest::name_of(roots[0]), "standin_cube");
    EXPECT_NE(named(loader, "mesh"), 0u);
    m3gtest::drop_all(roots);
}

// The player's clips beside its model, read through the game's animation definitions: the three
// knock-back clips the player plays when a blow throws it back are there, each running once for a
// fifth of a second (six frames at 30 to the second), so that each end hands over to the next.
TEST(PackPlayerClips, TheKnockBackClipsRunOnceAFifthOfASecondEach) {
    // In a child: the mount of the pack is process-wide.
    const cvtest::RunResult r = cvtest::run_in_child([] {
        [] {
            camtest::ensure_environment();
            f_0004cfa8(0, 0, 0, 0, sp());  // the definitions' cache
            const std::string root = memfiles::mount(CV_ASSET_PACK, sp());
            ASSERT_FALSE(root.empty()) << "the pack is not mounted";
            animtest::Definition d(root + "/" +
                                   sa::stored_at(sa::narrow(assetnames::kRegistryModelDirectory) +
                                                 sa::stem(sa::narrow(playerassets::kModelName)) +
                                                 "_anim.dat"));
            ASSERT_NE(d.h.obj, 0u) << "the player's clips are not in the pack";
            for (const char16_t* name : playerassets::kKnockBackClips) {
                SCOPED_TRACE(sa::narrow(name));
                const ClipDefinition* c = d.clip(name);
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(c->loop, 0);
                EXPECT_EQ(c->endFrame - c->startFrame, 6);
            }
        }();
        std::fflush(stdout);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    });
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace

// Named images: the primary directory before the fallback, a file cached under its fallback path
// served without reading it again, textures sharing one image, preload and eviction, files
// whose first object is no image, missing images and names that climb out of the directories.
#include <cstdio>

#include "resource_test_util.h"

using namespace restest;

namespace {

class Images : public ::testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
    u32 image(const std::u16string& name) {
        Text n(name);
        u32 out = 0;
        f_00061a9c(gaddr(&out), reg.addr, n.addr(), 0, sp());
        return out;
    }
    static u32 first_pixel(u32 img) {
        const u32 pixels = lo32(f_0036300c(img, 0, 0, 0, sp()));
        return pixels ? (u32(ref<u8>(pixels)) << 24) | (u32(ref<u8>(pixels + 1)) << 16) |
                            (u32(ref<u8>(pixels + 2)) << 8) | ref<u8>(pixels + 3)
                      : 0;
    }
    Registry reg;
};

TEST_F(Images, ThePrimaryDirectoryFirstThenTheFallback) {
    reg.files.write("images/both.m3g", image_file("both", 2, 2, 0xFF0000FFu));
    reg.files.write("fallback/both.m3g", image_file("both", 2, 2, 0x00FF00FFu));
    reg.files.write("fallback/only.m3g", image_file("only", 4, 2, 0x0000FFFFu));
    const u32 both = image(u"both.m3g");
    ASSERT_NE(both, 0u);
    EXPECT_EQ(first_pixel(both), 0xFF0000FFu);
    const u32 only = image(u"only.m3g");
    ASSERT_NE(only, 0u);
    EXPECT_EQ(ref<Image2D>(only).width, 4);
    // cached under the fallback path: served without the file
    std::remove(reg.files.dir.file("fallback/only.m3g").c_str());
    const u32 again = image(u"only.m3g");
    EXPECT_EQ(again, only);
    // evicted: read again, and now gone
    Text fallback_path(wide(reg.files.root + "/fallback/only.m3g"));
    f_0006198c(reg.addr, fallback_path.addr(), 0, 0, sp());
    testing::internal::CaptureStderr();
    EXPECT_EQ(image(u"only.m3g"), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[RESOURCE] missing_image=only.m3g"),
              std::string::npos);
    for (u32 o : {both, only, again}) drop(o);
}

TEST_F(Images, TexturesShareTheImageAndPreloadFillsTheCache) {
    reg.files.write("images/pic.m3g", image_file("pic", 2, 2, 0x11223344u));
    Text name(u"pic.m3g"), path(wide(reg.files.root + "/images/pic.m3g"));
    EXPECT_EQ(lo32(f_0032bbf4(reg.r().fileCache.ptr.obj, path.addr(), 0, 0, sp())), 0u);
    f_00061e18(reg.addr, name.addr(), 0, 0, sp());
    EXPECT_EQ(lo32(f_0032bbf4(reg.r().fileCache.ptr.obj, path.addr(), 0, 0, sp())), 1u);
    u32 t1 = 0, t2 = 0;
    f_00061d58(gaddr(&t1), reg.addr, name.addr(), 0, sp());
    f_00061d58(gaddr(&t2), reg.addr, name.addr(), 0, sp());
    ASSERT_NE(t1, 0u);
    ASSERT_NE(t2, 0u);
    EXPECT_NE(t1, t2);
    EXPECT_EQ(ref<Texture2D>(t1).image, ref<Texture2D>(t2).image);
    EXPECT_EQ(ref<Texture2D>(t1).image_filter, 209);  // linear (the level filter depends on the image)
    EXPECT_EQ(scenetest::refs(t1), 1);
    drop(t1);
    drop(t2);
    // a file whose first object is no image
    reg.files.write("images/group.m3g", group_model("g", {}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(image(u"group.m3g"), 0u);
    u32 none = 0;
    Text group_name(u"group.m3g");
    f_00061d58(gaddr(&none), reg.addr, group_name.addr(), 0, sp());
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(image(u"../images/pic.m3g"), 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("refused_name=../images/pic.m3g"), std::string::npos) << err;
}

}  // namespace

// The image export request: its name is the texture name's file stem; the export sends the last
// rows and first columns of the image transposed as ARGB ints, holds the counts to the image,
// refuses images that are not RGBA and always runs its completion callback.
#include "game/screens/image_export.h"

#include <string>
#include <vector>

#include "game/render/renderer2d_types.h"
#include "game/scene/scene_types.h"
#include "game/screens/panel_layout.h"
#include "game/shell/jni_entry.h"
#include "game/ui_toolkit/callbacks.h"
#include "screen_test_util.h"

using namespace screentest;
using namespace screens;

namespace {

// A Java VM double whose environment records what the export hands it.
struct JavaDouble {
    u32 vm[2] = {};
    u32 env[2] = {};
    u32 vm_table[8] = {};
    u32 env_table[240] = {};
    std::vector<u32> ints;
    std::u16string name;
    std::vector<std::string> log;
};
JavaDouble* g_java;
int g_done_calls = 0;

u64 get_env(u32, u32 out, u32, u32, u32) {
    ref<u32>(out) = gaddr(g_java->env);
    return ret(0);
}
u64 find_class(u32, u32 name, u32, u32, u32) {
    g_java->log.push_back(std::string("class ") + ptr<char>(name));
    return ret(0x100);
}
u64 method_id(u32, u32, u32 name, u32, u32) {
    g_java->log.push_back(std::string("method ") + ptr<char>(name));
    return ret(0x200);
}
u64 new_string(u32, u32 units, u32 n, u32, u32) {
    g_java->name.assign(ptr<char16_t>(units), n);
    return ret(0x300);
}
u64 new_int_array(u32, u32 n, u32, u32, u32) {
    g_java->log.push_back("array " + std::to_string(n));
    return ret(0x400);
}
u64 set_region(u32, u32 array, u32 start, u32 n, u32 sp) {
    const u32 from = stack_arg(sp, 0);
    for (u32 i = 0; i < n; ++i) g_java->ints.push_back(ref<u32>(from + 4 * i));
    g_java->log.push_back("region " + std::to_string(array) + " " + std::to_string(start));
    return 0;
}

// CallStaticVoidMethodV: the class, the method and the four words of the argument list.
u64 static_void_v(u32, u32 cls, u32 method, u32 args, u32) {
    std::string line = "static " + std::to_string(cls) + " " + std::to_string(method);
    for (u32 i = 0; i < 4; ++i) line += " " + std::to_string(ref<u32>(args + 4 * i));
    g_java->log.push_back(line);
    return 0;
}
u64 delete_local(u32, u32 ref_, u32, u32, u32) {
    g_java->log.push_back("delete " + std::to_string(ref_));
    return 0;
}

class ImageExportTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        g_java = &java;
        java.vm[0] = gaddr(java.vm_table);
        java.env[0] = gaddr(java.env_table);
        java.vm_table[6] = ktest::stub_of("export_get_env", get_env);
        java.env_table[6] = ktest::stub_of("export_find_class", find_class);
        java.env_table[23] = ktest::stub_of("export_delete_local", delete_local);
        java.env_table[113] = ktest::stub_of("export_method", method_id);
        java.env_table[142] = ktest::stub_of("export_static_void_v", static_void_v);
        java.env_table[163] = ktest::stub_of("export_new_string", new_string);
        java.env_table[179] = ktest::stub_of("export_new_int_array", new_int_array);
        java.env_table[211] = ktest::stub_of("export_set_region", set_region);
        saved_vm = g_java_vm;
        g_java_vm = gaddr(java.vm);
        g_done_calls = 0;
    }
    void TearDown() override { g_java_vm = saved_vm; }

    JavaDouble java;
    u32 saved_vm = 0;
};

// A square image of the format whose pixel (column x, row y) has the bytes {x, y, 0x80 + x, 0xF0 + y}.
u32 image(s32 format, u32 size) {
    const u32 a = storage(sizeof(Image2D));
    f_00363888(a, u32(format), size, size, sp());
    scene::add_ref(a, sp());
    const u32 p = lo32(f_0036300c(a, 0, 0, 0, sp()));
    if (p && format == FORMAT_RGBA)
        for (u32 y = 0; y < size; ++y)
            for (u32 x = 0; x < size; ++x) {
                const u32 px = p + 4 * (y * size + x);
                ref<u8>(px) = u8(x), ref<u8>(px + 1) = u8(y), ref<u8>(px + 2) = u8(0x80 + x),
                ref<u8>(px + 3) = u8(0xF0 + y);
            }
    return a;
}
u32 argb(u32 x, u32 y) { return (0xF0 + y) << 24 | x << 16 | y << 8 | (0x80 + x); }

// A request built without a table of definitions, named after `texture`, whose callback counts.
u32 request(const std::u16string& texture) {
    const u32 r = storage(sizeof(ImageExportRequest));
    CallbackHolder done{};
    done.manager = gaddr(vt_PanelHostChange) | CALLBACK_PLAIN;  // {function, 0, object}
    done.storage[0] = ktest::stub_of("export_done", [](u32, u32, u32, u32, u32) -> u64 {
        ++g_done_calls;
        return 0;
    });
    u32 record = 0;
    WString name = text(texture);
    f_000f8db0(r, gaddr(&record), gaddr(&name), gaddr(&done), sp());
    free_text(name);
    return r;
}

u32 request_with(u32 img, s32 columns, s32 rows) {
    const u32 r = request(u"pics/milestone_03.png");
    ref<ImageExportRequest>(r).image = img;
    ref<ImageExportRequest>(r).columns = columns;
    ref<ImageExportRequest>(r).rows = rows;
    return r;
}

TEST_F(ImageExportTest, TheNameIsTheTexturesFileStemAndNothingIsCopiedWithoutADefinition) {
    struct Case {
        const char16_t* texture;
        const char16_t* name;
    } cases[] = {{u"pics/milestone_03.png", u"milestone_03"}, {u"plain", u"plain"}, {u"a/b.c/d.tga", u"d"}};
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const u32 r = request(c.texture);
        testing::internal::GetCapturedStderr();
        const auto& q = ref<ImageExportRequest>(r);
        EXPECT_EQ(str(q.name), c.name);
        EXPECT_EQ(q.image, 0u);
        EXPECT_EQ(q.columns, -1);
        EXPECT_EQ(q.rows, -1);
        EXPECT_EQ(q.done.manager, gaddr(vt_PanelHostChange) | CALLBACK_PLAIN) << "the callback copied";
    }
}

// A definition found by the texture's name gives the request a copy of its image and its frame's
// width and height as the column and row counts (not the words after them).
TEST_F(ImageExportTest, ADefinitionGivesItsImageAndItsFramesWidthAndHeight) {
    const u32 img = image(FORMAT_RGBA, 4);
    const u32 tex = storage(324);
    f_0036b2e0(tex, img, 0, 0, sp());
    const u32 f = storage(sizeof(ImageFrame));
    auto& frame = ref<ImageFrame>(f);
    frame = {};
    frame.texture = tex;
    frame.width = 3;
    frame.height = 2;
    frame.trim_x = 9;
    frame.trim_y = 7;
    struct Node {
        u32 next;
        WString name;
        SharedPtr frame;
    } node{0, text(u"pics/milestone_03.png"), uielem::owning_shared(f, sp())};
    u32 bucket = gaddr(&node);
    u32 set[4] = {0, gaddr(&bucket), 1, 1};  // one bucket: every name hashes into it
    u32 record = gaddr(set);
    const u32 r = storage(sizeof(ImageExportRequest));
    CallbackHolder done{};
    WString name = text(u"pics/milestone_03.png");
    f_000f8db0(r, gaddr(&record), gaddr(&name), gaddr(&done), sp());
    const auto& q = ref<ImageExportRequest>(r);
    EXPECT_NE(q.image, 0u);
    EXPECT_NE(q.image, img) << "a copy";
    EXPECT_EQ(q.columns, 3);
    EXPECT_EQ(q.rows, 2);
    free_text(name);
}

// The pixels go to Java transposed: word x * b + j is the source pixel of column x, row H - b + j.
TEST_F(ImageExportTest, TheLastRowsAndFirstColumnsGoToJavaTransposedAsArgb) {
    struct Case {
        s32 a, b;            // the request's counts
        u32 sent_a, sent_b;  // what the 4 x 4 image allows
    } cases[] = {{3, 2, 3, 2}, {10, 7, 4, 4}, {-2, 3, 0, 3}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        const u32 r = request_with(image(FORMAT_RGBA, 4), c.a, c.b);
        java.ints.clear();
        java.log.clear();
        java.name.clear();
        g_done_calls = 0;
        f_000f8990(r, 0, 0, 0, sp());
        std::string ints;
        for (u32 v : java.ints) ints += std::to_string(v) + " ";
        std::string log;
        for (const auto& l : java.log) log += l + ";";
        std::string want;
        for (u32 x = 0; x < c.sent_a; ++x)
            for (u32 j = 0; j < c.sent_b; ++j) want += std::to_string(argb(x, 4 - c.sent_b + j)) + " ";
        // The static call gets the name, the array and the two counts (rows first); the local
        // references go afterwards.
        const std::string want_log =
            "class " + std::string(ImageExportJava::kClass) + ";method " + ImageExportJava::kMethod +
            ";array " + std::to_string(c.sent_a * c.sent_b) + ";region 1024 0;static 256 512 768 1024 " +
            std::to_string(c.sent_b) + " " + std::to_string(c.sent_a) + ";delete 1024;delete 768;delete 256;";
        EXPECT_EQ(ints, want) << c.a << "x" << c.b;
        EXPECT_EQ(log, want_log) << c.a << "x" << c.b;
        EXPECT_EQ(std::string(java.name.begin(), java.name.end()), "milestone_03");
        EXPECT_EQ(g_done_calls, 1);
    }
}

TEST_F(ImageExportTest, OnePixelsBytesBecomeItsArgbInt) {
    const u32 img = image(FORMAT_RGBA, 1);
    const u32 p = lo32(f_0036300c(img, 0, 0, 0, sp()));
    ASSERT_NE(p, 0u);
    ref<u32>(p) = 0x44332211;  // red 0x11, green 0x22, blue 0x33, alpha 0x44
    const u32 r = request_with(img, 1, 1);
    f_000f8990(r, 0, 0, 0, sp());
    ASSERT_EQ(java.ints.size(), 1u);
    EXPECT_EQ(java.ints[0], 0x44112233u);
}

TEST_F(ImageExportTest, ARequestWithoutAnRgbaImageSendsNothingAndStillFinishes) {
    for (u32 img : {0u, image(FORMAT_RGB, 4)}) {
        const u32 r = request_with(img, 2, 2);
        g_done_calls = 0;
        testing::internal::CaptureStderr();
        f_000f8990(r, 0, 0, 0, sp());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(java.log.empty());
        EXPECT_EQ(g_done_calls, 1) << "whoever waits for the export goes on";
        EXPECT_NE(err.find("milestone_03"), std::string::npos) << err;
    }
}

}  // namespace

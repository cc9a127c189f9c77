// The GL state tracker against the recording GL: state set through its GlInterface part, the
// context lost, and restore re-creating it call by call in a fresh log; texture records and their
// image copies; the bounds of sub-image copies and what is not recorded.
#include "game/gldevice/gl_tracker.h"

#include <algorithm>
#include <cstring>

#include "gl_device_test_util.h"

using gldtest::f;
using gldtest::gl_call;
using gldtest::sp;

namespace {

class Tracker : public gldtest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        gldtest::FakeDisplay d(alloc_.addr(), 4);
        ASSERT_EQ(lo32(f_003c0134(d.addr(), 3, 0, 0, sp())), 1u);
        obj_ = d.d.gl;
        take_lines();
    }
    void TearDown() override {
        f_003dbb74(obj_, 0, 0, 0, sp());
        vcall(alloc_.addr(), ALLOC_SLOT_FREE, obj_, 0, 0, sp());
        EXPECT_EQ(alloc_.live, 0);
        GlDeviceTest::TearDown();
    }
    GlStateTracker& t() { return ref<GlStateTracker>(obj_); }
    void restore() { vcall(obj_, 205, 0x60005, 0, 0, sp()); }

    ktest::CountingAllocator alloc_;
    u32 obj_ = 0;
};

std::vector<std::string> capability_lines(const std::vector<u32>& enabled) {
    const u32 caps[25] = {0x0BC0, 0x0BE2, 0x0BF2, 0x0B57, 0x0B44, 0x0B71, 0x0BD0, 0x0B60, 0x0B50,
                          0x0B20, 0x809D, 0x0BA1, 0x0B10, 0x8861, 0x8037, 0x803A, 0x809E, 0x809F,
                          0x80A0, 0x0C11, 0x0B90, 0x0DE1, 0x4000, 0x4001, 0x3000};
    std::vector<std::string> out;
    for (u32 c : caps) {
        bool on = std::find(enabled.begin(), enabled.end(), c) != enabled.end();
        out.push_back(std::string(on ? "glEnable(" : "glDisable(") + std::to_string(c) + ")");
    }
    return out;
}

std::vector<std::string> matrix_lines(const GlStateTracker& t, u32 final_mode) {
    std::vector<std::string> out;
    for (u32 m = 0; m < 3; m++) {
        out.push_back("glMatrixMode(" + std::to_string(0x1700 + m) + ")");
        out.push_back("glLoadMatrixf(" + gltest::pstr(t.matrices[m]) + ")");
    }
    out.push_back("glMatrixMode(" + std::to_string(final_mode) + ")");
    return out;
}

std::vector<std::string> client_lines(const char* states) {
    const u32 arrays[5] = {0x8076, 0x8075, 0x8B9C, 0x8078, 0x8074};
    std::vector<std::string> out;
    for (u32 i = 0; i < 5; i++)
        out.push_back(std::string(states[i] == 'E' ? "glEnableClientState(" : "glDisableClientState(") +
                      std::to_string(arrays[i]) + ")");
    return out;
}

template <class... V>
std::vector<std::string> cat(const V&... parts) {
    std::vector<std::string> out;
    (out.insert(out.end(), parts.begin(), parts.end()), ...);
    return out;
}

TEST_F(Tracker, NewTrackerRestoresOnlyCapabilitiesArraysAndMatrices) {
    EXPECT_EQ(t().matrix_mode, 0x1700u);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (auto& m : t().matrices) EXPECT_EQ(std::memcmp(m, identity, 64), 0);
    EXPECT_EQ(t().restored, 1);
    ASSERT_NE(t().texture_head, 0u);
    EXPECT_EQ(ref<TrackedTexture>(t().texture_head).next, 0u);
    vcall(obj_, 204, 0, 0, 0, sp());  // clear restored
    EXPECT_EQ(t().restored, 0);
    restore();
    EXPECT_EQ(t().restored, 1);
    // Nothing was set: no texture environment, texture parameter or clear is re-issued.
    EXPECT_EQ(take_lines(), cat(capability_lines({}), matrix_lines(t(), 0x1700), client_lines("DDDDD")));
}

TEST_F(Tracker, StateSetThenRestoredIntoAFreshContext) {
    const float plane[4] = {1, 0, 0, -2};
    const float fog_colour[4] = {0.5f, 0.25f, 0.125f, 1};
    const float identity_scaled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    gl_call(obj_, GLOP_glEnable, {0x0BE2});
    gl_call(obj_, GLOP_glEnable, {0x0B71});
    gl_call(obj_, GLOP_glDisable, {0x0B71});
    gl_call(obj_, GLOP_glBlendFunc, {0x0302, 0x0303});
    gl_call(obj_, GLOP_glViewport, {0, 0, 480, 320});
    gl_call(obj_, GLOP_glClearColor, {f(0.1f), f(0.2f), f(0.3f), f(1)});
    gl_call(obj_, GLOP_glClear, {0x4100});
    gl_call(obj_, GLOP_glClipPlanef, {0x3001, gaddr(plane)});
    gl_call(obj_, GLOP_glFogfv, {0x0B66, gaddr(fog_colour)});
    gl_call(obj_, GLOP_glLightf, {0x4002, 0x1205, f(8)});
    gl_call(obj_, GLOP_glMaterialf, {0x0405, 0x1601, f(16)});
    gl_call(obj_, GLOP_glTexEnvx, {0x2300, 0x8573, 0x20000});
    gl_call(obj_, GLOP_glTexParameteri, {0x0DE1, 0x2801, 0x2601});
    gl_call(obj_, GLOP_glTexParameterf, {0x0DE1, 0x2800, f(9728)});  // not recorded
    gl_call(obj_, GLOP_glEnableClientState, {0x8074});
    gl_call(obj_, GLOP_glEnableClientState, {0x1234});  // not an array: GL is not called
    gl_call(obj_, GLOP_glMatrixMode, {0x1700});
    gl_call(obj_, GLOP_glLoadMatrixf, {gaddr(identity_scaled)});
    gl_call(obj_, GLOP_glMatrixMode, {0x1701});
    const auto issued = take_lines();
    EXPECT_EQ(std::count(issued.begin(), issued.end(), "glEnableClientState(4660)"), 0);
    EXPECT_EQ(std::memcmp(t().matrices[0], identity_scaled, 64), 0);

    restore();  // into the fresh log: a new context
    const std::string p_fog = gltest::pstr(t().fog.values);
    auto lines = take_lines();
    // The plane goes to GL as doubles in a buffer of the GL layer: its address is not ours.
    ASSERT_GT(lines.size(), 26u);
    EXPECT_EQ(lines[26].rfind("glClipPlane(12289, 0x", 0), 0u) << lines[26];
    lines[26] = "glClipPlane(12289, plane)";
    EXPECT_EQ(lines, cat(capability_lines({0x0BE2}),
                         std::vector<std::string>{
                             "glClearColor(0.1, 0.2, 0.3, 1)",
                             "glClipPlane(12289, plane)",
                             "glFogfv(2918, " + p_fog + ")",
                             "glLightf(16386, 4613, 8)",
                             "glMaterialf(1029, 5633, 16)",
                             "glBlendFunc(770, 771)",
                             "glViewport(0, 0, 480, 320)",
                         },
                         matrix_lines(t(), 0x1701), client_lines("DDDDE"),
                         std::vector<std::string>{
                             "glTexEnvf(8960, 34163, 131072)",
                             "glTexParameterf(3553, 10241, 9729)",
                             "glTexEnvf(8960, 34163, 131072)",
                         }));
}

}  // namespace

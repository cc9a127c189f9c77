// The GL state tracker against the recording GL: state set through its GlInterface part, the
// context lost, and restore re-creating it call by call in a fresh log; texture records and their
// image copies; the bounds of sub-image copies and what is not recorded.
#include "game/gldevice/gl_tracker.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "gl_device_test_util.h"
#include "refusing_heap.h"

using gldtest::f;
using gldtest::gl_call;
using gldtest::sp;

namespace {

// Gives each test a GL object with its state tracker on the recording GL, and checks afterwards
// that every block taken from the counting allocator came back. Tests send calls through gl_call,
// read what reached GL with take_lines, and look straight into the tracker's fields through t().
// Where restore is under test, take_lines must first empty the log of the test's own calls, or
// they would mix with the lines restore sends.
class Tracker : public gldtest::GlDeviceTest {
protected:
    // The display is a local, and only the address of the GL object it was given is kept, so the
    // object outlives it. The low word of the result must be 1 before obj_ means anything. The
    // last take_lines drops whatever creation sent to GL, so a test starts from an empty log.
    void SetUp() override {
        GlDeviceTest::SetUp();
        gldtest::FakeDisplay d(alloc_.addr(), 4);
        ASSERT_EQ(lo32(f_003c0134(d.addr(), 3, 0, 0, sp())), 1u);
        obj_ = d.d.gl;
        take_lines();
    }
    // The object goes in two steps: the first call ends it but leaves its own block, which the
    // second gives back to the allocator. The live count can reach zero only after both. Locals of
    // a test are already destroyed here, so a test that lends the tracker a local allocator must
    // put the old one back itself.
    void TearDown() override {
        f_003dbb74(obj_, 0, 0, 0, sp());
        vcall(alloc_.addr(), ALLOC_SLOT_FREE, obj_, 0, 0, sp());
        EXPECT_EQ(alloc_.live, 0);
        GlDeviceTest::TearDown();
    }
    // Views the object's own memory, not a copy, so a test can change the tracker as well as read
    // it; the allocator tests swap texture_allocator this way.
    GlStateTracker& t() { return ref<GlStateTracker>(obj_); }
    void restore() { vcall(obj_, 205, 0x60005, 0, 0, sp()); }

    // The GL object is itself one of the blocks counted, so during a test live is not zero and has
    // to be compared with an earlier reading.
    ktest::CountingAllocator alloc_;
    u32 obj_ = 0;
};

// Builds the 25 lines restore sends for the capabilities: one for each, glDisable unless it is
// listed in enabled. A value in enabled that is not in the table adds no line, so a mistyped
// capability shows up only as a glDisable where glEnable was meant.
std::vector<std::string> capability_lines(const std::vector<u32>& enabled) {
    // The order is part of the expectation, because logs are compared line by line. It also
    // matches the tracker's caps array: 0x0B50 stands at index 8 here, and the test of unknown
    // capabilities finds it at caps[8].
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

// Builds seven lines: mode and load for each of the three matrices, then the mode that must be
// current at the end. Loading a matrix needs its mode selected first, so without the last line the
// context would be left in mode 0x1702. The addresses are those of the tracker's own matrices, so
// a match also shows that restore loads from them.
std::vector<std::string> matrix_lines(const GlStateTracker& t, u32 final_mode) {
    std::vector<std::string> out;
    for (u32 m = 0; m < 3; m++) {
        out.push_back("glMatrixMode(" + std::to_string(0x1700 + m) + ")");
        out.push_back("glLoadMatrixf(" + gltest::pstr(t.matrices[m]) + ")");
    }
    out.push_back("glMatrixMode(" + std::to_string(final_mode) + ")");
    return out;
}

// Takes one letter for each array, in the order of the table: E for enabled, anything else for
// disabled. The string must have at least five characters. "DDDDE" enables only the last, 0x8074.
std::vector<std::string> client_lines(const char* states) {
    const u32 arrays[5] = {0x8076, 0x8075, 0x8B9C, 0x8078, 0x8074};
    std::vector<std::string> out;
    for (u32 i = 0; i < 5; i++)
        out.push_back(std::string(states[i] == 'E' ? "glEnableClientState(" : "glDisableClientState(") +
                      std::to_string(arrays[i]) + ")");
    return out;
}

// Joins the parts in argument order; the fold over the comma operator runs left to right, which
// the line-by-line comparisons depend on.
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
    // The list starts with a head record that stands for no texture, so an empty list is a head
    // whose next is 0, not a null head.
    ASSERT_NE(t().texture_head, 0u);
    EXPECT_EQ(ref<TrackedTexture>(t().texture_head).next, 0u);
    vcall(obj_, 204, 0, 0, 0, sp());  // clear restored
    EXPECT_EQ(t().restored, 0);
    // The flag was cleared just above, so finding it at 1 again shows that restore sets it and not
    // that it was left over from creation.
    restore();
    EXPECT_EQ(t().restored, 1);
    // Nothing was set: no texture environment, texture parameter or clear is re-issued.
    EXPECT_EQ(take_lines(), cat(capability_lines({}), matrix_lines(t(), 0x1700), client_lines("DDDDD")));
}

// Sets a mixture of state and checks the whole restore log, so a missing, extra or misplaced line
// fails. Restore follows an order of its own and not that of the calls: glBlendFunc is set before
// glClearColor here but comes back after it.
TEST_F(Tracker, StateSetThenRestoredIntoAFreshContext) {
    const float plane[4] = {1, 0, 0, -2};
    const float fog_colour[4] = {0.5f, 0.25f, 0.125f, 1};
    const float identity_scaled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    gl_call(obj_, GLOP_glEnable, {0x0BE2});
    // Enabled and then disabled, so restore must send glDisable(2929): the last state counts, not
    // the fact that the capability was once on.
    gl_call(obj_, GLOP_glEnable, {0x0B71});
    gl_call(obj_, GLOP_glDisable, {0x0B71});
    gl_call(obj_, GLOP_glBlendFunc, {0x0302, 0x0303});
    gl_call(obj_, GLOP_glViewport, {0, 0, 480, 320});
    gl_call(obj_, GLOP_glClearColor, {f(0.1f), f(0.2f), f(0.3f), f(1)});
    // An action and not state: it reaches GL now, but no glClear is expected in the restore log.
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
    // Changing the mode after the load separates two things: the matrix must stay in mirror 0,
    // where it was loaded, while the mode restored last must be 0x1701.
    gl_call(obj_, GLOP_glMatrixMode, {0x1701});
    const auto issued = take_lines();
    EXPECT_EQ(std::count(issued.begin(), issued.end(), "glEnableClientState(4660)"), 0);
    EXPECT_EQ(std::memcmp(t().matrices[0], identity_scaled, 64), 0);

    restore();  // into the fresh log: a new context
    const std::string p_fog = gltest::pstr(t().fog.values);
    auto lines = take_lines();
    // The plane goes to GL as doubles in a buffer of the GL layer: its address is not ours.
    ASSERT_GT(lines.size(), 26u);
    // Index 26 follows from the order: 25 capability lines take 0 to 24 and glClearColor takes 25.
    // The address is replaced by a fixed word so the whole log can still be compared at once.
    EXPECT_EQ(lines[26].rfind("glClipPlane(12289, 0x", 0), 0u) << lines[26];
    lines[26] = "glClipPlane(12289, plane)";
    // The texture environment is expected twice, before and after the texture parameter. The
    // glTexParameterf call made above has no line here, since only the glTexParameteri value was
    // recorded.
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

// Texture records: callers hold record addresses; restore gives each a new GL name and uploads
// its kept images in order; a deleted texture is gone.
TEST_F(Tracker, TexturesAreRecreatedWithTheirImages) {
    u32 names[2] = {};
    gl_call(obj_, GLOP_glGenTextures, {2, gaddr(names)});
    ASSERT_NE(names[0], 0u);
    ASSERT_NE(names[1], 0u);
    EXPECT_NE(names[0], names[1]);
    // The caller's handle is the address of a record, and the GL name is a field inside it. That
    // is why binding names[1] is logged below as glBindTexture(3553, 2).
    EXPECT_EQ(ref<TrackedTexture>(names[1]).name, 2u);
    const u8 red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    const u8 blue[16] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    gl_call(obj_, GLOP_glBindTexture, {0x0DE1, names[1]});
    // Set before the uploads because an image record carries the texture parameters with it:
    // params[0] of the first image is checked below to be this 0x2600.
    gl_call(obj_, GLOP_glTexParameteri, {0x0DE1, 0x2801, 0x2600});
    gl_call(obj_, GLOP_glTexImage2D, {0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, gaddr(red)});
    // Same target and level as the upload before it. The second image does not replace the first:
    // both are kept, and restore sends both in this order.
    gl_call(obj_, GLOP_glTexImage2D, {0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, gaddr(blue)});
    gl_call(obj_, GLOP_glBindTexture, {0x0DE1, names[0]});
    // Deletes the texture that is bound, so the tracker must also drop its binding; a
    // bound_texture left behind would refer to a deleted record.
    gl_call(obj_, GLOP_glDeleteTextures, {1, gaddr(&names[0])});
    EXPECT_EQ(t().bound_texture, 0u);
    // With nothing bound the upload reaches GL and nothing is kept.
    gl_call(obj_, GLOP_glTexImage2D, {0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, gaddr(red)});
    const auto issued = take_lines();
    // Eight calls, eight lines: the tracker adds no GL calls of its own while recording. The fixed
    // indexes below rely on this count.
    ASSERT_EQ(issued.size(), 8u);
    EXPECT_EQ(issued[0].rfind("glGenTextures(2, ", 0), 0u);
    EXPECT_EQ(issued[1], "glBindTexture(3553, 2)");
    EXPECT_EQ(issued[5], "glBindTexture(3553, 1)");
    EXPECT_EQ(issued[6].rfind("glDeleteTextures(1, ", 0), 0u);
    EXPECT_EQ(issued[7], "glTexImage2D(3553, 0, 6408, 2, 2, 0, 6408, 5121, " + gltest::pstr(red) + ")");

    const auto& tex = ref<TrackedTexture>(names[1]);
    // The list is an array of 32-bit record addresses, so the byte distance divided by 4 is the
    // number of images.
    ASSERT_EQ((tex.images_end - tex.images_begin) / 4, 2u);
    const auto& first = ref<TrackedTextureImage>(ref<u32>(tex.images_begin));
    const auto& second = ref<TrackedTextureImage>(ref<u32>(tex.images_begin + 4));
    EXPECT_EQ(std::memcmp(ptr<void>(first.data), red, 16), 0);
    EXPECT_EQ(std::memcmp(ptr<void>(second.data), blue, 16), 0);
    EXPECT_EQ(first.params[0], float(0x2600));
    // The deleted texture was unlinked: the head now leads straight to names[1], which is the last
    // record.
    EXPECT_EQ(ref<TrackedTexture>(t().texture_head).next, names[1]);
    EXPECT_EQ(tex.next, 0u);

    restore();
    auto lines = take_lines();
    // Each image comes back as seven lines: a bind, five parameters and the upload. The address is
    // that of the kept copy, so restore does not need the caller's pixels to be there any more.
    auto image = [&](const TrackedTextureImage& im) {
        return std::vector<std::string>{
            "glBindTexture(3553, 1)",
            "glTexParameteri(3553, 10241, 9728)",
            "glTexParameteri(3553, 10240, 9729)",
            "glTexParameteri(3553, 10242, 10497)",
            "glTexParameteri(3553, 10243, 10497)",
            "glTexParameteri(3553, 33169, 0)",
            "glTexImage2D(3553, 0, 6408, 2, 2, 0, 6408, 5121, " + gltest::pstr(ptr<void>(im.data)) + ")",
        };
    };
    // The texture part is counted from the end of the log: the query for the old name, one
    // glGenTextures, two images of seven lines and a closing parameter make 1 + 1 + 14 + 1 = 17
    // lines.
    EXPECT_EQ(lines[lines.size() - 17], "glIsTexture(2)");
    EXPECT_EQ(lines[lines.size() - 16].rfind("glGenTextures(1, ", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 15, lines.end() - 1), cat(image(first), image(second)));
    EXPECT_EQ(lines.back(), "glTexParameterf(3553, 10241, 9728)");
    EXPECT_EQ(tex.name, 1u);  // the new context's name; the caller's handle is unchanged
}

// Every image kept for a texture is uploaded again, in order, whatever the count: one, two, and
// past each doubling of the image list (3 and 5).
TEST_F(Tracker, EveryKeptImageIsUploadedAgainPastEachGrowth) {
    for (u32 n : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(n);
        u32 name = 0;
        gl_call(obj_, GLOP_glGenTextures, {1, gaddr(&name)});
        gl_call(obj_, GLOP_glBindTexture, {0x0DE1, name});
        std::vector<std::vector<u8>> images;
        for (u32 i = 0; i < n; i++) {
            // The pixel value carries both the round and the position: for n = 3 the images hold
            // 30, 31 and 32. Dividing by 10 gives the round back, which works while a round has at
            // most ten images and 10 * n + i fits a byte.
            images.push_back(std::vector<u8>(4, u8(10 * n + i)));
            gl_call(obj_, GLOP_glTexImage2D,
                    {0x0DE1, 0, 0x1908, 1, 1, 0, 0x1908, 0x1401, gaddr(images[i].data())});
        }
        // Drops the original uploads; left in the log, they would be counted together with those
        // of restore.
        take_lines();
        restore();
        std::vector<u8> uploaded;
        for (const auto& l : take_lines()) {
            if (l.rfind("glTexImage2D(3553, 0, 6408, 1, 1, ", 0) != 0) continue;
            // The address is the last argument. The hexadecimal conversion accepts the 0x prefix
            // and stops at the closing bracket.
            const u32 at = u32(std::stoul(l.substr(l.rfind(", ") + 2), nullptr, 16));
            // Reads the kept copy through the logged address, so this has to happen before the
            // texture is deleted at the end of the round.
            if (ptr<u8>(at)[0] / 10 == n) uploaded.push_back(ptr<u8>(at)[0]);
        }
        std::vector<u8> expected;
        for (const auto& im : images) expected.push_back(im[0]);
        EXPECT_EQ(uploaded, expected);
        // Removes this round's record, so the next round's restore has only its own images to
        // send.
        gl_call(obj_, GLOP_glDeleteTextures, {1, gaddr(&name)});
        take_lines();
    }
}

// Sub-image copies into a kept image: only a rectangle inside the image, of the image's own
// format, is copied; anything else leaves the copy untouched (GL still gets the call).
TEST_F(Tracker, SubImageCopiesStayInsideTheKeptImage) {
    u32 name = 0;
    gl_call(obj_, GLOP_glGenTextures, {1, gaddr(&name)});
    gl_call(obj_, GLOP_glBindTexture, {0x0DE1, name});
    u8 base[4 * 4 * 2] = {};  // 4x4 luminance-alpha
    gl_call(obj_, GLOP_glTexImage2D, {0x0DE1, 0, 0x190A, 4, 4, 0, 0x190A, 0x1401, gaddr(base)});
    const auto& im = ref<TrackedTextureImage>(ref<u32>(ref<TrackedTexture>(name).images_begin));
    u8 patch[64];
    std::memset(patch, 0xAB, sizeof patch);
    // In a 4x4 image, {3, 3, 2, 1} ends at column 5 and {0, 2, 4, 3} at row 5. With x = 0x7FFFFFFF
    // and w = 2 the sum no longer fits 32 signed bits, so a plain test of x + w against the width
    // could be fooled. {-1, 1, 1, 1} would land at byte (4 - 1) * 2 = 6, inside the buffer but in
    // the row above. {2, 3, 2, 1} ends exactly at both edges and is the one that is copied.
    struct Case {
        s32 x, y, w, h;
        u32 format;
        s32 level;
        bool copied;
    } cases[] = {
        {4, 4, 1, 1, 0x190A, 0, false},  {3, 3, 2, 1, 0x190A, 0, false},
        {-1, 0, 1, 1, 0x190A, 0, false}, {0, 0, -1, 1, 0x190A, 0, false},
        {0, 2, 4, 3, 0x190A, 0, false},  {0, 0, 1, 1, 0x1908, 0, false},
        {0, 0, 1, 1, 0x190A, 1, false},  {0x7FFFFFFF, 0, 2, 1, 0x190A, 0, false},
        {-1, 1, 1, 1, 0x190A, 0, false}, {1, -1, 1, 1, 0x190A, 0, false},
        {2, 3, 2, 1, 0x190A, 0, true},
    };
    // Output printed while the cases run is captured and dropped. The loop uses EXPECT and not
    // ASSERT, so the matching Get calls below are reached even when a case fails; a capture left
    // open would break the next one.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        // Clears all 32 bytes before each case, so that changed counts this case alone. The copied
        // case has to stay last, because the checks after the loop read what it left.
        std::memset(ptr<void>(im.data), 0, 32);
        gl_call(obj_, GLOP_glCompressedTexSubImage2D,
                {0x0DE1, u32(c.level), u32(c.x), u32(c.y), u32(c.w), u32(c.h), c.format, 64, gaddr(patch)});
        // Two pixels of two bytes make the 4 expected for the copied case; patch holds no zero
        // byte, so each byte copied is counted.
        u32 changed = 0;
        for (u32 i = 0; i < 32; i++) changed += ptr<u8>(im.data)[i] != 0;
        EXPECT_EQ(changed, c.copied ? 4u : 0u) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // The copied rectangle: row 3, columns 2 and 3.
    EXPECT_EQ(ptr<u8>(im.data)[(3 * 4 + 2) * 2], 0xAB);
    EXPECT_EQ(ptr<u8>(im.data)[(3 * 4 + 3) * 2 + 1], 0xAB);
}

// What is not recorded: unknown capabilities; vector setters keep only their parameter's values.
TEST_F(Tracker, UnknownCapabilitiesAndShortVectors) {
    gl_call(obj_, GLOP_glEnable, {0x0B50});
    gl_call(obj_, GLOP_glEnable, {0x0C60});  // not in the tracker's table
    for (u32 i = 0; i < TRACKER_CAPS; i++) EXPECT_EQ(t().caps[i], i == 8 ? 1 : 0) << i;
    // The 99s lie beyond the values their parameter has: density has one and direction three. If a
    // setter copied four regardless, a 99 would appear in the record where a 0 is expected.
    const float density[4] = {3, 99, 99, 99};
    const float direction[4] = {1, 2, 3, 99};
    const float ambient[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    gl_call(obj_, GLOP_glFogfv, {0x0B62, gaddr(density)});
    gl_call(obj_, GLOP_glLightfv, {0x4001, 0x1204, gaddr(direction)});
    gl_call(obj_, GLOP_glMaterialfv, {0x0408, 0x1200, gaddr(ambient)});
    // Lights are indexed from 0x4000, and index 3376 is the last with a record. This one is
    // checked on both sides: line_width must remain unset, and the call must still reach GL, which
    // the count at the end of the test confirms.
    gl_call(obj_, GLOP_glLightfv, {0x4000 + 3377, 0x1204, gaddr(direction)});  // beyond the records
    EXPECT_EQ(t().line_width.set, 0) << "the light past the records wrote nothing past them";
    gl_call(obj_, GLOP_glLightfv, {0x4002, 0x1200, gaddr(ambient)});
    EXPECT_EQ(std::memcmp(t().lights[2].values, ambient, 16), 0) << "an ambient colour has four values";
    EXPECT_EQ(std::vector<float>(t().fog.values, t().fog.values + 4), (std::vector<float>{3, 0, 0, 0}));
    EXPECT_EQ(std::vector<float>(t().lights[1].values, t().lights[1].values + 4),
              (std::vector<float>{1, 2, 3, 0}));
    // Marks the values as set through the vector call, which restore has to repeat as glLightfv
    // and not as glLightf.
    EXPECT_EQ(t().lights[1].vector, 1);
    EXPECT_EQ(std::memcmp(t().materials[2].values, ambient, 16), 0);
    // The texture environment records the unscaled fixed-point value.
    gl_call(obj_, GLOP_glTexEnvx, {0x2300, 0x8573, 0x20000});
    // 0x20000 would be 2.0 in 16.16 fixed point, but the record holds the integer itself as a
    // float, 131072.
    EXPECT_EQ(t().tex_env[0][15], 131072.0f);
    const auto issued = take_lines();
    EXPECT_EQ(
        std::count(issued.begin(), issued.end(), "glLightfv(19761, 4612, " + gltest::pstr(direction) + ")"),
        1);
}

// Allocations the tracker's texture allocator refuses leave nothing half made: no texture names
// (and no GL names asked for), an upload that reaches GL with no image kept; records refused
// after the names were asked for leave no names and no records.
TEST_F(Tracker, RefusedAllocationsLeaveNoHalfMadeRecords) {
    u32 name = 0;
    gl_call(obj_, GLOP_glGenTextures, {1, gaddr(&name)});
    gl_call(obj_, GLOP_glBindTexture, {0x0DE1, name});
    take_lines();
    gldtest::FailingAllocator refusing;
    // Swapped only after a texture has been made and bound, so the upload below has a record that
    // it would otherwise add an image to.
    const u32 allocator = std::exchange(t().texture_allocator, refusing.addr());
    // Starts at 7 so that the zeros checked below must have been written by the call.
    u32 names[2] = {7, 7};
    gl_call(obj_, GLOP_glGenTextures, {2, gaddr(names)});
    EXPECT_EQ(names[0], 0u);
    EXPECT_EQ(names[1], 0u);
    const u8 red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    gl_call(obj_, GLOP_glTexImage2D, {0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, gaddr(red)});
    t().texture_allocator = allocator;
    EXPECT_EQ(take_lines(), (std::vector<std::string>{"glTexImage2D(3553, 0, 6408, 2, 2, 0, 6408, 5121, " +
                                                      gltest::pstr(red) + ")"}));
    const auto& tex = ref<TrackedTexture>(name);
    EXPECT_EQ(tex.images_end, tex.images_begin) << "no image kept";
    // The records refused after the names' block was lent: no names, the block given back.
    auto& head = ref<TrackedTexture>(t().texture_head);
    // Two allocators take part: the block for the names comes from the tracker's, the texture
    // records from the one held by the list head. Refusing only the second makes the call fail
    // halfway, when the first block is already taken.
    const u32 records = std::exchange(head.allocator, refusing.addr());
    ktest::CountingAllocator lending;
    t().texture_allocator = lending.addr();
    names[0] = names[1] = 7;
    gl_call(obj_, GLOP_glGenTextures, {2, gaddr(names)});
    head.allocator = records;
    t().texture_allocator = allocator;
    EXPECT_EQ(names[0], 0u);
    EXPECT_EQ(names[1], 0u);
    EXPECT_EQ(lending.allocations, 1) << "the names' block";
    EXPECT_EQ(lending.live, 0);
    EXPECT_EQ(head.next, name) << "the list holds only the texture made before";
    EXPECT_EQ(tex.next, 0u);
}

// An image list that cannot grow (the global heap refuses the larger array) keeps what it held:
// the upload reaches GL, the new image record goes back to the texture allocator and the first
// image with its copy is still there for a restore.
TEST_F(Tracker, AnImageListThatCannotGrowKeepsItsImagesAndGivesTheNewRecordBack) {
    u32 name = 0;
    gl_call(obj_, GLOP_glGenTextures, {1, gaddr(&name)});
    gl_call(obj_, GLOP_glBindTexture, {0x0DE1, name});
    // The image records apart from the global heap (the list and its records keep the allocator
    // they were made with).
    const u32 allocator = std::exchange(t().texture_allocator, alloc_.addr());
    // The baseline after the texture was made but before its first image, so later differences
    // count image records alone.
    const int live = alloc_.live;
    const u8 red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    const u8 blue[16] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    gl_call(obj_, GLOP_glTexImage2D, {0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, gaddr(red)});
    const auto& tex = ref<TrackedTexture>(name);
    ASSERT_EQ(tex.images_cap, tex.images_end) << "the list is full: the next image must grow it";
    const u32 list = tex.images_begin;
    take_lines();
    {
        // The refusal lasts for this block only, just long enough for the second upload, which
        // would have to grow the list from one entry to two.
        cvtest::RefusingGlobalHeap refusing(sp());
        gl_call(obj_, GLOP_glTexImage2D, {0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, gaddr(blue)});
    }
    EXPECT_EQ(take_lines(), (std::vector<std::string>{"glTexImage2D(3553, 0, 6408, 2, 2, 0, 6408, 5121, " +
                                                      gltest::pstr(blue) + ")"}));
    EXPECT_EQ(alloc_.live, live + 1) << "the refused image's record is given back";
    // Same address as before: the failed growth neither moved nor released the old array, so the
    // first entry can still be read through it.
    EXPECT_EQ(tex.images_begin, list);
    ASSERT_EQ((tex.images_end - tex.images_begin) / 4, 1u);
    EXPECT_EQ(std::memcmp(ptr<void>(ref<TrackedTextureImage>(ref<u32>(list)).data), red, 16), 0);
    gl_call(obj_, GLOP_glDeleteTextures, {1, gaddr(&name)});
    EXPECT_EQ(alloc_.live, live) << "the kept image's record";
    t().texture_allocator = allocator;
}

// Every call the tracker records, made on a fresh tracker and re-sent by restore into a fresh
// context (the transforms whose matrix the tracker reads back from GL need a real GL: the
// recording GL holds no matrices): the restore log holds the call's own line (pointers shown as P; the floats
// at the first such line's pointer are compared with what was given).
struct Recorded {
    const char* name;
    // Arguments are raw 32-bit words, as gl_call takes them: floats go through f() and pointers
    // through gaddr(). The calls are made in order, so an earlier one can set up state that a
    // later one has to override.
    std::vector<std::pair<GlOp, std::vector<u32>>> calls;
    std::string line;             // the restore's line, pointers as P
    std::vector<float> contents;  // the floats at the line's pointer, when it has one
    bool restored = true;         // false: a call past the records, whose line must not come back
    int nth = 0;                  // which line of that shape (0: the first)
};

// Replaces each address by P, so lines can be compared whatever the addresses are: "glFogfv(2918,
// 0x1234)" becomes "glFogfv(2918, P)" and first receives 0x1234. The caller must set *first to 0
// beforehand, as only a zero is overwritten; with a null first the addresses are just replaced.
std::string without_pointers(const std::string& l, u32* first) {
    std::string out;
    for (size_t i = 0; i < l.size();) {
        if (l.compare(i, 2, "0x") == 0) {
            size_t j = i + 2;
            while (j < l.size() && std::isxdigit(u8(l[j]))) j++;
            if (first && !*first) *first = u32(std::stoul(l.substr(i, j - i), nullptr, 16));
            out += "P";
            i = j;
        } else {
            out += l[i++];
        }
    }
    return out;
}

TEST_F(Tracker, EveryRecordedCallIsReSentByRestore) {
    static const float v4[4] = {0.5f, 0.25f, 2, 1};
    static const float plane[4] = {1, 0, 0, -2};
    static const float m2[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    static const s32 iv[1] = {0x2101};
    // Serves two rows: the 2x2 image reads 2 * 2 * 4 = 16 bytes of it, the compressed 8x8 image is
    // passed with a size of 32.
    static u8 etc[32] = {};
    // The load identity rows load m2 first. A new tracker's matrices are already the identity, so
    // without that step they would pass even if glLoadIdentity recorded nothing.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::vector<float> none;
    using C = std::vector<std::pair<GlOp, std::vector<u32>>>;
    const u32 bind = 0xFFFFFFFF;  // stands for the record glGenTextures returned
    // The line is what restore sends, which can differ from the call made: the integer and
    // fixed-point texture setters all come back as glTexEnvf or glTexParameterf. Contents may be
    // shorter than the array passed, as for the point parameter vector with three values. The clip
    // plane rows give none, because GL receives doubles there and the comparison reads floats.
    const Recorded rows[] = {
        {"enable", C{{GLOP_glEnable, {0x0B71}}}, "glEnable(2929)", none},
        {"disable after enable", C{{GLOP_glEnable, {0x0BE2}}, {GLOP_glDisable, {0x0BE2}}}, "glDisable(3042)",
         none},
        {"alpha func", C{{GLOP_glAlphaFunc, {0x0204, f(0.5f)}}}, "glAlphaFunc(516, 0.5)", none},
        {"clear colour", C{{GLOP_glClearColor, {f(0.1f), f(0.2f), f(0.3f), f(1)}}},
         "glClearColor(0.1, 0.2, 0.3, 1)", none},
        {"clear depth", C{{GLOP_glClearDepthf, {f(0.75f)}}}, "glClearDepth(0.75)", none},
        {"clip plane", C{{GLOP_glClipPlanef, {0x3002, gaddr(plane)}}}, "glClipPlane(12290, P)", none},
        {"colour", C{{GLOP_glColor4f, {f(0.5f), f(0.25f), f(1), f(1)}}}, "glColor4f(0.5, 0.25, 1, 1)", none},
        {"depth range", C{{GLOP_glDepthRangef, {f(0.25f), f(0.75f)}}}, "glDepthRange(0.25, 0.75)", none},
        {"fog", C{{GLOP_glFogf, {0x0B62, f(3)}}}, "glFogf(2914, 3)", none},
        {"fog vector", C{{GLOP_glFogfv, {0x0B66, gaddr(v4)}}}, "glFogfv(2918, P)", {v4, v4 + 4}},
        {"active texture", C{{GLOP_glActiveTexture, {0x84C1}}}, "glActiveTexture(33985)", none},
        {"light model", C{{GLOP_glLightModelf, {0x0B52, f(1)}}}, "glLightModelf(2898, 1)", none},
        {"light model vector",
         C{{GLOP_glLightModelfv, {0x0B53, gaddr(v4)}}},
         "glLightModelfv(2899, P)",
         {v4, v4 + 4}},
        {"light", C{{GLOP_glLightf, {0x4002, 0x1205, f(8)}}}, "glLightf(16386, 4613, 8)", none},
        {"light vector",
         C{{GLOP_glLightfv, {0x4001, 0x1203, gaddr(v4)}}},
         "glLightfv(16385, 4611, P)",
         {v4, v4 + 4}},
        {"line width", C{{GLOP_glLineWidth, {f(2)}}}, "glLineWidth(2)", none},
        {"material", C{{GLOP_glMaterialf, {0x0405, 0x1601, f(16)}}}, "glMaterialf(1029, 5633, 16)", none},
        {"material vector",
         C{{GLOP_glMaterialfv, {0x0404, 0x1201, gaddr(v4)}}},
         "glMaterialfv(1028, 4609, P)",
         {v4, v4 + 4}},
        {"point parameter", C{{GLOP_glPointParameterf, {0x8126, f(2)}}}, "glPointParameterf(33062, 2)", none},
        {"point parameter vector",
         C{{GLOP_glPointParameterfv, {0x8129, gaddr(v4)}}},
         "glPointParameterfv(33065, P)",
         {v4, v4 + 3}},
        {"point size", C{{GLOP_glPointSize, {f(4)}}}, "glPointSize(4)", none},
        {"polygon offset", C{{GLOP_glPolygonOffset, {f(1), f(2)}}}, "glPolygonOffset(1, 2)", none},
        {"blend func", C{{GLOP_glBlendFunc, {0x0302, 0x0303}}}, "glBlendFunc(770, 771)", none},
        {"cull face", C{{GLOP_glCullFace, {0x0404}}}, "glCullFace(1028)", none},
        {"depth func", C{{GLOP_glDepthFunc, {0x0203}}}, "glDepthFunc(515)", none},
        {"depth mask", C{{GLOP_glDepthMask, {0}}}, "glDepthMask(0)", none},
        {"front face", C{{GLOP_glFrontFace, {0x0900}}}, "glFrontFace(2304)", none},
        {"hint", C{{GLOP_glHint, {0x0C50, 0x1102}}}, "glHint(3152, 4354)", none},
        {"logic op", C{{GLOP_glLogicOp, {0x1501}}}, "glLogicOp(5377)", none},
        {"scissor", C{{GLOP_glScissor, {1, 2, 3, 4}}}, "glScissor(1, 2, 3, 4)", none},
        {"shade model", C{{GLOP_glShadeModel, {0x1D00}}}, "glShadeModel(7424)", none},
        {"stencil func", C{{GLOP_glStencilFunc, {0x0207, 1, 0xFF}}}, "glStencilFunc(519, 1, 255)", none},
        {"stencil mask", C{{GLOP_glStencilMask, {0x0F}}}, "glStencilMask(15)", none},
        {"stencil op", C{{GLOP_glStencilOp, {0x1E00, 0x1E01, 0x1E02}}}, "glStencilOp(7680, 7681, 7682)",
         none},
        {"viewport", C{{GLOP_glViewport, {0, 0, 480, 320}}}, "glViewport(0, 0, 480, 320)", none},
        {"load matrix", C{{GLOP_glLoadMatrixf, {gaddr(m2)}}}, "glLoadMatrixf(P)", {m2, m2 + 16}},
        {"load identity",
         C{{GLOP_glLoadMatrixf, {gaddr(m2)}}, {GLOP_glLoadIdentity, {}}},
         "glLoadMatrixf(P)",
         {identity, identity + 16}},
        {"matrix mode", C{{GLOP_glMatrixMode, {0x1702}}}, "glMatrixMode(5890)", none},
        {"client array", C{{GLOP_glEnableClientState, {0x8078}}}, "glEnableClientState(32888)", none},
        {"client array off", C{{GLOP_glEnableClientState, {0x8076}}, {GLOP_glDisableClientState, {0x8076}}},
         "glDisableClientState(32886)", none},
        {"tex env i", C{{GLOP_glTexEnvi, {0x2300, 0x2200, 0x2101}}}, "glTexEnvf(8960, 8704, 8449)", none},
        {"tex env x", C{{GLOP_glTexEnvx, {0x2300, 0x8573, 0x20000}}}, "glTexEnvf(8960, 34163, 131072)", none},
        {"tex env iv", C{{GLOP_glTexEnviv, {0x2300, 0x2200, gaddr(iv)}}}, "glTexEnvf(8960, 8704, 8449)",
         none},
        {"tex env xv", C{{GLOP_glTexEnvxv, {0x2300, 0x2200, gaddr(iv)}}}, "glTexEnvf(8960, 8704, 8449)",
         none},
        {"tex parameter i", C{{GLOP_glTexParameteri, {0x0DE1, 0x2801, 0x2601}}},
         "glTexParameterf(3553, 10241, 9729)", none},
        {"tex parameter x", C{{GLOP_glTexParameterx, {0x0DE1, 0x2802, 0x812F}}},
         "glTexParameterf(3553, 10242, 33071)", none},
        {"tex parameter iv", C{{GLOP_glTexParameteriv, {0x0DE1, 0x2801, gaddr(iv)}}},
         "glTexParameterf(3553, 10241, 8449)", none},
        {"tex parameter xv", C{{GLOP_glTexParameterxv, {0x0DE1, 0x2801, gaddr(iv)}}},
         "glTexParameterf(3553, 10241, 8449)", none},
        {"image",
         C{{GLOP_glBindTexture, {0x0DE1, bind}},
           {GLOP_glTexImage2D, {0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, gaddr(etc)}}},
         "glTexImage2D(3553, 0, 6408, 2, 2, 0, 6408, 5121, P)", none},
        // A compressed image goes back as a compressed one (the emulation decodes it: RGB).
        // The records' edges: the first and last of each kind, and the one past them.
        {"clip plane 0, the first", C{{GLOP_glClipPlanef, {0x3000, gaddr(plane)}}}, "glClipPlane(12288, P)",
         none},
        {"clip plane 5, the last", C{{GLOP_glClipPlanef, {0x3005, gaddr(plane)}}}, "glClipPlane(12293, P)",
         none},
        {"clip plane 6, past them", C{{GLOP_glClipPlanef, {0x3006, gaddr(plane)}}}, "glClipPlane(12294, P)",
         none, false},
        {"light 0, the first", C{{GLOP_glLightf, {0x4000, 0x1205, f(8)}}}, "glLightf(16384, 4613, 8)", none},
        {"light 3376, the last", C{{GLOP_glLightf, {0x4000 + 3376, 0x1205, f(8)}}},
         "glLightf(19760, 4613, 8)", none},
        {"light 3377, past them", C{{GLOP_glLightf, {0x4000 + 3377, 0x1205, f(8)}}},
         "glLightf(19761, 4613, 8)", none, false},
        {"tex env, first slot", C{{GLOP_glTexEnvi, {0x2300, 0x2200, 0x2101}}}, "glTexEnvf(8960, 8704, 8449)",
         none},
        {"tex env, last slot", C{{GLOP_glTexEnvi, {0x8861, 0x8862, 1}}}, "glTexEnvf(34913, 34914, 1)", none},
        {"tex env, no slot", C{{GLOP_glTexEnvi, {0x2300, 0x8863, 1}}}, "glTexEnvf(8960, 34915, 1)", none,
         false},
        {"tex env, another target (kept as no target's)", C{{GLOP_glTexEnvi, {0x8862, 0x2200, 0x2101}}},
         "glTexEnvf(34913, 8704, 8449)", none, false},
        {"capability, the first", C{{GLOP_glEnable, {0x0BC0}}}, "glEnable(3008)", none},
        {"capability, the last", C{{GLOP_glEnable, {0x3000}}}, "glEnable(12288)", none},
        {"material, front and back", C{{GLOP_glMaterialf, {0x0408, 0x1601, f(16)}}},
         "glMaterialf(1032, 5633, 16)", none},
        {"material, a face between the named ones (kept as front and back)",
         C{{GLOP_glMaterialf, {0x0406, 0x1601, f(16)}}}, "glMaterialf(1032, 5633, 16)", none},
        {"client array, the first", C{{GLOP_glEnableClientState, {0x8076}}}, "glEnableClientState(32886)",
         none},
        {"client array, the last", C{{GLOP_glEnableClientState, {0x8074}}}, "glEnableClientState(32884)",
         none},
        {"tex parameter, the last name", C{{GLOP_glTexParameteri, {0x0DE1, 0x8191, 1}}},
         "glTexParameterf(3553, 33169, 1)", none},
        {"tex parameter, no such name", C{{GLOP_glTexParameteri, {0x0DE1, 0x2804, 1}}},
         "glTexParameterf(3553, 10244, 1)", none, false},
        {"load matrix, projection",
         C{{GLOP_glMatrixMode, {0x1701}}, {GLOP_glLoadMatrixf, {gaddr(m2)}}},
         "glLoadMatrixf(P)",
         {m2, m2 + 16},
         true,
         1},
        {"load matrix, texture (the last mirror)",
         C{{GLOP_glMatrixMode, {0x1702}}, {GLOP_glLoadMatrixf, {gaddr(m2)}}},
         "glLoadMatrixf(P)",
         {m2, m2 + 16},
         true,
         2},
        {"load identity, texture",
         C{{GLOP_glMatrixMode, {0x1702}}, {GLOP_glLoadMatrixf, {gaddr(m2)}}, {GLOP_glLoadIdentity, {}}},
         "glLoadMatrixf(P)",
         {identity, identity + 16},
         true,
         2},
        {"matrix mode, the last one set again", C{{GLOP_glMatrixMode, {0x1702}}}, "glMatrixMode(5890)", none,
         true, 1},
        {"compressed image",
         C{{GLOP_glBindTexture, {0x0DE1, bind}},
           {GLOP_glCompressedTexImage2D, {0x0DE1, 1, 0x8D64, 8, 8, 0, 32, gaddr(etc)}}},
         "glTexImage2D(3553, 1, 6407, 8, 8, 0, 6407, 5121, P)", none},
    };
    // Each row gets a tracker of its own, so a line cannot come from state that an earlier row
    // set.
    for (const Recorded& row : rows) {
        SCOPED_TRACE(row.name);
        gldtest::FakeDisplay d(alloc_.addr(), 4);
        ASSERT_EQ(lo32(f_003c0134(d.addr(), 3, 0, 0, sp())), 1u);
        const u32 gl = d.d.gl;
        u32 tex = 0;
        gl_call(gl, GLOP_glGenTextures, {1, gaddr(&tex)});
        take_lines();
        for (const auto& [op, a] : row.calls) {
            std::vector<u32> args = a;
            // Replaces the placeholder in whichever argument it stands, so no row can pass
            // 0xFFFFFFFF as a real value.
            for (u32& v : args) v = v == bind ? tex : v;
            u32 w[12] = {};
            std::copy(args.begin(), args.end(), w);
            // Only the lengths listed have a branch. A new row with, say, five arguments stops the
            // test at FAIL until a branch is added for it.
            const u32 n = u32(args.size());
            // gl_call takes a list: spell the lengths used here.
            if (n == 0)
                gl_call(gl, op, {});
            else if (n == 1)
                gl_call(gl, op, {w[0]});
            else if (n == 2)
                gl_call(gl, op, {w[0], w[1]});
            else if (n == 3)
                gl_call(gl, op, {w[0], w[1], w[2]});
            else if (n == 4)
                gl_call(gl, op, {w[0], w[1], w[2], w[3]});
            else if (n == 6)
                gl_call(gl, op, {w[0], w[1], w[2], w[3], w[4], w[5]});
            else if (n == 8)
                gl_call(gl, op, {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]});
            else if (n == 9)
                gl_call(gl, op, {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8]});
            else
                FAIL() << n << " arguments";
        }
        // Drops the lines of the row's own calls. Those with restored set to false may have
        // reached GL too, and would otherwise be taken for restored ones.
        take_lines();
        vcall(gl, 205, 0x60005, 0, 0, sp());
        // The row's line of that shape is the one compared (the first: the model-view matrix among
        // the three).
        bool found = false;
        // Counts only lines of the row's shape, since the tests before the increment skip the
        // others. The projection matrix is the second glLoadMatrixf(P), so nth = 1 passes over the
        // model-view one. For glMatrixMode(5890) the first match merely selects the mode for
        // loading the texture matrix, and the second is the recorded mode.
        int seen = 0;
        for (const auto& l : take_lines()) {
            u32 p = 0;
            if (found || without_pointers(l, &p) != row.line || seen++ != row.nth) continue;
            found = true;
            // Reads through the logged address into memory the tracker still owns, so the
            // comparison must come before the object is ended below.
            for (size_t i = 0; i < row.contents.size(); i++)
                EXPECT_NEAR(ptr<float>(p)[i], row.contents[i], 1e-5) << i;
        }
        // Works both ways: a recorded call must have been found, and one past the records must not
        // have been.
        EXPECT_EQ(found, row.restored) << row.line;
        f_003dbb74(gl, 0, 0, 0, sp());
        vcall(alloc_.addr(), ALLOC_SLOT_FREE, gl, 0, 0, sp());
    }
}

}  // namespace

// Texture upload and the material colour over the recording GL: a new mipmapped texture, a dirty
// band re-uploaded row by row, a wrap change costing one parameter call, a compressed single-level
// chain; and the three ways the material colour reaches GL (current colour, lighting ambient,
// colour unit).
#include <cstring>

#include "renderer3d_test_util.h"

using namespace r3test;
using scenetest::drop;

namespace {

class Textures : public RendererTest {
protected:
    u32 image(u32 format, s32 w, s32 h) {
        const u32 i = scene::allocate_object(sizeof(Image2D), sp());
        f_00363888(i, format, u32(w), u32(h), sp());
        scene::add_ref(i, sp());
        return i;
    }
    u32 texture(u32 img) {
        const u32 t = scene::allocate_object(sizeof(Texture2D), sp());
        f_0036b2e0(t, img, 0, 0, sp());
        scene::add_ref(t, sp());
        return t;
    }
    std::vector<std::string> uploads(const std::vector<std::string>& lines) {
        return only(lines, {"glTexImage2D", "glTexSubImage2D", "glCompressedTex", "glTexParameter",
                            "glGenTextures", "glPixelStorei"});
    }
};

TEST_F(Textures, NewTextureThenDirtyBandThenWrapChange) {
    const u32 img = image(101, 64, 64);  // RGB565 with levels
    const u32 tex = texture(img);
    take_lines();
    f_00378274(rend(), tex, 0, 0, sp());
    auto lines = uploads(take_lines());
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0].rfind("glGenTextures(1, ", 0), 0u);
    EXPECT_EQ(lines[5], "glPixelStorei(3317, 2)");
    const s32 levels = ref<Image2D>(img).level_count;
    EXPECT_EQ(only(lines, {"glTexImage2D"}).size(), size_t(levels));
    EXPECT_EQ(
        only(lines, {"glTexImage2D"})[0].rfind("glTexImage2D(3553, 0, 6407, 64, 64, 0, 6407, 33635, ", 0),
        0u);
    const GlTextureRecord& rec = ref<GlTextureRecord>(ref<Image2D>(img).binding);
    EXPECT_NE(rec.name, 0u);
    EXPECT_EQ(rec.renderer, rend());
    EXPECT_EQ(rec.size_estimate, 64 * 64 * 2);  // one stored level: no share for a chain
    EXPECT_EQ(r().records_next, ref<Image2D>(img).binding);

    // Rows 0-9 changed: level 0 uploads rows 54-63 (GL counts rows from the bottom) from row 54.
    const s32 band[4] = {0, 0, 64, 10};
    f_003630d0(img, gaddr(band), 0, 0, sp());
    f_00378274(rend(), tex, 0, 0, sp());
    lines = only(take_lines(), {"glTexSubImage2D", "glTexImage2D"});
    const u32 level0 = lo32(f_0036300c(img, 0, 0, 0, sp()));
    ASSERT_EQ(lines.size(), size_t(levels));
    EXPECT_EQ(lines[0], "glTexSubImage2D(3553, 0, 0, 54, 64, 10, 6407, 33635, " +
                            gltest::pstr(ptr<void>(level0 + 64 * 2 * 54)) + ")");
    EXPECT_EQ(lo32(f_0036316c(img, 0, 0, 0, sp())), 0u);  // consumed

    // Only the wrap mode changes: one parameter call.
    f_0036b0f0(tex, 240, 241, 0, sp());
    f_00378274(rend(), tex, 0, 0, sp());
    EXPECT_EQ(uploads(take_lines()), (std::vector<std::string>{"glTexParameteri(3553, 10242, 33071)"}));
    drop(tex);
    drop(img);
}

// Seen at the device: nine levels from 256 down to 1, all from level 0's data, the byte count
// falling to 32 and staying there.
TEST_F(Textures, CompressedSingleLevelChainRepeatsLevelZero) {
    const u32 img = image(124 | 0x8000, 256, 256);  // 4 bpp compressed, one stored level
    struct Upload {
        u32 level, format, width, height, bytes, data;
    };
    std::vector<Upload> seen;
    ktest::FakeObject device("device");
    device.hook = [&](u32 slot, u32, u32 level, u32 format, u32 stack) -> u64 {
        if (slot == dev::GEN_TEXTURES) ref<u32>(level) = 77;  // (n, names)
        if (slot == dev::COMPRESSED_TEX_IMAGE_2D)
            seen.push_back({level, format, stack_arg(stack, 0), stack_arg(stack, 1), stack_arg(stack, 3),
                            stack_arg(stack, 4)});
        return ret(0);
    };
    f_0037768c(rend(), device.addr(), img, gl::LINEAR,
               StackArgs(sp(), {gl::LINEAR, gl::REPEAT, gl::REPEAT}).sp);
    ASSERT_EQ(seen.size(), 9u);
    const u32 data = lo32(f_0036300c(img, 0, 0, 0, sp()));
    const u32 bytes0 = lo32(f_00363024(img, 0, 0, 0, sp()));
    for (u32 i = 0; i < 9; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].level, i);
        EXPECT_EQ(seen[i].format, 0x8C00u);
        EXPECT_EQ(seen[i].width, 256u >> i);
        EXPECT_EQ(seen[i].height, 256u >> i);
        EXPECT_EQ(seen[i].bytes, i == 0 ? bytes0 : std::max(bytes0 >> (2 * i), 32u));
        EXPECT_EQ(seen[i].data, data);
    }
    EXPECT_EQ(ref<GlTextureRecord>(ref<Image2D>(img).binding).size_estimate, 256 * 256 / 2);
    drop(img);
}

// A device that gives no texture name (no GL behind it) leaves the image without one, and every
// upload tries again: the record joins the renderer's list only with a name, and then once, so
// forgetting every texture (the pause) walks the list to its end.
TEST_F(Textures, AnUploadWithoutANameLinksTheRecordOnce) {
    const u32 img = image(99, 4, 4);
    ktest::FakeObject device("device");
    device.hook = [&](u32, u32, u32, u32, u32) -> u64 { return ret(0); };  // names stay 0
    for (int i = 0; i < 3; i++)
        f_0037768c(rend(), device.addr(), img, gl::LINEAR, StackArgs(sp(), {gl::LINEAR, gl::REPEAT, gl::REPEAT}).sp);
    const u32 head = rend() + offsetof(GlesRenderer, records_next);
    const u32 rec = ref<Image2D>(img).binding;
    EXPECT_EQ(r().records_next, head);  // no GL texture, nothing to forget
    EXPECT_EQ(r().records_prev, head);
    f_00375cac(rend(), 0, 0, 0, sp());
    // With a name the record joins the list once, however often the image is uploaded.
    device.hook = [&](u32 slot, u32, u32 names, u32, u32) -> u64 {
        if (slot == dev::GEN_TEXTURES) ref<u32>(names) = 31;
        return ret(0);
    };
    for (int i = 0; i < 3; i++)
        f_0037768c(rend(), device.addr(), img, gl::LINEAR, StackArgs(sp(), {gl::LINEAR, gl::REPEAT, gl::REPEAT}).sp);
    EXPECT_EQ(r().records_next, rec);
    EXPECT_EQ(ref<GlTextureRecord>(rec).next, head);
    EXPECT_EQ(r().records_prev, rec);
    f_00375cac(rend(), 0, 0, 0, sp());
    EXPECT_EQ(r().records_next, head);
    EXPECT_EQ(ref<GlTextureRecord>(rec).renderer, 0u);
    drop(img);
}

// ---- material colour ----

class MaterialColour : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        positions_ = float_array(3, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0});
        colours_ = float_array(3, 4, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        vb_ = vertex_buffer(positions_);
        r().white_texture = 9;
    }
    void TearDown() override {
        for (u32 o : {vb_, positions_, colours_}) drop(o);
        RendererTest::TearDown();
    }
    std::vector<std::string> apply(u32 app, float alpha, bool per_vertex) {
        f_0036e8d8(vb_, per_vertex ? colours_ : 0, 0, 0, sp());
        take_lines();
        f_0037a2f4(rend(), vb_, app, 0, StackArgs(sp(), {fbits(alpha)}).sp);
        return take_lines();
    }
    u32 positions_ = 0, colours_ = 0, vb_ = 0;
};

TEST_F(MaterialColour, PlainLightingAndColourUnitPaths) {
    // No per-vertex colours: the current colour.
    auto lines = apply(0, 0.5f, false);
    EXPECT_EQ(lines.back(), "glColor4f(1, 1, 1, 0.5)");
    // Per-vertex colours, opaque white: nothing to tint.
    const u32 app = appearance(0);
    lines = apply(app, 1.0f, true);
    EXPECT_TRUE(only(lines, {"glEnable(2896)", "glLightModelfv", "glTexEnv"}).empty());
    EXPECT_EQ(lines.back(), "glColor4f(1, 1, 1, 1)");
    // Per-vertex colours, grey and opaque: lighting with the colour as ambient.
    ref<Appearance>(app).colour[0] = ref<Appearance>(app).colour[1] = ref<Appearance>(app).colour[2] = 0.5f;
    lines = apply(app, 1.0f, true);
    const std::vector<std::string> tail(lines.end() - 3, lines.end());
    EXPECT_EQ(tail[0], "glEnable(2896)");
    EXPECT_EQ(tail[1].rfind("glLightModelfv(2899, ", 0), 0u);
    EXPECT_EQ(tail[2], "glColor4f(1, 1, 1, 1)");
    EXPECT_EQ(std::vector<float>(r().material_colour, r().material_colour + 4),
              (std::vector<float>{0.5f, 0.5f, 0.5f, 1}));
    // Per-vertex colours and alpha 0.5 with unit 0 textured: the colour unit is unit 1.
    const u32 img = held(f_00363888(scene::allocate_object(sizeof(Image2D), sp()), 99, 4, 4, sp()));
    const u32 tex = scene::allocate_object(sizeof(Texture2D), sp());
    f_0036b2e0(tex, img, 0, 0, sp());
    scene::add_ref(tex, sp());
    f_00360c90(app, 0, tex, 0, sp());
    lines = apply(app, 0.5f, true);
    EXPECT_EQ(r().colour_unit, 1);
    EXPECT_EQ(r().colour_unit_on, 1);
    EXPECT_EQ(ref<u32>(r().current_textures + 4), STALE);
    const auto unit = only(lines, {"glActiveTexture", "glBindTexture", "glTexEnvi"});
    ASSERT_EQ(unit.size(), 9u);
    EXPECT_EQ(unit[0], "glActiveTexture(33985)");
    EXPECT_EQ(unit[1], "glBindTexture(3553, 9)");
    EXPECT_EQ(unit[2], "glTexEnvi(8960, 8704, 34160)");
    EXPECT_EQ(unit[8], "glTexEnvi(8960, 34185, 34166)");
    EXPECT_EQ(only(lines, {"glTexEnvfv"}).size(), 1u);
    // The unit stays set up: the next translucent draw only updates the colour.
    lines = apply(app, 0.25f, true);
    EXPECT_TRUE(only(lines, {"glTexEnvi", "glBindTexture"}).empty());
    // endFrame releases it.
    f_0037754c(rend(), 0, 0, 0, sp());
    EXPECT_EQ(r().colour_unit, -1);
    drop(tex);
    drop(img);
    drop(app);
}

}  // namespace

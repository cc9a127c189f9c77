// Texture units of a draw over the recording GL: each unit of the appearance set up on its own
// (also when both hold one texture), a unit without a texture turned off, a current texture
// costing nothing, texture matrices from the texture's transform, the coordinates' scale and
// bias and the appearance's offset and rotation; the filters, wraps and environment of a texture;
// the upload of every pixel format, partial updates and mipmap levels.
#include <array>
#include <cctype>
#include <cstring>

#include "renderer3d_test_util.h"

using namespace r3test;
using scenetest::drop;

namespace {

// The matrices GL was given to load or multiply, in order (the log shows only their address).
struct Matrix {
    std::string how;
    std::array<float, 16> m;
    bool operator==(const Matrix&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Matrix& x) {
    o << x.how << " {";
    for (float v : x.m) o << " " << v;
    return o << " }";
}
std::vector<Matrix>& matrices() {
    static std::vector<Matrix> v;
    return v;
}
decltype(dgl_glLoadMatrixf) log_load, log_mult;
void APIENTRY record_load(const GLfloat* m) {
    matrices().push_back({"load", {}});
    std::memcpy(matrices().back().m.data(), m, sizeof(float) * 16);
    log_load(m);
}
void APIENTRY record_mult(const GLfloat* m) {
    matrices().push_back({"mult", {}});
    std::memcpy(matrices().back().m.data(), m, sizeof(float) * 16);
    log_mult(m);
}
std::vector<Matrix> take_matrices() { return std::exchange(matrices(), {}); }

Matrix load(std::array<float, 16> m) { return {"load", m}; }
Matrix mult(std::array<float, 16> m) { return {"mult", m}; }
// The scale and bias matrix of a unit's coordinates (with the appearance's offset in x and y).
std::array<float, 16> scale_bias(float s, float x, float y, float z) {
    return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, x, y, z, 1};
}
constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Lines with every address written as "@".
std::vector<std::string> without_addresses(std::vector<std::string> lines) {
    for (std::string& l : lines)
        for (size_t at; (at = l.find("0x")) != std::string::npos;) {
            size_t end = at + 2;
            while (end < l.size() && std::isxdigit(static_cast<unsigned char>(l[end]))) end++;
            l.replace(at, end - at, "@");
        }
    return lines;
}
std::vector<std::string> cat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
std::string on_unit(const char* call, u32 u) {
    return std::string(call) + "(" + std::to_string(0x84C0 + u) + ")";
}
// A unit's coordinates switched on and pointed at its array, then its texture matrix selected.
std::vector<std::string> coords_on(u32 u) {
    return {on_unit("glClientActiveTexture", u), "glEnableClientState(32888)",
            "glTexCoordPointer(2, 5126, 8, @)"};
}
std::vector<std::string> matrix_of(u32 u) { return {on_unit("glActiveTexture", u), "glMatrixMode(5890)"}; }
// The first upload of a 4 x 4 RGB image with a texture's default filters and wraps.
const std::vector<std::string> kFirstUpload = {"glGenTextures(1, @)",
                                               "glBindTexture(3553, 1)",
                                               "glTexParameteri(3553, 10240, 9728)",
                                               "glTexParameteri(3553, 10241, 9728)",
                                               "glTexParameteri(3553, 10242, 10497)",
                                               "glTexParameteri(3553, 10243, 10497)",
                                               "glPixelStorei(3317, 1)",
                                               "glTexImage2D(3553, 0, 6407, 4, 4, 0, 6407, 5121, @)"};
const std::vector<std::string> kModulate = {"glTexEnvi(8960, 8704, 8448)"};
const std::vector<std::string> kTextureOn = {"glEnable(3553)"};

class TextureUnits : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        log_load = dgl_glLoadMatrixf;
        log_mult = dgl_glMultMatrixf;
        take();
        matrices().clear();
    }
    void TearDown() override {
        for (u32 o : owned_) drop(o);
        RendererTest::TearDown();
    }
    u32 keep(u32 o) {
        owned_.push_back(o);
        return o;
    }
    u32 image(u32 format, s32 w, s32 h) {
        const u32 i = scene::allocate_object(sizeof(Image2D), sp());
        f_00363888(i, format, u32(w), u32(h), sp());
        scene::add_ref(i, sp());
        return keep(i);
    }
    u32 texture(u32 img) {
        const u32 t = scene::allocate_object(sizeof(Texture2D), sp());
        f_0036b2e0(t, img, 0, 0, sp());
        scene::add_ref(t, sp());
        return keep(t);
    }
    // A vertex buffer whose units 0 and 1 have coordinates (three vertices) with this scale and bias.
    u32 coords_buffer(float scale, std::array<float, 3> bias) {
        const u32 vb = keep(vertex_buffer(keep(float_array(3, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}))));
        for (u32 u = 0; u < 2; u++) {
            coords_[u] = keep(float_array(3, 2, {0, 0, 1, 0, 0, 1}));
            f_0036ebd8(vb, u, coords_[u], f(scale), StackArgs(sp(), {gaddr(bias.data())}).sp);
        }
        return vb;
    }
    u32 appearance_with(u32 t0, u32 t1) {
        const u32 a = keep(appearance(0));
        f_00360c90(a, 0, t0, 0, sp());
        f_00360c90(a, 1, t1, 0, sp());
        return a;
    }
    void apply(u32 app, u32 vb) { f_0037b2c4(rend(), app, vb, 0, sp()); }
    // The log's lines so far (the log starts again, with the matrices still recorded).
    std::vector<std::string> take() {
        auto out = take_lines();
        dgl_glLoadMatrixf = record_load;
        dgl_glMultMatrixf = record_mult;
        return out;
    }
    std::vector<std::string> lines() { return without_addresses(take()); }
    // The texture-coordinate pointer of unit u's array in the last coordinate buffer.
    std::string coords_line(u32 u) {
        const u32 data = lo32(f_0036d4f4(coords_[u], 0, 0, 0, sp()));
        return "glTexCoordPointer(2, 5126, 8, " + gltest::pstr(ptr<void>(data)) + ")";
    }

    std::vector<u32> owned_;
    u32 coords_[2] = {};
};

// Both units are set up, the second first, each with its own coordinates and texture matrix and
// its own binding, also when they hold one texture: the second unit's binding does not stand for
// the first's. Drawn again, nothing has changed and GL hears nothing.
TEST_F(TextureUnits, EachUnitIsSetUpOnItsOwnAlsoWhenBothHoldOneTexture) {
    const u32 t = texture(image(99, 4, 4));
    const u32 app = appearance_with(t, t);
    const u32 vb = coords_buffer(1, {0, 0, 0});
    apply(app, vb);
    const auto seen = take();
    EXPECT_EQ(only(seen, {"glTexCoordPointer"}), (std::vector<std::string>{coords_line(1), coords_line(0)}));
    EXPECT_EQ(without_addresses(seen), cat({coords_on(1),
                                            matrix_of(1),
                                            {"glLoadMatrixf(@)"},
                                            kFirstUpload,
                                            kModulate,
                                            kTextureOn,
                                            coords_on(0),
                                            matrix_of(0),
                                            {"glLoadMatrixf(@)"},
                                            {"glBindTexture(3553, 1)"},
                                            kModulate,
                                            kTextureOn}));
    EXPECT_EQ(take_matrices(), (std::vector<Matrix>{load(kIdentity), load(kIdentity)}));
    for (u32 u = 0; u < 2; u++) {
        EXPECT_EQ(r().unit_texture_on[u], 1) << u;
        EXPECT_EQ(r().tex_coord_array_on[u], 1) << u;
    }
    apply(app, vb);
    EXPECT_EQ(lines(), std::vector<std::string>{});
}

// A unit the appearance leaves empty is turned off, texture and coordinates, once; the unit that
// carries the material colour keeps its texture on. (The state cache below drops the selection of
// a unit that is already selected.)
TEST_F(TextureUnits, AUnitWithoutATextureIsTurnedOffOnceButTheColourUnitKeepsItsTexture) {
    for (s32 colour_unit : {-1, 1}) {
        SCOPED_TRACE(colour_unit);
        const u32 t = texture(image(99, 4, 4));
        const u32 vb = coords_buffer(1, {0, 0, 0});
        apply(appearance_with(t, t), vb);
        take();
        r().colour_unit = colour_unit;
        const u32 one = appearance_with(t, 0);
        apply(one, vb);
        const std::vector<std::string> coords_off = {on_unit("glClientActiveTexture", 1),
                                                     "glDisableClientState(32888)"};
        // Unit 0 keeps its texture; the new appearance's (zero) offset is taken into its matrix.
        if (colour_unit == 1)
            EXPECT_EQ(lines(), cat({coords_off, {"glMatrixMode(5890)", "glLoadMatrixf(@)"}}));
        else
            EXPECT_EQ(lines(), cat({{on_unit("glActiveTexture", 1), "glDisable(3553)"},
                                    coords_off,
                                    matrix_of(0),
                                    {"glLoadMatrixf(@)"}}));
        EXPECT_EQ(r().unit_texture_on[1], colour_unit == 1 ? 1 : 0);
        EXPECT_EQ(r().tex_coord_array_on[1], 0);
        apply(one, vb);
        EXPECT_EQ(lines(), std::vector<std::string>{});
        r().colour_unit = -1;
    }
}

// The texture's own transform is loaded first and the coordinates' scale and bias multiplied
// onto it; such a texture is set up again at every draw. Without a transform the scale and bias
// matrix is loaded alone, and the appearance's offset and rotation follow it.
TEST_F(TextureUnits, TextureMatricesAreTheTransformThenTheScaleAndBiasThenTheRotation) {
    const u32 moved = texture(image(99, 4, 4));
    f_0036bc00(moved, f(0.5f), f(0.25f), 0, sp());
    const u32 plain = texture(image(99, 4, 4));
    const u32 vb = coords_buffer(2, {0.125f, 0.375f, 0});
    const u32 app = appearance_with(moved, plain);
    apply(app, vb);
    std::array<float, 16> moved_m = kIdentity;
    moved_m[12] = 0.5f, moved_m[13] = 0.25f;
    const auto sb = scale_bias(2, 0.125f, 0.375f, 0);
    EXPECT_EQ(take_matrices(), (std::vector<Matrix>{load(sb), load(moved_m), mult(sb)}));
    EXPECT_EQ(
        only(lines(), {"glMatrixMode", "glLoadMatrixf", "glMultMatrixf", "glRotatef", "glActiveTexture"}),
        (std::vector<std::string>{on_unit("glActiveTexture", 1), "glMatrixMode(5890)", "glLoadMatrixf(@)",
                                  on_unit("glActiveTexture", 0), "glMatrixMode(5890)", "glLoadMatrixf(@)",
                                  "glMultMatrixf(@)"}));
    // Drawn again: the moved texture is set up once more, the plain one not.
    apply(app, vb);
    EXPECT_EQ(take_matrices(), (std::vector<Matrix>{load(moved_m), mult(sb)}));
    EXPECT_EQ(only(lines(), {"glBindTexture"}), (std::vector<std::string>{"glBindTexture(3553, 2)"}));

    // An appearance that shifts and turns the plain texture on unit 0.
    const u32 turned = appearance_with(plain, 0);
    f_003608d4(turned, f(0.5f), f(-0.25f), 0, sp());
    ref<Appearance>(turned).texture_rotation = 90.0f;
    apply(turned, vb);
    EXPECT_EQ(take_matrices(), (std::vector<Matrix>{load(scale_bias(2, 0.625f, 0.125f, 0))}));
    EXPECT_EQ(only(lines(), {"glMatrixMode", "glLoadMatrixf", "glMultMatrixf", "glRotatef"}),
              (std::vector<std::string>{"glMatrixMode(5890)", "glLoadMatrixf(@)", "glRotatef(90, 0, 0, 1)"}));
    apply(turned, vb);
    EXPECT_EQ(lines(), std::vector<std::string>{});
    // Without an appearance the offset and rotation no longer count; once rebuilt, nothing more.
    f_0037ad60(rend(), plain, 0, 0, StackArgs(sp(), {vb}).sp);
    EXPECT_EQ(take_matrices(), (std::vector<Matrix>{load(sb)}));
    EXPECT_EQ(only(lines(), {"glRotatef"}), std::vector<std::string>{});
    f_0037ad60(rend(), plain, 0, 0, StackArgs(sp(), {vb}).sp);
    EXPECT_EQ(lines(), std::vector<std::string>{});
    // A new texture without an appearance: its scale and bias matrix is loaded all the same.
    const u32 fresh = texture(image(99, 4, 4));
    f_0037ad60(rend(), fresh, 0, 0, StackArgs(sp(), {vb}).sp);
    EXPECT_EQ(take_matrices(), (std::vector<Matrix>{load(sb)}));
    take();
}

// A texture drawn after one with a transform on the same unit is bound again, and its own matrix
// taken: the transformed texture does not leave the unit looking as if it still held the first.
TEST_F(TextureUnits, ATextureAfterATransformedOneIsBoundAndSetUpAgain) {
    const u32 a = texture(image(99, 4, 4)), b = texture(image(99, 4, 4));
    f_0036bc00(b, f(0.5f), f(0.25f), 0, sp());
    const u32 vb = coords_buffer(1, {0, 0, 0});
    const u32 with_a = appearance_with(a, 0), with_b = appearance_with(b, 0);
    apply(with_a, vb);
    apply(with_b, vb);
    take();
    take_matrices();
    apply(with_a, vb);
    EXPECT_EQ(only(lines(), {"glBindTexture", "glLoadMatrixf", "glMultMatrixf"}),
              (std::vector<std::string>{"glLoadMatrixf(@)", "glBindTexture(3553, 1)"}));
    EXPECT_EQ(take_matrices(), (std::vector<Matrix>{load(kIdentity)}));
}

// New coordinate arrays of the same appearance are taken only when the renderer says the arrays
// changed: then the unit points at them and rebuilds its matrix, its texture unchanged. (Unit 0
// is the selected unit already.)
TEST_F(TextureUnits, ChangedArraysRepointTheCoordinatesWithoutTouchingTheTexture) {
    const u32 t = texture(image(99, 4, 4));
    const u32 app = appearance_with(t, 0);
    apply(app, coords_buffer(1, {0, 0, 0}));
    take();
    take_matrices();
    const u32 other = coords_buffer(3, {0, 0, 0});
    apply(app, other);
    EXPECT_EQ(lines(), std::vector<std::string>{});
    r().arrays_changed = 1;
    apply(app, other);
    const auto seen = take();
    EXPECT_EQ(only(seen, {"glTexCoordPointer"}), (std::vector<std::string>{coords_line(0)}));
    EXPECT_EQ(without_addresses(seen), (std::vector<std::string>{"glTexCoordPointer(2, 5126, 8, @)",
                                                                 "glMatrixMode(5890)", "glLoadMatrixf(@)"}));
    EXPECT_EQ(take_matrices(), (std::vector<Matrix>{load(scale_bias(3, 0, 0, 0))}));
}

// A texture's image and level filters, wraps and blending become its GL filters, wraps and
// texture environment.
TEST_F(TextureUnits, FiltersWrapsAndBlendingBecomeTheTexturesParametersAndEnvironment) {
    constexpr s32 BASE = 208, LINEAR = 209, NEAREST = 210, CLAMP = 240, REPEAT = 241;
    struct Case {
        s32 blending, image_filter, level_filter, wrap_s, wrap_t;
        u32 mode, mag, min, gl_wrap_s, gl_wrap_t;
    } cases[] = {
        {224, LINEAR, BASE, CLAMP, REPEAT, 0x0104, 0x2601, 0x2601, 0x812F, 0x2901},
        {225, NEAREST, BASE, REPEAT, CLAMP, 0x0BE2, 0x2600, 0x2600, 0x2901, 0x812F},
        {226, LINEAR, LINEAR, CLAMP, CLAMP, 0x2101, 0x2601, 0x2703, 0x812F, 0x812F},
        {227, LINEAR, NEAREST, 0, 0, 0x2100, 0x2601, 0x2701, 0x2901, 0x2901},
        {228, NEAREST, LINEAR, REPEAT, REPEAT, 0x1E01, 0x2600, 0x2702, 0x2901, 0x2901},
        {223, NEAREST, NEAREST, REPEAT, REPEAT, 0x1E01, 0x2600, 0x2700, 0x2901, 0x2901},
        {229, 0, LINEAR, REPEAT, REPEAT, 0x1E01, 0x2600, 0x2600, 0x2901, 0x2901},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.blending << " " << c.image_filter << " " << c.level_filter);
        const u32 t = texture(image(99, 4, 4));
        Texture2D& x = ref<Texture2D>(t);
        x.blending = c.blending;
        x.image_filter = c.image_filter;
        x.level_filter = c.level_filter;
        x.wrapping_s = c.wrap_s;
        x.wrapping_t = c.wrap_t;
        // Odd rows on the second unit: the texture goes to the unit it is applied to.
        const u32 u = u32(&c - cases) % 2;
        f_00378274(rend(), t, u, 0, sp());
        const auto seen = lines();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0], on_unit("glActiveTexture", u));
        auto param = [](u32 pname, u32 v) {
            return "glTexParameteri(3553, " + std::to_string(pname) + ", " + std::to_string(v) + ")";
        };
        EXPECT_EQ(only(seen, {"glTexParameteri", "glTexEnvi"}),
                  (std::vector<std::string>{param(10240, c.mag), param(10241, c.min),
                                            param(10242, c.gl_wrap_s), param(10243, c.gl_wrap_t),
                                            "glTexEnvi(8960, 8704, " + std::to_string(c.mode) + ")"}));
    }
}

// ---- uploads ----

// A device that answers texture names and writes down the uploads it is asked for, with data
// addresses as the image level they point into ("L1+64": 64 bytes into level 1's pixels).
class Uploads : public TextureUnits {
protected:
    void SetUp() override {
        TextureUnits::SetUp();
        device_.hook = [this](u32 slot, u32 a, u32 b, u32 c, u32 stack) -> u64 {
            auto w = [&](u32 k) { return std::to_string(stack_arg(stack, k)); };
            if (slot == dev::GEN_TEXTURES) ref<u32>(b) = 5;
            if (slot == dev::PIXEL_STOREI) seen_.push_back("align " + std::to_string(b));
            if (slot == dev::TEX_IMAGE_2D)
                seen_.push_back("image " + std::to_string(b) + " " + std::to_string(c) + " " + w(0) + "x" +
                                w(1) + " " + w(3) + " " + w(4) + " " + where(stack_arg(stack, 5)));
            if (slot == dev::COMPRESSED_TEX_IMAGE_2D)
                seen_.push_back("compressed " + std::to_string(b) + " " + std::to_string(c) + " " + w(0) +
                                "x" + w(1) + " " + w(3) + " " + where(stack_arg(stack, 4)));
            if (slot == dev::TEX_SUB_IMAGE_2D)
                seen_.push_back("rows " + std::to_string(b) + " " + w(0) + "+" + w(2) + " of " + w(1) + " " +
                                where(stack_arg(stack, 5)));
            (void)a;
            return ret(0);
        };
    }
    std::string where(u32 data) {
        const u32 levels = lo32(f_00363004(image_, 0, 0, 0, sp()));
        for (u32 l = 0; l < levels; l++) {
            const u32 at = lo32(f_0036300c(image_, l, 0, 0, sp())),
                      size = lo32(f_00363024(image_, l, 0, 0, sp()));
            if (data >= at && data - at < std::max(size, 1u))
                return "L" + std::to_string(l) + "+" + std::to_string(data - at);
        }
        return "elsewhere";
    }
    std::vector<std::string> upload(u32 img) {
        image_ = img;
        seen_.clear();
        f_0037768c(rend(), device_.addr(), img, gl::LINEAR,
                   StackArgs(sp(), {gl::LINEAR, gl::REPEAT, gl::REPEAT}).sp);
        return seen_;
    }
    s32 estimate(u32 img) { return ref<GlTextureRecord>(ref<Image2D>(img).binding).size_estimate; }

    ktest::FakeObject device_{"device"};
    std::vector<std::string> seen_;
    u32 image_ = 0;
};

// Every pixel format reaches GL with its formats, type and unpack alignment and is counted at its
// size; a compressed single-level image is uploaded as a chain of its level 0 down to one pixel,
// its halved sides never below one, its byte counts never below 32.
TEST_F(Uploads, EveryPixelFormatWithItsFormatsTypeAlignmentAndSize) {
    constexpr u32 ONE = 0x8000;  // the single-level bit of the format word
    struct Case {
        u32 code;
        s32 w, h;
        std::vector<std::string> calls;  // compressed: the first call, the chain is checked below
        s32 estimate;
    } cases[] = {
        {96, 8, 8, {"align 1", "image 0 6406 8x8 6406 5121 L0+0"}, 64},
        {99, 8, 8, {"align 1", "image 0 6407 8x8 6407 5121 L0+0"}, 256},
        {100, 8, 8, {"align 4", "image 0 6408 8x8 6408 5121 L0+0"}, 256},
        {101, 8, 8, {"align 2", "image 0 6407 8x8 6407 33635 L0+0"}, 128},
        {102, 8, 8, {"align 2", "image 0 6408 8x8 6408 32820 L0+0"}, 128},
        {103, 8, 8, {"align 2", "image 0 6408 8x8 6408 32819 L0+0"}, 128},
        {110, 8, 8, {"align 1", "compressed 0 33776 8x8"}, 16},
        {111, 8, 8, {"align 1", "compressed 0 33777 8x8"}, 16},
        {113, 8, 8, {"align 1", "compressed 0 33778 8x8"}, 8},
        {115, 8, 8, {"align 1", "compressed 0 33779 8x8"}, 8},
        {116, 8, 8, {"align 1", "compressed 0 36196 8x8"}, 16},
        {120, 8, 8, {"align 1", "compressed 0 35986 8x8"}, 16},
        {121, 8, 8, {"align 1", "compressed 0 35987 8x8"}, 8},
        {122, 8, 8, {"align 1", "compressed 0 35841 8x8"}, 16},
        {123, 8, 8, {"align 1", "compressed 0 35843 8x8"}, 16},
        {124, 8, 8, {"align 1", "compressed 0 35840 8x8"}, 32},
        {125, 8, 8, {"align 1", "compressed 0 35842 8x8"}, 32},
        {124, 8, 2, {"align 1", "compressed 0 35840 8x2"}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.w << "x" << c.h);
        const u32 img = image(c.code | ONE, c.w, c.h);
        const auto calls = upload(img);
        EXPECT_EQ(estimate(img), c.estimate);
        if (c.calls[1].rfind("image", 0) == 0) {
            EXPECT_EQ(calls, c.calls);
            continue;
        }
        // The chain: level 0's data at every level, the sides halved, the bytes quartered.
        u32 bytes = lo32(f_00363024(img, 0, 0, 0, sp()));
        std::vector<std::string> want = {"align 1"};
        const std::string format = c.calls[1].substr(13, 5);
        for (s32 level = 0, w = c.w, h = c.h;; level++) {
            want.push_back("compressed " + std::to_string(level) + " " + format + " " + std::to_string(w) +
                           "x" + std::to_string(h) + " " + std::to_string(bytes) + " L0+0");
            if (w == 1) break;
            w = std::max(w / 2, 1), h = std::max(h / 2, 1), bytes = std::max(bytes / 4, 32u);
        }
        EXPECT_EQ(calls, want);
        EXPECT_EQ(calls[1].rfind(c.calls[1], 0), 0u) << calls[1];
    }
    // An unknown format is uploaded as RGB bytes with the alignment left as it is.
    const u32 other = image(97 | ONE, 4, 4);
    if (ref<Image2D>(other).binding) {
        EXPECT_EQ(upload(other), (std::vector<std::string>{"image 0 6407 4x4 6407 5121 L0+0"}));
        EXPECT_EQ(estimate(other), 16);
    }
    // A compressed image with its stored levels uploads each level's own data and is counted
    // with the levels' share on top.
    const u32 chain = image(110, 8, 4);
    const u32 levels = lo32(f_00363004(chain, 0, 0, 0, sp()));
    ASSERT_EQ(levels, 4u);
    std::vector<std::string> want = {"align 1"};
    for (u32 l = 0; l < levels; l++)
        want.push_back("compressed " + std::to_string(l) + " 33776 " + std::to_string(8 >> l) + "x" +
                       std::to_string(std::max(4 >> l, 1)) + " " +
                       std::to_string(lo32(f_00363024(chain, l, 0, 0, sp()))) + " L" + std::to_string(l) +
                       "+0");
    EXPECT_EQ(upload(chain), want);
    EXPECT_GT(estimate(chain), 8);
    EXPECT_LT(estimate(chain), 16);
}

// Levels wider or taller than GL takes are left out, the first one within the limit becoming
// GL's level 0; an uncompressed image beyond it is not uploaded at all.
TEST_F(Uploads, LevelsBeyondTheLargestSizeAreLeftOut) {
    struct Level {
        u32 stored;  // the image's level GL's level 0 comes from
        s32 w, h;
    };
    struct Case {
        u32 code;
        s32 w, h;
        std::vector<Level> first_two;
        size_t left_out;
    } cases[] = {
        {110, 4096, 4, {{1, 2048, 2}, {2, 1024, 1}}, 1},
        {110, 4, 4096, {{1, 2, 2048}, {2, 1, 1024}}, 1},
        {110, 8192, 4, {{2, 2048, 1}, {3, 1024, 1}}, 2},
        {110, 2048, 4, {{0, 2048, 4}, {1, 1024, 2}}, 0},
        {100, 2048, 2, {{0, 2048, 2}}, 0},
        {100, 4096, 2, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.w << "x" << c.h);
        const u32 img = image(c.code, c.w, c.h);
        auto calls = upload(img);
        ASSERT_GE(calls.size(), 1 + c.first_two.size());
        for (u32 k = 0; k < c.first_two.size(); k++) {
            const Level& l = c.first_two[k];
            const std::string size = std::to_string(l.w) + "x" + std::to_string(l.h);
            const std::string data = "L" + std::to_string(l.stored) + "+0";
            EXPECT_EQ(calls[1 + k],
                      c.code == 100
                          ? "image " + std::to_string(k) + " 6408 " + size + " 6408 5121 " + data
                          : "compressed " + std::to_string(k) + " 33776 " + size + " " +
                                std::to_string(lo32(f_00363024(img, l.stored, 0, 0, sp()))) + " " + data);
        }
        const u32 levels = lo32(f_00363004(img, 0, 0, 0, sp()));
        EXPECT_EQ(calls.size(), 1 + levels - c.left_out);
    }
}

// A changed band of up to 63 rows uploads just those rows (GL counts rows from the bottom); a
// taller band, or one that does not lie inside the image, replaces the image whole.
TEST_F(Uploads, AChangedBandUploadsItsRows) {
    struct Case {
        s32 y, h;
        const char* upload;
    } cases[] = {
        {0, 10, "rows 0 54+10 of 64 L0+6912"}, {54, 10, "rows 0 0+10 of 64 L0+0"},
        {0, 63, "rows 0 1+63 of 64 L0+128"},   {1, 63, "rows 0 0+63 of 64 L0+0"},
        {0, 64, "rows 0 0+64 of 64 L0+0"},     {56, 10, "rows 0 0+64 of 64 L0+0"},
        {-2, 10, "rows 0 0+64 of 64 L0+0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rows " << c.y << "+" << c.h);
        const u32 img = image(101, 64, 64);
        upload(img);
        const s32 band[4] = {0, c.y, 64, c.h};
        f_00363148(img, 0, 0, 0, sp());
        f_003630d0(img, gaddr(band), 0, 0, sp());
        take();
        EXPECT_EQ(upload(img), (std::vector<std::string>{"align 2", c.upload}));
        EXPECT_EQ(lines(), (std::vector<std::string>{"glBindTexture(3553, 5)"}))
            << "the update goes to its texture";
        EXPECT_EQ(lo32(f_0036316c(img, 0, 0, 0, sp())), 0u) << "the change is taken";
    }
}

// Preparing a texture outside a draw uploads its image only when it has changes, with linear
// filters and repeating wraps, after telling the renderer that GL's state is no longer known.
TEST_F(Uploads, PreparingATextureUploadsOnlyAChangedImage) {
    const u32 img = image(99, 4, 4);
    const u32 t = texture(img);
    r().current_appearance = 1;  // something the renderer would have to forget
    f_003783f8(rend(), gaddr(&t), 0, 0, sp());
    EXPECT_EQ(r().current_appearance, 0u);
    EXPECT_EQ(only(lines(), {"glTexParameteri"}),
              (std::vector<std::string>{
                  "glTexParameteri(3553, 10240, 9729)", "glTexParameteri(3553, 10241, 9729)",
                  "glTexParameteri(3553, 10242, 10497)", "glTexParameteri(3553, 10243, 10497)"}));
    EXPECT_EQ(lo32(f_0036316c(img, 0, 0, 0, sp())), 0u);
    r().current_appearance = 1;
    f_003783f8(rend(), gaddr(&t), 0, 0, sp());
    EXPECT_EQ(lines(), std::vector<std::string>{});
    EXPECT_EQ(r().current_appearance, 1u);
    r().current_appearance = 0;
    const u32 none = 0;
    f_003783f8(rend(), gaddr(&none), 0, 0, sp());
    f_003783f8(rend(), 0, 0, 0, sp());
    EXPECT_EQ(lines(), std::vector<std::string>{});
}

}  // namespace

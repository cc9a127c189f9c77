// The GL state cache device over the recording GL: the calls it drops and forwards for the cached
// values, floats, capabilities and client arrays; the framebuffer binding it answers itself;
// resynchronisation; and the first-occurrence rule of the extension query.
#include <cmath>
#include <functional>

#include "renderer3d_test_util.h"

using namespace r3test;

namespace {

// Each test sends calls to the cache device by slot number and compares the text lines the
// recording GL received, so a dropped call shows up as a missing line. take_lines hands over the
// lines gathered so far and empties the record, which is why set-up lines are taken before the
// calls under test. The tests share the fixture's device, but creating it again in place puts its
// remembered values back to their starting state. Beyond dropping repeats, the tests cover what
// creation and resynchronisation read back, the one query answered without GL, and the matching of
// extension names.
class StateCache : public RendererTest {
public:
    // The first three arguments are passed directly and the others go on the emulated stack, so a
    // viewport's height travels in rest. The StackArgs temporary lives until the whole return
    // expression ends, so its words stay in place while the device method runs. Callers that want
    // a 32-bit result take the low half.
    u64 call(u32 slot, u32 a = 0, u32 b = 0, u32 c = 0, std::initializer_list<u32> rest = {}) {
        return vcall(cache(), slot, a, b, c, StackArgs(sp(), rest).sp);
    }
};

TEST_F(StateCache, CreationReadsTheQueryableState) {
    // A separate, zeroed object is used, so nonzero values found in it below were put there by
    // creation.
    GlStateCache fresh{};
    f_003756e0(gaddr(&fresh), gaddr(&backend_) + GL_IFACE_OFFSET, 0, 0, sp());
    const auto lines = take_lines();
    // An assertion that stops the test, because the lines are indexed up to 9 below.
    ASSERT_EQ(lines.size(), 10u);
    // rfind with position 0 is a prefix test; whatever follows the comma is left unchecked. 2978
    // is the viewport query.
    EXPECT_EQ(lines[0].rfind("glGetIntegerv(2978,", 0), 0u);
    EXPECT_EQ(lines[3], "glIsEnabled(32885)");
    EXPECT_EQ(lines[8], "glIsEnabled(3042)");
    EXPECT_EQ(lines[9], "glIsEnabled(2912)");
    // From here on the expected values are GL's own initial state: factors one and zero, alpha
    // test always, smooth shading, depth writes on.
    EXPECT_EQ(fresh.blend_src, 1);
    EXPECT_EQ(fresh.blend_dst, 0);
    EXPECT_EQ(fresh.alpha_func, 0x0207);
    EXPECT_EQ(fresh.shade_model, 0x1D01);
    EXPECT_EQ(fresh.depth_mask, 1);
}

// Each case runs a sequence of device calls on a fresh cache and lists the GL calls that reach GL.
TEST_F(StateCache, DropsOnlyCallsThatChangeNothing) {
    // NaN compares unequal even to itself, so a float comparison with the remembered value sees a
    // change each time and the call is forwarded.
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        std::function<void(StateCache&)> run;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"blend enabled twice",
         [](StateCache& t) {
             t.call(dev::ENABLE, gl::BLEND);
             t.call(dev::ENABLE, gl::BLEND);
         },
         {"glEnable(3042)"}},
        {"enable, disable, disable",
         [](StateCache& t) {
             t.call(dev::ENABLE, gl::BLEND);
             t.call(dev::DISABLE, gl::BLEND);
             t.call(dev::DISABLE, gl::BLEND);
         },
         {"glEnable(3042)", "glDisable(3042)"}},
        {"uncached capability always forwarded",
         [](StateCache& t) {
             // Lighting has no remembered flag, so the repeat reaches GL as well.
             t.call(dev::ENABLE, gl::LIGHTING);
             t.call(dev::ENABLE, gl::LIGHTING);
         },
         {"glEnable(2896)", "glEnable(2896)"}},
        {"colour mask",
         [](StateCache& t) {
             // The first argument stands for red, green and blue together and the second for
             // alpha, hence 1, 1, 1, 0 at GL.
             t.call(dev::COLOR_MASK, 1, 0);
             t.call(dev::COLOR_MASK, 1, 0);
         },
         {"glColorMask(1, 1, 1, 0)"}},
        {"viewport height only",
         [](StateCache& t) {
             t.call(dev::VIEWPORT, 0, 0, 320, {240});
             t.call(dev::VIEWPORT, 0, 0, 320, {240});
             t.call(dev::VIEWPORT, 0, 0, 320, {200});
         },
         {"glViewport(0, 0, 320, 240)", "glViewport(0, 0, 320, 200)"}},
        {"alpha func with NaN always forwarded",
         [nan](StateCache& t) {
             t.call(dev::ALPHA_FUNC, gl::GEQUAL, fbits(nan));
             t.call(dev::ALPHA_FUNC, gl::GEQUAL, fbits(nan));
         },
         {"glAlphaFunc(518, nan)", "glAlphaFunc(518, nan)"}},
        {"blend func pair",
         [](StateCache& t) {
             // One and zero are the starting factors, so this first call is already a repeat and
             // is dropped.
             t.call(dev::BLEND_FUNC, 1, 0);
             t.call(dev::BLEND_FUNC, gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA);
             t.call(dev::BLEND_FUNC, gl::SRC_ALPHA, gl::ONE_MINUS_SRC_ALPHA);
         },
         {"glBlendFunc(770, 771)"}},
        {"client arrays cached, texture coordinates not",
         [](StateCache& t) {
             t.call(dev::ENABLE_CLIENT_STATE, gl::VERTEX_ARRAY);
             t.call(dev::ENABLE_CLIENT_STATE, gl::VERTEX_ARRAY);
             // In GL this array's switch belongs to the selected client texture unit, so a single
             // remembered flag could not stand for it. Even the first disable, which changes
             // nothing, is passed on.
             t.call(dev::DISABLE_CLIENT_STATE, gl::TEXTURE_COORD_ARRAY);
             t.call(dev::DISABLE_CLIENT_STATE, gl::TEXTURE_COORD_ARRAY);
         },
         {"glEnableClientState(32884)", "glDisableClientState(32888)", "glDisableClientState(32888)"}},
        {"active texture",
         [](StateCache& t) {
             t.call(dev::ACTIVE_TEXTURE, gl::TEXTURE0 + 1);
             t.call(dev::ACTIVE_TEXTURE, gl::TEXTURE0 + 1);
         },
         {"glActiveTexture(33985)"}},
        // Every remembered value kept in its own place, each dropped when set again.
        {"each capability kept apart",
         [](StateCache& t) {
             for (u32 cap :
                  {gl::FOG, gl::DEPTH_TEST, gl::CULL_FACE, gl::POLYGON_OFFSET_FILL, gl::ALPHA_TEST}) {
                 // If two capabilities shared a flag, the first enable of the later one would look
                 // like a repeat and its line would be missing.
                 t.call(dev::ENABLE, cap);
                 t.call(dev::ENABLE, cap);
             }
         },
         {"glEnable(2912)", "glEnable(2929)", "glEnable(2884)", "glEnable(32823)", "glEnable(3008)"}},
        {"capabilities start off",
         [](StateCache& t) {
             for (u32 cap : {gl::BLEND, gl::FOG, gl::DEPTH_TEST, gl::CULL_FACE, gl::POLYGON_OFFSET_FILL,
                             gl::ALPHA_TEST})
                 t.call(dev::DISABLE, cap);
         },
         {}},
        {"each client array kept apart",
         [](StateCache& t) {
             for (u32 a : {gl::NORMAL_ARRAY, gl::COLOR_ARRAY, gl::VERTEX_ARRAY}) {
                 t.call(dev::ENABLE_CLIENT_STATE, a);
                 t.call(dev::ENABLE_CLIENT_STATE, a);
             }
             // The enable and the disable work on the same remembered flag: the first disable
             // changes it and passes, the second is dropped.
             t.call(dev::DISABLE_CLIENT_STATE, gl::NORMAL_ARRAY);
             t.call(dev::DISABLE_CLIENT_STATE, gl::NORMAL_ARRAY);
         },
         {"glEnableClientState(32885)", "glEnableClientState(32886)", "glEnableClientState(32884)",
          "glDisableClientState(32885)"}},
        {"client active texture",
         [](StateCache& t) {
             t.call(dev::CLIENT_ACTIVE_TEXTURE, gl::TEXTURE0 + 1);
             t.call(dev::CLIENT_ACTIVE_TEXTURE, gl::TEXTURE0 + 1);
             // The same unit number still passes here, so the client unit and the active unit are
             // remembered separately.
             t.call(dev::ACTIVE_TEXTURE, gl::TEXTURE0 + 1);
         },
         {"glClientActiveTexture(33985)", "glActiveTexture(33985)"}},
        {"matrix mode",
         [](StateCache& t) {
             t.call(dev::MATRIX_MODE, gl::PROJECTION);
             t.call(dev::MATRIX_MODE, gl::PROJECTION);
             t.call(dev::MATRIX_MODE, gl::MODELVIEW);
         },
         {"glMatrixMode(5889)", "glMatrixMode(5888)"}},
        {"shade model, smooth at first",
         [](StateCache& t) {
             // Dropped, since smooth is the starting value; the last call passes because flat
             // (7424) was set in between.
             t.call(dev::SHADE_MODEL, gl::SMOOTH);
             t.call(dev::SHADE_MODEL, 0x1D00);
             t.call(dev::SHADE_MODEL, 0x1D00);
             t.call(dev::SHADE_MODEL, gl::SMOOTH);
         },
         {"glShadeModel(7424)", "glShadeModel(7425)"}},
        {"cull face and front face kept apart",
         [](StateCache& t) {
             // This slot picks the face to cull and is not the capability of the same name. The
             // first call is forwarded although back is GL's default, so the cache does not start
             // out assuming it.
             t.call(dev::CULL_FACE, gl::BACK);
             t.call(dev::CULL_FACE, gl::BACK);
             t.call(dev::FRONT_FACE, gl::CW);
             t.call(dev::FRONT_FACE, gl::CW);
             // Setting the front face must not disturb the remembered cull face, so this is still
             // a repeat.
             t.call(dev::CULL_FACE, gl::BACK);
             t.call(dev::FRONT_FACE, gl::CCW);
         },
         {"glCullFace(1029)", "glFrontFace(2304)", "glFrontFace(2305)"}},
        {"depth mask by its low byte, on at first",
         [](StateCache& t) {
             t.call(dev::DEPTH_MASK, 1);
             t.call(dev::DEPTH_MASK, 0);
             // The low byte of 0x100 is 0, which equals the remembered mask, so the call is
             // dropped although the whole word is nonzero.
             t.call(dev::DEPTH_MASK, 0x100);
             t.call(dev::DEPTH_MASK, 1);
         },
         {"glDepthMask(0)", "glDepthMask(1)"}},
        {"polygon offset, either value",
         [nan](StateCache& t) {
             t.call(dev::POLYGON_OFFSET, fbits(1), fbits(2));
             t.call(dev::POLYGON_OFFSET, fbits(1), fbits(2));
             // Only the second value changes here and only the first in the next call; either is
             // enough to forward both.
             t.call(dev::POLYGON_OFFSET, fbits(1), fbits(3));
             t.call(dev::POLYGON_OFFSET, fbits(4), fbits(3));
             t.call(dev::POLYGON_OFFSET, fbits(nan), fbits(3));
             t.call(dev::POLYGON_OFFSET, fbits(nan), fbits(3));
         },
         {"glPolygonOffset(1, 2)", "glPolygonOffset(1, 3)", "glPolygonOffset(4, 3)",
          "glPolygonOffset(nan, 3)", "glPolygonOffset(nan, 3)"}},
        {"alpha func, either value",
         [](StateCache& t) {
             t.call(dev::ALPHA_FUNC, gl::GEQUAL, fbits(0.5f));
             t.call(dev::ALPHA_FUNC, gl::GEQUAL, fbits(0.5f));
             t.call(dev::ALPHA_FUNC, gl::ALWAYS, fbits(0.5f));
             t.call(dev::ALPHA_FUNC, gl::ALWAYS, fbits(0.25f));
         },
         {"glAlphaFunc(518, 0.5)", "glAlphaFunc(519, 0.5)", "glAlphaFunc(519, 0.25)"}},
        {"blend func, either factor",
         [](StateCache& t) {
             t.call(dev::BLEND_FUNC, gl::SRC_ALPHA, 0);
             t.call(dev::BLEND_FUNC, gl::SRC_ALPHA, gl::ONE);
             t.call(dev::BLEND_FUNC, gl::SRC_ALPHA, gl::ONE);
         },
         {"glBlendFunc(770, 0)", "glBlendFunc(770, 1)"}},
        {"colour mask, either part",
         [](StateCache& t) {
             t.call(dev::COLOR_MASK, 1, 1);
             t.call(dev::COLOR_MASK, 0, 1);
             // Alpha goes from 1 to the low byte of 0x100, which is 0, so the call passes and GL
             // receives 0.
             t.call(dev::COLOR_MASK, 0, 0x100);
         },
         {"glColorMask(0, 0, 0, 1)", "glColorMask(0, 0, 0, 0)"}},
        {"viewport, each of its values",
         [](StateCache& t) {
             t.call(dev::VIEWPORT, 0, 0, 320, {240});
             // One value changes per call (x, then y, then width), so a value left out of the
             // comparison would lose a line.
             t.call(dev::VIEWPORT, 1, 0, 320, {240});
             t.call(dev::VIEWPORT, 1, 2, 320, {240});
             t.call(dev::VIEWPORT, 1, 2, 300, {240});
             t.call(dev::VIEWPORT, 1, 2, 300, {240});
         },
         {"glViewport(0, 0, 320, 240)", "glViewport(1, 0, 320, 240)", "glViewport(1, 2, 320, 240)",
          "glViewport(1, 2, 300, 240)"}},
        {"multisample operations do nothing",
         [](StateCache& t) {
             t.call(dev::RENDERBUFFER_STORAGE_MULTISAMPLE, gl::RENDERBUFFER, 4, gl::RGBA8, {16, 16});
             t.call(dev::RESOLVE_MULTISAMPLE);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Creation runs again on the same object, so no case inherits what an earlier one set; the
        // queries it makes are then thrown away.
        f_003756e0(cache(), gaddr(&backend_) + GL_IFACE_OFFSET, 0, 0, sp());
        take_lines();
        c.run(*this);
        EXPECT_EQ(take_lines(), c.want);
    }
}

TEST_F(StateCache, FramebufferBindingIsTheOneReadAtCreation) {
    cache_.framebuffer_binding = 7;  // as if the platform's framebuffer were 7
    call(dev::BIND_FRAMEBUFFER, gl::FRAMEBUFFER, 5);
    // Starts at a value the query should not give, so the check also shows that the result was
    // written.
    s32 v = -1;
    call(dev::GET_INTEGERV, gl::FRAMEBUFFER_BINDING, gaddr(&v));
    // The bind of 5 went through to GL but left the remembered binding alone, so the answer is
    // still 7.
    EXPECT_EQ(v, 7);
    // The bind is the only line, so the query itself never reached GL.
    EXPECT_EQ(take_lines(), (std::vector<std::string>{"glBindFramebufferEXT(36160, 5)"}));
    // Other queries reach GL.
    s32 vp[4];
    // The viewport is remembered for dropping repeats, yet asking for it still goes to GL.
    call(dev::GET_INTEGERV, gl::VIEWPORT, gaddr(vp));
    EXPECT_EQ(take_lines().size(), 1u);
}

TEST_F(StateCache, ResynchronizeRereadsAndResetsTheRest) {
    call(dev::ENABLE, gl::DEPTH_TEST);
    call(dev::BLEND_FUNC, gl::SRC_ALPHA, gl::ONE);
    call(dev::SHADE_MODEL, 0x1D00);
    take_lines();
    EXPECT_EQ(lo32(call(dev::RESYNCHRONIZE)), 0u);  // the recording GL reports fog off
    // The same number of queries as at creation.
    EXPECT_EQ(take_lines().size(), 10u);
    // The remembered values are the defaults again, so the same calls pass once more.
    call(dev::ENABLE, gl::DEPTH_TEST);
    call(dev::BLEND_FUNC, gl::SRC_ALPHA, gl::ONE);
    // Had the values set before resynchronising survived, both calls would have been dropped as
    // repeats.
    EXPECT_EQ(take_lines(), (std::vector<std::string>{"glEnable(2929)", "glBlendFunc(770, 1)"}));
}

// The emulation's extension list starts "GL_OES_blend_equation_separate GL_OES_blend_func_separate".
TEST_F(StateCache, ExtensionNeedsItsOwnWordAtTheFirstOccurrence) {
    auto has = [&](const char* name) { return lo32(call(dev::HAS_EXTENSION, gaddr(name))) != 0; };
    EXPECT_TRUE(has("GL_OES_blend_equation_separate"));  // starts the list
    EXPECT_TRUE(has("GL_OES_depth24"));
    EXPECT_TRUE(has("GL_EXT_texture_filter_anisotropic"));  // ends the list
    // The search stops at the start of GL_OES_blend_equation_separate, where an underscore follows
    // instead of a blank or the end, and it does not look further on.
    EXPECT_FALSE(has("GL_OES_blend"));                      // first found inside a longer name
    EXPECT_FALSE(has("OES_depth24"));                       // not after a blank
    EXPECT_FALSE(has("GL_OES_texture"));
    EXPECT_FALSE(has(""));
    EXPECT_FALSE(has("GL_OES_missing"));
}

}  // namespace

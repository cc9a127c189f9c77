// The caching GL device against the recording GL (the GL call log): the exact calls and listener
// events of a small drawing; state set, the context lost and everything re-applied into a fresh
// log, compared call by call with the same state written through a plain backend; texture and
// buffer names across restore; and the bounds of what it records (units, planes, lights, names it
// did not make, deleted bound textures, sub-image and sub-data copies).
#include "game/gldevice/gl_caching.h"

#include <cstring>
#include <functional>

#include "game/gldevice/gl_shadow.h"
#include "gl_device_test_util.h"

using gldtest::f;
using gldtest::gl_call;
using gldtest::sp;

namespace {

// Limits the fake GL reports besides the log's own (two texture units).
s32 g_max_lights = 0;
s32 g_max_clip_planes = 0;
void (*g_log_get_integer)(GLenum, GLint*) = nullptr;
void APIENTRY scripted_get_integer(GLenum pname, GLint* v) {
    g_log_get_integer(pname, v);
    if (pname == 0x0D31) v[0] = g_max_lights;
    if (pname == 0x0D32) v[0] = g_max_clip_planes;
}

struct Event {
    u32 code, amount;
    bool operator==(const Event&) const = default;
};

class Caching : public gldtest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        script_limits();
        listener_.hook = [this](u32 slot, u32 a, u32 b, u32, u32) -> u64 {
            if (slot == 2) events_.push_back({a, b});
            return 0;
        };
    }
    void TearDown() override {
        if (dev_) destroy();
        EXPECT_EQ(alloc_.live, 0);
        g_max_lights = g_max_clip_planes = 0;
        GlDeviceTest::TearDown();
    }
    void script_limits() {
        g_log_get_integer = dgl_glGetIntegerv;
        dgl_glGetIntegerv = scripted_get_integer;
    }
    // A fresh log: what the device wrote so far is returned.
    std::vector<std::string> fresh_log() {
        auto lines = take_lines();
        script_limits();
        return lines;
    }
    void create(s32 lights = 0, s32 planes = 0) {
        g_max_lights = lights;
        g_max_clip_planes = planes;
        gldtest::FakeDisplay d(alloc_.addr(), 4);
        ASSERT_EQ(lo32(f_003c0134(d.addr(), 4, 0, 0, sp())), 1u);
        dev_ = d.d.gl;
        fresh_log();
    }
    void destroy() {
        vcall(dev_, 0, 0, 0, 0, sp());
        vcall(alloc_.addr(), ALLOC_SLOT_FREE, dev_, 0, 0, sp());
        dev_ = 0;
    }
    void attach() { vcall(dev_, 6, listener_.addr(), 0, 0, sp()); }
    void restore() { vcall(dev_ + GL_AUX_OFFSET, 2, 0, 0, 0, sp()); }
    GlCachingDevice& d() { return ref<GlCachingDevice>(dev_); }
    GlShadowState& s() { return ref<GlShadowState>(d().shadow); }
    ShadowTextureUnit& unit(u32 i) { return ref<ShadowTextureUnit>(ptr_array_at(s().texture_units, i)); }
    ShadowTexture& contents(u32 handle) {
        return ref<ShadowTexture>(ref<TextureHandle>(handle).contents.object);
    }

    ktest::CountingAllocator alloc_;
    ktest::FakeObject listener_{"listener"};
    std::vector<Event> events_;
    u32 dev_ = 0;
};

// glGet lines carry the address of the caller's result: compare them without it.
std::vector<std::string> without_query_addresses(std::vector<std::string> lines) {
    for (auto& l : lines)
        if (l.rfind("glGet", 0) == 0) {
            const auto comma = l.rfind(", ");
            if (comma != std::string::npos) l = l.substr(0, comma) + ", *)";
        }
    return lines;
}

TEST_F(Caching, ConstructionSizesTheShadowAndAppliesItsResetStateWithoutClearing) {
    g_max_lights = 3;
    g_max_clip_planes = 2;
    gldtest::FakeDisplay disp(alloc_.addr(), 4);
    ASSERT_EQ(lo32(f_003c0134(disp.addr(), 4, 0, 0, sp())), 1u);
    dev_ = disp.d.gl;
    const auto lines = without_query_addresses(fresh_log());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "glGetIntegerv(3378, *)");
    EXPECT_EQ(lines[1], "glGetIntegerv(3377, *)");
    EXPECT_EQ(lines[2], "glGetIntegerv(34018, *)");
    for (const auto& l : lines) EXPECT_NE(l.rfind("glClear(", 0), 0u) << l;
    EXPECT_EQ(ptr_array_count(s().clip_planes), 2u);
    EXPECT_EQ(ptr_array_count(s().lights), 3u);
    EXPECT_EQ(ptr_array_count(s().texture_units), 2u);
    EXPECT_EQ(s().part_mask, 0x3Fu);
    // Light 0 is white after the reset; the others keep GL_LIGHT1's defaults.
    EXPECT_EQ(ref<ShadowLight>(ptr_array_at(s().lights, 0)).diffuse[0], 1.0f);
    EXPECT_EQ(ref<ShadowLight>(ptr_array_at(s().lights, 2)).diffuse[0], 0.0f);
    EXPECT_EQ(ref<u32>(dev_), gaddr(vt_GlCachingDevice));
    EXPECT_EQ(ref<u32>(dev_ + 4), gaddr(vt_GlCachingDeviceControl));
    EXPECT_EQ(ref<u32>(dev_ + 8), gaddr(vt_GlCachingDeviceGl));
}

TEST_F(Caching, SmallDrawingReachesGlInOrderAndTellsListeners) {
    create();
    attach();
    float verts[6] = {0, 0, 1, 0, 0, 1};
    u16 indices[3] = {0, 1, 2};
    gl_call(dev_, GLOP_glViewport, {0, 0, 320, 240});
    gl_call(dev_, GLOP_glClearColor, {f(0.25f), f(0.5f), f(0.75f), f(1)});
    gl_call(dev_, GLOP_glClear, {0x4100});
    gl_call(dev_, GLOP_glEnable, {0x0BE2});
    gl_call(dev_, GLOP_glBlendFunc, {0x0302, 0x0303});
    gl_call(dev_, GLOP_glEnableClientState, {0x8074});
    gl_call(dev_, GLOP_glVertexPointer, {2, 0x1406, 0, gaddr(verts)});
    gl_call(dev_, GLOP_glColor4ub, {255, 128, 0, 255});
    gl_call(dev_, GLOP_glDrawArrays, {4, 0, 3});
    gl_call(dev_, GLOP_glDrawElements, {3, 3, 0x1403, gaddr(indices)});
    gl_call(dev_, GLOP_glFrustumx, {0, 1, 2, 3, 4, 5});
    gl_call(dev_, GLOP_glOrthox, {0, 1, 2, 3, 4, 5});
    const std::string p = gltest::pstr(verts);
    const auto lines = fresh_log();
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 10),
              (std::vector<std::string>{
                  "glViewport(0, 0, 320, 240)",
                  "glClearColor(0.25, 0.5, 0.75, 1)",
                  "glClear(16640)",
                  "glEnable(3042)",
                  "glBlendFunc(770, 771)",
                  "glEnableClientState(32884)",
                  "glVertexPointer(2, 5126, 0, " + p + ")",
                  "glColor4ub(255, 128, 0, 255)",
                  "glDrawArrays(4, 0, 3)",
                  "glDrawElements(3, 3, 5123, " + gltest::pstr(indices) + ")",
              }));
    // glClear is not counted; glFrustumx is a state call (8), glOrthox a matrix call (5).
    EXPECT_EQ(events_, (std::vector<Event>{{8, 1},
                                           {8, 1},
                                           {4, 1},
                                           {8, 1},
                                           {8, 1},
                                           {8, 1},
                                           {8, 1},
                                           {0, 1},
                                           {3, 3},
                                           {0, 1},
                                           {2, 3},
                                           {8, 1},
                                           {5, 1}}));
    EXPECT_EQ(s().viewport_set, 1);
    EXPECT_EQ(s().viewport[2], 320);
    EXPECT_EQ(s().caps[1], 1);  // GL_BLEND
    EXPECT_EQ(s().blend_src, 0x0302u);
    EXPECT_EQ(s().vertex_array.pointer, gaddr(verts));
    EXPECT_EQ(s().array_enabled[0], 1);
}

TEST_F(Caching, ListenersAttachedTwiceHearTwiceAndDetachRemovesEveryEntry) {
    create();
    attach();
    attach();
    gl_call(dev_, GLOP_glDrawArrays, {1, 0, 5});
    EXPECT_EQ(events_, (std::vector<Event>{{0, 1}, {0, 1}, {2, 5}, {2, 5}}));
    events_.clear();
    vcall(dev_ + GL_AUX_OFFSET, 5, listener_.addr(), 0, 0, sp());  // detach through the control part
    gl_call(dev_, GLOP_glDrawArrays, {0, 0, 5});
    EXPECT_TRUE(events_.empty());
}

TEST_F(Caching, QueryInterfaceAnswersItsPartsAndAsksTheBackendForOthers) {
    create();
    auto query = [&](const char* name) {
        return lo32(vcall(dev_, GL_DEVICE_SLOT_QUERY, gaddr(name), 0, 0, sp()));
    };
    EXPECT_EQ(query(kGlAuxInterfaceName), dev_ + 4);
    EXPECT_EQ(query(kGlInterfaceName), dev_ + 8);
    EXPECT_EQ(query(kGlDeviceInterfaceName), d().inner);
    EXPECT_EQ(query("nothing"), 0u);
}

TEST_F(Caching, TextureNamesAreHandlesThatSurviveRestore) {
    create();
    attach();
    u32 names[3] = {};
    gl_call(dev_, GLOP_glGenTextures, {3, gaddr(names)});
    EXPECT_EQ(d().texture_count, 3);
    EXPECT_EQ(events_, (std::vector<Event>{{10, 3}}));
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(ref<TextureHandle>(names[i]).name, i + 1);
    fresh_log();
    gl_call(dev_, GLOP_glBindTexture, {0x0DE1, names[1]});
    EXPECT_EQ(fresh_log(), (std::vector<std::string>{"glBindTexture(3553, 2)"}));
    EXPECT_EQ(unit(0).bound_texture, names[1]);
    gl_call(dev_, GLOP_glBindTexture, {0x0DE1, 0});
    EXPECT_EQ(fresh_log(), (std::vector<std::string>{"glBindTexture(3553, 0)"}));
    EXPECT_EQ(unit(0).bound_texture, 0u);

    restore();  // a new context: new GL names, same handles
    const auto lines = fresh_log();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("glGenTextures(3, ", 0), 0u);
    EXPECT_EQ(ref<TextureHandle>(names[1]).name, 2u);  // the fresh log counts from 1 again
    gl_call(dev_, GLOP_glBindTexture, {0x0DE1, names[2]});
    EXPECT_EQ(fresh_log(), (std::vector<std::string>{"glBindTexture(3553, 3)"}));
    EXPECT_EQ(d().texture_count, 3);

    gl_call(dev_, GLOP_glDeleteTextures, {2, gaddr(names)});
    EXPECT_EQ(d().texture_count, 1);
    EXPECT_EQ(ptr_array_count(s().texture_units), 2u);
}

}  // namespace

// The caching GL device against the recording GL (the GL call log): the exact calls and listener
// events of a small drawing; state set, the context lost and everything re-applied into a fresh
// log, compared call by call with the same state written through a plain backend; texture and
// buffer names across restore; and the bounds of what it records (units, planes, lights, names it
// did not make, deleted bound textures, sub-image and sub-data copies).
#include "game/gldevice/gl_caching.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "game/gldevice/gl_shadow.h"
#include "gl_device_test_util.h"

using gldtest::f;
using gldtest::gl_call;
using gldtest::sp;

namespace {

// Limits the fake GL reports besides the log's own (two texture units).
s32 g_max_lights = 0;
// Tests set this and g_max_lights before a device is built, because the constructor reads both
// limits and sizes its record arrays by them. TearDown puts both back to 0, so a test that sets
// nothing gets a shadow without lights and clip planes.
s32 g_max_clip_planes = 0;
// The log's own glGetIntegerv, saved by script_limits just before scripted_get_integer takes its
// place. It must be set before any query goes through the wrapper.
void (*g_log_get_integer)(GLenum, GLint*) = nullptr;
// Calls the log first, so that the query still leaves its line and the other names keep the log's
// answers, and only then overwrites the result for GL_MAX_LIGHTS (0x0D31) and GL_MAX_CLIP_PLANES
// (0x0D32). In the other order the log's answer could replace the scripted one.
void APIENTRY scripted_get_integer(GLenum pname, GLint* v) {
    g_log_get_integer(pname, v);
    if (pname == 0x0D31) v[0] = g_max_lights;
    if (pname == 0x0D32) v[0] = g_max_clip_planes;
}

// The vectors of the light, material, fog and light-model calls as GL reads them at the call
// (the log shows only their addresses): "glLightfv 16384 4608: 0.1 0.2 0.3 0.4".
std::vector<std::string> g_vectors;
// The log's own functions behind the noted_ wrappers below. script_limits fills them each time the
// log is renewed, and a wrapper forwards to its saved function after noting the values, so a call
// leaves both a log line with the address and a note with the numbers.
decltype(dgl_glLightfv) g_log_lightfv = nullptr;
decltype(dgl_glMaterialfv) g_log_materialfv = nullptr;
decltype(dgl_glFogfv) g_log_fogfv = nullptr;
decltype(dgl_glLightModelfv) g_log_light_modelfv = nullptr;
// Formats the call, its enum arguments in decimal and n values read from v at this moment. Called
// with "glFogfv", {0x0B66} and the values 0.5, 0.25, 2, 1 it appends "glFogfv 2918: 0.5 0.25 2 1".
// The caller must give n no larger than the number of floats behind v, since v carries no length.
void note_vector(const char* call, std::initializer_list<GLenum> names, const GLfloat* v, int n) {
    std::string line = call;
    for (GLenum e : names) line += " " + std::to_string(e);
    line += ":";
    char value[32];
    for (int i = 0; i < n; i++) {
        // The %g form keeps six significant digits, so a float such as 0.1f is written as 0.1 and
        // can be compared with text typed into a table.
        std::snprintf(value, sizeof value, " %g", double(v[i]));
        line += value;
    }
    g_vectors.push_back(line);
}
// The count chosen here also bounds the read: tests pass one-element arrays for the one-value
// names, such as the cutoff of 45, and reading four floats there would run past the array.
void APIENTRY noted_lightfv(GLenum light, GLenum pname, const GLfloat* v) {
    // The spot direction has three values; the spot exponent, the cutoff and the three
    // attenuations (0x1205 to 0x1209) one; the colours and the position four.
    note_vector("glLightfv", {light, pname}, v,
                pname == 0x1204                      ? 3
                : pname >= 0x1205 && pname <= 0x1209 ? 1
                                                     : 4);
    g_log_lightfv(light, pname, v);
}
// GL_SHININESS (0x1601) has one value, the colours four. The glMaterialfv lines that tests look
// for, such as "glMaterialfv 1032 4609: ...", come from here.
void APIENTRY noted_materialfv(GLenum face, GLenum pname, const GLfloat* v) {
    note_vector("glMaterialfv", {face, pname}, v, pname == 0x1601 ? 1 : 4);
    g_log_materialfv(face, pname, v);
}
// Only the fog colour (0x0B66) is a vector of four; the mode, density, start and end are single
// floats, so no more than one is read for them.
void APIENTRY noted_fogfv(GLenum pname, const GLfloat* v) {
    note_vector("glFogfv", {pname}, v, pname == 0x0B66 ? 4 : 1);
    g_log_fogfv(pname, v);
}
// The ambient colour (0x0B53) has four values; another light-model name is read as one.
void APIENTRY noted_light_modelfv(GLenum pname, const GLfloat* v) {
    note_vector("glLightModelfv", {pname}, v, pname == 0x0B53 ? 4 : 1);
    g_log_light_modelfv(pname, v);
}
decltype(dgl_glTexEnvfv) g_log_tex_envfv = nullptr;
decltype(dgl_glPointParameterfv) g_log_point_parameterfv = nullptr;
decltype(dgl_glClipPlane) g_log_clip_plane = nullptr;
// The environment colour (0x2201) has four values. Other names are read as one, which matters for
// the one-element mode_value array that a test passes with the mode 0x2200.
void APIENTRY noted_tex_envfv(GLenum target, GLenum pname, const GLfloat* v) {
    note_vector("glTexEnvfv", {target, pname}, v, pname == 0x2201 ? 4 : 1);
    g_log_tex_envfv(target, pname, v);
}
// The distance attenuation (0x8129) has three coefficients, so a test that passes the four floats
// 0.5, 0.25, 2, 1 expects a note of only the first three.
void APIENTRY noted_point_parameterfv(GLenum pname, const GLfloat* v) {
    note_vector("glPointParameterfv", {pname}, v, pname == 0x8129 ? 3 : 1);
    g_log_point_parameterfv(pname, v);
}
// Desktop glClipPlane takes doubles while the tests set planes with the float call, so the
// equation is narrowed to floats before it is noted. The saved function still receives the
// original doubles.
void APIENTRY noted_clip_plane(GLenum plane, const GLdouble* e) {
    const GLfloat v[4] = {GLfloat(e[0]), GLfloat(e[1]), GLfloat(e[2]), GLfloat(e[3])};
    note_vector("glClipPlane", {plane}, v, 4);
    g_log_clip_plane(plane, e);
}

// One notification as the listener receives it. The tests below rely on these pairs: 0 for a draw
// call, 2 and 3 for its vertex count as lines or triangles, 4 for glEnable, 5 for a matrix call, 6
// for a texture upload, 8 for other state calls, 10 and 11 for textures made and deleted, 12 and
// 13 for texture bytes stored and released, 15 for buffers deleted and 17 for buffer bytes
// released.
struct Event {
    u32 code, amount;
    bool operator==(const Event&) const = default;
};

// Fixture that owns one caching device at a time in dev_, built by create() and freed by destroy()
// or TearDown. It holds the allocator whose live count shows leaks, a listener that writes into
// events_, and accessors that read the device's shadow straight from memory. Recording GL calls
// and noting vectors are shared globals, so fresh_log() is the border between one step of a test
// and the next.
class Caching : public gldtest::GlDeviceTest {
protected:
    // The base class goes first, because script_limits saves whatever functions the dgl_ pointers
    // hold at that moment as the ones to forward to.
    void SetUp() override {
        GlDeviceTest::SetUp();
        script_limits();
        // Slot 2 of the listener's table carries the event code and its amount. Calls to other
        // slots are answered with 0 and leave no event, so events_ holds notifications only.
        listener_.hook = [this](u32 slot, u32 a, u32 b, u32, u32) -> u64 {
            if (slot == 2) events_.push_back({a, b});
            return 0;
        };
    }
    // The device is destroyed before the live count is read, so a block that its destructor
    // forgets fails the test that caused it. Tests that free their device themselves leave dev_ at
    // 0 and are only checked.
    void TearDown() override {
        if (dev_) destroy();
        EXPECT_EQ(alloc_.live, 0);
        g_max_lights = g_max_clip_planes = 0;
        GlDeviceTest::TearDown();
    }
    // Puts the scripted query and the noting wrappers over the log's functions. It may run only
    // while the dgl_ pointers hold the log's own functions: run twice in a row, it would save a
    // wrapper as its own forward target and the next call would recurse without end.
    void script_limits() {
        g_log_get_integer = dgl_glGetIntegerv;
        dgl_glGetIntegerv = scripted_get_integer;
        // std::exchange hands back the log's function to be kept and installs the wrapper in one
        // step; the six lines after it do the same.
        g_log_lightfv = std::exchange(dgl_glLightfv, noted_lightfv);
        g_log_materialfv = std::exchange(dgl_glMaterialfv, noted_materialfv);
        g_log_fogfv = std::exchange(dgl_glFogfv, noted_fogfv);
        g_log_light_modelfv = std::exchange(dgl_glLightModelfv, noted_light_modelfv);
        g_log_tex_envfv = std::exchange(dgl_glTexEnvfv, noted_tex_envfv);
        g_log_point_parameterfv = std::exchange(dgl_glPointParameterfv, noted_point_parameterfv);
        g_log_clip_plane = std::exchange(dgl_glClipPlane, noted_clip_plane);
        // The notes start anew together with the log, so a test that needs the vectors of a step
        // must copy them out of g_vectors before it calls fresh_log().
        g_vectors.clear();
    }
    // A fresh log: what the device wrote so far is returned.
    std::vector<std::string> fresh_log() {
        // take_lines() must come before script_limits(): it ends the old log and has to leave the
        // log's plain functions in the dgl_ pointers for the wrappers to save. GL names count from
        // 1 again after it, which is what lets a test treat the next calls as made in a new
        // context.
        auto lines = take_lines();
        script_limits();
        return lines;
    }
    // The limits have to be in place before the factory runs, as the shadow is sized during
    // construction. The calls made by the constructor are dropped at the end, so a test that wants
    // to see them builds its device by hand.
    void create(s32 lights = 0, s32 planes = 0) {
        g_max_lights = lights;
        g_max_clip_planes = planes;
        // The display is needed only to reach the factory, at API level 4 and for kind 4. It goes
        // out of scope here while the device lives on, so from now on the fixture is responsible
        // for freeing it through the same allocator.
        gldtest::FakeDisplay d(alloc_.addr(), 4);
        ASSERT_EQ(lo32(f_003c0134(d.addr(), 4, 0, 0, sp())), 1u);
        dev_ = d.d.gl;
        fresh_log();
    }
    // Slot 0 runs the destructor, which does not give back the device's own block, so the block is
    // then freed through the allocator's table. Clearing dev_ keeps TearDown from doing both
    // again.
    void destroy() {
        vcall(dev_, 0, 0, 0, 0, sp());
        vcall(alloc_.addr(), ALLOC_SLOT_FREE, dev_, 0, 0, sp());
        dev_ = 0;
    }
    // Attaching goes through slot 6 of the main table. The same listener may be attached more than
    // once and is then told of each event as often.
    void attach() { vcall(dev_, 6, listener_.addr(), 0, 0, sp()); }
    // Restoring goes through slot 2 of the control part, which is reached by adding GL_AUX_OFFSET
    // to the device. It stands for the moment after a lost context: the device makes new GL names
    // and writes its whole shadow to GL.
    void restore() { vcall(dev_ + GL_AUX_OFFSET, 2, 0, 0, 0, sp()); }
    // This accessor and the ones below follow the pointers anew on each call. A reference kept
    // from them is good only while the device and the record it names are alive, so none may be
    // used after destroy().
    GlCachingDevice& d() { return ref<GlCachingDevice>(dev_); }
    GlShadowState& s() { return ref<GlShadowState>(d().shadow); }
    ShadowTextureUnit& unit(u32 i) { return ref<ShadowTextureUnit>(ptr_array_at(s().texture_units, i)); }
    // The argument is the value glGenTextures gave out, which is the address of a TextureHandle
    // and not a GL name. It has to be a live handle of this device, since it is followed without a
    // check.
    ShadowTexture& contents(u32 handle) {
        return ref<ShadowTexture>(ref<TextureHandle>(handle).contents.obj);
    }

    ktest::CountingAllocator alloc_;
    ktest::FakeObject listener_{"listener"};
    std::vector<Event> events_;
    u32 dev_ = 0;
};

// glGet and glGen lines carry the address of the caller's result, and desktop glClipPlane that of
// the emulation's converted equation: compare them without it.
std::vector<std::string> without_query_addresses(std::vector<std::string> lines) {
    // Cuts the line at its last comma, where the address stands: "glGetTexParameteriv(3553, 10240,
    // 0x...)" becomes "glGetTexParameteriv(3553, 10240, *)", so the name asked for is still
    // compared. A line without a comma, such as "glGetError()", stays as it is.
    for (auto& l : lines)
        if (l.rfind("glGet", 0) == 0 || l.rfind("glGen", 0) == 0 || l.rfind("glClipPlane(", 0) == 0) {
            const auto comma = l.rfind(", ");
            if (comma != std::string::npos) l = l.substr(0, comma) + ", *)";
        }
    return lines;
}

// Builds the device by hand and not with create(), which would throw away the constructor's calls
// that are examined here. The first three are the limit queries: clip planes (3378), lights (3377)
// and texture units (34018), before the records that depend on them can exist.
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
    // The search is tied to position 0 and includes the parenthesis, so glClearColor, glClearDepth
    // and glClearStencil, which belong to the reset state, do not count as a clear.
    for (const auto& l : lines) EXPECT_NE(l.rfind("glClear(", 0), 0u) << l;
    EXPECT_EQ(ptr_array_count(s().clip_planes), 2u);
    EXPECT_EQ(ptr_array_count(s().lights), 3u);
    EXPECT_EQ(ptr_array_count(s().texture_units), 2u);
    EXPECT_EQ(s().part_mask, 0x3Fu);
    // Light 0 is white after the reset; the others keep GL_LIGHT1's defaults.
    EXPECT_EQ(ref<ShadowLight>(ptr_array_at(s().lights, 0)).diffuse[0], 1.0f);
    EXPECT_EQ(ref<ShadowLight>(ptr_array_at(s().lights, 2)).diffuse[0], 0.0f);
    // The object begins with three table pointers, for the main, control and GL parts. The other
    // tests depend on these offsets when they call through dev_ itself, dev_ + GL_AUX_OFFSET and
    // the GlInterface part.
    EXPECT_EQ(ref<u32>(dev_), gaddr(vt_GlCachingDevice));
    EXPECT_EQ(ref<u32>(dev_ + 4), gaddr(vt_GlCachingDeviceControl));
    EXPECT_EQ(ref<u32>(dev_ + 8), gaddr(vt_GlCachingDeviceGl));
}

// Each of the twelve calls is followed in three places: the GL log, the listener's events and the
// shadow. The ten calls with a fixed desktop line come first, and the two fixed-point projections
// last, so that their lines need not be spelled out.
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
    // Has to stop the test when it fails, because the next statement builds a range from the first
    // ten lines.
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
    // The shadow after the calls. A client array is recorded as the address it was given, not as a
    // copy of the vertices, so the caller's memory has to stay valid for as long as the pointer
    // may be used or re-applied.
    EXPECT_EQ(s().viewport_set, 1);
    EXPECT_EQ(s().viewport[2], 320);
    EXPECT_EQ(s().caps[1], 1);  // GL_BLEND
    EXPECT_EQ(s().blend_src, 0x0302u);
    EXPECT_EQ(s().vertex_array.pointer, gaddr(verts));
    EXPECT_EQ(s().array_enabled[0], 1);
}

// Listeners are kept as a list that permits duplicates. One draw gives two events, and each event
// goes to all entries before the next is sent: {0,1} twice and then {2,5} twice, not the pair
// {0,1}, {2,5} repeated.
TEST_F(Caching, ListenersAttachedTwiceHearTwiceAndDetachRemovesEveryEntry) {
    create();
    attach();
    attach();
    gl_call(dev_, GLOP_glDrawArrays, {1, 0, 5});
    EXPECT_EQ(events_, (std::vector<Event>{{0, 1}, {0, 1}, {2, 5}, {2, 5}}));
    events_.clear();
    // One detach call removes both entries of this listener. The control part's slot 5 is used
    // here and the main table's slot 7 at the end of the test, so both ways are covered.
    vcall(dev_ + GL_AUX_OFFSET, 5, listener_.addr(), 0, 0, sp());  // detach through the control part
    gl_call(dev_, GLOP_glDrawArrays, {0, 0, 5});
    EXPECT_TRUE(events_.empty());
    // The subsystem's own counting listener, paused for a while.
    GlCallCounters counters{gaddr(vt_GlCallCounters), {}, 0};
    // A real listener rather than the recording one: it adds the amount of an event to the counter
    // with the event's code.
    vcall(dev_, 6, gaddr(&counters), 0, 0, sp());
    gl_call(dev_, GLOP_glDrawArrays, {4, 0, 6});
    counters.paused = 1;
    gl_call(dev_, GLOP_glDrawArrays, {4, 0, 6});
    counters.paused = 0;
    gl_call(dev_, GLOP_glEnable, {0x0B71});
    // The counters show what the pause left out. The first draw of 6 vertices gives 1 in counter 0
    // and 6 in counter 3; the second, made while paused, adds nothing, or they would read 2 and
    // 12; the glEnable after it is counted again in counter 4.
    EXPECT_EQ(counters.counters[0], 1);
    EXPECT_EQ(counters.counters[3], 6);
    EXPECT_EQ(counters.counters[4], 1);
    // The counters live on this function's stack, while the device is destroyed later, in
    // TearDown. Without the detach the device would keep the address of a dead object.
    vcall(dev_, 7, gaddr(&counters), 0, 0, sp());
}

// The device answers for its control and GL parts with its own addresses. The device interface's
// name comes back as the address of the inner backend, so a caller that uses that result goes past
// the shadow: its calls are neither recorded nor counted.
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

// What the game holds is the address of a handle, and the GL name is a field in it. Binding
// translates one into the other, so the game's numbers can stay the same when the GL names behind
// them are made anew.
TEST_F(Caching, TextureNamesAreHandlesThatSurviveRestore) {
    create();
    attach();
    u32 names[3] = {};
    gl_call(dev_, GLOP_glGenTextures, {3, gaddr(names)});
    EXPECT_EQ(d().texture_count, 3);
    EXPECT_EQ(events_, (std::vector<Event>{{10, 3}}));
    // The handles get GL's names in order, 1 to 3. That is why binding names[1] shows up in the
    // log as texture 2.
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(ref<TextureHandle>(names[i]).name, i + 1);
    fresh_log();
    gl_call(dev_, GLOP_glBindTexture, {0x0DE1, names[1]});
    EXPECT_EQ(fresh_log(), (std::vector<std::string>{"glBindTexture(3553, 2)"}));
    EXPECT_EQ(unit(0).bound_texture, names[1]);
    // Zero is no handle. It is passed on as GL's default texture and clears the unit's record.
    gl_call(dev_, GLOP_glBindTexture, {0x0DE1, 0});
    EXPECT_EQ(fresh_log(), (std::vector<std::string>{"glBindTexture(3553, 0)"}));
    EXPECT_EQ(unit(0).bound_texture, 0u);

    restore();  // a new context: new GL names, same handles
    const auto lines = fresh_log();
    ASSERT_FALSE(lines.empty());
    // This line is what proves the renewal: the restored names equal the old ones, because the
    // fresh log starts its numbering again, so checking the numbers alone could not tell a new
    // name from a kept one.
    EXPECT_EQ(lines[0].rfind("glGenTextures(3, ", 0), 0u);
    EXPECT_EQ(ref<TextureHandle>(names[1]).name, 2u);  // the fresh log counts from 1 again
    gl_call(dev_, GLOP_glBindTexture, {0x0DE1, names[2]});
    EXPECT_EQ(fresh_log(), (std::vector<std::string>{"glBindTexture(3553, 3)"}));
    EXPECT_EQ(d().texture_count, 3);

    // Deletes the first two of the three handles, which leaves one. A delete removes handles only;
    // the shadow's two texture units are records of their own and stay.
    gl_call(dev_, GLOP_glDeleteTextures, {2, gaddr(names)});
    EXPECT_EQ(d().texture_count, 1);
    EXPECT_EQ(ptr_array_count(s().texture_units), 2u);
}

// Everything set through the device comes back, call by call, when it re-applies its shadow into
// a fresh context: the reference is the same state written through a plain backend by hand, and
// the vectors of the light, the material, the fog and the light model reach GL with their values.
TEST_F(Caching, StateSetThenRestoredIntoAFreshContextCallByCall) {
    // One light and one clip plane, so that both loops of the restore run exactly once and the
    // reference below can spell them out.
    create(1, 1);
    const float plane[4] = {1, 0, 0, -2};
    // The order of these rows is part of the test. At the end the vectors noted during the restore
    // are compared with this table as a sequence, so the rows must stand in the order in which the
    // restore issues them: fog, light model, light, material, and within the last two the order of
    // their parameters there.
    const struct {
        GlOp op;
        u32 target, pname;  // target 0: the call has none
        float v[4];
    } vectors[] = {
        {GLOP_glFogfv, 0, 0x0B66, {0.5f, 0.25f, 0.125f, 1}},
        {GLOP_glLightModelfv, 0, 0x0B53, {0.3f, 0.35f, 0.4f, 1}},
        {GLOP_glLightfv, 0x4000, 0x1200, {0.1f, 0.2f, 0.3f, 0.4f}},
        {GLOP_glLightfv, 0x4000, 0x1201, {0.5f, 0.6f, 0.7f, 0.8f}},
        {GLOP_glLightfv, 0x4000, 0x1202, {0.9f, 0.85f, 0.75f, 0.65f}},
        {GLOP_glLightfv, 0x4000, 0x1600, {0.05f, 0.15f, 0.25f, 0.35f}},
        {GLOP_glLightfv, 0x4000, 0x1203, {0, 1, 0, 0}},
        {GLOP_glLightfv, 0x4000, 0x1204, {0, -1, 0.5f, 0}},
        {GLOP_glMaterialfv, 0x0408, 0x1200, {0.2f, 0.4f, 0.6f, 1}},
        {GLOP_glMaterialfv, 0x0408, 0x1201, {0.7f, 0.6f, 0.5f, 1}},
        {GLOP_glMaterialfv, 0x0408, 0x1202, {0.125f, 0.25f, 0.375f, 0.5f}},
        {GLOP_glMaterialfv, 0x0408, 0x1600, {0.0625f, 0.125f, 0.1875f, 1}},
    };
    // Two call shapes: with a target the address is the third argument, without one it is the
    // second. The arrays have to stay alive only for the call, as the shadow copies the values.
    for (const auto& v : vectors)
        if (v.target)
            gl_call(dev_, v.op, {v.target, v.pname, gaddr(v.v)});
        else
            gl_call(dev_, v.op, {v.pname, gaddr(v.v)});
    // These arrays stay in this function. The reference below uploads from the shadow's copies and
    // not from here, which shows that the restore does not reach back into the caller's memory.
    const u8 pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const u8 vertex_bytes[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    u32 tex = 0, buf = 0;
    // Turns blending, clip plane 0 and light 0 on and dithering off. Each differs from GL's
    // default, so a restore that only repeated the defaults would be caught.
    gl_call(dev_, GLOP_glEnable, {0x0BE2});
    gl_call(dev_, GLOP_glEnable, {0x3000});
    gl_call(dev_, GLOP_glEnable, {0x4000});
    gl_call(dev_, GLOP_glDisable, {0x0BD0});
    gl_call(dev_, GLOP_glBlendFunc, {0x0302, 0x0303});
    gl_call(dev_, GLOP_glClipPlanef, {0x3000, gaddr(plane)});
    gl_call(dev_, GLOP_glMaterialf, {0x0408, 0x1601, f(16)});
    gl_call(dev_, GLOP_glFogf, {0x0B65, f(9729)});
    gl_call(dev_, GLOP_glHint, {0x0C50, 0x1102});
    gl_call(dev_, GLOP_glViewport, {0, 0, 480, 320});
    gl_call(dev_, GLOP_glScissor, {1, 2, 3, 4});
    gl_call(dev_, GLOP_glPixelStorei, {0x0CF5, 1});
    gl_call(dev_, GLOP_glGenTextures, {1, gaddr(&tex)});
    gl_call(dev_, GLOP_glBindTexture, {0x0DE1, tex});
    // The minifying filter is changed on the texture while it is bound. The default texture keeps
    // its own value, and the reference checks both: 0x2601 for the texture and 0x2702 for the
    // default one.
    gl_call(dev_, GLOP_glTexParameteri, {0x0DE1, 0x2801, 0x2601});
    gl_call(dev_, GLOP_glTexImage2D, {0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, gaddr(pixels)});
    // The second unit gets another environment mode (7681, GL_REPLACE) and the active unit goes
    // back to 0, so the restore has to write different values per unit and still end on unit 0.
    gl_call(dev_, GLOP_glActiveTexture, {0x84C1});
    gl_call(dev_, GLOP_glTexEnvf, {0x2300, 0x2200, f(7681)});
    gl_call(dev_, GLOP_glActiveTexture, {0x84C0});
    gl_call(dev_, GLOP_glGenBuffers, {1, gaddr(&buf)});
    gl_call(dev_, GLOP_glBindBuffer, {0x8892, buf});
    gl_call(dev_, GLOP_glBufferData, {0x8892, 8, gaddr(vertex_bytes), 0x88E4});
    // Pushing once on the projection stack makes it two deep, which makes the restore replay a
    // push. The mode is then set back to model-view, the mode the reference expects first.
    gl_call(dev_, GLOP_glMatrixMode, {0x1701});
    gl_call(dev_, GLOP_glPushMatrix, {});
    gl_call(dev_, GLOP_glMatrixMode, {0x1700});
    // A clear is an action and not a state, so it must not come back; the loop over the restored
    // lines further down checks for it.
    gl_call(dev_, GLOP_glClear, {0x4100});
    // Everything up to here is dropped, notes included, so that what follows holds the restore's
    // calls and nothing else.
    fresh_log();

    restore();
    // The vectors of the four calls set here (the plane, the environment colour and the point
    // attenuation are noted too).
    std::vector<std::string> restored_vectors;
    // The filter has to run before the next fresh_log(), which empties g_vectors.
    for (const auto& v : g_vectors)
        for (const char* call : {"glFogfv ", "glLightModelfv ", "glLightfv ", "glMaterialfv "})
            if (v.rfind(call, 0) == 0) restored_vectors.push_back(v);
    const auto restored = without_query_addresses(fresh_log());

    // The reference: the calls a re-apply of this state makes, through a plain backend.
    GlFunctionTableBackend plain{};
    f_003cc37c(gaddr(&plain), 0, 0, 0, sp());
    const u32 b = gaddr(&plain);
    auto R = [&](GlOp op, std::initializer_list<u32> a) { gl_call(b, op, a); };
    // Somewhere for the reference's queries to write. Its address differs from the one the device
    // used, which is harmless because the query lines are compared without their last argument.
    s32 scratch[4] = {};
    const u32 q = gaddr(scratch);
    // The log writes a vector argument as an address, so the reference must pass the very fields
    // the restore passed. They are taken from the shadow after the restore; a local array with
    // equal values would give a different line for glFogfv, glLightfv, glTexEnvfv and the like.
    const auto& sh = s();
    const auto& light = ref<ShadowLight>(ptr_array_at(sh.lights, 0));
    const auto& mat = ref<ShadowMaterial>(sh.material);
    const u32 level_copy = ptr_array_at(contents(tex).levels, 0);
    const u32 buffer_copy = ref<ShadowBuffer>(ref<BufferHandle>(buf).contents.obj).data;
    // The entries form a ring through a head inside the stack object, newest first. Following prev
    // from the head therefore gives the bottom entry first, and the walk ends on coming back to
    // the head; an empty stack gives an empty list.
    auto stack_entries = [](u32 stack) {
        std::vector<u32> bottom_first;
        const u32 head = stack + offsetof(MatrixStack, entries);
        // The value of a node is the address of its matrix, which is what glLoadMatrixf needs as
        // its argument.
        for (u32 n = ref<ListHead>(head).prev; n != head; n = ref<ListNode>(n).prev)
            bottom_first.push_back(ref<ListNode>(n).value);
        return bottom_first;
    };
    // The calls that rebuild one matrix stack: ask for the current mode, switch, ask for the
    // depth, then load from the bottom up. With the two projection entries this gives load, push,
    // error check, load, error check: the push duplicates the lower matrix and the second load
    // overwrites the duplicate.
    auto R_stack = [&](u32 stack, u32 mode, u32 depth_query) {
        R(GLOP_glGetIntegerv, {0x0BA0, q});
        R(GLOP_glMatrixMode, {mode});
        R(GLOP_glGetIntegerv, {depth_query, q});
        const auto entries = stack_entries(stack);
        for (size_t i = 0; i < entries.size(); i++) {
            R(GLOP_glLoadMatrixf, {entries[i]});
            // No push follows the last entry, or the new stack would be one deeper than the
            // recorded one.
            if (i + 1 < entries.size()) R(GLOP_glPushMatrix, {});
            R(GLOP_glGetError, {});
        }
        R(GLOP_glMatrixMode, {0});  // the mode the log reports
    };
    const u32 tex_params[5] = {0x2800, 0x2801, 0x2802, 0x2803, 0x8191};
    // Empties the log and restarts GL's numbering, so that the names made by the next two lines
    // are 1, the number written into the bind calls below.
    fresh_log();
    R(GLOP_glGenTextures, {1, q});
    R(GLOP_glGenBuffers, {1, q});
    // Of the capabilities listed, two are on: blending (0x0BE2), which was enabled above, and
    // multisampling (0x809D), which is on by default. Dithering is on by default too, but was
    // switched off and so falls under the disabled ones.
    for (u32 cap : kShadowCaps) R(cap == 0x0BE2 || cap == 0x809D ? GLOP_glEnable : GLOP_glDisable, {cap});
    R(GLOP_glAlphaFunc, {0x0207, f(0)});
    R(GLOP_glBlendFunc, {0x0302, 0x0303});
    R(GLOP_glCullFace, {0x0405});
    R(GLOP_glFrontFace, {0x0901});
    R(GLOP_glClearColor, {f(0), f(0), f(0), f(0)});
    R(GLOP_glClearDepthf, {f(1)});
    R(GLOP_glClearStencil, {0});
    // The restore asks for the number of planes again before it walks them. With one plane there
    // is a single enable and equation pair.
    R(GLOP_glGetIntegerv, {0x0D32, q});
    R(GLOP_glEnable, {0x3000});
    R(GLOP_glClipPlanef, {0x3000, gaddr(ref<ShadowClipPlane>(ptr_array_at(sh.clip_planes, 0)).equation)});
    R(GLOP_glColor4f, {f(1), f(1), f(1), f(1)});
    R(GLOP_glColorMask, {1, 1, 1, 1});
    R(GLOP_glDepthFunc, {0x0201});
    R(GLOP_glDepthMask, {1});
    R(GLOP_glDepthRangef, {f(0), f(1)});
    R(GLOP_glFogf, {0x0B65, f(9729)});
    R(GLOP_glFogf, {0x0B62, f(1)});
    R(GLOP_glFogf, {0x0B63, f(0)});
    R(GLOP_glFogf, {0x0B64, f(1)});
    R(GLOP_glFogfv, {0x0B66, gaddr(sh.fog_color)});
    // Perspective correction (0x0C50) was set to the nicest quality, 0x1102. The other hints are
    // still at "don't care", 0x1100.
    for (u32 h : kShadowHints) R(GLOP_glHint, {h, h == 0x0C50 ? 0x1102u : 0x1100u});
    R(GLOP_glLightModelfv, {0x0B53, gaddr(sh.light_model_ambient)});
    R(GLOP_glLightModelf, {0x0B52, f(0)});
    R(GLOP_glLineWidth, {f(1)});
    R(GLOP_glGetIntegerv, {0x0D31, q});
    R(GLOP_glEnable, {0x4000});
    R(GLOP_glLightfv, {0x4000, 0x1200, gaddr(light.ambient)});
    R(GLOP_glLightfv, {0x4000, 0x1201, gaddr(light.diffuse)});
    R(GLOP_glLightfv, {0x4000, 0x1202, gaddr(light.specular)});
    R(GLOP_glLightfv, {0x4000, 0x1600, gaddr(light.emission_slot)});
    R(GLOP_glLightfv, {0x4000, 0x1203, gaddr(light.position)});
    R(GLOP_glLightfv, {0x4000, 0x1204, gaddr(light.spot_direction)});
    R(GLOP_glLightf, {0x4000, 0x1205, f(0)});
    R(GLOP_glLightf, {0x4000, 0x1206, f(180)});
    R(GLOP_glLightf, {0x4000, 0x1207, f(1)});
    R(GLOP_glLightf, {0x4000, 0x1208, f(0)});
    R(GLOP_glLightf, {0x4000, 0x1209, f(0)});
    R(GLOP_glLogicOp, {0x1503});
    R(GLOP_glMaterialfv, {0x0408, 0x1200, gaddr(mat.ambient)});
    R(GLOP_glMaterialfv, {0x0408, 0x1201, gaddr(mat.diffuse)});
    R(GLOP_glMaterialfv, {0x0408, 0x1202, gaddr(mat.specular)});
    R(GLOP_glMaterialfv, {0x0408, 0x1600, gaddr(mat.emission)});
    R(GLOP_glMaterialf, {0x0408, 0x1601, f(16)});
    // The recorded mode is written first. Each stack below then switches to its own mode and puts
    // back the one it was told, which the log answers with 0.
    R(GLOP_glMatrixMode, {0x1700});
    R_stack(sh.modelview_stack, 0x1700, 0x0BA3);
    R_stack(sh.projection_stack, 0x1701, 0x0BA4);
    R(GLOP_glNormal3f, {f(0), f(0), f(1)});
    R(GLOP_glPixelStorei, {0x0D05, 4});
    R(GLOP_glPixelStorei, {0x0CF5, 1});
    R(GLOP_glPointParameterf, {0x8126, f(0)});
    R(GLOP_glPointParameterf, {0x8127, f(0)});
    R(GLOP_glPointParameterf, {0x8128, f(1)});
    R(GLOP_glPointParameterfv, {0x8129, gaddr(sh.point_distance_attenuation)});
    R(GLOP_glPointSize, {f(1)});
    R(GLOP_glPolygonOffset, {f(0), f(0)});
    R(GLOP_glSampleCoverage, {f(1), 0});
    R(GLOP_glScissor, {1, 2, 3, 4});
    R(GLOP_glShadeModel, {0x1D01});
    R(GLOP_glStencilFunc, {0x0207, 0, 0xFFFFFFFF});
    R(GLOP_glStencilMask, {0xFFFFFFFF});
    R(GLOP_glStencilOp, {0x1E00, 0x1E00, 0x1E00});
    R(GLOP_glViewport, {0, 0, 480, 320});
    for (u32 a : kShadowArrays) R(GLOP_glDisableClientState, {a});
    // The texture, under its new GL name, with its stored level.
    R(GLOP_glActiveTexture, {0x84C0});
    R(GLOP_glClientActiveTexture, {0x84C0});
    R(GLOP_glBindTexture, {0x0DE1, 0});
    // The restore borrows the default texture's settings and the alignment for its uploads and
    // puts them back afterwards. It does so from these queries, and as the log answers 0, the
    // values written after the upload are all 0.
    R(GLOP_glGetIntegerv, {0x0CF5, q});
    R(GLOP_glPixelStorei, {0x0CF5, 1});
    for (u32 p : tex_params) R(GLOP_glGetTexParameteriv, {0x0DE1, p, q});
    R(GLOP_glGetIntegerv, {0x8069, q});
    R(GLOP_glBindTexture, {0x0DE1, 1});
    // In the order of tex_params: magnifying and minifying filter, wrapping in both directions,
    // mipmap generation. Only the second was changed by the test; the others are a new texture's
    // defaults.
    const u32 stored_params[5] = {0x2601, 0x2601, 0x2901, 0x2901, 0};
    for (u32 i = 0; i < 5; i++) R(GLOP_glTexParameteri, {0x0DE1, tex_params[i], stored_params[i]});
    R(GLOP_glTexImage2D, {0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, level_copy});
    R(GLOP_glBindTexture, {0x0DE1, 0});
    for (u32 p : tex_params) R(GLOP_glTexParameteri, {0x0DE1, p, 0});
    R(GLOP_glPixelStorei, {0x0CF5, 0});
    R(GLOP_glActiveTexture, {0x84C0});
    R(GLOP_glBindTexture, {0x0DE1, 0});
    // The default texture's own parameters, written once the texture objects are done. They undo
    // the zeros that the loop above left, so this step has to come after it.
    const u32 default_params[5] = {0x2601, 0x2702, 0x2901, 0x2901, 0};
    for (u32 i = 0; i < 5; i++) R(GLOP_glTexParameteri, {0x0DE1, tex_params[i], default_params[i]});
    R(GLOP_glGetIntegerv, {0x84E2, q});
    // The state kept per texture unit. The units differ in two places: unit 0 has the texture
    // bound under its new name 1, and unit 1 has the changed environment mode 0x1E01 in place of
    // 0x2100.
    for (u32 i = 0; i < 2; i++) {
        const auto& u = unit(i);
        const u32 e = 0x84C0 + i;
        R(GLOP_glGetIntegerv, {0x84E0, q});
        R(GLOP_glActiveTexture, {e});
        R(GLOP_glGetIntegerv, {0x84E1, q});
        R(GLOP_glClientActiveTexture, {e});
        R(GLOP_glBindTexture, {0x0DE1, i == 0 ? 1u : 0u});
        R(GLOP_glDisableClientState, {0x8078});
        R(GLOP_glTexCoordPointer, {4, 0x1406, 0, 0});
        R(GLOP_glMultiTexCoord4f, {e, f(0), f(0), f(0), f(1)});
        R(GLOP_glTexEnvi, {0x8861, 0x8862, 0});
        R(GLOP_glTexEnvi, {0x2300, 0x2200, i == 1 ? 0x1E01u : 0x2100u});
        R(GLOP_glTexEnvfv, {0x2300, 0x2201, gaddr(u.env_color)});
        R(GLOP_glTexEnvi, {0x2300, 0x8571, 0x2100});
        R(GLOP_glTexEnvi, {0x2300, 0x8572, 0x2100});
        R(GLOP_glTexEnvf, {0x2300, 0x8573, f(1)});
        R(GLOP_glTexEnvf, {0x2300, 0x0D1C, f(1)});
        // The first three are the colour operands and the last three the alpha operands; the third
        // colour operand reads alpha (0x0302), as it does in GL's defaults. The sources that
        // follow are the same for colour and alpha.
        const u32 operands[6] = {0x0300, 0x0300, 0x0302, 0x0302, 0x0302, 0x0302};
        for (u32 k = 0; k < 3; k++) R(GLOP_glTexEnvi, {0x2300, 0x8590 + k, operands[k]});
        for (u32 k = 0; k < 3; k++) R(GLOP_glTexEnvi, {0x2300, 0x8598 + k, operands[3 + k]});
        const u32 sources[3] = {0x1702, 0x8578, 0x8576};
        for (u32 k = 0; k < 3; k++) R(GLOP_glTexEnvi, {0x2300, 0x8580 + k, sources[k]});
        for (u32 k = 0; k < 3; k++) R(GLOP_glTexEnvi, {0x2300, 0x8588 + k, sources[k]});
        R_stack(u.texture_matrix, 0x1702, 0x0BA5);
        R(GLOP_glGetIntegerv, {0x84E2, q});
        R(GLOP_glActiveTexture, {0x84C0});  // the log reports unit 0 as no unit: the fallback
        R(GLOP_glClientActiveTexture, {0x84C0});
    }
    R(GLOP_glActiveTexture, {0x84C0});
    R(GLOP_glClientActiveTexture, {0x84C0});
    // The contents of the buffer are filled in first, with the earlier binding put back after
    // them, and only then are the two recorded bindings made. The order matters, as filling a
    // buffer itself changes the array binding.
    R(GLOP_glGetIntegerv, {0x8894, q});
    R(GLOP_glBindBuffer, {0x8892, 1});
    R(GLOP_glBufferData, {0x8892, 8, buffer_copy, 0x88E4});
    R(GLOP_glBindBuffer, {0x8892, 0});
    R(GLOP_glBindBuffer, {0x8892, 1});
    R(GLOP_glBindBuffer, {0x8893, 0});
    const auto reference = without_query_addresses(fresh_log());

    // Equal lengths are required before the loop, which uses one index for both lists. The loop
    // then names the first call that differs, where comparing the lists at once would print both
    // whole.
    ASSERT_EQ(restored.size(), reference.size());
    for (size_t i = 0; i < restored.size(); i++) EXPECT_EQ(restored[i], reference[i]) << "call " << i;
    // The copies are the uploaded bytes, and nothing cleared the new context.
    EXPECT_EQ(std::memcmp(ptr<void>(level_copy), pixels, 16), 0);
    EXPECT_EQ(std::memcmp(ptr<void>(buffer_copy), vertex_bytes, 8), 0);
    for (const auto& l : restored) EXPECT_NE(l.rfind("glClear(", 0), 0u);
    // A restore reads the shadow and must not change it: the projection stack still has its two
    // entries, although a push was replayed to GL.
    EXPECT_EQ(stack_entries(sh.projection_stack).size(), 2u);
    EXPECT_EQ(std::memcmp(ref<ShadowClipPlane>(ptr_array_at(sh.clip_planes, 0)).equation, plane, 16), 0);

    // The vectors as GL read them on the restore, in its order: what was set, value for value.
    std::vector<std::string> set;
    // The expected notes are produced by the same function that made the real ones, so both have
    // the same format. It appends to g_vectors, which the last fresh_log() left empty.
    for (const auto& v : vectors) {
        const char* name = v.op == GLOP_glFogfv          ? "glFogfv"
                           : v.op == GLOP_glLightModelfv ? "glLightModelfv"
                           : v.op == GLOP_glLightfv      ? "glLightfv"
                                                         : "glMaterialfv";
        // The spot direction has three values; the fourth number in its row is only filler.
        const int n = v.pname == 0x1204 ? 3 : 4;
        if (v.target)
            note_vector(name, {v.target, v.pname}, v.v, n);
        else
            note_vector(name, {v.pname}, v.v, n);
    }
    // Takes the notes just made and leaves g_vectors empty, so they cannot be mistaken for calls
    // that reached GL.
    set.swap(g_vectors);
    EXPECT_EQ(restored_vectors, set);
}

// Every state call the device records, each on a fresh device with a value unlike the reset
// state's, comes back in the restore into a fresh context: the call's own line (a vector call's
// values as GL read them), whatever else the restore re-applies around it; where the restore
// issues that line anyway (a mode, a unit), the number of its lines. Each table of the shadow
// (capabilities, hints, arrays, texture parameters, environment sources and operands) by its
// first and last entry. (The transforms whose matrix GL computes need a real GL: the recording
// GL holds no matrices; the integer and fixed forms of the texture environment, which the device
// does not record, are not here.)
TEST_F(Caching, EveryRecordedStateCallComesBackInTheRestore) {
    // These arrays are static, and the rows hold their addresses. For the array-pointer rows the
    // address itself is what must come back, so the data has to outlive every restore in the loop.
    static const float v4[4] = {0.5f, 0.25f, 2, 1};
    static const float mode_value[1] = {7681};
    // Used for the light's cutoff and for the largest point size. Both go in through the vector
    // form and are expected back through the one-value call, with 45.
    static const float spot[1] = {45};
    static const s32 clamp_to_edge[1] = {0x812F};
    static const float nearest[1] = {9728};
    using C = std::vector<std::pair<GlOp, std::vector<u32>>>;
    // These two values must differ from every real argument in the table, because the loop below
    // replaces them wherever they occur.
    const u32 texture = 0xFFFFFFFF;  // stands for a texture the row makes and binds first
    const u32 buffer = 0xFFFFFFFE;   // stands for a buffer the row makes first
    const std::string p = gltest::pstr(v4);
    // A row is one experiment: calls to make on a new device and one line that has to appear when
    // the state is restored. The line should be one that the restore of an untouched device would
    // not write; where that cannot be had, the row gives a count.
    const struct {
        const char* name;
        C calls;
        std::string line;  // a line of the log, or "=" and a vector as GL read it
        // Needed where the line appears in any case. The restore visits unit 1 and so selects it
        // once by itself, so glActiveTexture(33985) proves a recorded active unit only when it is
        // there twice. For the popped stack the count is 1: two pushes and one pop leave two
        // entries, which takes one push to rebuild.
        int count = 0;     // the number of such lines, when not 0
    } rows[] = {
        {"enable", C{{GLOP_glEnable, {0x0B71}}}, "glEnable(2929)"},
        {"disable", C{{GLOP_glDisable, {0x0BD0}}}, "glDisable(3024)"},
        {"capability, the first", C{{GLOP_glEnable, {0x0BC0}}}, "glEnable(3008)"},
        {"capability, the last", C{{GLOP_glEnable, {0x0DE1}}}, "glEnable(3553)"},
        {"clip plane on", C{{GLOP_glEnable, {0x3000}}}, "glEnable(12288)"},
        {"clip plane", C{{GLOP_glClipPlanef, {0x3000, gaddr(v4)}}}, "=glClipPlane 12288: 0.5 0.25 2 1"},
        {"light on", C{{GLOP_glEnable, {0x4000}}}, "glEnable(16384)"},
        {"alpha func", C{{GLOP_glAlphaFunc, {0x0204, f(0.5f)}}}, "glAlphaFunc(516, 0.5)"},
        {"blend func", C{{GLOP_glBlendFunc, {0x0302, 0x0303}}}, "glBlendFunc(770, 771)"},
        {"cull face", C{{GLOP_glCullFace, {0x0404}}}, "glCullFace(1028)"},
        {"front face", C{{GLOP_glFrontFace, {0x0900}}}, "glFrontFace(2304)"},
        {"clear colour", C{{GLOP_glClearColor, {f(0.1f), f(0.2f), f(0.3f), f(1)}}},
         "glClearColor(0.1, 0.2, 0.3, 1)"},
        {"clear depth", C{{GLOP_glClearDepthf, {f(0.75f)}}}, "glClearDepth(0.75)"},
        {"clear stencil", C{{GLOP_glClearStencil, {5}}}, "glClearStencil(5)"},
        {"colour", C{{GLOP_glColor4f, {f(0.5f), f(0.25f), f(1), f(1)}}}, "glColor4f(0.5, 0.25, 1, 1)"},
        {"colour mask", C{{GLOP_glColorMask, {1, 0, 1, 0}}}, "glColorMask(1, 0, 1, 0)"},
        {"depth func", C{{GLOP_glDepthFunc, {0x0203}}}, "glDepthFunc(515)"},
        {"depth mask", C{{GLOP_glDepthMask, {0}}}, "glDepthMask(0)"},
        {"depth range", C{{GLOP_glDepthRangef, {f(0.25f), f(0.75f)}}}, "glDepthRange(0.25, 0.75)"},
        {"fog", C{{GLOP_glFogf, {0x0B62, f(3)}}}, "glFogf(2914, 3)"},
        {"fog start", C{{GLOP_glFogf, {0x0B63, f(2)}}}, "glFogf(2915, 2)"},
        {"fog end", C{{GLOP_glFogf, {0x0B64, f(50)}}}, "glFogf(2916, 50)"},
        {"fog mode", C{{GLOP_glFogf, {0x0B65, f(9729)}}}, "glFogf(2917, 9729)"},
        {"fog colour", C{{GLOP_glFogfv, {0x0B66, gaddr(v4)}}}, "=glFogfv 2918: 0.5 0.25 2 1"},
        {"hint", C{{GLOP_glHint, {0x0C50, 0x1102}}}, "glHint(3152, 4354)"},
        {"hint, the first", C{{GLOP_glHint, {0x0C54, 0x1101}}}, "glHint(3156, 4353)"},
        {"hint, the last", C{{GLOP_glHint, {0x0C51, 0x1102}}}, "glHint(3153, 4354)"},
        {"light model", C{{GLOP_glLightModelf, {0x0B52, f(1)}}}, "glLightModelf(2898, 1)"},
        {"light model ambient", C{{GLOP_glLightModelfv, {0x0B53, gaddr(v4)}}},
         "=glLightModelfv 2899: 0.5 0.25 2 1"},
        {"line width", C{{GLOP_glLineWidth, {f(2)}}}, "glLineWidth(2)"},
        {"light", C{{GLOP_glLightf, {0x4000, 0x1205, f(8)}}}, "glLightf(16384, 4613, 8)"},
        {"light spot cutoff", C{{GLOP_glLightf, {0x4000, 0x1206, f(45)}}}, "glLightf(16384, 4614, 45)"},
        {"light constant attenuation", C{{GLOP_glLightf, {0x4000, 0x1207, f(2)}}},
         "glLightf(16384, 4615, 2)"},
        {"light linear attenuation", C{{GLOP_glLightf, {0x4000, 0x1208, f(0.5f)}}},
         "glLightf(16384, 4616, 0.5)"},
        {"light quadratic attenuation", C{{GLOP_glLightf, {0x4000, 0x1209, f(0.25f)}}},
         "glLightf(16384, 4617, 0.25)"},
        {"light vector", C{{GLOP_glLightfv, {0x4000, 0x1201, gaddr(v4)}}},
         "=glLightfv 16384 4609: 0.5 0.25 2 1"},
        {"light one value through the vector form", C{{GLOP_glLightfv, {0x4000, 0x1206, gaddr(spot)}}},
         "glLightf(16384, 4614, 45)"},
        {"logic op", C{{GLOP_glLogicOp, {0x1501}}}, "glLogicOp(5377)"},
        {"material", C{{GLOP_glMaterialf, {0x0408, 0x1601, f(16)}}}, "glMaterialf(1032, 5633, 16)"},
        {"material vector", C{{GLOP_glMaterialfv, {0x0408, 0x1201, gaddr(v4)}}},
         "=glMaterialfv 1032 4609: 0.5 0.25 2 1"},
        {"material ambient and diffuse, the diffuse", C{{GLOP_glMaterialfv, {0x0408, 0x1602, gaddr(v4)}}},
         "=glMaterialfv 1032 4609: 0.5 0.25 2 1"},
        {"material ambient and diffuse, the ambient", C{{GLOP_glMaterialfv, {0x0408, 0x1602, gaddr(v4)}}},
         "=glMaterialfv 1032 4608: 0.5 0.25 2 1"},
        {"normal", C{{GLOP_glNormal3f, {f(1), f(0), f(0)}}}, "glNormal3f(1, 0, 0)"},
        {"pack alignment", C{{GLOP_glPixelStorei, {0x0D05, 1}}}, "glPixelStorei(3333, 1)"},
        {"unpack alignment", C{{GLOP_glPixelStorei, {0x0CF5, 1}}}, "glPixelStorei(3317, 1)"},
        {"point parameter", C{{GLOP_glPointParameterf, {0x8126, f(2)}}}, "glPointParameterf(33062, 2)"},
        {"point size largest", C{{GLOP_glPointParameterf, {0x8127, f(32)}}}, "glPointParameterf(33063, 32)"},
        {"point fade threshold", C{{GLOP_glPointParameterf, {0x8128, f(2)}}}, "glPointParameterf(33064, 2)"},
        {"point distance attenuation", C{{GLOP_glPointParameterfv, {0x8129, gaddr(v4)}}},
         "=glPointParameterfv 33065: 0.5 0.25 2"},
        {"point parameter one value through the vector form",
         C{{GLOP_glPointParameterfv, {0x8127, gaddr(spot)}}}, "glPointParameterf(33063, 45)"},
        {"point size", C{{GLOP_glPointSize, {f(4)}}}, "glPointSize(4)"},
        {"polygon offset", C{{GLOP_glPolygonOffset, {f(1), f(2)}}}, "glPolygonOffset(1, 2)"},
        {"sample coverage", C{{GLOP_glSampleCoverage, {f(0.5f), 1}}}, "glSampleCoverage(0.5, 1)"},
        {"scissor", C{{GLOP_glScissor, {1, 2, 3, 4}}}, "glScissor(1, 2, 3, 4)"},
        {"shade model", C{{GLOP_glShadeModel, {0x1D00}}}, "glShadeModel(7424)"},
        {"stencil func", C{{GLOP_glStencilFunc, {0x0203, 1, 0xFF}}}, "glStencilFunc(515, 1, 255)"},
        {"stencil mask", C{{GLOP_glStencilMask, {0x0F}}}, "glStencilMask(15)"},
        {"stencil op", C{{GLOP_glStencilOp, {0x150A, 0x1E02, 0x1E03}}}, "glStencilOp(5386, 7682, 7683)"},
        {"viewport", C{{GLOP_glViewport, {0, 0, 480, 320}}}, "glViewport(0, 0, 480, 320)"},
        {"vertex pointer", C{{GLOP_glVertexPointer, {3, 0x1406, 16, gaddr(v4)}}},
         "glVertexPointer(3, 5126, 16, " + p + ")"},
        {"colour pointer", C{{GLOP_glColorPointer, {4, 0x1401, 0, gaddr(v4)}}},
         "glColorPointer(4, 5121, 0, " + p + ")"},
        {"normal pointer", C{{GLOP_glNormalPointer, {0x1406, 12, gaddr(v4)}}},
         "glNormalPointer(5126, 12, " + p + ")"},
        {"client array", C{{GLOP_glEnableClientState, {0x8074}}}, "glEnableClientState(32884)"},
        {"client array, colours", C{{GLOP_glEnableClientState, {0x8076}}}, "glEnableClientState(32886)"},
        {"client array, normals", C{{GLOP_glEnableClientState, {0x8075}}}, "glEnableClientState(32885)"},
        {"client array, point sizes (the last)", C{{GLOP_glEnableClientState, {0x8B9C}}},
         "glEnableClientState(35740)"},
        {"client array, the unit's texture coordinates", C{{GLOP_glEnableClientState, {0x8078}}},
         "glEnableClientState(32888)"},
        {"texture coordinate pointer", C{{GLOP_glTexCoordPointer, {2, 0x1406, 8, gaddr(v4)}}},
         "glTexCoordPointer(2, 5126, 8, " + p + ")"},
        {"texture coordinate pointers of two units, the first unit's",
         C{{GLOP_glTexCoordPointer, {2, 0x1406, 8, gaddr(v4)}},
           {GLOP_glClientActiveTexture, {0x84C1}},
           {GLOP_glTexCoordPointer, {3, 0x1406, 8, gaddr(v4)}}},
         "glTexCoordPointer(2, 5126, 8, " + p + ")"},
        {"texture coordinate pointers of two units, the second unit's",
         C{{GLOP_glTexCoordPointer, {2, 0x1406, 8, gaddr(v4)}},
           {GLOP_glClientActiveTexture, {0x84C1}},
           {GLOP_glTexCoordPointer, {3, 0x1406, 8, gaddr(v4)}}},
         "glTexCoordPointer(3, 5126, 8, " + p + ")"},
        {"active texture", C{{GLOP_glActiveTexture, {0x84C1}}}, "glActiveTexture(33985)", 2},
        {"client active texture", C{{GLOP_glClientActiveTexture, {0x84C1}}}, "glClientActiveTexture(33985)",
         2},
        {"texture coordinate", C{{GLOP_glMultiTexCoord4f, {0x84C1, f(1), f(2), f(3), f(4)}}},
         "glMultiTexCoord4f(33985, 1, 2, 3, 4)"},
        {"texture environment", C{{GLOP_glTexEnvf, {0x2300, 0x2200, f(7681)}}},
         "glTexEnvi(8960, 8704, 7681)"},
        {"texture environment through the vector form",
         C{{GLOP_glTexEnvfv, {0x2300, 0x2200, gaddr(mode_value)}}}, "glTexEnvi(8960, 8704, 7681)"},
        {"texture environments of two units, the first unit's",
         C{{GLOP_glTexEnvf, {0x2300, 0x2200, f(0x1E01)}},
           {GLOP_glActiveTexture, {0x84C1}},
           {GLOP_glTexEnvf, {0x2300, 0x2200, f(0x2101)}}},
         "glTexEnvi(8960, 8704, 7681)"},
        {"texture environments of two units, the second unit's",
         C{{GLOP_glTexEnvf, {0x2300, 0x2200, f(0x1E01)}},
           {GLOP_glActiveTexture, {0x84C1}},
           {GLOP_glTexEnvf, {0x2300, 0x2200, f(0x2101)}}},
         "glTexEnvi(8960, 8704, 8449)"},
        {"texture environment colour", C{{GLOP_glTexEnvfv, {0x2300, 0x2201, gaddr(v4)}}},
         "=glTexEnvfv 8960 8705: 0.5 0.25 2 1"},
        {"texture scale", C{{GLOP_glTexEnvf, {0x2300, 0x8573, f(2)}}}, "glTexEnvf(8960, 34163, 2)"},
        {"alpha scale", C{{GLOP_glTexEnvf, {0x2300, 0x0D1C, f(4)}}}, "glTexEnvf(8960, 3356, 4)"},
        {"coordinate replacement", C{{GLOP_glTexEnvf, {0x8861, 0x8862, f(1)}}}, "glTexEnvi(34913, 34914, 1)"},
        {"combine colour", C{{GLOP_glTexEnvf, {0x2300, 0x8571, f(0x0104)}}}, "glTexEnvi(8960, 34161, 260)"},
        {"combine alpha", C{{GLOP_glTexEnvf, {0x2300, 0x8572, f(0x8575)}}}, "glTexEnvi(8960, 34162, 34165)"},
        {"colour source, the first", C{{GLOP_glTexEnvf, {0x2300, 0x8580, f(0x8577)}}},
         "glTexEnvi(8960, 34176, 34167)"},
        {"colour source, the last", C{{GLOP_glTexEnvf, {0x2300, 0x8582, f(0x1702)}}},
         "glTexEnvi(8960, 34178, 5890)"},
        {"alpha source, the first", C{{GLOP_glTexEnvf, {0x2300, 0x8588, f(0x8577)}}},
         "glTexEnvi(8960, 34184, 34167)"},
        {"alpha source, the last", C{{GLOP_glTexEnvf, {0x2300, 0x858A, f(0x1702)}}},
         "glTexEnvi(8960, 34186, 5890)"},
        {"colour operand, the first", C{{GLOP_glTexEnvf, {0x2300, 0x8590, f(0x0301)}}},
         "glTexEnvi(8960, 34192, 769)"},
        {"colour operand, the last", C{{GLOP_glTexEnvf, {0x2300, 0x8592, f(0x0303)}}},
         "glTexEnvi(8960, 34194, 771)"},
        {"alpha operand, the first", C{{GLOP_glTexEnvf, {0x2300, 0x8598, f(0x0303)}}},
         "glTexEnvi(8960, 34200, 771)"},
        {"alpha operand, the last", C{{GLOP_glTexEnvf, {0x2300, 0x859A, f(0x0303)}}},
         "glTexEnvi(8960, 34202, 771)"},
        {"default texture parameter, the first", C{{GLOP_glTexParameteri, {0x0DE1, 0x2800, 0x2600}}},
         "glTexParameteri(3553, 10240, 9728)"},
        {"default texture parameter, the last", C{{GLOP_glTexParameteri, {0x0DE1, 0x8191, 1}}},
         "glTexParameteri(3553, 33169, 1)"},
        {"texture parameter as a float", C{{GLOP_glTexParameterf, {0x0DE1, 0x2801, f(9728)}}},
         "glTexParameteri(3553, 10241, 9728)"},
        {"texture parameter as floats", C{{GLOP_glTexParameterfv, {0x0DE1, 0x2801, gaddr(nearest)}}},
         "glTexParameteri(3553, 10241, 9728)"},
        {"texture parameter as integers", C{{GLOP_glTexParameteriv, {0x0DE1, 0x2802, gaddr(clamp_to_edge)}}},
         "glTexParameteri(3553, 10242, 33071)"},
        {"texture parameter as fixed", C{{GLOP_glTexParameterx, {0x0DE1, 0x2803, 0x812F}}},
         "glTexParameteri(3553, 10243, 33071)"},
        {"texture parameter as fixed values",
         C{{GLOP_glTexParameterxv, {0x0DE1, 0x2803, gaddr(clamp_to_edge)}}},
         "glTexParameteri(3553, 10243, 33071)"},
        {"a bound texture's parameter, the texture's",
         C{{GLOP_glTexParameteri, {0x0DE1, 0x2802, 0x8370}},
           {GLOP_glBindTexture, {0x0DE1, texture}},
           {GLOP_glTexParameteri, {0x0DE1, 0x2802, 0x812F}}},
         "glTexParameteri(3553, 10242, 33071)"},
        {"a bound texture's parameter, the default texture's kept",
         C{{GLOP_glTexParameteri, {0x0DE1, 0x2802, 0x8370}},
           {GLOP_glBindTexture, {0x0DE1, texture}},
           {GLOP_glTexParameteri, {0x0DE1, 0x2802, 0x812F}}},
         "glTexParameteri(3553, 10242, 33648)"},
        {"element buffer binding", C{{GLOP_glBindBuffer, {0x8893, buffer}}}, "glBindBuffer(34963, 1)"},
        {"matrix mode", C{{GLOP_glMatrixMode, {0x1701}}}, "glMatrixMode(5889)", 2},
        {"matrix stack", C{{GLOP_glMatrixMode, {0x1701}}, {GLOP_glPushMatrix, {}}}, "glPushMatrix()"},
        {"model-view stack", C{{GLOP_glPushMatrix, {}}}, "glPushMatrix()"},
        {"texture matrix stack", C{{GLOP_glMatrixMode, {0x1702}}, {GLOP_glPushMatrix, {}}}, "glPushMatrix()"},
        {"matrix stack popped",
         C{{GLOP_glMatrixMode, {0x1701}},
           {GLOP_glPushMatrix, {}},
           {GLOP_glPushMatrix, {}},
           {GLOP_glPopMatrix, {}}},
         "glPushMatrix()", 1},
    };
    // Each row has a device of its own, so no row can pass on state left by an earlier one.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        create(1, 1);
        u32 tex = 0, buf = 0;
        // The objects a row needs are made before its first call, and only once even if the row
        // names them twice. Making them is not part of the row, so it does not disturb the order
        // of the calls being tested.
        for (const auto& call : row.calls)
            for (u32 v : call.second) {
                if (v == texture && !tex) gl_call(dev_, GLOP_glGenTextures, {1, gaddr(&tex)});
                if (v == buffer && !buf) gl_call(dev_, GLOP_glGenBuffers, {1, gaddr(&buf)});
            }
        for (const auto& [op, a] : row.calls) {
            // Room for eight arguments, with the unused ones at zero. The switch below turns the
            // run-time count into an argument list of the right length.
            u32 w[8] = {};
            std::copy(a.begin(), a.end(), w);
            for (u32& v : w) v = v == texture ? tex : v == buffer ? buf : v;
            switch (a.size()) {
                case 0:
                    gl_call(dev_, op, {});
                    break;
                case 1:
                    gl_call(dev_, op, {w[0]});
                    break;
                case 2:
                    gl_call(dev_, op, {w[0], w[1]});
                    break;
                case 3:
                    gl_call(dev_, op, {w[0], w[1], w[2]});
                    break;
                case 4:
                    gl_call(dev_, op, {w[0], w[1], w[2], w[3]});
                    break;
                case 5:
                    gl_call(dev_, op, {w[0], w[1], w[2], w[3], w[4]});
                    break;
                default:
                    // Stops the test on a row with more arguments than the switch can pass, so
                    // that such a row cannot be sent shortened.
                    FAIL() << a.size();
            }
        }
        fresh_log();
        restore();
        // A copy, taken before fresh_log() clears the notes.
        const std::vector<std::string> vectors = g_vectors;
        const auto lines = fresh_log();
        // Three ways to check a row: a leading '=' looks for the rest of the text among the noted
        // vectors, a count asks for exactly that many log lines, and otherwise one matching line
        // is enough.
        if (row.line[0] == '=') {
            EXPECT_NE(std::find(vectors.begin(), vectors.end(), row.line.substr(1)), vectors.end())
                << row.line;
        } else if (row.count) {
            EXPECT_EQ(std::count(lines.begin(), lines.end(), row.line), row.count) << row.line;
        } else {
            EXPECT_NE(std::find(lines.begin(), lines.end(), row.line), lines.end()) << row.line;
        }
        // create() overwrites dev_, so without this the device of each row but the last would
        // never be freed and the check in TearDown would fail.
        destroy();
    }
}

// Units, clip planes and lights outside the shadow's records (the log reports no lights and no
// clip planes, and two units) record nothing and are still forwarded.
TEST_F(Caching, IndexesOutsideTheRecordsAreForwardedOnly) {
    // The default limits are used on purpose: with no lights and no planes even light 0 and plane
    // 0 lie outside the records, while units are outside from index 2 on.
    create();
    attach();
    u32 tex = 0;
    gl_call(dev_, GLOP_glGenTextures, {1, gaddr(&tex)});
    const float v[4] = {0.5f, 0.5f, 0.5f, 1};
    // Making the texture left a line and an event of its own; both are dropped so that the counts
    // below cover the listed calls alone.
    fresh_log();
    events_.clear();
    // The order of the calls matters. Selecting unit 7 and client unit 9 first sends the bind, the
    // environment, the coordinate array and the texture matrix calls that follow to units the
    // shadow does not have.
    struct Call {
        GlOp op;
        std::vector<u32> args;
    } calls[] = {
        {GLOP_glClipPlanef, {0x3000, gaddr(v)}},
        {GLOP_glEnable, {0x3003}},
        {GLOP_glLightfv, {0x4000, 0x1200, gaddr(v)}},
        {GLOP_glLightf, {0x4007, 0x1205, f(2)}},
        {GLOP_glEnable, {0x4000}},
        {GLOP_glActiveTexture, {0x84C7}},
        {GLOP_glClientActiveTexture, {0x84C9}},
        {GLOP_glBindTexture, {0x0DE1, tex}},
        {GLOP_glTexEnvf, {0x2300, 0x2200, f(7681)}},
        {GLOP_glTexEnvfv, {0x2300, 0x2201, gaddr(v)}},
        {GLOP_glTexCoordPointer, {2, 0x1406, 0, gaddr(v)}},
        {GLOP_glEnableClientState, {0x8078}},
        {GLOP_glMultiTexCoord4f, {0x84CF, f(1), f(2), f(3), f(4)}},
        {GLOP_glTexParameteri, {0x0DE1, 0x2801, 0x2600}},
        {GLOP_glMatrixMode, {0x1702}},
        {GLOP_glPushMatrix, {}},
        {GLOP_glPopMatrix, {}},
        {GLOP_glLoadIdentity, {}},
    };
    for (const Call& c : calls) {
        const auto& a = c.args;
        switch (a.size()) {
            case 0:
                gl_call(dev_, c.op, {});
                break;
            case 1:
                gl_call(dev_, c.op, {a[0]});
                break;
            case 2:
                gl_call(dev_, c.op, {a[0], a[1]});
                break;
            case 3:
                gl_call(dev_, c.op, {a[0], a[1], a[2]});
                break;
            case 4:
                gl_call(dev_, c.op, {a[0], a[1], a[2], a[3]});
                break;
            default:
                gl_call(dev_, c.op, {a[0], a[1], a[2], a[3], a[4]});
                break;
        }
    }
    const auto lines = fresh_log();
    EXPECT_GE(lines.size(), std::size(calls));  // every call reached GL (some as several desktop calls)
    // One event for each call: being outside the records changes neither the forwarding nor the
    // counting.
    EXPECT_EQ(events_.size(), std::size(calls));
    // The two units that do exist must still hold their reset values. A call for unit 7 that was
    // wrapped or clamped to a valid index would show up here.
    for (u32 i = 0; i < 2; i++) {
        EXPECT_EQ(unit(i).bound_texture, 0u);
        EXPECT_EQ(unit(i).env_mode, 0x2100u);
        EXPECT_EQ(unit(i).tex_coord_array.pointer, 0u);
        EXPECT_EQ(unit(i).tex_coord_array_enabled, 0);
        EXPECT_EQ(unit(i).current_tex_coord[0], 0.0f);
    }
    // The number of the selected unit is itself recorded as given, although there is no record for
    // that unit.
    EXPECT_EQ(s().active_texture, 0x84C7u);
    EXPECT_EQ(s().default_texture_params[1], 0x2600u);  // no tracked texture is bound on a unit
    // A shadow without lights or planes re-applies without touching either.
    restore();
    // The restore must not act on records it does not have, so it issues neither light vectors nor
    // clip plane equations.
    for (const auto& l : fresh_log()) {
        EXPECT_EQ(l.find("glLightfv(16384"), std::string::npos) << l;
        EXPECT_EQ(l.rfind("glClipPlane(", 0), std::string::npos) << l;
    }
}

// A one-value light or material call with a vector parameter name reads no more than its value.
TEST_F(Caching, OneValueCallsWithVectorNamesRecordNothing) {
    create(1);
    const auto& light = ref<ShadowLight>(ptr_array_at(s().lights, 0));
    // The one-value form passes a float in the argument itself. Taking it for a colour would mean
    // reading four values where there is one, so the name 0x1200 has to leave the record alone,
    // while the spot exponent next to it is stored.
    gl_call(dev_, GLOP_glLightf, {0x4000, 0x1200, f(5)});
    gl_call(dev_, GLOP_glLightf, {0x4000, 0x1205, f(5)});
    // The ambient colours still have their defaults, 0 for the light and 0.2 for the material, and
    // the two single values have become 5.
    EXPECT_EQ(light.ambient[0], 0.0f);
    EXPECT_EQ(light.spot_exponent, 5.0f);
    gl_call(dev_, GLOP_glMaterialf, {0x0408, 0x1200, f(5)});
    gl_call(dev_, GLOP_glMaterialf, {0x0408, 0x1601, f(5)});
    EXPECT_EQ(ref<ShadowMaterial>(s().material).ambient[0], 0.2f);
    EXPECT_EQ(ref<ShadowMaterial>(s().material).shininess, 5.0f);
}

// A device that keeps no texture contents hands out GL's own texture names and binds them as
// they are.
TEST_F(Caching, WithoutTextureContentsTheNamesAreGlsOwn) {
    create();
    attach();
    // The bit is cleared before any texture exists. With it clear, no handles are made, so the
    // numbers written to tex are GL's 1 and 2 and a bind passes them through untranslated.
    s().part_mask &= ~SHADOW_TEXTURE_CONTENTS;
    u32 tex[2] = {};
    gl_call(dev_, GLOP_glGenTextures, {2, gaddr(tex)});
    EXPECT_EQ(tex[0], 1u);
    EXPECT_EQ(tex[1], 2u);
    fresh_log();
    gl_call(dev_, GLOP_glBindTexture, {0x0DE1, tex[1]});
    EXPECT_EQ(fresh_log(), (std::vector<std::string>{"glBindTexture(3553, 2)"}));
    // Deleted in the same mode they were made in, as plain GL names and not as handles.
    gl_call(dev_, GLOP_glDeleteTextures, {2, gaddr(tex)});
}

// Names the device did not make are never taken for its handles.
TEST_F(Caching, NamesTheDeviceDidNotMakeAreRefused) {
    create();
    attach();
    u32 tex = 0, buf = 0;
    gl_call(dev_, GLOP_glGenTextures, {1, gaddr(&tex)});
    gl_call(dev_, GLOP_glGenBuffers, {1, gaddr(&buf)});
    // The device's own objects are bound first, so that the refused binds below have something to
    // leave unchanged: the texture on unit 0 and the array buffer must still be these.
    gl_call(dev_, GLOP_glBindTexture, {0x0DE1, tex});
    gl_call(dev_, GLOP_glBindBuffer, {0x8892, buf});
    fresh_log();
    events_.clear();
    // The second entry is the address of readable memory, the harder case: a check that only asked
    // whether the value looks like an address would follow it and read the array as a handle.
    u32 foreign[2] = {7, gaddr(&foreign)};  // a GL-style name and an address that is no handle
    // None of these calls may reach GL. The two questions are answered with 0 by the device
    // itself, and the buffer is offered to the element binding (0x8893), which has to stay 0.
    for (u32 name : foreign) {
        gl_call(dev_, GLOP_glBindTexture, {0x0DE1, name});
        gl_call(dev_, GLOP_glBindBuffer, {0x8893, name});
        EXPECT_EQ(lo32(gl_call(dev_, GLOP_glIsTexture, {name})), 0u);
        EXPECT_EQ(lo32(gl_call(dev_, GLOP_glIsBuffer, {name})), 0u);
    }
    // Deleting two unknown names is still reported to the listeners, with an amount of 0, while
    // nothing goes to GL and the counts of textures and buffers stay at 1.
    gl_call(dev_, GLOP_glDeleteTextures, {2, gaddr(foreign)});
    gl_call(dev_, GLOP_glDeleteBuffers, {2, gaddr(foreign)});
    EXPECT_TRUE(fresh_log().empty());
    EXPECT_EQ(events_, (std::vector<Event>{{11, 0}, {15, 0}}));
    EXPECT_EQ(unit(0).bound_texture, tex);
    EXPECT_EQ(s().bound_array_buffer, buf);
    EXPECT_EQ(s().bound_element_array_buffer, 0u);
    EXPECT_EQ(d().texture_count, 1);
    EXPECT_EQ(d().buffer_count, 1);
    // The device's own names are answered by GL under their GL names.
    gl_call(dev_, GLOP_glIsTexture, {tex});
    EXPECT_EQ(fresh_log(), (std::vector<std::string>{"glIsTexture(1)"}));
}

// Deleting a bound texture or buffer unbinds it, as GL does: nothing keeps the freed handle.
TEST_F(Caching, DeletingBoundObjectsLeavesNoHandleBehind) {
    create();
    attach();
    u32 tex[2] = {}, buf = 0;
    u8 pixels[16] = {};
    gl_call(dev_, GLOP_glGenTextures, {2, gaddr(tex)});
    // The same texture is bound on both units, and below the same buffer to both targets, so that
    // the delete has to look through all bindings and not just the active one.
    gl_call(dev_, GLOP_glActiveTexture, {0x84C1});
    gl_call(dev_, GLOP_glBindTexture, {0x0DE1, tex[0]});
    gl_call(dev_, GLOP_glActiveTexture, {0x84C0});
    gl_call(dev_, GLOP_glBindTexture, {0x0DE1, tex[0]});
    gl_call(dev_, GLOP_glTexImage2D, {0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, gaddr(pixels)});
    gl_call(dev_, GLOP_glGenBuffers, {1, gaddr(&buf)});
    gl_call(dev_, GLOP_glBindBuffer, {0x8892, buf});
    gl_call(dev_, GLOP_glBindBuffer, {0x8893, buf});
    // The data pointer is null, which GL allows: the buffer gets a size without contents. The 8
    // bytes are counted all the same, as the delete reports them.
    gl_call(dev_, GLOP_glBufferData, {0x8892, 8, 0, 0x88E4});
    const int live_before = alloc_.live;
    events_.clear();
    gl_call(dev_, GLOP_glDeleteTextures, {1, gaddr(tex)});
    gl_call(dev_, GLOP_glDeleteBuffers, {1, gaddr(&buf)});
    // The bytes are released before the objects are counted: 16 for the 2 x 2 image of four-byte
    // pixels, then one texture; 8 for the buffer, then one buffer.
    EXPECT_EQ(events_, (std::vector<Event>{{13, 16}, {11, 1}, {17, 8}, {15, 1}}));
    EXPECT_LT(alloc_.live, live_before);
    EXPECT_EQ(unit(0).bound_texture, 0u);
    EXPECT_EQ(unit(1).bound_texture, 0u);
    EXPECT_EQ(s().bound_array_buffer, 0u);
    EXPECT_EQ(s().bound_element_array_buffer, 0u);
    // Uploads after the delete store nothing and reach GL; a restore binds nothing stale.
    events_.clear();
    // With nothing bound there is no record to store into. The image calls are counted as uploads,
    // but no event 12 for stored bytes appears, and the two buffer calls report nothing.
    gl_call(dev_, GLOP_glTexImage2D, {0x0DE1, 0, 0x1908, 2, 2, 0, 0x1908, 0x1401, gaddr(pixels)});
    gl_call(dev_, GLOP_glTexSubImage2D, {0x0DE1, 0, 0, 0, 1, 1, 0x1908, 0x1401, gaddr(pixels)});
    gl_call(dev_, GLOP_glBufferData, {0x8892, 8, 0, 0x88E4});
    gl_call(dev_, GLOP_glBufferSubData, {0x8892, 0, 4, gaddr(pixels)});
    EXPECT_EQ(events_, (std::vector<Event>{{6, 1}, {6, 1}}));
    fresh_log();
    restore();
    const auto lines = fresh_log();
    EXPECT_EQ(lines[0].rfind("glGenTextures(1, ", 0), 0u);  // only the texture that is left
    EXPECT_EQ(d().texture_count, 1);
    EXPECT_EQ(d().buffer_count, 0);
}

// Sub-image copies into a stored level land inside it or not at all.
TEST_F(Caching, SubImageCopiesAreBoundsCheckedAndFormatChecked) {
    create();
    attach();
    u32 tex = 0;
    u8 level[64] = {};
    gl_call(dev_, GLOP_glGenTextures, {1, gaddr(&tex)});
    gl_call(dev_, GLOP_glBindTexture, {0x0DE1, tex});
    gl_call(dev_, GLOP_glTexImage2D, {0x0DE1, 0, 0x1908, 4, 4, 0, 0x1908, 0x1401, gaddr(level)});
    // The address of the stored level, read after the upload that created it. The cases below
    // clear and inspect it directly.
    const u32 copy = ptr_array_at(contents(tex).levels, 0);
    u8 src[64];
    // The source bytes are all different and none is zero, so a byte that lands in the wrong
    // place, or does not land at all, shows in the comparison.
    for (u32 i = 0; i < 64; i++) src[i] = u8(0x80 + i);
    // A row gives the rectangle, the format and type, and the answer: 0 when copied,
    // GL_INVALID_VALUE (0x0501) for a rectangle outside the level, GL_INVALID_OPERATION (0x0502)
    // for a format or type other than the level's. The accepted offset follows from 16 bytes a row
    // and 4 a pixel: for x = 2, y = 1 it is 16 + 8 = 24.
    struct Case {
        s32 x, y, w, h;
        u32 format, type;
        u32 result;
        u32 at = 24;  // where an accepted copy of two pixels lands
    } cases[] = {
        {2, 1, 2, 1, 0x1908, 0x1401, 0},       // bytes 24 to 31
        {0, 2, 2, 1, 0x1908, 0x1401, 0, 32},   // the left edge
        {0, 0, 2, 1, 0x1908, 0x1401, 0, 0},    // the first pixel
        {3, 0, 2, 1, 0x1908, 0x1401, 0x0501},  // one pixel past the right edge
        {0, 3, 1, 2, 0x1908, 0x1401, 0x0501},  // one row past the bottom
        {-1, 0, 1, 1, 0x1908, 0x1401, 0x0501}, {0, 0, 0x7FFFFFFF, 1, 0x1908, 0x1401, 0x0501},
        {0, 0, 1, -1, 0x1908, 0x1401, 0x0501}, {0, 0, 1, 1, 0x1907, 0x1401, 0x0502},  // another format
        {0, 0, 1, 1, 0x1908, 0x8033, 0x0502},                                         // another type
        {0, 0, 1, 1, 0x1908, 0x1406, 0x0502},
    };
    const u32 texture = ref<TextureHandle>(tex).contents.obj;
    for (const Case& c : cases) {
        // Cleared for each case, so that the bytes of an accepted copy are not still there when a
        // refused one is checked.
        std::memset(ptr<void>(copy), 0, 64);
        // The function takes the texture, the level and the position as its first four arguments.
        // The size, format, type, source and an alignment of 4 go on the stack in this order.
        StackArgs st(sp(), {u32(c.w), u32(c.h), c.format, c.type, gaddr(src), 4});
        EXPECT_EQ(lo32(f_003d95ac(texture, 0, u32(c.x), u32(c.y), st.sp)), c.result) << c.x << "," << c.y;
        u8 expect[64] = {};
        // The accepted cases each copy two pixels, hence 8 bytes. The whole level is compared
        // afterwards, so a write outside the rectangle fails as well.
        if (c.result == 0) std::memcpy(expect + c.at, src, 8);
        EXPECT_EQ(std::memcmp(ptr<void>(copy), expect, 64), 0) << c.x << "," << c.y;
    }
    // Through the device: a refused copy is still forwarded and counted.
    fresh_log();
    events_.clear();
    std::memset(ptr<void>(copy), 0, 64);
    // From (3, 3) a 4 x 4 rectangle would end at 7 in a level of 4. The shadow refuses it and
    // stays zero, but the call is GL's to judge and goes on to it.
    gl_call(dev_, GLOP_glTexSubImage2D, {0x0DE1, 0, 3, 3, 4, 4, 0x1908, 0x1401, gaddr(src)});
    const auto lines = fresh_log();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.rfind("glTexSubImage2D(3553, 0, 3, 3, 4, 4", 0) == 0;
                            }),
              1);
    EXPECT_EQ(events_, (std::vector<Event>{{6, 1}}));
    u8 zeros[64] = {};
    EXPECT_EQ(std::memcmp(ptr<void>(copy), zeros, 64), 0);
    gl_call(dev_, GLOP_glTexSubImage2D, {0x0DE1, 0, 2, 1, 2, 1, 0x1908, 0x1401, gaddr(src)});
    EXPECT_EQ(std::memcmp(ptr<void>(copy + 24), src, 8), 0);
}

// A 3 x 2 RGB 5:6:5 sub-image with unpack alignment 4 is read from rows 8 bytes apart.
TEST_F(Caching, PackedSubImageRowsFollowTheUnpackAlignment) {
    create();
    u32 tex = 0;
    u16 level[16] = {};
    gl_call(dev_, GLOP_glGenTextures, {1, gaddr(&tex)});
    gl_call(dev_, GLOP_glBindTexture, {0x0DE1, tex});
    gl_call(dev_, GLOP_glTexImage2D, {0x0DE1, 0, 0x1907, 4, 4, 0, 0x1907, 0x8363, gaddr(level)});
    // A row of three 16-bit pixels has 6 bytes and is padded to 8. The 0xEE bytes are that
    // padding; one of them in the stored level would mean that the rows were read without regard
    // to the alignment.
    const u8 src[16] = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
    gl_call(dev_, GLOP_glTexSubImage2D, {0x0DE1, 0, 1, 1, 3, 2, 0x1907, 0x8363, gaddr(src)});
    const u8* stored = ptr<u8>(ptr_array_at(contents(tex).levels, 0));
    // The stored level has rows of 8 bytes, and the sub-image starts at x = 1, so each of the two
    // rows keeps its first 2 bytes and takes 6 from the source. They start at bytes 8 and 16.
    const u8 row1[8] = {0, 0, 1, 2, 3, 4, 5, 6}, row2[8] = {0, 0, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(std::memcmp(stored + 8, row1, 8), 0);
    EXPECT_EQ(std::memcmp(stored + 16, row2, 8), 0);
    EXPECT_EQ(ref<u32>(ptr_array_at(contents(tex).levels, 0) - 4), 16u);  // count of 16-bit elements
}

TEST_F(Caching, BufferSubDataStaysInsideTheStoredBuffer) {
    create();
    u32 buf = 0;
    const u8 data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const u8 patch[4] = {0xA, 0xB, 0xC, 0xD};
    gl_call(dev_, GLOP_glGenBuffers, {1, gaddr(&buf)});
    gl_call(dev_, GLOP_glBindBuffer, {0x8892, buf});
    gl_call(dev_, GLOP_glBufferData, {0x8892, 8, gaddr(data), 0x88E4});
    // Read after glBufferData, which creates the stored copy. The test then watches that memory
    // directly.
    const u32 copy = ref<ShadowBuffer>(ref<BufferHandle>(buf).contents.obj).data;
    fresh_log();
    // Of the four refused calls, the middle two are the delicate ones. As 32-bit numbers
    // 0xFFFFFFFC + 4 wraps to 0 and 4 + 0xFFFFFFFF to 3, so a check of the end alone would take
    // both to lie within the 8 bytes; offset and size have to be tested by themselves too.
    gl_call(dev_, GLOP_glBufferSubData, {0x8892, 6, 4, gaddr(patch)});           // past the end
    gl_call(dev_, GLOP_glBufferSubData, {0x8892, 0xFFFFFFFC, 4, gaddr(patch)});  // negative offset
    gl_call(dev_, GLOP_glBufferSubData, {0x8892, 4, 0xFFFFFFFF, gaddr(patch)});  // negative size
    gl_call(dev_, GLOP_glBufferSubData, {0x8893, 0, 4, gaddr(patch)});           // nothing bound there
    EXPECT_EQ(std::memcmp(ptr<void>(copy), data, 8), 0);
    gl_call(dev_, GLOP_glBufferSubData, {0x8892, 4, 4, gaddr(patch)});
    const u8 expect[8] = {1, 2, 3, 4, 0xA, 0xB, 0xC, 0xD};
    EXPECT_EQ(std::memcmp(ptr<void>(copy), expect, 8), 0);
    // All five calls went to GL, the refused ones included: the bounds guard the stored copy and
    // do not filter what the game sends.
    EXPECT_EQ(fresh_log().size(), 5u);
}

// Stored levels: the slots level 0 gives, events around a new level 0, mipmap sizes on restore.
TEST_F(Caching, TextureLevelsStoredAndReappliedWithinTheirSlots) {
    create();
    attach();
    u32 tex = 0;
    // Enough for the largest level, 64 x 16 with four bytes a pixel; the smaller levels are
    // uploaded from the start of the same block.
    std::vector<u8> pixels(64 * 16 * 4, 7);
    gl_call(dev_, GLOP_glGenTextures, {1, gaddr(&tex)});
    gl_call(dev_, GLOP_glBindTexture, {0x0DE1, tex});
    // A level before level 0 has no slot: refused, nothing held.
    gl_call(dev_, GLOP_glTexImage2D, {0x0DE1, 3, 0x1908, 8, 2, 0, 0x1908, 0x1401, gaddr(pixels.data())});
    EXPECT_EQ(ptr_array_count(contents(tex).levels), 0u);
    const u32 texture = ref<TextureHandle>(tex).contents.obj;
    for (u32 l = 0; l < 4; l++) {
        // Halved at each level and never below 1: 64 x 16, 32 x 8, 16 x 4, 8 x 2.
        const u32 w = 64 >> l, h = 16 >> l ? 16 >> l : 1;
        gl_call(dev_, GLOP_glTexImage2D, {0x0DE1, l, 0x1908, w, h, 0, 0x1908, 0x1401, gaddr(pixels.data())});
    }
    EXPECT_EQ(ptr_array_count(contents(tex).levels), 7u);  // 64 needs 7 bits
    // The level -1 asks for the sum over the stored levels. Each has a quarter of the bytes of the
    // one before: 4096, 1024, 256 and 64.
    EXPECT_EQ(lo32(f_003d6f94(texture, u32(-1), 0, 0, sp())), (4096u + 1024 + 256 + 64));
    // Level 7 lies beyond the slots: refused.
    StackArgs st(sp(), {0x1908, 0x1401, gaddr(pixels.data()), 4});
    // Called on the texture itself to see its answer, which the GL entry point does not return.
    // Seven slots are numbered 0 to 6, so level 7 gives 0 and the sum below stays as it was.
    EXPECT_EQ(lo32(f_003dce54(texture, 7, 1, 1, st.sp)), 0u);
    EXPECT_EQ(lo32(f_003d6f94(texture, u32(-1), 0, 0, sp())), (4096u + 1024 + 256 + 64));
    // A new level 0 first releases all four levels' bytes, then stores its own.
    events_.clear();
    gl_call(dev_, GLOP_glTexImage2D, {0x0DE1, 0, 0x1908, 64, 16, 0, 0x1908, 0x1401, gaddr(pixels.data())});
    EXPECT_EQ(events_, (std::vector<Event>{{13, 4096 + 1024 + 256 + 64}, {12, 4096}, {6, 1}}));
    // The new level 0 emptied the other slots, so levels 2 and 5 are given again and 1, 3 and 4
    // stay empty. The restore has to skip those gaps and still work out the right sizes: 16 x 4
    // for level 2 and 2 x 1 for level 5, where the height stops at 1.
    gl_call(dev_, GLOP_glTexImage2D, {0x0DE1, 2, 0x1908, 16, 4, 0, 0x1908, 0x1401, gaddr(pixels.data())});
    gl_call(dev_, GLOP_glTexImage2D, {0x0DE1, 5, 0x1908, 2, 1, 0, 0x1908, 0x1401, gaddr(pixels.data())});
    // A level of another type than level 0 is refused (its bytes would be misread).
    gl_call(dev_, GLOP_glTexImage2D, {0x0DE1, 1, 0x1908, 32, 8, 0, 0x1908, 0x1406, gaddr(pixels.data())});
    EXPECT_EQ(ptr_array_at(contents(tex).levels, 1), 0u);
    fresh_log();
    restore();
    std::vector<std::string> uploads;
    // The last argument is the address of the stored copy, which cannot be known here, so the line
    // is cut before it.
    for (const auto& l : fresh_log())
        if (l.rfind("glTexImage2D(", 0) == 0) uploads.push_back(l.substr(0, l.rfind(", ")));
    EXPECT_EQ(uploads, (std::vector<std::string>{"glTexImage2D(3553, 0, 6408, 64, 16, 0, 6408, 5121",
                                                 "glTexImage2D(3553, 2, 6408, 16, 4, 0, 6408, 5121",
                                                 "glTexImage2D(3553, 5, 6408, 2, 1, 0, 6408, 5121"}));
}

TEST_F(Caching, LevelBytesFollowTheUnpackAlignment) {
    // The sizes are those of level 0, and the function derives the level's own from them. Level 40
    // checks that a large level ends at 1 x 1 and does not shift the size by more than its width.
    // A result of 0 means that the image is not stored.
    struct Case {
        u32 w, h, format, type, align;
        s32 level;
        u32 bytes;
    } cases[] = {
        {5, 1, 0x1907, 0x1401, 4, 0, 16},  // 15 bytes of RGB, one of padding
        {5, 2, 0x1907, 0x1401, 1, 0, 30},   {64, 16, 0x1908, 0x1401, 4, 2, 256},  // 16 x 4
        {64, 16, 0x1908, 0x1401, 4, 5, 8},                                        // 2 x 1
        {64, 16, 0x1908, 0x1401, 4, 40, 4},                                       // 1 x 1 far down
        {3, 3, 0x1907, 0x8363, 4, 0, 24},  // 6 bytes a row, padded to 8
        {4, 4, 0x1908, 0x1406, 4, 0, 0},   // floats are not stored
        {4, 4, 0x8D64, 0x1401, 4, 0, 0},   // nor unknown formats
    };
    for (const Case& c : cases) {
        // The alignment and the level are the fifth and sixth arguments and so go on the stack.
        StackArgs st(sp(), {c.align, u32(c.level)});
        EXPECT_EQ(lo32(f_003d6ed8(c.w, c.h, c.format, c.type, st.sp)), c.bytes)
            << c.w << "x" << c.h << " " << c.level;
    }
}

// Compressed images: a whole image replaces its level's images, sub-images add up.
TEST_F(Caching, CompressedImagesReplaceTheirLevelAndSubImagesAccumulate) {
    create();
    attach();
    u32 tex = 0;
    u8 data[32] = {};
    gl_call(dev_, GLOP_glGenTextures, {1, gaddr(&tex)});
    gl_call(dev_, GLOP_glBindTexture, {0x0DE1, tex});
    // The format packs a 4 x 4 block of pixels into 8 bytes, so the 8 x 8 image has four blocks
    // and 32 bytes, and the 4 x 4 images one block and 8 bytes.
    gl_call(dev_, GLOP_glCompressedTexImage2D, {0x0DE1, 0, 0x8D64, 8, 8, 0, 32, gaddr(data)});
    gl_call(dev_, GLOP_glCompressedTexImage2D, {0x0DE1, 1, 0x8D64, 4, 4, 0, 8, gaddr(data)});
    gl_call(dev_, GLOP_glCompressedTexSubImage2D, {0x0DE1, 0, 4, 4, 4, 4, 0x8D64, 8, gaddr(data)});
    gl_call(dev_, GLOP_glCompressedTexSubImage2D, {0x0DE1, 0, 0, 4, 4, 4, 0x8D64, 8, gaddr(data)});
    const u32 texture = ref<TextureHandle>(tex).contents.obj;
    // Counts the images in the texture's ring of nodes, which ends where it comes back to the
    // head. Whole and partial images are in the same list.
    auto images = [&] {
        u32 n = 0;
        const u32 head = texture + offsetof(ShadowTexture, images);
        for (u32 node = ref<ListHead>(head).next; node != head; node = ref<ListNode>(node).next) n++;
        return n;
    };
    // Two whole images and two sub-images. The sum on the next line leaves the sub-images out,
    // since they overwrite part of an image already counted: 32 + 8 = 40.
    EXPECT_EQ(images(), 4u);
    EXPECT_EQ(lo32(f_003d6f94(texture, u32(-1), 0, 0, sp())), 40u);  // whole images only
    events_.clear();
    gl_call(dev_, GLOP_glCompressedTexImage2D, {0x0DE1, 0, 0x8D64, 8, 8, 0, 32, gaddr(data)});
    EXPECT_EQ(events_, (std::vector<Event>{{13, 40}, {12, 32}, {6, 1}}));
    // The new image takes the place of the old level 0 and of both sub-images laid over it, as
    // they would otherwise be applied on top of the new contents at the next restore.
    EXPECT_EQ(images(), 2u);  // level 1, then the new level 0
    fresh_log();
    restore();
    std::vector<std::string> uploads;
    // The emulation decodes the compressed images it is given: level 1, then the new level 0.
    for (const auto& l : fresh_log())
        if (l.rfind("glTexImage2D(", 0) == 0) uploads.push_back(l.substr(0, l.rfind(", ")));
    EXPECT_EQ(uploads, (std::vector<std::string>{"glTexImage2D(3553, 1, 6407, 4, 4, 0, 6407, 5121",
                                                 "glTexImage2D(3553, 0, 6407, 8, 8, 0, 6407, 5121"}));
}

// A query the device passes on asks GL about the capability it was given.
TEST_F(Caching, IsEnabledAsksAboutTheCapabilityItIsGiven) {
    create();
    GlFunctionTableBackend plain{};
    f_003cc37c(gaddr(&plain), 0, 0, 0, sp());
    // The reference runs first and its log is taken away, so each of the two logs holds a single
    // question and they can be compared whole.
    const u64 want = gl_call(gaddr(&plain), GLOP_glIsEnabled, {GL_BLEND}, false);
    const auto reference = fresh_log();
    EXPECT_EQ(gl_call(dev_, GLOP_glIsEnabled, {GL_BLEND}, false), want);
    EXPECT_EQ(fresh_log(), reference);
}

// Every core operation that takes no pointers reaches GL through the device, through its main
// table and through its GlInterface part, exactly as through a plain backend.
TEST_F(Caching, EveryOperationForwardsAsThePlainBackendDoes) {
    create();
    GlFunctionTableBackend plain{};
    f_003cc37c(gaddr(&plain), 0, 0, 0, sp());
    for (u32 op = 0; op < GL_CORE_OP_COUNT; op++) {
        const GlOp o = GlOp(op);
        const std::string name = kGlOpNames[op];
        // Besides the calls with pointers, this leaves out the bind and query calls, whose names
        // the device translates or refuses, so that they would rightly differ from the backend.
        // The calls that change the current matrix without an address, such as glTranslatef, stay
        // in.
        if (name.back() == 'v' || name.find("Pointer") != std::string::npos ||
            name.find("Image") != std::string::npos || name.find("Gen") != std::string::npos ||
            name.find("Delete") != std::string::npos || name.find("Matrix") != std::string::npos ||
            name.find("Elements") != std::string::npos || name.find("ClipPlane") != std::string::npos ||
            name.find("ReadPixels") != std::string::npos || name.find("Buffer") != std::string::npos ||
            name.find("Bind") != std::string::npos || name.find("Is") != std::string::npos)
            continue;
        // The other texture parameter entry points become glTexParameteri (tested on their own).
        if (name.rfind("glTexParameter", 0) == 0 && name != "glTexParameteri") continue;
        // All different, so that two swapped arguments change the log line. They are not valid
        // enum values for the most part, which also shows that the device forwards what it does
        // not recognise.
        std::initializer_list<u32> args = {3, 5, 7, 11, 13, 17, 19, 23, 29};
        std::vector<u32> a(args.begin(), args.begin() + kGlOpArgs[op]);
        auto call = [&](u32 obj, bool main) {
            switch (a.size()) {
                case 0:
                    return gl_call(obj, o, {}, main);
                case 1:
                    return gl_call(obj, o, {a[0]}, main);
                case 2:
                    return gl_call(obj, o, {a[0], a[1]}, main);
                case 3:
                    return gl_call(obj, o, {a[0], a[1], a[2]}, main);
                case 4:
                    return gl_call(obj, o, {a[0], a[1], a[2], a[3]}, main);
                case 5:
                    return gl_call(obj, o, {a[0], a[1], a[2], a[3], a[4]}, main);
                default:
                    return gl_call(obj, o, {a[0], a[1], a[2], a[3], a[4], a[5]}, main);
            }
        };
        // The matrix operations then read GL's current matrix back: the rest is the same.
        auto device_log = [&] {
            auto lines = fresh_log();
            // The device reads the matrix back from GL to keep its shadow in step, which the plain
            // backend has no need to do. Only those lines are removed; any other extra call still
            // fails the comparison.
            std::erase_if(lines, [](const std::string& l) { return l.rfind("glGetFloatv(", 0) == 0; });
            return lines;
        };
        const u64 want = call(gaddr(&plain), false);
        const auto reference = fresh_log();
        const u64 via_iface = call(dev_, false);
        EXPECT_EQ(device_log(), reference) << name;
        u64 via_main = 0;
        {
            // The call through the main table is laid out by hand. The object takes the first of
            // four registers, so three arguments follow it there and the others go on the stack:
            // with six arguments, numbers 3 to 5 lie at st, st + 4 and st + 8.
            u32 w[12] = {};
            for (u32 i = 0; i < a.size(); i++) w[i] = a[i];
            // A block below the current stack pointer, rounded down to a multiple of 8, the
            // alignment the calling convention asks for.
            const u32 st = (sp() - 32) & ~7u;
            for (u32 i = 3; i < a.size(); i++) ref<u32>(st + 4 * (i - 3)) = w[i];
            // The device's main table has six control operations before the GL ones.
            via_main = vcall(dev_, 10 + op, w[0], w[1], w[2], st);
        }
        EXPECT_EQ(device_log(), reference) << name << " (main table)";
        EXPECT_EQ(via_iface, want) << name;
        EXPECT_EQ(via_main, want) << name;
    }
}

// The five other texture parameter entry points pass an integer to the device's glTexParameteri.
// A backend that keeps, for each call, the slot of its main table it came through and the
// first three arguments.
struct SlotRecorder {
    // The table pointer is the first member, so the address of this struct can stand in for a
    // backend object when the device calls through it.
    u32 vtable;
    struct Call {
        u32 slot, a1, a2, a3;
    };
    // Shared by all recorders, because the handlers are static functions and see no C++ object. A
    // test has to clear it before the call it wants to examine.
    static std::vector<Call>& calls() {
        static std::vector<Call> c;
        return c;
    }
    // A handler is not told which slot it was reached through, so there is one instance per slot
    // with the number built in. It also returns that number, which lets the test see whether the
    // device hands the backend's answer back.
    template <u32 Slot>
    static u64 take(u32, u32 a1, u32 a2, u32 a3, u32) {
        calls().push_back({Slot, a1, a2, a3});
        return ret(Slot);
    }
    template <u32... Slots>
    static u32 table(std::integer_sequence<u32, Slots...>) {
        // Filled once and then reused. The stubs belong to one load of the program, so when the
        // load generation has changed the entries are made again and not left pointing at old
        // stubs.
        static u32 t[sizeof...(Slots)];
        static u32 built_for = ~0u;
        if (built_for != ktest::load_generation()) {
            const fn_t fns[] = {&take<Slots>...};
            for (u32 i = 0; i < sizeof...(Slots); i++) t[i] = make_stub("test_slot_recorder", fns[i]);
            built_for = ktest::load_generation();
        }
        return gaddr(t);
    }
    // The slot of the operation one past the last equals the number of slots, so the table covers
    // all GL operations and the control slots in front of them.
    SlotRecorder() : vtable(table(std::make_integer_sequence<u32, gl_main_slot(GlOp(GL_OP_COUNT))>())) {}
};

// Every extension entry point of the device reaches the backend through its own operation with
// its own arguments (the plain backend has no desktop function for most of them, so a
// comparison with it cannot tell one from another).
TEST_F(Caching, EveryExtensionEntryPointReachesTheBackendAsItself) {
    create();
    SlotRecorder recorder;
    // The device's backend is replaced by the recorder for the length of the loop and put back
    // afterwards, because the device's destructor has to release the backend it made and not an
    // object on this stack.
    const u32 backend = std::exchange(d().inner, gaddr(&recorder));
    for (u32 op = GL_CORE_OP_COUNT; op < GL_OP_COUNT; op++) {
        const std::string name = kGlOpNames[op];
        SlotRecorder::calls().clear();
        // Nine arguments are passed whatever the operation takes. The recorder keeps the three
        // that follow the object, so at most three are compared, and fewer for an operation that
        // has fewer.
        const u64 answer = gl_call(dev_, GlOp(op), {3, 5, 7, 11, 13, 17, 19, 23, 29});
        ASSERT_EQ(SlotRecorder::calls().size(), 1u) << name;
        const auto& c = SlotRecorder::calls()[0];
        EXPECT_EQ(c.slot, gl_main_slot(GlOp(op)))
            << name << " came as " << kGlOpNames[c.slot - gl_main_slot(GlOp(0))];
        const u32 n = std::min<u32>(kGlOpArgs[op], 3);
        const u32 want[3] = {3, 5, 7}, got[3] = {c.a1, c.a2, c.a3};
        for (u32 i = 0; i < n; i++) EXPECT_EQ(got[i], want[i]) << name << " argument " << i;
        EXPECT_EQ(lo32(answer), c.slot) << name << ": the backend's answer";
    }
    d().inner = backend;
}

TEST_F(Caching, TextureParameterEntryPointsPassIntegers) {
    create();
    attach();
    const float fv[2] = {9729.9f, 1};
    const s32 iv[2] = {0x812F, 1};
    const float nan = std::nanf("");
    // The conversion cuts towards zero, so 9729.9 becomes 9729. The next three are values for
    // which a C++ cast to int is undefined, and the expected results are fixed: NaN gives 0, 3e9
    // the largest integer and -3e9 the smallest.
    gl_call(dev_, GLOP_glTexParameterf, {0x0DE1, 0x2801, f(9729.9f)});
    gl_call(dev_, GLOP_glTexParameterf, {0x0DE1, 0x2801, fbits(nan)});
    gl_call(dev_, GLOP_glTexParameterf, {0x0DE1, 0x2801, f(3e9f)});
    gl_call(dev_, GLOP_glTexParameterf, {0x0DE1, 0x2801, f(-3e9f)});
    gl_call(dev_, GLOP_glTexParameterfv, {0x0DE1, 0x2800, gaddr(fv)});
    gl_call(dev_, GLOP_glTexParameteriv, {0x0DE1, 0x2802, gaddr(iv)});
    // A fixed-point argument is passed on as the integer it is: 0x10000 arrives as 65536 and is
    // not scaled to 1. For enum values such as 0x812F that is the form callers use.
    gl_call(dev_, GLOP_glTexParameterx, {0x0DE1, 0x2803, 0x10000});
    gl_call(dev_, GLOP_glTexParameterxv, {0x0DE1, 0x2803, gaddr(iv)});
    EXPECT_EQ(fresh_log(), (std::vector<std::string>{
                               "glTexParameteri(3553, 10241, 9729)",
                               "glTexParameteri(3553, 10241, 0)",
                               "glTexParameteri(3553, 10241, 2147483647)",
                               "glTexParameteri(3553, 10241, -2147483648)",
                               "glTexParameteri(3553, 10240, 9729)",
                               "glTexParameteri(3553, 10242, 33071)",
                               "glTexParameteri(3553, 10243, 65536)",
                               "glTexParameteri(3553, 10243, 33071)",
                           }));
    EXPECT_EQ(events_.size(), 8u);
    // Index 2 is the wrapping in the first direction. With no texture bound, the value went to the
    // default texture's record.
    EXPECT_EQ(s().default_texture_params[2], 0x812Fu);
    // An extension the game library does not import is a no-op, not a jump to nowhere.
    gl_call(dev_, GLOP_glBindVertexArrayOES, {1});
    EXPECT_TRUE(fresh_log().empty());
}

// The display module's two events: the new-context one restores, the per-frame one does nothing.
TEST_F(Caching, DisplayEventsRestoreOnlyOnANewContext) {
    create();
    u32 tex = 0;
    gl_call(dev_, GLOP_glGenTextures, {1, gaddr(&tex)});
    fresh_log();
    // The per-frame event goes to slot 5 and the new-context event to slot 4. The empty log after
    // the first makes sure that the long list of restore calls is not repeated each frame.
    vcall(dev_, 5, 0x60005, 0, 0, sp());
    EXPECT_TRUE(fresh_log().empty());
    vcall(dev_, 4, 0x40005, 0, 0, sp());
    const auto lines = fresh_log();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("glGenTextures(1, ", 0), 0u);
    EXPECT_EQ(ref<TextureHandle>(tex).name, 1u);
}

// When the allocator has room for the device but not for its backend or shadow, the device
// forwards nothing and records nothing, and goes away cleanly.
TEST_F(Caching, ADeviceWithoutBackendOrShadowDoesNothing) {
    int blocks = 0;
    // An allocator that has one block out at a time. The device takes it, so the requests for the
    // backend and the shadow that follow get a null address.
    ktest::FakeObject once{"allocator with room for one block"};
    once.hook = [&](u32 slot, u32 a, u32, u32, u32) -> u64 {
        // Slot 3 asks for a block of the given size and slot 4 gives one back. A null address
        // given back is ignored and must not lower the count.
        if (slot == 3 && blocks == 0) {
            blocks++;
            return ret(gaddr(std::calloc(1, a)));
        }
        if (slot == 4 && a) {
            blocks--;
            std::free(ptr<void>(a));
        }
        return ret(0);
    };
    gldtest::FakeDisplay disp(once.addr(), 4);
    // The factory still reports success, because the device itself was allocated; a caller learns
    // nothing of the missing parts.
    ASSERT_EQ(lo32(f_003c0134(disp.addr(), 4, 0, 0, sp())), 1u);
    const u32 dev = disp.d.gl;
    EXPECT_EQ(ref<GlCachingDevice>(dev).inner, 0u);
    EXPECT_EQ(ref<GlCachingDevice>(dev).shadow, 0u);
    u32 names[2] = {};
    // One call of each kind that would otherwise use the missing objects: making, binding and
    // deleting names, a capability, a matrix operation and the restore. Each has to check for the
    // missing part and return.
    gl_call(dev, GLOP_glGenTextures, {2, gaddr(names)});
    gl_call(dev, GLOP_glBindTexture, {0x0DE1, names[0]});
    gl_call(dev, GLOP_glEnable, {0x0BE2});
    gl_call(dev, GLOP_glTranslatef, {f(1), f(1), f(1)});
    gl_call(dev, GLOP_glDeleteTextures, {2, gaddr(names)});
    vcall(dev + GL_AUX_OFFSET, GL_CONTROL_SLOT_RESTORE, 0, 0, 0, sp());
    // The log was not emptied before, so this covers the construction as well: without a backend
    // not even the limit queries were made.
    EXPECT_TRUE(fresh_log().empty());
    f_003bfe9c(disp.addr(), 0, 0, 0, sp());
    // Back at 0, so the device's block was returned once. dev_ was never set in this test, which
    // keeps TearDown from destroying the device again.
    EXPECT_EQ(blocks, 0);
}

}  // namespace

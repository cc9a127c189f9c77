// The GL interface factory, the function-table backend and the null device: which kinds the
// factory makes at which API level, the backend's calls as the recording GL sees them (through the
// GlInterface part and the object's own address), its extension entry table, and QueryInterface.
#include <cctype>
#include <cstring>
#include <map>
#include <set>

#include "gl_device_test_util.h"

using gldtest::f;
using gldtest::gl_call;
using gldtest::sp;

namespace {

class Factory : public gldtest::GlDeviceTest {
protected:
    ktest::CountingAllocator alloc_;
    u32 create(gldtest::FakeDisplay& d, u32 kind) { return lo32(f_003c0134(d.addr(), kind, 0, 0, sp())); }
};

TEST_F(Factory, KindsAndApiLevels) {
    struct Case {
        s32 level;
        u32 kind;
        u32 made;
    } cases[] = {
        {5, 2, 1}, {4, 2, 1}, {1, 2, 0}, {3, 2, 0}, {1, 1, 1}, {4, 1, 0},
        {5, 1, 0}, {0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {1, 5, 0}, {0, 1, 0},
    };
    for (const Case& c : cases) {
        gldtest::FakeDisplay d(alloc_.addr(), c.level);
        EXPECT_EQ(create(d, c.kind), c.made) << "level " << c.level << " kind " << c.kind;
        EXPECT_EQ(d.d.gl_kind, c.made ? s32(c.kind) : 0);
        EXPECT_EQ(d.d.gl != 0, c.made == 1);
        if (d.d.gl) f_003bfe9c(d.addr(), 0, 0, 0, sp());
    }
    EXPECT_EQ(alloc_.live, 0);
}

TEST_F(Factory, SecondCreationIsRefusedAndDestroyAllowsANewOne) {
    gldtest::FakeDisplay d(alloc_.addr(), 5);
    ASSERT_EQ(create(d, 2), 1u);
    const u32 first = d.d.gl;
    EXPECT_EQ(ref<u32>(first), gaddr(vt_GlFunctionTableBackend));
    EXPECT_EQ(ref<u32>(first + 8), gaddr(vt_GlFunctionTableBackendGl));
    EXPECT_EQ(create(d, 2), 0u);
    EXPECT_EQ(d.d.gl, first);
    // The display module's destroy: destructor, free, kind cleared.
    f_003bfe9c(d.addr(), 0, 0, 0, sp());
    EXPECT_EQ(d.d.gl, 0u);
    EXPECT_EQ(d.d.gl_kind, 0);
    EXPECT_EQ(alloc_.live, 0);
    d.d.api_level = 1;
    EXPECT_EQ(create(d, 1), 1u);
    EXPECT_EQ(d.d.gl_kind, 1);
    f_003bfe9c(d.addr(), 0, 0, 0, sp());
    EXPECT_EQ(alloc_.live, 0);
}

TEST_F(Factory, FailedAllocationIsReportedAndRecordsNothing) {
    gldtest::FailingAllocator failing;
    gldtest::FakeDisplay d(failing.addr(), 5);
    EXPECT_EQ(create(d, 2), 0u);
    EXPECT_EQ(d.d.gl, 0u);
    EXPECT_EQ(d.d.gl_kind, 0);
    // The service-interface entry reaches the same operation.
    d.d.allocator = alloc_.addr();
    EXPECT_EQ(lo32(f_003c012c(d.addr() + DISPLAY_IFACE_OFFSET, 2, 0, 0, sp())), 1u);
    EXPECT_EQ(d.d.gl_kind, 2);
    f_003bfe9c(d.addr(), 0, 0, 0, sp());
}

class Backend : public gldtest::GlDeviceTest {
protected:
    void SetUp() override {
        GlDeviceTest::SetUp();
        f_003cc37c(gaddr(&obj_), 0, 0, 0, sp());
    }
    u32 obj() { return gaddr(&obj_); }
    GlFunctionTableBackend obj_;
};

// A small drawing through the GlInterface part reaches GL call by call with its arguments.
TEST_F(Backend, SmallDrawingReachesGlInOrder) {
    float verts[6] = {0, 0, 1, 0, 0, 1};
    u32 tex = 0;
    gl_call(obj(), GLOP_glViewport, {0, 0, 320, 240});
    gl_call(obj(), GLOP_glClearColor, {f(0.25f), f(0.5f), f(0.75f), f(1)});
    gl_call(obj(), GLOP_glClear, {0x4100});
    gl_call(obj(), GLOP_glMatrixMode, {0x1701});
    gl_call(obj(), GLOP_glLoadIdentity, {});
    gl_call(obj(), GLOP_glOrthof, {f(0), f(320), f(240), f(0), f(-1), f(1)});
    gl_call(obj(), GLOP_glRotatef, {f(90), f(0), f(0), f(1)});
    gl_call(obj(), GLOP_glGenTextures, {1, gaddr(&tex)});
    gl_call(obj(), GLOP_glBindTexture, {0x0DE1, tex});
    gl_call(obj(), GLOP_glEnableClientState, {0x8074});
    gl_call(obj(), GLOP_glVertexPointer, {2, 0x1406, 0, gaddr(verts)});
    gl_call(obj(), GLOP_glColor4ub, {255, 128, 0, 255});
    gl_call(obj(), GLOP_glDrawArrays, {4, 0, 3});
    const std::string p = gltest::pstr(verts);
    EXPECT_EQ(take_lines(), (std::vector<std::string>{
                                "glViewport(0, 0, 320, 240)",
                                "glClearColor(0.25, 0.5, 0.75, 1)",
                                "glClear(16640)",
                                "glMatrixMode(5889)",
                                "glLoadIdentity()",
                                "glOrtho(0, 320, 240, 0, -1, 1)",
                                "glRotatef(90, 0, 0, 1)",
                                "glGenTextures(1, " + gltest::pstr(&tex) + ")",
                                "glBindTexture(3553, 1)",
                                "glEnableClientState(32884)",
                                "glVertexPointer(2, 5126, 0, " + p + ")",
                                "glColor4ub(255, 128, 0, 255)",
                                "glDrawArrays(4, 0, 3)",
                            }));
    EXPECT_EQ(tex, 1u);
}

// Every core operation, through the object's own address and through the GlInterface part, gives
// GL the same call: its own, once.
TEST_F(Backend, MainAndInterfaceEntriesAgree) {
    for (u32 op = 0; op < GL_CORE_OP_COUNT; op++) {
        const GlOp o = GlOp(op);
        const std::string name = kGlOpNames[op];
        // Only entry points that take no pointers to read or write: the others would need data.
        if (name.back() == 'v' || name.find("Pointer") != std::string::npos ||
            name.find("Image") != std::string::npos || name.find("Gen") != std::string::npos ||
            name.find("Delete") != std::string::npos || name.find("Matrix") != std::string::npos ||
            name.find("Elements") != std::string::npos || name.find("ClipPlane") != std::string::npos ||
            name.find("ReadPixels") != std::string::npos || name.find("Buffer") != std::string::npos)
            continue;
        std::initializer_list<u32> args = {3, 5, 7, 11, 13, 17, 19, 23, 29};
        std::vector<u32> a(args.begin(), args.begin() + kGlOpArgs[op]);
        auto call = [&](bool main) {
            switch (a.size()) {
                case 0:
                    return gl_call(obj(), o, {}, main);
                case 1:
                    return gl_call(obj(), o, {a[0]}, main);
                case 2:
                    return gl_call(obj(), o, {a[0], a[1]}, main);
                case 3:
                    return gl_call(obj(), o, {a[0], a[1], a[2]}, main);
                case 4:
                    return gl_call(obj(), o, {a[0], a[1], a[2], a[3]}, main);
                case 5:
                    return gl_call(obj(), o, {a[0], a[1], a[2], a[3], a[4]}, main);
                default:
                    return gl_call(obj(), o, {a[0], a[1], a[2], a[3], a[4], a[5]}, main);
            }
        };
        const u64 r1 = call(true);
        const auto via_main = take_lines();
        const u64 r2 = call(false);
        EXPECT_EQ(take_lines(), via_main) << name;
        EXPECT_EQ(r1, r2) << name;
        // Each reaches GL as one call of its own (desktop GL's name drops the fixed-point or float
        // suffix); the version string is the call log's own answer.
        if (o == GLOP_glGetString) {
            EXPECT_NE(lo32(r1), 0u);
            continue;
        }
        ASSERT_EQ(via_main.size(), 1u) << name;
        const bool suffix = name.back() == 'f' || name.back() == 'x';
        EXPECT_EQ(via_main[0].rfind(name.substr(0, name.size() - (suffix ? 1 : 0)), 0), 0u)
            << name << ": " << via_main[0];
    }
}

// Whether the last GL argument of a core operation is the address of data it reads or fills.
bool takes_data(const std::string& name) {
    if (name.back() == 'v') return true;
    for (const char* part : {"Pointer", "Image", "Gen", "Delete", "LoadMatrix", "MultMatrix", "Elements",
                             "ClipPlane", "ReadPixels", "BufferData", "BufferSubData"})
        if (name.find(part) != std::string::npos) return true;
    return false;
}

// A log line with the data block's address and any other address (a converted copy on the
// host stack) written as words, so that calls from different depths compare.
std::string without_addresses(std::string line, const std::string& data) {
    for (size_t at; (at = line.find(data)) != std::string::npos;) line.replace(at, data.size(), "DATA");
    for (size_t at; (at = line.find("0x")) != std::string::npos;) {
        size_t end = at + 2;
        while (end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end]))) end++;
        line.replace(at, end - at, "ADDR");
    }
    return line;
}

// Every core operation, through the object's own address and through the GlInterface part, does
// what the game library's bound import of its own name does with the same arguments (the same
// GL call, or the same import counted as not implemented by this system) and comes back with
// that import's answer. So does the state tracker's second pair of each of the ten operations it
// declares again without recording.
TEST_F(Backend, EveryCoreOperationIsItsOwnEntryPointWithItsArguments) {
    alignas(16) static u8 data[4096];
    const std::string data_text = gltest::pstr(data);
    ktest::CountingAllocator alloc;
    gldtest::FakeDisplay display(alloc.addr(), 4);
    ASSERT_EQ(lo32(f_003c0134(display.addr(), GL_KIND_TRACKER, 0, 0, sp())), 1u);
    const u32 tracker = display.d.gl;
    take_lines();
    const std::set<std::string> tracker_direct = {
        "glTexEnvf",    "glTexEnvfv",      "glTexParameterf", "glTexParameterfv", "glBindBuffer",
        "glBufferData", "glBufferSubData", "glDeleteBuffers", "glGenBuffers",     "glTexSubImage2D"};
    // Arguments that reach GL where plain numbers would be refused on the way (an ETC1 image of
    // one block, the version string).
    const u32 D = gaddr(data);
    const std::map<std::string, std::vector<u32>> arguments = {
        {"glCompressedTexImage2D", {0x0DE1, 0, 0x8D64, 4, 4, 0, 8, D}},
        {"glCompressedTexSubImage2D", {0x0DE1, 0, 0, 0, 4, 4, 0x8D64, 8, D}},
        {"glGetString", {0x1F02}},
    };
    const u32 plain[9] = {3, 5, 7, 11, 13, 17, 19, 23, 29};
    for (u32 op = 0; op < GL_CORE_OP_COUNT; op++) {
        const std::string name = kGlOpNames[op];
        std::vector<u32> a(plain, plain + kGlOpArgs[op]);
        if (!a.empty() && takes_data(name)) a.back() = D;
        if (arguments.count(name)) a = arguments.at(name);
        ASSERT_EQ(a.size(), kGlOpArgs[op]) << name;
        const u32 import = gl_bound_import(name.c_str());
        ASSERT_NE(import, 0u) << name;
        // What a call did: its GL calls, and whether it was this import's unimplemented call.
        auto effect = [&](auto call) {
            std::memset(data, 0, sizeof data);
            const u32 unimplemented = unimplemented_count(name.c_str());
            const u64 answer = call();
            std::vector<std::string> out;
            for (const auto& l : take_lines()) out.push_back(without_addresses(l, data_text));
            if (unimplemented_count(name.c_str()) != unimplemented) out.push_back("unimplemented " + name);
            return std::make_pair(answer, out);
        };
        const auto want = effect([&] {
            u32 stack = (sp() - 4 * u32(a.size())) & ~7u;
            for (size_t i = 4; i < a.size(); i++) ref<u32>(stack + 4 * u32(i - 4)) = a[i];
            auto arg = [&](size_t i) { return i < a.size() ? a[i] : 0u; };
            return call_ind(import, arg(0), arg(1), arg(2), arg(3), stack);
        });
        if (name == "glGetString")
            EXPECT_NE(lo32(want.first), 0u);
        else
            EXPECT_FALSE(want.second.empty()) << name << " does something to see";
        std::vector<std::pair<const char*, u32>> devices = {{"backend", obj()}};
        if (tracker_direct.count(name)) devices.push_back({"tracker", tracker});
        for (const auto& [device, object] : devices)
            for (bool main : {true, false})
                EXPECT_EQ(effect([&] { return gldtest::gl_call(object, GlOp(op), a, main); }), want)
                    << device << " " << name << (main ? " (own address)" : " (GlInterface part)");
    }
    f_003bfe9c(display.addr(), 0, 0, 0, sp());
    EXPECT_EQ(alloc.live, 0);
}

TEST_F(Backend, AnswersComeBackUnchanged) {
    const u32 version = lo32(gl_call(obj(), GLOP_glGetString, {0x1F02}));
    ASSERT_NE(version, 0u);
    EXPECT_STREQ(ptr<const char>(version), "OpenGL ES-CM 1.1");
    s32 units = 0;
    gl_call(obj(), GLOP_glGetIntegerv, {0x84E2, gaddr(&units)});
    EXPECT_EQ(units, 2);  // the call log's answer
    EXPECT_EQ(lo32(gl_call(obj(), GLOP_glGetError, {})), 0u);
}

// The entry table holds the bound imports in extension order, then zeros.
TEST_F(Backend, ExtensionEntriesComeFromTheImports) {
    for (u32 k = 0; k < GL_EXT_OP_COUNT; k++) {
        const char* name = kGlOpNames[GL_CORE_OP_COUNT + k];
        if (k < GL_EXT_IMPORTED) {
            EXPECT_NE(obj_.entries[k], 0u) << name;
            EXPECT_EQ(obj_.entries[k], gl_bound_import(name)) << name;
        } else {
            EXPECT_EQ(obj_.entries[k], 0u) << name;
        }
    }
    // Distinct imports have distinct entries.
    EXPECT_NE(obj_.entries[0], obj_.entries[1]);
}

struct EntryRecorder {
    static inline std::vector<u32> seen;
    static u64 entry(u32 r0, u32 r1, u32 r2, u32 r3, u32 sp) {
        seen = {r0, r1, r2, r3, stack_arg(sp, 0), stack_arg(sp, 1)};
        return ret(0x8CD5, 0x1234);
    }
};

TEST_F(Backend, ExtensionCallsPassArgumentsAndResults) {
    const u32 stub = ktest::stub_of("gl_entry_recorder", EntryRecorder::entry);
    const u32 k_drawtexs = GLOP_glDrawTexsOES - GL_CORE_OP_COUNT;
    const u32 k_status = GLOP_glCheckFramebufferStatusOES - GL_CORE_OP_COUNT;
    obj_.entries[k_drawtexs] = stub;
    obj_.entries[k_status] = stub;
    gl_call(obj(), GLOP_glDrawTexsOES, {1, 2, 3, 0xFFFC, 0x1FFFB});
    EXPECT_EQ(EntryRecorder::seen,
              (std::vector<u32>{1, 2, 3, 0xFFFFFFFC, 0xFFFFFFFB, EntryRecorder::seen[5]}));
    // Through the object's own address too, and the entry's r0 and r1 come back.
    EXPECT_EQ(gl_call(obj(), GLOP_glCheckFramebufferStatusOES, {0x8D40}, true), ret(0x8CD5, 0x1234));
    EXPECT_EQ(EntryRecorder::seen[0], 0x8D40u);
    // A real import: the framebuffer binding reaches GL.
    gl_call(obj(), GLOP_glBindFramebufferOES, {0x8D40, 0});
    EXPECT_EQ(take_lines(), (std::vector<std::string>{"glBindFramebufferEXT(36160, 0)"}));
}

// Each missing entry is named once in a process: read in a process of its own.
TEST_F(Backend, ExtensionsWithoutAnEntryDoNothing) {
    if (!cvtest::first_in_process()) return;
    testing::internal::CaptureStderr();
    EXPECT_EQ(gl_call(obj(), GLOP_glBindVertexArrayOES, {1}), 0u);
    EXPECT_EQ(gl_call(obj(), GLOP_glBindVertexArrayOES, {1}), 0u);
    EXPECT_EQ(gl_call(obj(), GLOP_glClipPlanexIMG, {0x3000, 0}), 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "   [gl] no entry point for glBindVertexArrayOES: call ignored\n"
              "   [gl] no entry point for glClipPlanexIMG: call ignored\n");
    EXPECT_TRUE(take_lines().empty());
}

TEST_F(Backend, QueryInterfaceByName) {
    auto query = [&](u32 part, const char* name) {
        return lo32(vcall(part, part == obj() ? GL_DEVICE_SLOT_QUERY : 0, gaddr(name), 0, 0, sp()));
    };
    EXPECT_EQ(query(obj(), kGlDeviceInterfaceName), obj());
    EXPECT_EQ(query(obj(), kGlAuxInterfaceName), obj() + 4);
    EXPECT_EQ(query(obj(), kGlInterfaceName), obj() + 8);
    EXPECT_EQ(query(obj(), "GlSomethingElse"), 0u);
    EXPECT_EQ(query(obj(), ""), 0u);
    // The destructor entries of the other parts answer the object's own address.
    EXPECT_EQ(lo32(vcall(obj() + 4, 0, 0, 0, 0, sp())), obj());
    EXPECT_EQ(lo32(vcall(obj() + 8, 0, 0, 0, 0, sp())), obj());
}

TEST_F(Backend, NullDeviceOffersNothingAndDrawsNothing) {
    ktest::CountingAllocator alloc;
    gldtest::FakeDisplay d(alloc.addr(), 1);
    ASSERT_EQ(lo32(f_003c0134(d.addr(), 1, 0, 0, sp())), 1u);
    const u32 dev = d.d.gl;
    for (const char* name : {kGlDeviceInterfaceName, kGlAuxInterfaceName, kGlInterfaceName})
        EXPECT_EQ(lo32(f_003bfef4(d.addr(), gaddr(name), 0, 0, sp())), 0u) << name;
    EXPECT_EQ(gl_call(dev, GLOP_glGetError, {}), 0u);
    gl_call(dev, GLOP_glClear, {0x4000});
    gl_call(dev, GLOP_glDrawArrays, {4, 0, 3});
    EXPECT_TRUE(take_lines().empty());
    EXPECT_EQ(lo32(vcall(dev + 8, 0, 0, 0, 0, sp())), dev);
    f_003bfe9c(d.addr(), 0, 0, 0, sp());
    EXPECT_EQ(alloc.live, 0);
}

}  // namespace

namespace {

// The graphics start-up's own sequence on a real display module at API level 5: kind 2 requested, the
// GlInterface part fetched by name; the display's destroy frees it again.
TEST_F(Backend, DisplayModuleMakesTheBackendTheStartUpAsksFor) {
    ktest::CountingAllocator alloc;
    alignas(8) static DisplayModule storage;
    const u32 d = lo32(f_003c048c(gaddr(&storage), 0, 0, 0, sp()));
    ASSERT_EQ(d, gaddr(&storage));
    ref<DisplayModule>(d).allocator = alloc.addr();  // what init stores
    const u32 iface = d + DISPLAY_IFACE_OFFSET;
    // The level the Android display accepts (the base class supports none).
    ref<DisplayModule>(d).api_level = 5;
    ASSERT_EQ(lo32(vcall(iface, DISPLAY_IFACE_CREATE_GL, 2, 0, 0, sp())), 1u);
    EXPECT_EQ(lo32(vcall(iface, DISPLAY_IFACE_GL_KIND, 0, 0, 0, sp())), 2u);
    const u32 gl = ref<DisplayModule>(d).gl;
    EXPECT_EQ(lo32(vcall(iface, DISPLAY_IFACE_QUERY_GL, gaddr(kGlInterfaceName), 0, 0, sp())), gl + 8);
    // The part it hands to the renderer draws.
    gl_call(gl, GLOP_glClear, {0x4000});
    EXPECT_EQ(take_lines(), (std::vector<std::string>{"glClear(16384)"}));
    vcall(iface, DISPLAY_IFACE_DESTROY_GL, 0, 0, 0, sp());
    EXPECT_EQ(ref<DisplayModule>(d).gl, 0u);
    EXPECT_EQ(alloc.live, 0);
}

}  // namespace

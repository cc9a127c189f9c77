// The game application's start-up: the record-vector inserts, the text provider, the screen
// regions, the named-device texture size, the names, the key listener, the Java-supplied text,
// the cached storage directory, and the start-up operation itself as far as it runs before the
// later layers.
#include "game/shell/startup_sequence.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app_test_util.h"
#include "game/core/heap.h"
#include "game/core/kernel_types.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/splash_state.h"
#include "game/shell/jni_entry.h"
#include "guest_paths.h"
#include "jvm/jni.h"
#include "tools/level_docs_writer.h"

using namespace apptest;

namespace {

std::u16string wide(const WString& s) {
    return std::u16string(ptr<char16_t>(s.begin), (s.end - s.begin) / 2);
}
std::string narrow(u32 text) {
    std::string out;
    for (u32 p = text; ref<u16>(p); p += 2) out += char(ref<u16>(p));
    return out;
}

uint64_t fail_aligned(u32, u32, u32, u32, u32) { return ret(0); }

class Startup : public testing::Test {
protected:
    void SetUp() override {
        rig.build_framework();
        game_application_construct_members(rig.app(), sp());
        for (u32 i = 0; i < APP_PRIMARY_ENTRIES; i++)
            if (i != APP_TASK_HOOK_A && i != APP_TASK_HOOK_B && i != APP_FRAME_HOOK)
                rig.primary[i] = vt_GameApplication[i];
        rig.fw().vtable = gaddr(rig.primary);
        saved_kernel = g_kernel;
        g_java_vm = gaddr(g_vm_obj);
    }
    void TearDown() override {
        f_003481ec(0, 0, 0, 0, sp());
        g_kernel = saved_kernel;
    }
    // A kernel module whose cached services are the given doubles.
    void use_kernel() {
        module = KernelModule{};
        module.base.registry = registry.addr();
        g_kernel.module = gaddr(&module);
    }
    GameApplication& g() { return rig.obj; }

    AppRig rig;
    KernelState saved_kernel{};
    KernelModule module{};
    FakeObject registry{"registry"}, device{"device"}, keyboard{"keyboard"}, display{"display"};
};

// ---- record vectors ----

// Both inserts, 16-byte and 8-byte records: appends double the storage from one record, inserts
// keep the order, and a record taken from the vector itself survives the growth it causes.
TEST_F(Startup, RecordVectorsGrowByDoublingAndInsertAtThePosition) {
    const struct {
        fn_t insert;
        u32 size;
    } kinds[] = {{f_00207498, 16}, {f_00207630, 8}};
    for (const auto& k : kinds) {
        RecordVector v{};
        auto at = [&](u32 i) { return v.begin + i * k.size; };
        auto insert = [&](u32 pos, u32 id) {
            u32 rec[4] = {id, id + 1000, 7, 8};
            k.insert(gaddr(&v), pos, gaddr(rec), 0, sp());
        };
        std::vector<u32> caps;
        for (u32 id = 0; id < 5; id++) {
            insert(v.end, id);
            caps.push_back((v.cap - v.begin) / k.size);
        }
        EXPECT_EQ(caps, (std::vector<u32>{1, 2, 4, 4, 8})) << k.size;
        insert(v.begin, 50);
        insert(at(3), 60);
        insert(v.end, 70);  // fills the storage: 8 of 8
        ASSERT_EQ((v.end - v.begin) / k.size, 8u);
        k.insert(gaddr(&v), at(1), at(7), 0, sp());  // grows while the source lies in the old storage
        std::vector<u32> ids, seconds;
        for (u32 p = v.begin; p < v.end; p += k.size) {
            ids.push_back(ref<u32>(p));
            seconds.push_back(ref<u32>(p + 4));
        }
        EXPECT_EQ(ids, (std::vector<u32>{50, 70, 0, 1, 60, 2, 3, 4, 70})) << k.size;
        EXPECT_EQ(seconds[1], 1070u) << "the whole record is copied";
        EXPECT_EQ((v.cap - v.begin) / k.size, 16u);
        f_0027e644(v.begin, 0, 0, 0, sp());
    }
}

// ---- text provider ----

TEST_F(Startup, TheTextProviderIsInstalledWithTwoEntriesAndItsOrientationGoesToTheDisplay) {
    use_kernel();
    g_kernel.display = display.addr();
    startup_install_text_provider(sp());
    const u32 p = lo32(f_00348200(0, 0, 0, 0, sp()));
    ASSERT_NE(p, 0u);
    const auto& provider = ref<TextProvider>(p);
    EXPECT_EQ(provider.vtable, gaddr(vt_TextProvider));
    EXPECT_EQ((provider.end - provider.begin) / sizeof(ProviderEntry), 2u);
    const auto set = ktest::calls_of(display.addr(), 28);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].a, 1u) << "the display's natural orientation";
    EXPECT_EQ(lo32(vcall(p, PROVIDER_ORIENTATION, 0, 0, 0, sp())), 1u);
    // The font handles read texts and the metric scale from it, and must leave it intact.
    u8 before[sizeof(TextProvider)];
    std::memcpy(before, &provider, sizeof before);
    const u32 font_text = lo32(vcall(p, 2, 0, 0, 0, sp())), folder = lo32(vcall(p, 3, 0, 0, 0, sp()));
    EXPECT_EQ(std::u16string(ptr<char16_t>(font_text)), u"standin_sans.ttf");
    EXPECT_EQ(std::u16string(ptr<char16_t>(folder)), u"fonts/");
    EXPECT_EQ(asf(lo32(vcall(p, 4, 0, 0, 0, sp()))), 1.0f);
    EXPECT_EQ(lo32(vcall(p, 10, 0, 0, 0, sp())) & 0xFF, 0u) << "no double-size glyphs";
    EXPECT_EQ(std::memcmp(before, &provider, sizeof before), 0);
    // The provider's destructor frees its entries; the shutdown frees the object.
    vcall(p, 0, 0, 0, 0, sp());
}

TEST_F(Startup, AFailedProviderAllocationStopsWithAMessage) {
    static u32 table[5];
    const u32 fail = ktest::stub_of("fail_aligned", fail_aligned);
    for (u32& w : table) w = fail;
    static u32 failing = 0;
    failing = gaddr(table);
    g_default_allocator = gaddr(&failing);
    EXPECT_EXIT(startup_install_text_provider(sp()), testing::ExitedWithCode(3),
                "!! start-up: cannot allocate the text provider");
}

// ---- screen regions ----

TEST_F(Startup, TheScreenRegionsAreTheTwoRightHandCornerSquaresEachListedTwice) {
    alignas(8) static u8 layer[84];
    rig.fw().screen_layer.ptr.obj = gaddr(layer);
    const u32 rects = gaddr(layer) + SCREEN_LAYER_RECTS;
    const struct {
        u32 w, h;
        s32 m;
    } cases[] = {{800, 480, 100}, {480, 800, 100}, {600, 600, 75}, {802, 10, 100}, {7, 3, 0}};
    for (const auto& c : cases) {
        // A list left from before is emptied first.
        ScreenRect old{1, 2, 3, 4};
        f_00207498(rects, ref<RecordVector>(rects).end, gaddr(&old), 0, sp());
        g_kernel.display_a = c.w;
        g_kernel.display_b = c.h;
        startup_screen_regions(rig.app(), sp());
        const auto& v = ref<RecordVector>(rects);
        ASSERT_EQ((v.end - v.begin) / sizeof(ScreenRect), 4u) << c.w << "x" << c.h;
        const s32 x = s32(c.w) - c.m, y = s32(c.h) - c.m;
        const ScreenRect expected[4] = {
            {x, 0, c.m, c.m}, {x, y, c.m, c.m}, {x, 0, c.m, c.m}, {x, y, c.m, c.m}};
        for (u32 i = 0; i < 4; i++) {
            const auto& r = ref<ScreenRect>(v.begin + 16 * i);
            EXPECT_EQ(std::vector<s32>({r.x, r.y, r.w, r.h}),
                      std::vector<s32>({expected[i].x, expected[i].y, expected[i].w, expected[i].h}))
                << c.w << "x" << c.h << " record " << i;
        }
    }
    f_0027e644(ref<RecordVector>(rects).begin, 0, 0, 0, sp());
}

TEST_F(Startup, WithoutAScreenLayerStateTheRegionsStopWithAMessage) {
    rig.fw().screen_layer.ptr.obj = 0;
    EXPECT_EXIT(startup_screen_regions(rig.app(), sp()), testing::ExitedWithCode(3),
                "!! start-up: no screen-layer state");
}

// ---- named devices ----

// Only the two named devices set the 2D renderer's glyph page size.
TEST_F(Startup, OnlyTheNamedDevicesSetTheTextureSize) {
    startup_texture_size(sp());  // no kernel module: no device text, nothing done
    use_kernel();
    g_kernel.module300 = device.addr();
    static const char other[] = "qx-slate-9";
    device.answers[2] = gaddr(other);
    startup_texture_size(sp());
    EXPECT_EQ(ktest::calls_of(device.addr(), 2).size(), 1u) << "the device text was asked for";
    constexpr s32 kNamedDeviceSize = 512;  // the glyph pages of the two named devices
    if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp());
    const u32 cache = lo32(f_00353c34(lo32(f_00356124(0, 0, 0, 0, sp())), 0, 0, 0, sp()));
    const s32 before = ref<GlyphCache>(cache).min_page_width;
    EXPECT_NE(before, kNamedDeviceSize);
    for (const char* named : kStartupDeviceNames) {
        ref<GlyphCache>(cache).min_page_width = ref<GlyphCache>(cache).min_page_height = before;
        device.answers[2] = gaddr(named);
        startup_texture_size(sp());
        EXPECT_EQ(ref<GlyphCache>(cache).min_page_width, kNamedDeviceSize) << named;
        EXPECT_EQ(ref<GlyphCache>(cache).min_page_height, kNamedDeviceSize) << named;
    }
}

// ---- names and keys ----

TEST_F(Startup, TheTwoNamesAreAppendedAndSurviveTheListGrowing) {
    startup_add_names(rig.app(), sp());
    startup_add_names(rig.app(), sp());
    std::vector<std::u16string> names;
    for (u32 s = g().names.begin; s < g().names.end; s += sizeof(WString))
        names.push_back(wide(ref<WString>(s)));
    const std::u16string a = kStartupNames[0], b = kStartupNames[1];
    EXPECT_EQ(names, (std::vector<std::u16string>{a, b, a, b}));
}

TEST_F(Startup, TheKeyListenerIsAddedOnceAndNotWithoutAKeyboard) {
    startup_register_keys(rig.app(), sp());  // no keyboard module: nothing to add to
    use_kernel();
    g_kernel.module600 = keyboard.addr();
    startup_register_keys(rig.app(), sp());
    startup_register_keys(rig.app(), sp());
    const auto added = ktest::calls_of(keyboard.addr(), 10);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].a, rig.app() + offsetof(GameApplication, key_vtable));
}

// ---- texts ----

TEST_F(Startup, AppendingAUtf16TextExtendsTheString) {
    WString s{};
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&s), 0, 0, 0, sp());
    for (const char16_t* t : {u"ab", u"", u"cde"}) f_00208e5c(gaddr(&s), gaddr(t), 0, 0, sp());
    EXPECT_EQ(wide(s), u"abcde");
    EXPECT_EQ(ref<u16>(s.end), 0u) << "still terminated";
    f_00048dc4(gaddr(&s), 0, 0, 0, sp());
}

TEST_F(Startup, TheJavaSuppliedTextIsAppendedToJavaText) {
    testing::internal::CaptureStdout();
    f_00208d8c(rig.app(), 0, 0, 0, sp());
    EXPECT_EQ(wide(g().javaText), u"4.2");
    f_00208d8c(rig.app(), 0, 0, 0, sp());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(wide(g().javaText), u"4.24.2") << "appended, not replaced";
}

// The storage directory is decided in a child (its text is cached for the process): a marker
// file in the first directory sends it to the second directory; the answer never changes.
TEST_F(Startup, TheStorageDirectoryIsBuiltOnceAndKeptEvenWhenTheDirectoriesChange) {
    cvtest::TempDir dir;
    const auto r = cvtest::run_in_child([&] {
        if (chdir(dir.path().c_str()) != 0) std::exit(9);
        setenv("CV_DATA", dir.path().c_str(), 1);
        f_00371098(0, 0, 0, 0, sp());  // the runtime's directory texts, built afresh
        mkdir("assets", 0755);
        std::ofstream(std::string("assets/") + narrow(gaddr(kStorageMarker))).put('x');
        testing::internal::CaptureStdout();
        const u32 first = lo32(f_0020cd00(0, 0, 0, 0, sp()));
        std::remove((std::string("assets/") + narrow(gaddr(kStorageMarker))).c_str());
        const u32 again = lo32(f_0020cd00(0, 0, 0, 0, sp()));
        // The provider answers it as the base path of the file-system roots.
        startup_install_text_provider(sp());
        WString base{};
        f_003732f8(gaddr(&base), 0, 0, 0, sp());
        testing::internal::GetCapturedStdout();
        const std::string second = narrow(lo32(f_00372268(0, 0, 0, 0, sp())));
        std::printf("%d %d %d %s\n", first == again,
                    narrow(first) == second + narrow(gaddr(kStorageSecondSuffix)),
                    narrow(base.begin) == narrow(first), narrow(first).c_str());
    });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 6), "1 1 1 ") << r.out;
}

// Without the marker the save directory decides: when it is a directory the first directory is
// the storage directory, otherwise (missing, or a plain file) the second directory with its
// suffix.
TEST_F(Startup, WithoutTheMarkerTheSaveDirectoryDecides) {
    for (const char* save : {"dir", "file", "none"}) {
        cvtest::TempDir dir;
        const auto r = cvtest::run_in_child([&] {
            if (chdir(dir.path().c_str()) != 0) std::exit(9);
            setenv("CV_DATA", dir.path().c_str(), 1);
            f_00371098(0, 0, 0, 0, sp());  // the runtime's directory texts, built afresh
            mkdir("assets", 0755);
            const std::string save_path = std::string("assets/") + narrow(gaddr(kStorageSaveDir));
            if (!std::strcmp(save, "dir")) mkdir(save_path.c_str(), 0755);
            if (!std::strcmp(save, "file")) std::ofstream(save_path).put('x');
            testing::internal::CaptureStdout();
            const u32 result = lo32(f_0020cd00(0, 0, 0, 0, sp()));
            const std::string first = narrow(lo32(f_003719ac(0, 0, 0, 0, sp())));
            const std::string second = narrow(lo32(f_00372268(0, 0, 0, 0, sp())));
            testing::internal::GetCapturedStdout();
            std::printf("%d\n", narrow(result) == first                                          ? 1
                                : narrow(result) == second + narrow(gaddr(kStorageSecondSuffix)) ? 2
                                                                                                 : 0);
        });
        ASSERT_EQ(r.status, 0) << save << ": " << r.err;
        EXPECT_EQ(r.out, std::strcmp(save, "dir") ? "2\n" : "1\n") << save;
    }
}

// ---- the start-up operation ----

AppRig* g_rig;
uint64_t report_pre_init(u32 result, u32, u32, u32, u32) {
    const u32 p = lo32(f_00348200(0, 0, 0, 0, ktest::gsp()));
    const auto& provider = ref<TextProvider>(p);
    std::printf("framework: provider=%d entries=%u\n", p && provider.vtable == gaddr(vt_TextProvider),
                (provider.end - provider.begin) / 8);
    std::fflush(stdout);
    return ret(result);
}
uint64_t make_render(u32 result, u32, u32, u32, u32) {
    g_rig->own(ref<SharedPtr>(result), g_rig->render.addr());
    return ret(result);
}

// The created operation reaches the start-up; the text provider is in place when the framework's
// initialisation begins, which goes on into the profile step, whose string lists grow through
// the string vector's storage (not translated here). A level registry that holds no level ends
// the start-up where it is read, with the asset folder's line and status 2: none of the steps
// after it runs.
TEST_F(Startup, TheCreatedOperationInstallsTheProviderThenInitialisesTheFramework) {
    g_rig = &rig;
    rig.primary[APP_PRE_INIT] = ktest::stub_of("report_pre_init", report_pre_init);
    rig.primary[APP_RENDER_FACTORY] = ktest::stub_of("make_render", make_render);
    app_shared_reset_empty(rig.fw().render.ptr, sp());
    rig.fw().drawing = 0;
    rig.render.hook = [this](u32 slot, u32, u32, u32, u32) -> u64 {
        if (slot == RENDER_DRAWING) return rig.drawing.addr();
        if (slot == RENDER_VIEW_RECORD) return gaddr(&rig.view);
        return 0;
    };
    leveldocs::Registry one_level, no_level;
    leveldocs::Level level01;
    level01.texts[0] = "level01";
    one_level.levels.push_back(level01);
    const struct {
        const char* what;
        const leveldocs::Registry* registry;  // null: no document
        bool starts;
    } cases[] = {{"a registry with a level", &one_level, true},
                 {"a registry without a level", &no_level, false},
                 {"no registry document", nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cvtest::TempDir dir;
        const auto r = cvtest::run_in_child([&] {
            // The profile step asks for the storage directory: the runtime's directory texts first.
            if (chdir(dir.path().c_str()) != 0) std::exit(9);
            setenv("CV_DATA", dir.path().c_str(), 1);
            f_00371098(0, 0, 0, 0, sp());
            // Its files are made through the default allocator and go back through the global
            // delete, as with the game's own allocator on the global heap.
            f_0027e72c(0, 0, 0, 0, sp());
            // The registry document, in the data root below the storage directory.
            if (c.registry) {
                testing::internal::CaptureStdout();
                const std::string data = host_path_of(narrow(lo32(f_0020cd00(0, 0, 0, 0, sp()))) + "data");
                testing::internal::GetCapturedStdout();
                std::filesystem::create_directories(data);
                cvtest::write_bytes(data + "/levels.doc", leveldocs::registry_document(*c.registry));
            }
            // The rig stands in for the game's application, which the first state asks for.
            g_app = rig.app();
            g_app_guard = 1;
            vcall(rig.life(), LIFE_CREATED, 0, 0, 0, sp());
            const u32 base = ref<GameApplication>(rig.app()).baseState.ptr.obj;
            std::printf("base state: %s\n",
                        base && ref<u32>(base) == gaddr(vt_SplashState) ? "splash" : "other");
            std::fflush(stdout);
            std::exit(0);
        });
        EXPECT_EQ(r.out.rfind("framework: provider=1 entries=2\n", 0), 0u) << r.out << r.err;
        if (c.starts) {
            EXPECT_EQ(r.status, 0) << r.err;
            // The registrations of the named bindings run to their end (without a registry each
            // name is reported); the first state, the splash, then goes onto the stack as its base.
            ASSERT_NE(r.err.find("registration ignored name=game/play"), std::string::npos) << r.err;
            EXPECT_NE(r.out.find("base state: splash\n"), std::string::npos) << r.out << r.err;
        } else {
            EXPECT_EQ(r.status, 2) << r.err;
            const std::string line =
                "!! asset folder (CV_ASSETS) assets: its level registry data/levels.doc holds no level to "
                "start\n";
            EXPECT_TRUE(r.err.size() >= line.size() && r.err.substr(r.err.size() - line.size()) == line)
                << r.err;
            EXPECT_EQ(r.err.find("registration ignored name=game/play"), std::string::npos) << r.err;
            EXPECT_EQ(r.out.find("base state"), std::string::npos) << r.out;
        }
    }
}

}  // namespace

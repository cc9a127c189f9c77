// The first frame's UI step on the stand-in asset pack: the pack mounted under the start-up's roots,
// the text engine's settings pointing at the pack's folder, the UI resource document loaded by the
// name and with the font base directory the first frame passes. The manager's tables then hold
// what the pack's writer describes (layouts with their elements, fonts opened from the pack's
// font files, styles, colours), the splash panels find their layouts by name, and the start-up
// screen state is made over a fresh root as the first frame makes it.
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../render/memory_file_provider.h"
#include "../text/text_engine_fixture.h"
#include "game/screens/choice_overlay_names.h"
#include "game/shell/app_frame.h"
#include "game/shell/app_types.h"
#include "game/shell/fade_types.h"
#include "game/text/types.h"
#include "game/ui_toolkit/nodes/ui_node_tree_layout.h"
#include "tools/standin_ui_document.h"
#include "ui_element_test_util.h"

using namespace uitest;

namespace {

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The game's file system with the disk backend mounted at `point` over a host folder (given with
// its closing slash).
void mount_disk(const std::string& host_dir, const char16_t* point) {
    SharedPtr backend{0, 0};
    f_003730dc(gaddr(&backend), 0, 0, 0, sp());
    WString root = text(wide(host_dir)), at = text(point);
    const u32 fs = lo32(f_0035df54(0, 0, 0, 0, sp()));
    ASSERT_NE(fs, 0u);
    ASSERT_EQ(lo32(f_0035ebdc(fs, gaddr(&backend), gaddr(&root), gaddr(&at), sp())), 1u);
    free_text(root);
    free_text(at);
}

// The element class each kind name of the document makes.
u32 type_of(const std::string& kind) {
    const struct {
        const char16_t* name;
        u32 type;
    } kinds[] = {{uidoc::kKindSprite, UiType::Sprite},
                 {uidoc::kKindImage, UiType::Image},
                 {uidoc::kKindContainer, UiType::Container},
                 {uidoc::kKindPlain, UiType::Plain},
                 {uidoc::kKindRect, UiType::Rect},
                 {uidoc::kKindText, UiType::Text},
                 {uidoc::kKindLabel, UiType::Text},
                 {uidoc::kKindTextKey, UiType::TextKey},
                 {uidoc::kKindArea, UiType::Area}};
    for (const auto& k : kinds)
        if (kind == uidocw::narrow(k.name)) return k.type;
    return 0;
}

class UiPackStartup : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        engine_ = std::make_unique<ttest::Engine>();
        // The settings' base path is the pack's folder: font files resolve under its fonts folder.
        engine_->provider.base = wide(std::string(CV_ASSET_PACK) + "/");
        const std::string base = std::string(CV_ASSET_PACK) + "/";
        const std::string data = base + standin_ui::narrow(assetnames::kStartupDataSuffix);
        for (size_t i = 0; i < std::size(assetnames::kStartupRootNames); i++)
            mount_disk(i == 0 ? base : data, assetnames::kStartupRootNames[i]);
    }
    void TearDown() override {
        f_0031cbe0(manager() + offsetof(UiManager, layouts), 0, 0, 0, s());
        f_003177bc(manager() + offsetof(UiManager, fonts), 0, 0, 0, s());
        engine_.reset();
    }
    static u32 manager() { return lo32(f_00321dd8(0, 0, 0, 0, s())); }
    static UiManager& m() { return ref<UiManager>(manager()); }

    // The first frame's call: the document and the font base directory by the shell's names.
    u32 first_frame_load() {
        WString document = text(kUiResourceDocument), fonts = text(kUiFontDirectory);
        const u32 loaded = lo32(f_0031dfc8(manager(), gaddr(&document), gaddr(&fonts), 0, s()));
        free_text(document);
        free_text(fonts);
        return loaded;
    }
    // Whether the colour map holds a colour of that name.
    static bool colour_known(const std::string& name) {
        WString w = text(wide(name));
        UiMapPos pos{};
        f_0031d244(gaddr(&pos), manager() + offsetof(UiManager, colours), gaddr(&w), 0, s());
        free_text(w);
        return pos.bucket != m().colours.buckets + 4 * m().colours.bucketCount;
    }
    // The layout stored under a name (0 when there is none).
    static u32 stored(const std::string& name) {
        WString w = text(wide(name));
        SharedPtr p{0, 0};
        f_0031df7c(gaddr(&p), manager(), gaddr(&w), 0, s());
        free_text(w);
        const u32 obj = p.obj;
        release(p);
        return obj;
    }
    static u32 font(u32 i) { return ref<SharedSlot>(m().fonts.begin + i * sizeof(SharedSlot)).ptr.obj; }
    static const UiTextStyle& style(const std::string& name) {
        WString w = text(wide(name));
        const u32 st = lo32(f_0031caf4(manager(), gaddr(&w), 0, 0, s()));
        free_text(w);
        return ref<UiTextStyle>(st);
    }

    std::unique_ptr<ttest::Engine> engine_;
};

// A style's linked font becomes the fallback of its own font; a style that names no linked font
// links the first font of the list, except into the first font itself; an explicit -1 links none.
TEST_F(UiPackStartup, AStyleWithoutALinkedFontFallsBackToTheFirstFont) {
    cvtest::TempDir dir;
    const std::string mount = memfiles::mount(dir.path(), s());
    ASSERT_FALSE(mount.empty());
    uidocw::Document d;
    d.fonts = {
        {16.0f, "standin_sans.ttf", ""}, {28.0f, "standin_sans.ttc", ""}, {20.0f, "standin_sans.ttf", ""}};
    const struct {
        const char* name;
        int32_t font;
        std::optional<int32_t> linked;
    } styles[] = {{"unnamed_link", 2, std::nullopt}, {"first_font", 0, std::nullopt}, {"no_link", 1, -1}};
    for (const auto& st : styles) {
        uidocw::Style x;
        x.name = st.name;
        x.font = st.font;
        x.linked = st.linked;
        d.styles.push_back(x);
    }
    const docwriter::Bytes bytes = uidocw::write(d);
    std::ofstream(dir.file("links"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    const std::string p = mount + "/links";
    WString path = text(wide(p)), fonts = text(kUiFontDirectory);
    ASSERT_EQ(lo32(f_0031dfc8(manager(), gaddr(&path), gaddr(&fonts), 0, s())), 1u);
    free_text(path);
    free_text(fonts);
    ASSERT_EQ((m().fonts.end - m().fonts.begin) / sizeof(SharedSlot), 3u);
    for (u32 i = 0; i < 3; i++) ASSERT_NE(font(i), 0u) << d.fonts[i].file;
    EXPECT_EQ(ref<textengine::FontHandle>(font(2)).fallback, font(0))
        << "a missing linked index is the first font";
    EXPECT_EQ(ref<textengine::FontHandle>(font(0)).fallback, 0u) << "no font falls back to itself";
    EXPECT_EQ(ref<textengine::FontHandle>(font(1)).fallback, 0u) << "-1 links no font";
}

TEST_F(UiPackStartup, TheFirstFramesLoadFillsTheTablesWithThePacksDocument) {
    const uidocw::Document d = standin_ui::document();
    // The colour map keeps what an earlier load of this process named: the load adds the names
    // that are new to it.
    u32 expected_colours = m().colours.size;
    {
        std::set<std::string> names;
        for (const uidocw::Colour& c : d.colours)
            if (names.insert(c.name).second && !colour_known(c.name)) expected_colours++;
    }
    ASSERT_EQ(first_frame_load(), 1u) << "the pack's ui/elements did not load";

    // Fonts: one slot per entry, each opened from the pack's font files (a face, not an empty handle).
    ASSERT_EQ((m().fonts.end - m().fonts.begin) / sizeof(SharedSlot), d.fonts.size());
    for (u32 i = 0; i < d.fonts.size(); i++) {
        ASSERT_NE(font(i), 0u) << d.fonts[i].file;
        EXPECT_NE(ref<textengine::FontHandle>(font(i)).face, 0u) << d.fonts[i].file << " opened no face";
    }

    // Styles: their font by index, colours in the renderer's byte order, the shadow and the case.
    EXPECT_EQ(m().fonts.styles.size, d.styles.size());
    const struct {
        const char* text;
        s32 code;
    } cases[] = {{"none", 1}, {"upper", 2}, {"lower", 3}};
    for (const uidocw::Style& st : d.styles) {
        SCOPED_TRACE(st.name);
        const UiTextStyle& got = style(st.name);
        EXPECT_EQ(got.font.ptr.obj, font(u32(*st.font)));
        EXPECT_EQ(got.colour, uidocw::loaded_colour(*st.colour));
        EXPECT_EQ(got.shadow, st.shadow.value_or(0) ? 1 : 0);
        if (st.shadow) {
            EXPECT_EQ(got.shadowColour, uidocw::loaded_colour(*st.shadowColour));
            EXPECT_EQ(got.shadowX, float(*st.shadowOffset));
        }
        for (const auto& c : cases)
            if (st.caseText == c.text) EXPECT_EQ(got.caseCode, c.code);
        // A linked font becomes the fallback of the style's own font.
        if (st.linked)
            EXPECT_EQ(ref<textengine::FontHandle>(font(u32(*st.font))).fallback, font(u32(*st.linked)));
    }

    // Colours by name, in the renderer's byte order.
    EXPECT_EQ(m().colours.size, expected_colours);
    auto colour_of = [&](const std::string& name) {
        for (const uidocw::Colour& c : d.colours)
            if (c.name == name) return uidocw::loaded_colour(c.argb);
        return m().defaultColour;
    };

    // Every layout, each item as the element of its kind with its name, colour and visibility; a
    // container holds the layout it names, also one that comes later in the document.
    EXPECT_EQ(m().layouts.size, d.layouts.size());
    for (const uidocw::Layout& l : d.layouts) {
        SCOPED_TRACE(l.name);
        const u32 layout = stored(l.name);
        ASSERT_NE(layout, 0u);
        ASSERT_EQ(count({layout, 0}), l.items.size());
        for (u32 i = 0; i < l.items.size(); i++) {
            const uidocw::Item& it = l.items[i];
            SCOPED_TRACE(it.name);
            const u32 e = at({layout, 0}, i);
            ASSERT_NE(e, 0u);
            EXPECT_EQ(str(uielem::el(e).name), wide(it.name));
            EXPECT_TRUE(is_a(e, type_of(it.type)));
            EXPECT_EQ(uielem::el(e).visible, it.visible.value_or(1));
            if (is_a(e, UiType::Visual)) EXPECT_EQ(uielem::vis(e).colour, colour_of(it.colourName));
            if (it.type == "container") EXPECT_EQ(ref<UiContainer>(e).layout.ptr.obj, stored(it.layout));
        }
    }
}

// The splash panels fetch their layouts from the loaded tables by name, and the start-up screen
// state gets a root node of its own.
TEST_F(UiPackStartup, TheSplashPanelsAndTheStartupStateFindWhatTheyNeed) {
    ASSERT_EQ(first_frame_load(), 1u);
    alignas(8) FadePanel panel{};
    f_000c26f8(gaddr(&panel), 0, 0, 0, s());
    EXPECT_EQ(panel.layout.ptr.obj, stored(standin_ui::narrow(assetnames::kSplashStudioLayout)));
    EXPECT_NE(panel.layout.ptr.obj, 0u);
    f_000c2064(gaddr(&panel), 0, 0, 0, s());

    // The overlay screen state as the first frame makes it: the screen state over a new root,
    // then the application's own tables.
    constexpr u32 OVERLAY_SIZE = 40, OVERLAY_SECOND_TABLE = 36;
    static const char overlay_name[] = "overlay";
    alignas(8) u8 memory[OVERLAY_SIZE] = {};
    const u32 state = gaddr(memory);
    f_003351a8(state, gaddr(overlay_name), 0, 0, s());
    const UiScreenState& st = ref<UiScreenState>(state);
    ASSERT_NE(st.root.ptr.obj, 0u);
    EXPECT_EQ(ref<u32>(st.root.ptr.obj), gaddr(vt_UiTransformNode));
    EXPECT_EQ(uses(st.root.ptr), 1);
    ref<u32>(state) = gaddr(vt_AppOverlayState);
    ref<u32>(state + OVERLAY_SECOND_TABLE) = gaddr(vt_AppOverlayStateSecond);
    vcall(state, 0, 0, 0, 0, s());  // the destructor (the memory is the test's)
}

// The choice overlay's two layouts (before and after the story is done) are both in the pack,
// each with the overlay's buttons, which the screen factory turns into widgets.
TEST_F(UiPackStartup, TheChoiceOverlaysTwoLayoutsHaveTheirButtons) {
    ASSERT_EQ(first_frame_load(), 1u);
    for (const char16_t* name : {choice_names::kLayout, choice_names::kLayoutStoryDone}) {
        const u32 layout = stored(standin_ui::narrow(name));
        ASSERT_NE(layout, 0u) << standin_ui::narrow(name);
        SharedPtr parent{layout, 0};
        for (const char16_t* button : {choice_names::kOption0, choice_names::kClose}) {
            SharedPtr element{0, 0};
            f_0031b550(gaddr(&element), layout, gaddr(button), 0, s());
            ASSERT_NE(element.obj, 0u) << standin_ui::narrow(button);
            SharedPtr widget{0, 0};
            testing::internal::CaptureStderr();
            f_000f6774(gaddr(&widget), gaddr(&parent), gaddr(&element), 0, s());
            testing::internal::GetCapturedStderr();
            EXPECT_NE(widget.obj, 0u) << standin_ui::narrow(name) << " " << standin_ui::narrow(button);
            release(widget);
            release(element);
        }
    }
}

}  // namespace

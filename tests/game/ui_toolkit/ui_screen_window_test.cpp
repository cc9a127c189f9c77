// A test screen of the UI toolkit on a real desktop driver (Mesa's software GL under Xvfb): a UI
// document written here (images, a rectangle, texts in styles with a font file, one with a drop
// shadow, and containers nested two deep, the inner one naming a layout that comes later) is
// loaded into the UI manager and its screen layout drawn through the 2D renderer and the GL
// renderer, the images taking their frames from a frame file written here. The screenshot shows
// each image's rectangle in its frame's colour and the rectangle in its colour, text pixels only
// inside the texts' boxes and shadow pixels only inside the shadowed text's box moved by its
// offset, the children of each container moved by the container's place, and the background
// everywhere else, all computed from the document. The picture is kept in the build's artefacts
// folder.
#include <SDL.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../gl/gl_test_util.h"
#include "../../gl/gl_window_util.h"
#include "../scene/m3g_test_util.h"
#include "../text/text_engine_fixture.h"
#include "front/screenshot.h"
#include "game/gldevice/gl_device.h"
#include "game/render/render3d_types.h"
#include "game/render/renderer2d_types.h"
#include "test_support.h"
#include "tools/image_frames_writer.h"
#include "tools/ui_document_writer.h"
#include "ui_element_test_util.h"

namespace render {
void construct_renderer(u32 self, u32 unit_count, u32 device, u32 sp);
}

namespace {

using uitest::sp;
using Rgb = std::array<int, 3>;

constexpr int W = 256, H = 192;
// Colours of the document (ARGB). The bar and the block have red and blue far apart, so a frame
// that shows them exchanged fails.
constexpr u32 BACK = 0xFF000000, BAR = 0xFF30C040, BLOCK = 0xFF2090E0, TEXT = 0xFFFFFFFF, SHADOW = 0xFFFF00FF;
constexpr int kShadowOffset = 2;
constexpr Rgb rgb(u32 argb) { return {int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF)}; }

// The frames' images: one colour each (RGB texels).
struct Frame {
    std::string name;
    Rgb colour;
};
const Frame kFrames[] = {{"banner_art", {0xD0, 0x20, 0x30}}, {"badge_art", {0x20, 0x40, 0xF0}}};
constexpr int kFrameSize = 8;

// A frame file: one image per frame, the first carrying the frame definitions document.
m3gw::Bytes frame_file() {
    std::vector<framesw::Frame> frames;
    for (size_t i = 0; i < std::size(kFrames); i++)
        frames.push_back({kFrames[i].name, int32_t(i), kFrameSize, kFrameSize, true});
    m3gw::File file;
    for (size_t i = 0; i < std::size(kFrames); i++) {
        m3gw::Object3D o;
        if (i == 0) o.parameters.push_back({framesw::FRAMES_PARAMETER, framesw::definitions(frames)});
        m3gw::Bytes texels;
        for (int p = 0; p < kFrameSize * kFrameSize; p++)
            for (int c : kFrames[i].colour) texels.push_back(uint8_t(c));
        file.add(m3gw::T_IMAGE, m3gw::image(o, 99, false, kFrameSize, kFrameSize, {}, texels));
    }
    return file.bytes();
}

// The screen, in the document's terms: rectangles are (x0, y0)-(x1, y1) of their parent.
struct Box {
    float x0, y0, x1, y1;
};
struct Screen {
    uidocw::Document doc;
    // What the picture must show, in window coordinates.
    struct Solid {
        Box box;
        Rgb colour;
        std::string what;
    };
    std::vector<Solid> solids;
    std::vector<Box> text_boxes;
    std::vector<int> shadow_offsets;  // per text box: its style's shadow offset, 0 without a shadow
    std::vector<std::pair<std::string, std::u16string>> texts;  // element name, its text
};

uidocw::Item placed(const std::string& type, const std::string& name, const Box& b) {
    uidocw::Item i;
    i.type = type;
    i.name = name;
    i.points = {uidocw::at(b.x0, b.y0), uidocw::at(b.x1, b.y1)};
    return i;
}

// A text item of a style, in the text colour, from its box's top left corner.
uidocw::Item styled(const std::string& type, const std::string& name, const Box& b,
                    const std::string& style) {
    uidocw::Item i = placed(type, name, b);
    i.style = style;
    i.colourName = "text";
    i.align = "left top";
    return i;
}

Screen test_screen() {
    Screen s;
    s.doc.fonts = {{16.0f, "standin_sans.ttf", ""}};
    uidocw::Style body;
    body.name = "body";
    body.colour = TEXT;
    body.font = 0;
    body.caseText = "none";
    uidocw::Style shadowed = body;
    shadowed.name = "shadowed";
    shadowed.shadow = 1;
    shadowed.shadowColour = SHADOW;
    shadowed.shadowOffset = kShadowOffset;
    s.doc.styles = {body, shadowed};
    s.doc.colours = {{"bar", BAR}, {"block", BLOCK}, {"text", TEXT}};

    const Box banner{10, 10, 90, 40}, bar{10, 50, 90, 70}, caption{10, 80, 110, 110};
    const Box panel{120, 10, 250, 130}, block{10, 10, 60, 40}, inner_text{10, 50, 120, 85};
    const Box deep{70, 5, 125, 45}, badge{5, 5, 50, 35};
    uidocw::Item image = placed("image", "banner", banner);
    image.image = kFrames[0].name;
    uidocw::Item rect = placed("rect", "bar", bar);
    rect.colourName = "bar";
    const uidocw::Item text = styled("text", "caption", caption, "shadowed");
    uidocw::Item box = placed("container", "panel", panel);
    box.layout = "Inner";
    uidocw::Item inner_rect = placed("rect", "block", block);
    inner_rect.colourName = "block";
    const uidocw::Item inner_label = styled("label", "inner_text", inner_text, "body");
    uidocw::Item inner_box = placed("container", "deep", deep);
    inner_box.layout = "Deepest";  // a layout that comes later
    uidocw::Item deep_image = placed("image", "badge", badge);
    deep_image.image = kFrames[1].name;
    s.doc.layouts = {{"Screen", {image, rect, text, box}},
                     {"Inner", {inner_rect, inner_label, inner_box}},
                     {"Deepest", {deep_image}}};

    auto moved = [](const Box& b, const Box& by) {
        return Box{b.x0 + by.x0, b.y0 + by.y0, b.x1 + by.x0, b.y1 + by.y0};
    };
    const Box deep_at = moved(deep, panel);
    s.solids = {{banner, kFrames[0].colour, "the banner image"},
                {bar, rgb(BAR), "the bar"},
                {moved(block, panel), rgb(BLOCK), "the block in the panel"},
                {moved(badge, deep_at), kFrames[1].colour, "the badge two containers deep"}};
    s.text_boxes = {caption, moved(inner_text, panel)};
    s.shadow_offsets = {kShadowOffset, 0};
    s.texts = {{"caption", u"Hello"}, {"inner_text", u"Inside"}};
    return s;
}

class UiScreenWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ktest::ensure_loaded();
        gl_reset_for_tests();
        window_.open_current("ui screen", W, H, 16, ctx_);
        if (IsSkipped() || HasFatalFailure()) return;
        win_ = window_.win;
        uitest::environment();
        engine_ = std::make_unique<ttest::Engine>();
        f_003cc37c(gaddr(&backend_), 0, 0, 0, sp());
        f_003756e0(gaddr(&cache_), gaddr(&backend_) + GL_IFACE_OFFSET, 0, 0, sp());
        g_texture_release_list = {};
        g_texture_release_list.device = gaddr(&cache_);
        renderer_ = scene::allocate_object(sizeof(GlesRenderer), sp());
        render::construct_renderer(renderer_, 2, gaddr(&cache_), sp());
        scene::add_ref(renderer_, sp());
        r2d_ = scene::allocate_object(sizeof(Renderer2D), sp());
        f_003559c8(r2d_, 0, 0, 0, sp());
    }
    void TearDown() override {
        if (ctx_) {
            f_0031cbe0(manager() + offsetof(UiManager, layouts), 0, 0, 0, sp());
            f_003177bc(manager() + offsetof(UiManager, fonts), 0, 0, 0, sp());
            shared_release(frames_, sp());
            m3gtest::drop_all(frame_objects_);
            f_003759e4(0, 0, 0, 0, sp());
        }
        engine_.reset();
        g_texture_release_list = {};
        gl_reset_for_tests();
        if (ctx_) SDL_GL_DeleteContext(ctx_);
        if (win_) SDL_DestroyWindow(win_);
        SDL_Quit();
    }
    static u32 manager() { return lo32(f_00321dd8(0, 0, 0, 0, sp())); }

    // Writes the document into a folder of the test and loads it with the stand-in fonts' folder
    // as the font base directory.
    void load(const uidocw::Document& d) {
        {
            std::ofstream out(dir_.file("elements"), std::ios::binary);
            const auto bytes = uidocw::write(d);
            out.write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        }
        const std::string mount = memfiles::mount(dir_.path(), sp());
        ASSERT_FALSE(mount.empty());
        const std::string p = mount + "/elements";
        WString path = uitest::text(std::u16string(p.begin(), p.end())), fonts = uitest::text(u"fonts");
        ASSERT_EQ(lo32(f_0031dfc8(manager(), gaddr(&path), gaddr(&fonts), 0, sp())), 1u);
        uitest::free_text(path);
        uitest::free_text(fonts);
    }
    static u32 stored(const std::u16string& name) {
        WString w = uitest::text(name);
        SharedPtr p{0, 0};
        f_0031df7c(gaddr(&p), manager(), gaddr(&w), 0, sp());
        uitest::free_text(w);
        const u32 obj = p.obj;
        uitest::release(p);
        return obj;
    }
    // The element of a name anywhere under a layout (containers searched too).
    static u32 element(u32 layout, const std::string& name) {
        const auto& l = uielem::layout(layout);
        for (u32 a = l.begin; a != l.end; a += sizeof(SharedSlot)) {
            const u32 e = ref<SharedSlot>(a).ptr.obj;
            if (!e) continue;
            if (uitest::str(uielem::el(e).name) == std::u16string(name.begin(), name.end())) return e;
            if (uitest::is_a(e, UiType::Container))
                if (const u32 found = element(ref<UiContainer>(e).layout.ptr.obj, name)) return found;
        }
        return 0;
    }

    // One frame: the background over the window, then the layout's passes; the picture, rows from
    // the top, kept under the artefacts folder.
    std::vector<u8> frame(u32 layout, const char* name) {
        SharedPtr none{0, 0};
        f_00376ef0(renderer_, gaddr(&none), 0, 0, sp());
        f_00375d0c(renderer_, 0, 0, W, StackArgs(sp(), {u32(H)}).sp);
        u32 camera = 0;
        f_002311ac(gaddr(&camera), W, H, 0, sp());
        vcall(renderer_, rslot::SET_CAMERA, camera, 0, 0, sp());
        u32 word = renderer_;
        f_00356370(r2d_, gaddr(&word), 0, 0, sp());
        f_00353d90(r2d_, BACK, 0, 0, sp());
        f_003571fc(r2d_, fbits(0.0f), fbits(0.0f), fbits(float(W)), StackArgs(sp(), {fbits(float(H))}).sp);
        f_003198d8(layout, r2d_, gaddr(&frames_), fbits(0.0f),
                   StackArgs(sp(), {fbits(0.0f), fbits(float(W)), fbits(float(H)), 0xFF}).sp);
        f_00354ec8(r2d_, 0, 0, 0, sp());
        f_0037754c(renderer_, 0, 0, 0, sp());
        imp_glFinish(0, 0, 0, 0, sp());
        std::vector<u8> rgba(W * H * 4), out(W * H * 3), row(W * 3);
        imp_glReadPixels(0, 0, W, H, StackArgs(sp(), {0x1908, 0x1401, gaddr(rgba.data())}).sp);
        for (int i = 0; i < W * H; i++)
            for (int c = 0; c < 3; c++) out[3 * i + c] = rgba[4 * i + c];
        ppm_flip_rows(out.data(), W, H, row.data());
        mkdir(CV_ARTEFACT_DIR, 0755);
        ppm_write((std::string(CV_ARTEFACT_DIR) + "/" + name).c_str(), W, H, out.data());
        return out;
    }
    static Rgb at(const std::vector<u8>& img, int x, int y) {
        const u8* p = &img[3 * (y * W + x)];
        return {p[0], p[1], p[2]};
    }
    static bool near(const Rgb& p, const Rgb& want, int tolerance = 3) {
        for (int c = 0; c < 3; c++)
            if (std::abs(p[c] - want[c]) > tolerance) return false;
        return true;
    }
    static bool inside(const Box& b, int x, int y, int margin = 0) {
        return x >= int(b.x0) + margin && x < int(b.x1) - margin && y >= int(b.y0) + margin &&
               y < int(b.y1) - margin;
    }

    TestGlWindow window_;
    gltest::ScopedEnv video_{"SDL_VIDEODRIVER", "x11"};
    SDL_Window* win_ = nullptr;
    SDL_GLContext ctx_ = nullptr;
    GlFunctionTableBackend backend_{};
    GlStateCache cache_{};
    u32 renderer_ = 0, r2d_ = 0;
    std::unique_ptr<ttest::Engine> engine_;
    cvtest::TempDir dir_;
    m3gtest::Loader loader_;
    std::vector<u32> frame_objects_;
    SharedPtr frames_{0, 0};
};

TEST_F(UiScreenWindow, TheTestScreenShowsItsImagesTextsAndNestedContainersWhereTheDocumentPutsThem) {
    const Screen s = test_screen();
    load(s.doc);
    frame_objects_ = m3gtest::read_bytes(loader_, frame_file());
    ASSERT_EQ(frame_objects_.size(), std::size(kFrames));
    const u32 objects[3] = {gaddr(frame_objects_.data()),
                            gaddr(frame_objects_.data() + frame_objects_.size()), 0};
    f_0035b2e0(gaddr(&frames_), gaddr(objects), 0, 0, sp());
    ASSERT_NE(frames_.obj, 0u);

    const u32 screen = stored(u"Screen");
    ASSERT_NE(screen, 0u);
    for (const auto& [name, t] : s.texts) {
        const u32 e = element(screen, name);
        ASSERT_NE(e, 0u) << name;
        WString w = uitest::text(t);
        f_0032222c(e, gaddr(&w), 0, 0, sp());
        uitest::free_text(w);
    }
    const auto img = frame(screen, "ui_test_screen.ppm");

    // Each solid rectangle in its colour (a pixel in from its edges, where edge pixels may blend).
    for (const auto& solid : s.solids) {
        int bad = 0;
        for (int y = int(solid.box.y0) + 1; y < int(solid.box.y1) - 1; y++)
            for (int x = int(solid.box.x0) + 1; x < int(solid.box.x1) - 1; x++)
                bad += !near(at(img, x, y), solid.colour);
        EXPECT_EQ(bad, 0) << solid.what;
    }
    // Text pixels (lighter than any colour but the text's) inside each text box, none outside them;
    // the shadow's pixels only inside the box moved by the shadow offset, and only for the text
    // whose style has one; the background wherever nothing is drawn.
    std::vector<int> in_box(s.text_boxes.size(), 0), shadow_in_box(s.text_boxes.size(), 0);
    int text_outside = 0, shadow_outside = 0, not_background = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const Rgb p = at(img, x, y);
            bool in_solid = false, in_text = false, in_shadow = false;
            for (const auto& solid : s.solids) in_solid |= inside(solid.box, x, y, -1);
            for (size_t i = 0; i < s.text_boxes.size(); i++) {
                const Box& b = s.text_boxes[i];
                const float d = float(s.shadow_offsets[i]);
                if (inside(b, x, y)) {
                    in_text = true;
                    in_box[i] += near(p, rgb(TEXT), 96);
                }
                if (d > 0 && inside(Box{b.x0 + d, b.y0 + d, b.x1 + d, b.y1 + d}, x, y)) {
                    in_shadow = true;
                    shadow_in_box[i] += near(p, rgb(SHADOW), 96);
                }
            }
            if (!in_text && near(p, rgb(TEXT), 96)) text_outside++;
            if (!in_shadow && near(p, rgb(SHADOW), 96)) shadow_outside++;
            if (!in_solid && !in_text && !in_shadow && !near(p, rgb(BACK))) not_background++;
        }
    for (size_t i = 0; i < in_box.size(); i++) {
        EXPECT_GT(in_box[i], 20) << "text pixels in box " << i;
        if (s.shadow_offsets[i])
            EXPECT_GT(shadow_in_box[i], 10) << "shadow pixels of box " << i;
        else
            EXPECT_EQ(shadow_in_box[i], 0) << "box " << i << " has no shadow";
    }
    EXPECT_EQ(text_outside, 0) << "text pixels outside the texts' boxes";
    EXPECT_EQ(shadow_outside, 0) << "shadow pixels outside the shadowed text's moved box";
    EXPECT_EQ(not_background, 0) << "pixels drawn where the document puts nothing";
}

}  // namespace

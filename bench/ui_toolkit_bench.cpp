// The UI toolkit's element layouts and widgets against the plainest way to do the same work: a
// screen of 200 elements (ten containers of eighteen coloured rectangles and two texts in a style
// with a font file) drawn through the layout passes into the 2D renderer and the GL ES renderer
// with GL entry points that record nothing, beside the same 180 quads and 20 texts issued directly
// through the 2D renderer; a screen of 200 widgets (ten columns of
// twenty sliders in box panels) laid out, updated and drawn the same way, beside the same
// primitives issued directly; and the search of an element by name in a layout of 500 elements
// beside a plain hash lookup of the same names. CPU time per operation.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "game/core/heap.h"
#include "game/core/kernel_types.h"
#include "game/gldevice/gl_device.h"
#include "game/render/render3d_types.h"
#include "game/render/renderer2d_types.h"
#include "game/text/types.h"
#include "game/ui_toolkit/binding_menu_layout.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_toolkit/nodes/ui_node_tree_layout.h"
#include "game/ui_toolkit/ui_node_layout.h"
#include "protos.h"
#include "ratios.h"
#include "renderer2d_target.h"

namespace {

u32 bench_sp() {
    static std::vector<u32> stack(65536);
    return (gaddr(stack.data()) + 4 * 65000) & ~15u;
}

WString text(const std::u16string& t, u32 sp) {
    WString s{};
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&s), gaddr(t.data()), gaddr(t.data() + t.size()), 0, sp);
    return s;
}

SharedPtr new_layout(u32 sp) {
    const u32 l = uielem::allocate(UI_LAYOUT_SIZE, sp);
    f_00319cf8(l, 0, 0, 0, sp);
    return uielem::owning_shared(l, sp, gaddr(vt_UiLayoutBlock));
}

// Gives an element its two corner points and its colour and appends it to the layout.
u32 place(const SharedPtr& layout, u32 e, const LayoutItem (&corners)[2], u32 colour, u32 sp) {
    for (const LayoutItem& p : corners) f_00316c70(e + 4, ref<UiElement>(e).points.end, gaddr(&p), 0, sp);
    uielem::vis(e).colour = colour;
    SharedPtr held = uielem::owning_shared(e, sp);
    uielem::append_slot(uielem::layout(layout.obj), held, sp);
    shared_release(held, sp);
    return e;
}

u32 add_rect(const SharedPtr& layout, const std::u16string& name, float x, float y, u32 colour, u32 sp) {
    const u32 e = uielem::allocate(UI_VISUAL_SIZE, sp);
    f_0037d418(e, 0, 0, 0, sp);
    WString n = text(name, sp);
    f_003172e8(e, gaddr(&n), 0, 0, sp);
    f_00048dc4(gaddr(&n), 0, 0, 0, sp);
    return place(layout, e, {{x, y, 0, 0, 0, 0}, {x + 12, y + 12, 0, 0, 0, 0}}, colour, sp);
}

using Target = benchui::Renderer2DTarget;

// The text engine with its font registry (the font scaler's memory through the game's own hooks),
// made once; font handles then open font files by their paths.
void text_engine(u32 sp) {
    alignas(8) static u8 engine[sizeof(textengine::TextEngine)];
    static bool made = false;
    if (made) return;
    made = true;
    f_003f2134(img(0x0038c390), img(0x0038c378), img(0x0038c354), 0, sp);
    auto& t = ref<textengine::TextEngine>(gaddr(engine));
    t.allocator = g_default_allocator;
    f_00398b78(gaddr(&t.registry), g_default_allocator, 0, 0, sp);
    f_0038e690(gaddr(&t.registry), 0, 0, 0, sp);
    g_kernel.text_engine = gaddr(engine);
}

// A style of the UI manager whose font is the stand-in font file at 12 pixels.
constexpr char16_t kBenchStyle[] = u"bench_text";
const UiTextStyle& bench_style(u32 sp) {
    static u32 style = 0;
    if (style) return ref<UiTextStyle>(style);
    text_engine(sp);
    const std::string file = std::string(CV_STANDIN_FONTS) + "/standin_sans.ttf";
    WString path = text(std::u16string(file.begin(), file.end()), sp), name = text(kBenchStyle, sp);
    SharedPtr font{0, 0};
    f_0037277c(gaddr(&font), gaddr(&path), fbits(12.0f), 0, sp);
    style = lo32(f_0031caf4(lo32(f_00321dd8(0, 0, 0, 0, sp)), gaddr(&name), 0, 0, sp));
    uielem::assign_shared(ref<UiTextStyle>(style).font.ptr, font, sp);
    ref<UiTextStyle>(style).colour = 0xFFFFFFFF;
    shared_release(font, sp);
    f_00048dc4(gaddr(&path), 0, 0, 0, sp);
    f_00048dc4(gaddr(&name), 0, 0, 0, sp);
    return ref<UiTextStyle>(style);
}

u32 add_text(const SharedPtr& layout, const std::u16string& shown, float x, float y, u32 colour, u32 sp) {
    const u32 e = uielem::allocate(UI_TEXT_SIZE, sp);
    f_00321f64(e, 0, 0, 0, sp);
    WString t = text(shown, sp), style = text(kBenchStyle, sp);
    f_0032222c(e, gaddr(&t), 0, 0, sp);
    f_00315fec(e, gaddr(&style), 0, 0, sp);
    f_00048dc4(gaddr(&t), 0, 0, 0, sp);
    f_00048dc4(gaddr(&style), 0, 0, 0, sp);
    return place(layout, e, {{x, y, 0, 0, 0, 0}, {x + 60, y + 16, 0, 0, 0, 0}}, colour, sp);
}

struct Screen {
    SharedPtr root;
    std::vector<SharedPtr> held;
    struct Quad {
        float x0, y0, x1, y1;
        u32 colour;
    };
    std::vector<Quad> quads;
    struct Text {
        WString shown;
        TextRect box;
        u32 colour;
    };
    std::vector<Text> texts;
    Screen() {
        const u32 sp = bench_sp();
        bench_style(sp);
        root = new_layout(sp);
        for (int c = 0; c < 10; c++) {
            SharedPtr child = new_layout(sp);
            const float cx = float(40 * c), cy = float(20 * c);
            for (int i = 0; i < 18; i++) {
                const float x = float(i * 3), y = float(i * 2);
                const u32 colour = 0xFF000000u | u32(c * 20 + i);
                add_rect(child, u"r" + std::u16string(1, char16_t('a' + i)), x, y, colour, sp);
                quads.push_back({cx + x, cy + y, cx + x + 12, cy + y + 12, colour});
            }
            for (int i = 0; i < 2; i++) {
                const std::u16string shown = i ? u"Lives 3" : u"Score 1200";
                const float x = 2, y = float(40 + 20 * i);
                const u32 colour = 0xFF00C0FFu - u32(c);
                add_text(child, shown, x, y, colour, sp);
                texts.push_back({text(shown, sp), {int(cx + x), int(cy + y), 60, 16}, colour});
            }
            const u32 box = uielem::allocate(UI_CONTAINER_SIZE, sp);
            f_00322ecc(box, gaddr(&child), 0, 0, sp);
            for (float d : {0.0f, 100.0f}) {
                const LayoutItem p{cx + d, cy + d, 0, 0, 0, 0};
                f_00316c70(box + 4, ref<UiElement>(box).points.end, gaddr(&p), 0, sp);
            }
            SharedPtr b = uielem::owning_shared(box, sp);
            uielem::append_slot(uielem::layout(root.obj), b, sp);
            shared_release(b, sp);
            held.push_back(child);
        }
    }
};

void BM_UiScreenThroughLayouts(benchmark::State& state) {
    static Target t(bench_sp());
    static Screen screen;
    const u32 sp = bench_sp();
    for (auto _ : state) {
        t.begin(sp);
        f_003198d8(screen.root.obj, t.r2d, 0, 0, StackArgs(sp, {0, fbits(640.0f), fbits(480.0f), 255}).sp);
        t.end(sp);
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_UiScreenThroughLayouts)->Unit(benchmark::kMicrosecond);

// The reference: the same quads in the same colours, each with the state push, colour and pop
// that an element's draw makes, and the same texts in their boxes with the style's font, each in a
// state and matrix of its own, inside the containers' state and matrix pushes.
void BM_UiScreenDirectQuads(benchmark::State& state) {
    static Target t(bench_sp());
    static Screen screen;
    const u32 sp = bench_sp();
    const SharedPtr& font = bench_style(sp).font.ptr;
    const TextAlignment align{0, 0};
    for (auto _ : state) {
        t.begin(sp);
        for (int c = 0; c < 10; c++) {
            f_00355924(t.r2d, 0, 0, 0, sp);
            f_00354d28(t.r2d, 0, 0, 0, sp);
            for (int i = 0; i < 18; i++) {
                const auto& q = screen.quads[size_t(18 * c + i)];
                f_00355924(t.r2d, 0, 0, 0, sp);
                f_00353d90(t.r2d, q.colour, 0, 0, sp);
                f_003571fc(t.r2d, fbits(q.x0), fbits(q.y0), fbits(q.x1), StackArgs(sp, {fbits(q.y1)}).sp);
                f_00354e68(t.r2d, 0, 0, 0, sp);
            }
            for (int i = 0; i < 2; i++) {
                auto& x = screen.texts[size_t(2 * c + i)];
                f_00355924(t.r2d, 0, 0, 0, sp);
                uielem::assign_shared(ref<Renderer2DState>(uielem::top_state(t.r2d)).font, font, sp);
                f_00354d28(t.r2d, 0, 0, 0, sp);
                f_00353d90(t.r2d, x.colour, 0, 0, sp);
                f_00356b40(t.r2d, gaddr(&x.shown), gaddr(&x.box), gaddr(&align), sp);
                f_00353c04(t.r2d, 0, 0, 0, sp);
                f_00354e68(t.r2d, 0, 0, 0, sp);
            }
            f_00353c04(t.r2d, 0, 0, 0, sp);
            f_00354e68(t.r2d, 0, 0, 0, sp);
        }
        t.end(sp);
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_UiScreenDirectQuads)->Unit(benchmark::kMicrosecond);
BENCH_RATIO("200-element screen (180 rectangles, 20 texts) through the layouts / direct quads and texts",
            "BM_UiScreenThroughLayouts", "BM_UiScreenDirectQuads", false, 1.5);

// ---- a screen of widgets ----

constexpr int kColumns = 10, kSlidersPerColumn = 20;
constexpr u32 kScreenW = 640, kScreenH = 1000;

// A widget node held by a new owning pointer.
SharedPtr own_node(u32 node, u32 sp) {
    SharedPtr p{0, 0};
    shared_make_owning(p, node, gaddr(vt_MenuNodeBlock), sp);
    return p;
}

// A panel of the toolkit laying its children out along one axis (true: side by side).
SharedPtr box_panel(bool horizontal, u32 sp) {
    SharedPtr strategy{0, 0};
    if (horizontal)
        f_003453f8(gaddr(&strategy), 0, 0, 0, sp);
    else
        f_00347178(gaddr(&strategy), 0, 0, 0, sp);
    WString name;
    wstring_from(name, u"", sp);
    const u32 panel = lo32(f_0027e8e8(sizeof(UiPanelBase), 0, 0, 0, sp));
    f_00345bb0(panel, gaddr(&strategy), gaddr(&name), 0, sp);
    wstring_free(name, sp);
    shared_release(strategy, sp);
    return own_node(panel, sp);
}

struct WidgetScreen {
    SharedPtr root;
    std::vector<u32> columns, sliders;
    WidgetScreen() {
        const u32 sp = bench_sp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
        root = box_panel(true, sp);
        for (int c = 0; c < kColumns; c++) {
            SharedPtr column = box_panel(false, sp);
            for (int i = 0; i < kSlidersPerColumn; i++) {
                WString name;
                wstring_from(name, u"s", sp);
                const u32 s = lo32(f_0027e8e8(sizeof(UiSlider), 0, 0, 0, sp));
                f_00346ab8(s, gaddr(&name), fbits(0.0f), fbits(1.0f), sp);
                wstring_free(name, sp);
                ref<UiSlider>(s).value = float(c * kSlidersPerColumn + i) / 200.0f;
                SharedPtr held = own_node(s, sp);
                f_00333ff0(column.obj, gaddr(&held), 0, 0, sp);
                shared_release(held, sp);
                sliders.push_back(s);
            }
            f_00333ff0(root.obj, gaddr(&column), 0, 0, sp);
            columns.push_back(column.obj);
            shared_release(column, sp);
        }
        layout(sp);
    }
    // Measured from the leaves up (a panel's measure sums its children's last measures), then
    // arranged from the root down by the screen's size.
    void layout(u32 sp) {
        for (u32 w : sliders) vcall(w, UiWidgetSlot::Measure, 0, 0, 0, sp);
        for (u32 w : columns) vcall(w, UiWidgetSlot::Measure, 0, 0, 0, sp);
        UiSizeEvent size{gaddr(vt_UiSizeEvent), UI_EVENT_SIZE, kScreenW, kScreenH};
        vcall(root.obj, UiNodeSlot::HandleEvent, gaddr(&size), 0, 0, sp);
    }
    void update(u32 sp) {
        s32 step = 16;
        vcall(root.obj, UiNodeSlot::Update, gaddr(&step), 0, 0, sp);
    }
    void draw(u32 r2d, u32 sp) { vcall(root.obj, UiNodeSlot::PassDownA, r2d, 0, 0, sp); }
    // Every slider has a rectangle of its own, none overlapping the one before it in its column.
    bool laid_out() const {
        for (size_t i = 0; i < sliders.size(); i++) {
            const UiWidget& w = ref<UiWidget>(sliders[i]);
            if (w.w <= 0 || w.h <= 0) return false;
            if (i % kSlidersPerColumn &&
                w.y < ref<UiWidget>(sliders[i - 1]).y + ref<UiWidget>(sliders[i - 1]).h)
                return false;
        }
        return true;
    }
};

void BM_UiWidgetScreenFrame(benchmark::State& state) {
    static Target t(bench_sp());
    static WidgetScreen screen;
    const u32 sp = bench_sp();
    if (!screen.laid_out()) benchratio::work_failed(state, "the screen's sliders have no rectangles");
    for (auto _ : state) {
        screen.layout(sp);
        screen.update(sp);
        t.begin(sp);
        screen.draw(t.r2d, sp);
        t.end(sp);
    }
    state.SetItemsProcessed(state.iterations() * kColumns * kSlidersPerColumn);
}
BENCHMARK(BM_UiWidgetScreenFrame)->Unit(benchmark::kMicrosecond);

// The reference: each slider's track line, thumb fill and thumb frame in its colours at the
// rectangle the layout gave it, issued directly.
void BM_UiWidgetScreenDirectQuads(benchmark::State& state) {
    static Target t(bench_sp());
    static WidgetScreen screen;
    struct Slider {
        float mid, top, bottom;
        s32 thumb[4];
    };
    std::vector<Slider> list;
    constexpr s32 kThumbW = 40, kThumbL = 30;  // the shared track's thumb
    constexpr u32 kTrackColour = 0xFF606060u, kThumbColour = 0xFFE0E0E0u;
    for (u32 s : screen.sliders) {
        const UiWidget& w = ref<UiWidget>(s);
        const float v = ref<UiSlider>(s).value;
        const s32 travel = w.h - kThumbL > 0 ? w.h - kThumbL : 0;
        const s32 centre = s32(float(travel) * (1.0f - v) + float(w.y) + float(kThumbL / 2));
        list.push_back({float(w.x + w.w / 2),
                        float(w.y),
                        float(w.y + w.h),
                        {w.x, centre - kThumbL / 2, kThumbW, kThumbL}});
    }
    const u32 sp = bench_sp();
    for (auto _ : state) {
        t.begin(sp);
        for (const Slider& s : list) {
            f_00353d90(t.r2d, kTrackColour, 0, 0, sp);
            f_003573ec(t.r2d, fbits(s.mid), fbits(s.top), fbits(s.mid), StackArgs(sp, {fbits(s.bottom)}).sp);
            f_00357524(t.r2d, gaddr(s.thumb), 0, 0, sp);
            f_00353d90(t.r2d, kThumbColour, 0, 0, sp);
            f_003574c8(t.r2d, gaddr(s.thumb), 0, 0, sp);
        }
        t.end(sp);
    }
    state.SetItemsProcessed(state.iterations() * kColumns * kSlidersPerColumn);
}
BENCHMARK(BM_UiWidgetScreenDirectQuads)->Unit(benchmark::kMicrosecond);

BENCH_RATIO("200-widget screen (layout, update, draw) / direct quads", "BM_UiWidgetScreenFrame",
            "BM_UiWidgetScreenDirectQuads", false, 1.5);

struct Names {
    SharedPtr layout;
    std::vector<std::u16string> names;
    std::unordered_map<std::u16string, u32> map;
    Names() {
        const u32 sp = bench_sp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
        layout = new_layout(sp);
        for (int i = 0; i < 500; i++) {
            names.push_back(u"element_" + std::u16string(1, char16_t('A' + i % 26)) + char16_t('a' + i / 26));
            map[names.back()] = add_rect(layout, names.back(), 0, 0, 0, sp);
        }
    }
};

void BM_UiSearchByName(benchmark::State& state) {
    static Names n;
    const u32 sp = bench_sp();
    size_t i = 0;
    for (auto _ : state) {
        const std::u16string& name = n.names[(i++ * 7919) % n.names.size()];
        benchmark::DoNotOptimize(f_0031a690(n.layout.obj, gaddr(name.c_str()), 0, 0, sp));
    }
}
BENCHMARK(BM_UiSearchByName);

void BM_UiSearchHashReference(benchmark::State& state) {
    static Names n;
    size_t i = 0;
    for (auto _ : state) {
        const std::u16string& name = n.names[(i++ * 7919) % n.names.size()];
        const std::u16string key(name.c_str());  // the search also starts from a terminated text
        benchmark::DoNotOptimize(n.map.find(key)->second);
    }
}
BENCHMARK(BM_UiSearchHashReference);
BENCH_RATIO("search by name in a 500-element layout / hash lookup", "BM_UiSearchByName",
            "BM_UiSearchHashReference", false, 2.0);

}  // namespace

// The widget library's scrolling panel against the plainest way to draw the same: a panel whose
// content is a column of 500 button rows, each bound to a coloured rectangle element, gets one
// frame of a drag (the finger's moves and the frame's tick), is laid out and is drawn through the
// 2D renderer into a GL ES renderer whose GL entry points record nothing; beside it the same 500
// quads issued directly through the 2D renderer. CPU time per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "game/core/heap.h"
#include "game/gldevice/gl_device.h"
#include "game/render/render3d_types.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/widget_classes.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/ui_widgets/widget_layout.h"
#include "game/ui_widgets/widget_shared.h"
#include "host.h"
#include "protos.h"
#include "ratios.h"
#include "renderer2d_target.h"

namespace {

constexpr int kButtons = 500;
constexpr float kRowHeight = 20.0f, kRowWidth = 300.0f;

u32 bench_sp() {
    static std::vector<u32> stack(65536);
    return (gaddr(stack.data()) + 4 * 65000) & ~15u;
}

using Target = benchui::Renderer2DTarget;

// A coloured rectangle element covering one row.
u32 row_rect(u32 colour, u32 sp) {
    const u32 e = uielem::allocate(UI_VISUAL_SIZE, sp);
    f_0037d418(e, 0, 0, 0, sp);
    for (const LayoutItem p : {LayoutItem{0, 0, 0, 0, 0, 0}, LayoutItem{kRowWidth, kRowHeight, 0, 0, 0, 0}})
        f_00316c70(e + 4, ref<UiElement>(e).points.end, gaddr(&p), 0, sp);
    uielem::vis(e).colour = colour;
    return e;
}

struct Column {
    u32 group = 0;
    std::vector<ElementRef> refs;
    std::vector<u32> colours;
    Column() {
        const u32 sp = bench_sp();
        group = lo32(f_0027e7c4(128, 0, 0, 0, sp));
        std::memset(ptr<void>(group), 0, 128);
        for (int i = 0; i < kButtons; ++i) {
            const u32 b = lo32(f_0027e7c4(208, 0, 0, 0, sp));
            std::memset(ptr<void>(b), 0, 208);
            ButtonWidget& w = ref<ButtonWidget>(b);
            w.base.vtable = gaddr(screens::vt_ButtonWidget);
            w.base.enabled = 1;
            w.base.parent[2] = 640.0f;
            w.base.parent[3] = 480.0f;
            w.pointer = -1;
            w.min_press_time = 200;
            colours.push_back(0xFF000000u | u32(i * 997));
            const u32 rect = row_rect(colours.back(), sp);
            w.base.container.ptr.obj = rect;  // drawn
            w.main.ptr.obj = rect;            // hit
            ref<u32>(b + 192) = rect;         // measured
            refs.push_back({{b, 0}, 0});
        }
        ref<u32>(group + 92) = gaddr(refs.data());
        ref<u32>(group + 96) = gaddr(refs.data() + refs.size());
    }
};

// The column's size as a panel's content sees it: the row width, and the row count times the
// first row's height.
uint64_t column_width(u32, u32, u32, u32, u32) { return ret(u32(kRowWidth)); }
uint64_t column_height(u32 group, u32, u32, u32, u32 sp) {
    const u32 first = ref<u32>(ref<u32>(group + 92));
    return ret(u32(kButtons) * lo32(f_000d74c8(first, 0, 0, 0, sp)));
}

// A scrolling panel of the widget library (its own class table) whose content is the column,
// seen through a window of the screen's size; the finger is down on it from the start, so each
// frame's moves drag the rows.
struct Panel {
    Column column;
    u32 content_table[14] = {};
    u32 panel = 0, window = 0;
    bool up = true;
    bool drags = false;  // the first two frames moved the rows up by 12 pixels and back
    Panel() {
        const u32 sp = bench_sp();
        std::copy(screens::vt_WidgetBase, screens::vt_WidgetBase + 14, content_table);
        content_table[WidgetSlot::HandleEvent] = make_stub("bench_column_events", f_000e0480);
        content_table[WidgetSlot::Draw] = make_stub("bench_column_draw", f_000dc848);
        content_table[WidgetSlot::ContentWidth] = make_stub("bench_column_width", column_width);
        content_table[WidgetSlot::ContentHeight] = make_stub("bench_column_height", column_height);
        ref<u32>(column.group) = gaddr(content_table);
        ref<u8>(column.group + 36) = 1;

        window = row_rect(0, sp);
        ref<LayoutItem>(ref<UiElement>(window).points.begin + sizeof(LayoutItem)).offsetY = 480.0f;
        panel = lo32(f_0027e7c4(256, 0, 0, 0, sp));
        std::memset(ptr<void>(panel), 0, 256);
        WidgetBase& p = ref<WidgetBase>(panel);
        p.vtable = gaddr(screens::vt_ScreenWidget);
        p.enabled = 1;
        ref<u32>(panel + 88) = window;
        ref<SharedPtr>(panel + 124) = {column.group, 0};
        ref<s32>(panel + 148) = ref<s32>(panel + 152) = -1;
        ref<u8>(panel + 174) = 255;
        layout(sp);
        send(UiEventKind::Down, 240, sp);
        frame(sp);
        const s32 dragged = ref<s32>(panel + 160);
        frame(sp);
        drags = dragged == -12 && ref<s32>(panel + 160) == 0;
    }
    void send(s32 kind, s32 y, u32 sp) {
        UiInputEvent e{gaddr(vt_TouchDownEvent), kind, 40, y, 0, 0};
        vcall(panel, WidgetSlot::HandleEvent, gaddr(&e), 0, 0, sp);
    }
    // The panel and its content placed on the screen (the scroll bars follow).
    void layout(u32 sp) {
        vcall(panel, WidgetSlot::SetRect, fbits(0.0f), fbits(0.0f), fbits(640.0f),
              StackArgs(sp, {fbits(480.0f)}).sp);
    }
    // One frame: two moves of the finger (up one frame, down the next, so the rows stay near the
    // top), the frame's tick, the layout.
    void frame(u32 sp) {
        const s32 step = up ? -6 : 6;
        up = !up;
        const s32 y = ref<s32>(panel + 152);  // where the finger is
        send(UiEventKind::Move, y + step, sp);
        send(UiEventKind::Move, y + 2 * step, sp);
        UiInputEvent tick{0, UiEventKind::Tick, 16, 0, 0, 0};
        vcall(panel, WidgetSlot::HandleEvent, gaddr(&tick), 0, 0, sp);
        layout(sp);
    }
};

void BM_WidgetPanelFrame(benchmark::State& state) {
    static Target t(bench_sp());
    static Panel panel;
    const u32 sp = bench_sp();
    if (!panel.drags) benchratio::work_failed(state, "the panel does not follow the drag");
    for (auto _ : state) {
        panel.frame(sp);
        t.begin(sp);
        vcall(panel.panel, WidgetSlot::Draw, t.r2d, 0, fbits(0.0f),
              StackArgs(sp, {fbits(0.0f), fbits(640.0f), fbits(480.0f)}).sp);
        t.end(sp);
    }
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(BM_WidgetPanelFrame)->Unit(benchmark::kMicrosecond);

// The reference: the same quads in the same colours, each with the state push, colour and pop
// that an element's draw makes.
void BM_WidgetColumnDirectQuads(benchmark::State& state) {
    static Target t(bench_sp());
    static Column column;
    const u32 sp = bench_sp();
    for (auto _ : state) {
        t.begin(sp);
        for (int i = 0; i < kButtons; ++i) {
            const float y = kRowHeight * float(i);
            f_00355924(t.r2d, 0, 0, 0, sp);
            f_00353d90(t.r2d, column.colours[i], 0, 0, sp);
            f_003571fc(t.r2d, fbits(0.0f), fbits(y), fbits(kRowWidth),
                       StackArgs(sp, {fbits(y + kRowHeight)}).sp);
            f_00354e68(t.r2d, 0, 0, 0, sp);
        }
        t.end(sp);
    }
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(BM_WidgetColumnDirectQuads)->Unit(benchmark::kMicrosecond);

BENCH_RATIO("scrolling panel of button rows frame (drag, layout, draw) / direct quads", "BM_WidgetPanelFrame",
            "BM_WidgetColumnDirectQuads", false, 1.5);

}  // namespace

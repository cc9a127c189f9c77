// The widget library's button column against the plainest way to draw the same: a radio group of
// 500 buttons, each bound to a coloured rectangle element, gets one frame of a touch (down, move,
// up routed to the button under it) and is measured and drawn through the 2D renderer into a GL
// ES renderer whose GL entry points record nothing; beside it the same 500 quads issued directly
// through the 2D renderer. CPU time per frame.
#include <benchmark/benchmark.h>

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
    void touch(u32 sp) {
        for (s32 kind : {UiEventKind::Down, UiEventKind::Move, UiEventKind::Up}) {
            UiInputEvent e{gaddr(vt_TouchDownEvent), kind, 40, 2015, 0, 0};
            f_000e0480(group, gaddr(&e), 0, 0, sp);
        }
    }
};

void BM_WidgetColumnFrame(benchmark::State& state) {
    static Target t(bench_sp());
    static Column column;
    const u32 sp = bench_sp();
    for (auto _ : state) {
        column.touch(sp);
        t.begin(sp);
        f_000dc848(column.group, t.r2d, 0, fbits(0.0f),
                   StackArgs(sp, {fbits(0.0f), fbits(640.0f), fbits(480.0f)}).sp);
        t.end(sp);
    }
    state.SetItemsProcessed(state.iterations() * kButtons);
}
BENCHMARK(BM_WidgetColumnFrame)->Unit(benchmark::kMicrosecond);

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

BENCH_RATIO("widget column frame (touch, measure, draw) / direct quads", "BM_WidgetColumnFrame",
            "BM_WidgetColumnDirectQuads", false, 1.5);

}  // namespace

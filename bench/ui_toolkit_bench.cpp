// The UI toolkit's element layouts against the plainest way to do the same work: a screen of 200
// coloured rectangle elements (in ten containers) drawn through the layout passes into the 2D
// renderer and the GL ES renderer with GL entry points that record nothing, beside the same 200
// quads issued directly through the 2D renderer; and the search of an element by name in a
// layout of 500 elements beside a plain hash lookup of the same names. CPU time per operation.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "game/core/heap.h"
#include "game/gldevice/gl_device.h"
#include "game/render/render3d_types.h"
#include "game/render/renderer2d_types.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "protos.h"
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

u32 add_rect(const SharedPtr& layout, const std::u16string& name, float x, float y, u32 colour, u32 sp) {
    const u32 e = uielem::allocate(UI_VISUAL_SIZE, sp);
    f_0037d418(e, 0, 0, 0, sp);
    WString n = text(name, sp);
    f_003172e8(e, gaddr(&n), 0, 0, sp);
    f_00048dc4(gaddr(&n), 0, 0, 0, sp);
    for (float d : {0.0f, 12.0f}) {
        const LayoutItem p{x + d, y + d, 0, 0, 0, 0};
        f_00316c70(e + 4, ref<UiElement>(e).points.end, gaddr(&p), 0, sp);
    }
    uielem::vis(e).colour = colour;
    SharedPtr held = uielem::owning_shared(e, sp);
    uielem::append_slot(uielem::layout(layout.obj), held, sp);
    shared_release(held, sp);
    return e;
}

using Target = benchui::Renderer2DTarget;

struct Screen {
    SharedPtr root;
    std::vector<SharedPtr> held;
    struct Quad {
        float x0, y0, x1, y1;
        u32 colour;
    };
    std::vector<Quad> quads;
    Screen() {
        const u32 sp = bench_sp();
        root = new_layout(sp);
        for (int c = 0; c < 10; c++) {
            SharedPtr child = new_layout(sp);
            const float cx = float(40 * c), cy = float(20 * c);
            for (int i = 0; i < 20; i++) {
                const float x = float(i * 3), y = float(i * 2);
                const u32 colour = 0xFF000000u | u32(c * 20 + i);
                add_rect(child, u"r" + std::u16string(1, char16_t('a' + i)), x, y, colour, sp);
                quads.push_back({cx + x, cy + y, cx + x + 12, cy + y + 12, colour});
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
// that an element's draw makes, and the containers' state and matrix pushes.
void BM_UiScreenDirectQuads(benchmark::State& state) {
    static Target t(bench_sp());
    static Screen screen;
    const u32 sp = bench_sp();
    for (auto _ : state) {
        t.begin(sp);
        for (size_t i = 0; i < screen.quads.size(); i++) {
            if (i % 20 == 0) {
                f_00355924(t.r2d, 0, 0, 0, sp);
                f_00354d28(t.r2d, 0, 0, 0, sp);
            }
            const auto& q = screen.quads[i];
            f_00355924(t.r2d, 0, 0, 0, sp);
            f_00353d90(t.r2d, q.colour, 0, 0, sp);
            f_003571fc(t.r2d, fbits(q.x0), fbits(q.y0), fbits(q.x1), StackArgs(sp, {fbits(q.y1)}).sp);
            f_00354e68(t.r2d, 0, 0, 0, sp);
            if (i % 20 == 19) {
                f_00353c04(t.r2d, 0, 0, 0, sp);
                f_00354e68(t.r2d, 0, 0, 0, sp);
            }
        }
        t.end(sp);
    }
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_UiScreenDirectQuads)->Unit(benchmark::kMicrosecond);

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

}  // namespace

// One 3D frame of 200 meshes (mixed layers and blending, each with its own appearance) drawn by
// the GL ES renderer through its state cache into GL entry points that record nothing (no GL
// loaded, call log off): the scene pass with its queue sort, against the same frame collected
// and drawn unsorted. Figures are CPU time per frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/core/heap.h"
#include "game/gldevice/gl_device.h"
#include "game/render/render3d_types.h"
#include "protos.h"

namespace render {
void construct_renderer(u32 self, u32 unit_count, u32 device, u32 sp);
}

namespace {

// Every call returns the same address, because the backing vector is static: 65,000 words into
// 65,536, which leaves 536 words above it, rounded down to 16 bytes. Code using this stack must
// therefore run on one thread at a time.
u32 bench_sp() {
    static std::vector<u32> stack(65536);
    return (gaddr(stack.data()) + 4 * 65000) & ~15u;
}

// The renderer is given the address of the cache, and the cache an address inside the backend, so
// a Frame must stay where it was built. Copying or moving one would leave those addresses pointing
// at the old members.
struct Frame {
    GlFunctionTableBackend backend{};
    GlStateCache cache{};
    u32 renderer = 0, group = 0;
    Frame() {
        const u32 sp = bench_sp();
        if (!g_default_allocator) f_0027e72c(0, 0, 0, 0, sp);
        f_003cc37c(gaddr(&backend), 0, 0, 0, sp);
        f_003756e0(gaddr(&cache), gaddr(&backend) + 8, 0, 0, sp);
        g_texture_release_list.device = gaddr(&cache);
        renderer = scene::allocate_object(sizeof(GlesRenderer), sp);
        render::construct_renderer(renderer, 2, gaddr(&cache), sp);
        scene::add_ref(renderer, sp);
        // Takes a reference and hands the same object back, so a creation call can be wrapped in
        // place. Nothing here gives these references back.
        auto hold = [&](u32 o) {
            scene::add_ref(o, sp);
            return o;
        };
        const u32 positions = scene::allocate_object(sizeof(VertexArray), sp);
        f_0036e0d0(positions, 4, 3, COMPONENT_FLOAT, sp);
        hold(positions);
        // One vertex buffer serves all 200 meshes; the index buffer and the appearance are made
        // anew for each.
        const u32 vb = hold(lo32(f_0036e820(0, 0, 0, 0, sp)));
        f_0036ea98(vb, positions, fbits(1.0f), 0, StackArgs(sp, {0u}).sp);
        group = hold(lo32(f_003628a4(0, 0, 0, 0, sp)));
        for (int i = 0; i < 200; i++) {
            const u32 ib = hold(lo32(f_0036ca98(0, 0, 0, 0, sp)));
            f_00364404(ib, 0, 0, 0, sp);
            ref<IndexBuffer>(ib).primitive_count = 2;
            const u32 app = hold(lo32(f_00361384(0, 0, 0, 0, sp)));
            // Layers run 0, 1, 2, 0 and so on in insertion order, so neighbouring meshes never
            // share a layer and the sort has real work to do.
            ref<Appearance>(app).base.layer = i % 3;
            // Every fourth mesh blends, 50 in all. As 3 and 4 share no factor, the blended ones
            // fall in every layer: mesh 0 in layer 0, mesh 4 in layer 1, mesh 8 in layer 2.
            if (i % 4 == 0) {
                const u32 cm = scene::allocate_object(sizeof(CompositingMode), sp);
                f_00361f90(cm, 0, 0, 0, sp);
                f_00361e98(cm, BLEND_ALPHA, 0, 0, sp);
                f_00361630(app, cm, 0, 0, sp);
            }
            const u32 m = scene::allocate_object(sizeof(Mesh), sp);
            f_003672c8(m, vb, ib, app, sp);
            f_0036280c(group, m, 0, 0, sp);
        }
    }
    // Opens a frame with an empty shared pointer and a zero camera argument. Both loops call it
    // before drawing and finish the frame with f_0037754c.
    void begin(u32 sp) {
        SharedPtr none{0, 0};
        f_00376ef0(renderer, gaddr(&none), 0, 0, sp);
        vcall(renderer, rslot::SET_CAMERA, 0, 0, 0, sp);
    }
};

Frame& frame() {
    // Built on the first call, which comes before the timed loop, and then shared, so both
    // benchmarks draw the same graph.
    static Frame f;
    return f;
}

void BM_Renderer3dFrameSorted(benchmark::State& state) {
    Frame& f = frame();
    const u32 sp = bench_sp();
    for (auto _ : state) {
        f.begin(sp);
        vcall(f.renderer, rslot::RENDER_NODE, f.group, 0, 0, sp);
        f_0037754c(f.renderer, 0, 0, 0, sp);
    }
    state.SetLabel("200 meshes, no GL loaded");
}
BENCHMARK(BM_Renderer3dFrameSorted)->Unit(benchmark::kMicrosecond);

void BM_Renderer3dFrameUnsorted(benchmark::State& state) {
    Frame& f = frame();
    const u32 sp = bench_sp();
    RenderQueue& q = ref<GlesRenderer>(f.renderer).base.queue;
    const u32 queue = gaddr(&q);
    for (auto _ : state) {
        f.begin(sp);
        // Moving end back to begin empties the queue but keeps its storage, so entries left by an
        // earlier pass are not drawn again. Collecting must come next, since the draw call works
        // from this queue.
        q.end = q.begin;
        f_00386c18(f.renderer, f.group, queue, 0, sp);
        f_00384d88(f.renderer, queue, 0, 0, sp);
        q.end = q.begin;
        f_0037754c(f.renderer, 0, 0, 0, sp);
    }
    state.SetLabel("200 meshes, queue sort off");
}
BENCHMARK(BM_Renderer3dFrameUnsorted)->Unit(benchmark::kMicrosecond);

}  // namespace

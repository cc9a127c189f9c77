// One frame of the play screen's HUD: the 2D pass over an in-game controller whose world holds 20
// touch targets (each draws its marker sprite at its screen point, as the entities do once they
// have projected their position), with the overlay rectangle held, the counter panel's layout in
// the corner, the banner text in a font file's face and the subtitle banner's layout (a backing
// and its line of text) shown, followed by one touch dispatch (a finger down, moved and lifted on
// the left half, and a tick) through a handler chain of a tap recogniser, a drag tracker and two
// virtual sticks. Beside it, the same quads and texts issued directly through the 2D renderer:
// every marker's matrix push, translation, scale, colour, image and pop, the overlay's blend mode,
// colour and clipped image, the panels' rectangles each in a state of its own, the banner's font,
// colour and centred text and the subtitle line in its box. CPU time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench_guest_util.h"
#include "game/camera/utility_support.h"
#include "game/controls/controls_layout.h"
#include "game/controls/ingame/ingame_layout.h"
#include "game/controls/touch/touch_layout.h"
#include "game/core/heap.h"
#include "game/core/kernel_types.h"
#include "game/render/renderer2d_types.h"
#include "game/scene/scene_types.h"
#include "game/text/types.h"
#include "game/ui_controllers/font_cache.h"
#include "game/ui_controllers/hud_panels.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "game/world/game_world_layout.h"
#include "game/world/screen_scale.h"
#include "protos.h"
#include "ratios.h"
#include "renderer2d_target.h"

namespace {

using benchguest::bsp;

constexpr int MARKERS = 20;
constexpr s32 W = 800, H = 480;
constexpr u32 ENTITY_DRAW_MARKER = 36, TARGET_BEGIN = 18;
constexpr u32 MARKER_RGB = 0x20C0FF, STEADY_RGB = 0x402010, STEADY_ALPHA = 0x60, BANNER_RGB = 0xFFE040;

// The text engine and its font registry, made once per process.
void text_engine(u32 sp) {
    if (g_kernel.text_engine) return;
    alignas(8) static u8 engine[sizeof(textengine::TextEngine)];
    f_003f2134(img(0x0038c390), img(0x0038c378), img(0x0038c354), 0, sp);
    auto& t = ref<textengine::TextEngine>(gaddr(engine));
    t.allocator = g_default_allocator;
    f_00398b78(gaddr(&t.registry), g_default_allocator, 0, 0, sp);
    f_0038e690(gaddr(&t.registry), 0, 0, 0, sp);
    g_kernel.text_engine = gaddr(engine);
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
u32 place(const SharedPtr& layout, u32 e, float x0, float y0, float x1, float y1, u32 colour, u32 sp) {
    const LayoutItem corners[2] = {{x0, y0, 0, 0, 0, 0}, {x1, y1, 0, 0, 0, 0}};
    for (const LayoutItem& p : corners) f_00316c70(e + 4, ref<UiElement>(e).points.end, gaddr(&p), 0, sp);
    uielem::vis(e).colour = colour;
    SharedPtr held = uielem::owning_shared(e, sp);
    uielem::append_slot(uielem::layout(layout.obj), held, sp);
    shared_release(held, sp);
    return e;
}
u32 add_rect(const SharedPtr& layout, const std::u16string& name, float x0, float y0, float x1, float y1,
             u32 colour, u32 sp) {
    const u32 e = uielem::allocate(UI_VISUAL_SIZE, sp);
    f_0037d418(e, 0, 0, 0, sp);
    WString n = text(name, sp);
    f_003172e8(e, gaddr(&n), 0, 0, sp);
    f_00048dc4(gaddr(&n), 0, 0, 0, sp);
    return place(layout, e, x0, y0, x1, y1, colour, sp);
}
// Makes `layout` the UI manager's layout of that name.
void register_layout(const std::u16string& name, const SharedPtr& layout, u32 sp) {
    WString key = text(name, sp);
    const u32 manager = lo32(f_00321dd8(0, 0, 0, 0, sp));
    const u32 slot = lo32(f_0031de10(manager + offsetof(UiManager, layouts), gaddr(&key), 0, 0, sp));
    SharedPtr old = ref<SharedPtr>(slot);
    shared_copy(ref<SharedPtr>(slot), layout);
    shared_release(old, sp);
    f_00048dc4(gaddr(&key), 0, 0, 0, sp);
}

// The panels drawn from layouts: the counter panel's two halves in the corner square and the
// subtitle banner's backing; the subtitle line is a text element in a style with the face.
struct Quad {
    float x0, y0, x1, y1;
    u32 colour;
};
constexpr s32 SIDE = 128;
const Quad kCounterQuads[2] = {{0, 0, SIDE / 2, SIDE, 0xFF10E040}, {SIDE / 2, 0, SIDE, SIDE, 0xFFE01080}};
const Quad kSubtitleBack = {100, 400, 700, 440, 0xC0202020};
constexpr float SUBTITLE_X = 110, SUBTITLE_Y = 410;
const char16_t kSubtitleLine[] = u"We have to reach the bridge before dark.";
constexpr char16_t kSubtitleStyle[] = u"hud_bench_subtitle";

struct MarkerEntity {
    u32 vtable;
    float x, y;
};
u32 g_controller = 0;
u64 g_markers_drawn = 0;
u32 g_entity_table[ENTITY_DRAW_MARKER + 4];

// A touch target's marker draw (entity, renderer): the first marker sprite at its point.
uint64_t draw_marker(u32 e, u32 r, u32, u32, u32 sp) {
    const MarkerEntity& m = ref<MarkerEntity>(e);
    g_markers_drawn++;
    f_0006c1d8(g_controller, r, fbits(m.x), fbits(m.y), StackArgs(sp, {fbits(1.0f), fbits(1.0f)}).sp);
    return ret(0);
}

struct Node {
    u32 next, prev, entity;
};

struct Hud {
    benchui::Renderer2DTarget target;
    u32 r = 0;
    InGameController* k = nullptr;
    GameWorld* world = nullptr;
    alignas(8) u8 play[5800] = {};
    MarkerEntity entities[MARKERS];
    Node nodes[MARKERS];
    u32 image = 0, texture = 0;
    ImageFrame frame{};
    SharedPtr font{0, 0};
    SharedPtr counter{0, 0}, subtitles{0, 0};
    u32 subtitle_text = 0;
    // The touch side.
    u32 chain = 0;

    explicit Hud(u32 sp) : target(sp) {
        r = lo32(f_00356124(0, 0, 0, 0, sp));
        k = static_cast<InGameController*>(std::calloc(1, sizeof(InGameController)));
        world = static_cast<GameWorld*>(std::calloc(1, sizeof(GameWorld)));
        g_controller = gaddr(k);
        ref<s32>(gaddr(play) + 4) = W;
        ref<s32>(gaddr(play) + 8) = H;
        ref<s32>(gaddr(play) + 5792) = 2;  // the full HUD
        k->playState = gaddr(play);
        k->world = gaddr(world);
        g_screen_scale.scale = 1.0f;
        g_screen_scale.aspect = 1.0f;

        // One 64 x 32 image behind every HUD texture.
        image = scene::allocate_object(sizeof(Image2D), sp);
        f_00363888(image, 100 | 0x8000, 64, 32, sp);
        scene::add_ref(image, sp);
        texture = scene::allocate_object(sizeof(Texture2D), sp);
        f_0036b2e0(texture, image, 0, 0, sp);
        scene::add_ref(texture, sp);
        const s32 trim[4] = {0, 0, 32, 32}, source[4] = {0, 0, 64, 32};
        f_003847f0(gaddr(&frame), gaddr(&texture), 32, 32,
                   StackArgs(sp, {gaddr(trim), gaddr(source), 1u}).sp);
        for (SharedSlot* s : {&k->hudTexture0, &k->hudTexture2, &k->hudTexture3, &k->hudTexture4})
            s->ptr.obj = gaddr(&frame);

        const u32 tuning = lo32(f_0022f7b8(0, 0, 0, 0, sp));
        ref<u32>(tuning + 807 * 4) = MARKER_RGB;
        ref<float>(tuning + 808 * 4) = 1.0f;
        ref<u32>(tuning + 256 * 4) = STEADY_RGB;
        ref<u32>(tuning + 257 * 4) = STEADY_ALPHA;
        ref<u32>(tuning + 260 * 4) = BANNER_RGB;
        k->markerPulse.previous = k->markerPulse.current = 1.0f;
        k->overlayHold = 1;
        k->bannerFade.previous = k->bannerFade.current = 1.0f;
        cu::wstr_literal(k->bannerText, u"CHECKPOINT REACHED", sp);

        // The banner's font: the stand-in face at 16 pixels as the UI's default font.
        text_engine(sp);
        const std::string file = std::string(CV_STANDIN_FONTS) + "/standin_sans.ttf";
        WString path = text(std::u16string(file.begin(), file.end()), sp);
        f_0037277c(gaddr(&font), gaddr(&path), fbits(16.0f), 0, sp);
        f_00048dc4(gaddr(&path), 0, 0, 0, sp);
        SharedPtr& shared =
            ref<SharedPtr>(lo32(f_001ce43c(0, 0, 0, 0, sp)) + offsetof(FontCache, defaultFont));
        shared_copy(shared, font);

        // The counter panel, shown at full fade, and the subtitle banner, shown.
        k->counterPanelState = 1;
        counter = new_layout(sp);
        for (int i = 0; i < 2; i++) {
            const Quad& q = kCounterQuads[i];
            add_rect(counter, i ? u"counter_right" : u"counter_left", q.x0, q.y0, q.x1, q.y1, q.colour, sp);
        }
        register_layout(u"hud_counter", counter, sp);
        {
            WString name = text(kSubtitleStyle, sp);
            const u32 style = lo32(f_0031caf4(lo32(f_00321dd8(0, 0, 0, 0, sp)), gaddr(&name), 0, 0, sp));
            uielem::assign_shared(ref<UiTextStyle>(style).font.ptr, font, sp);
            ref<UiTextStyle>(style).colour = 0xFFFFFFFF;
            f_00048dc4(gaddr(&name), 0, 0, 0, sp);
        }
        subtitles = new_layout(sp);
        add_rect(subtitles, u"subtitle_back", kSubtitleBack.x0, kSubtitleBack.y0, kSubtitleBack.x1,
                 kSubtitleBack.y1, kSubtitleBack.colour, sp);
        {
            const u32 e = uielem::allocate(UI_TEXT_SIZE, sp);
            f_00321f64(e, 0, 0, 0, sp);
            WString n = text(u"text_banner", sp), style = text(kSubtitleStyle, sp);
            f_003172e8(e, gaddr(&n), 0, 0, sp);
            f_00315fec(e, gaddr(&style), 0, 0, sp);
            f_00048dc4(gaddr(&n), 0, 0, 0, sp);
            f_00048dc4(gaddr(&style), 0, 0, 0, sp);
            place(subtitles, e, SUBTITLE_X, SUBTITLE_Y, SUBTITLE_X + 580, SUBTITLE_Y + 20, 0xFFFFFFFF, sp);
        }
        register_layout(u"hud_banner", subtitles, sp);
        const u32 banner = gaddr(k->subtitleScreen);
        f_001d71cc(banner, 0, 0, 0, sp);
        f_001d7314(banner, 0, 0, 0, sp);
        subtitle_text = ref<BannerScreen>(banner).text.ptr.obj;
        WString line = text(kSubtitleLine, sp);
        if (subtitle_text) f_0032222c(subtitle_text, gaddr(&line), 0, 0, sp);
        f_00048dc4(gaddr(&line), 0, 0, 0, sp);
        ref<BannerScreen>(banner).state = BannerState::Shown;
        f_0031b770(ref<BannerScreen>(banner).root.ptr.obj, fbits(1.0f), 0, 0, sp);

        // The touch targets, on a circle round the middle of the view.
        for (u32 i = 0; i < ENTITY_DRAW_MARKER + 4; i++) g_entity_table[i] = 0;
        g_entity_table[ENTITY_DRAW_MARKER] = make_stub("bench_hud_marker", draw_marker);
        const u32 head = gaddr(world->flag8000Entities);
        for (int i = 0; i < MARKERS; i++) {
            const float a = 6.2831853f * float(i) / MARKERS;
            entities[i] = {gaddr(g_entity_table), float(W / 2) + 180.0f * std::cos(a),
                           float(H / 2) + 150.0f * std::sin(a)};
            nodes[i] = {i + 1 < MARKERS ? gaddr(&nodes[i + 1]) : head, i ? gaddr(&nodes[i - 1]) : head,
                        gaddr(&entities[i])};
        }
        world->flag8000Entities[0] = gaddr(&nodes[0]);
        world->flag8000Entities[1] = gaddr(&nodes[MARKERS - 1]);
        make_touch_chain(sp);
    }

    u32 new_object(u32 size, fn_t construct, u32 sp) {
        const u32 o = lo32(f_0027e8e8(size, 0, 0, 0, sp));
        construct(o, 0, 0, 0, sp);
        return o;
    }
    void append(u32 to, u32 o, u32 sp) {
        SharedPtr p = cu::shared_plain(o, sp);
        f_0007ab3c(to, gaddr(&p), 0, 0, sp);
        shared_release(p, sp);
    }
    SharedPtr rect(s32 x, s32 y, s32 w, s32 h, u32 sp) {
        const u32 o = lo32(f_0027e8e8(sizeof(RectRegion), 0, 0, 0, sp));
        ref<RectRegion>(o) = {{gaddr(vt_RectRegion), REGION_RECT, 1, {0, 0, 0}}, x, y, w, h};
        return cu::shared_plain(o, sp);
    }
    void give_region(u32 handler, const SharedPtr& region, u32 sp) {
        SharedPtr& slot = ref<TouchHandler>(handler).region.ptr;
        SharedPtr old = slot;
        shared_copy(slot, region);
        shared_release(old, sp);
    }
    // The play screen's shape of chain: taps and drags first, the look and move sticks after.
    void make_touch_chain(u32 sp) {
        chain = new_object(sizeof(HandlerChain), f_0007a688, sp);
        const u32 out = new_object(sizeof(HandlerChain), f_0007a688, sp);
        const u32 tap = new_object(364, f_0007b49c, sp);
        const u32 drag = new_object(sizeof(DragTracker), f_00079c60, sp);
        const u32 move = new_object(sizeof(VirtualStick), f_0007cb44, sp);
        const u32 look = new_object(sizeof(VirtualStick), f_0007cb44, sp);
        SharedPtr left = rect(0, 0, W / 2, H, sp), right = rect(W / 2, 0, W / 2, H, sp);
        give_region(tap, right, sp);
        give_region(move, left, sp);
        give_region(look, right, sp);
        ref<TouchHandler>(tap).receiver = out;
        ref<DragTracker>(drag).base.receiver = out;
        VirtualStick& m = ref<VirtualStick>(move);
        m.base.receiver = out;
        m.neutral = 20, m.rangeX = 120, m.rangeY = 20, m.upThreshold = 50;
        m.topLine = 60, m.bottomLine = 410, m.curve = 5;
        ref<VirtualStick>(look).base.receiver = out;
        for (u32 h : {tap, drag, look, move}) append(chain, h, sp);
        shared_release(left, sp);
        shared_release(right, sp);
    }
    void touch(u32 sp) {
        const s32 steps[3][3] = {{TOUCH_DOWN, 150, 300}, {TOUCH_MOVE, 210, 280}, {TOUCH_UP, 210, 280}};
        for (const auto& s : steps) {
            u32 e[10] = {0, u32(s[0]), u32(s[1]), u32(s[2]), 0, 0};
            vcall(chain, HANDLER_HANDLE, gaddr(e), 0, 0, sp);
        }
        TouchTickEvent tick{0, TOUCH_TICK, 16};
        vcall(chain, HANDLER_HANDLE, gaddr(&tick), 0, 0, sp);
    }
};

Hud& hud() {
    static Hud h(bsp());
    return h;
}

void BM_HudPassAndTouchDispatch(benchmark::State& state) {
    Hud& h = hud();
    const u32 sp = bsp();
    for (auto _ : state) {
        f_0007942c(gaddr(h.k), h.target.gles, 0, 0, sp);
        h.touch(sp);
    }
    state.SetItemsProcessed(state.iterations() * (MARKERS + 2));
    // What a frame drew: the markers, and whether the banner had its face.
    state.counters["markers"] = double(g_markers_drawn) / double(state.iterations());
    state.counters["font"] = h.font.obj ? 1 : 0;
    state.counters["subtitle"] = h.subtitle_text ? 1 : 0;
    g_markers_drawn = 0;
}
BENCHMARK(BM_HudPassAndTouchDispatch)->Unit(benchmark::kMicrosecond);

// The same frame's drawing straight through the 2D renderer.
void BM_HudDirectQuadsAndText(benchmark::State& state) {
    Hud& h = hud();
    const u32 sp = bsp();
    const u32 r = h.r;
    const u32 marker = 0xFF000000u | ((MARKER_RGB & 0xFF) << 16) | (MARKER_RGB & 0xFF00) | (MARKER_RGB >> 16);
    const u32 steady =
        (STEADY_ALPHA << 24) | ((STEADY_RGB & 0xFF) << 16) | (STEADY_RGB & 0xFF00) | (STEADY_RGB >> 16);
    const u32 banner = 0xFF000000u | ((BANNER_RGB & 0xFF) << 16) | (BANNER_RGB & 0xFF00) | (BANNER_RGB >> 16);
    const float ow = 16.0f, oh = 16.0f, ox = (W - ow) * 0.5f, oy = (H - oh) * 0.5f;
    const TextAlignment centred{1, 2};
    const u32 context = h.target.gles;
    WString line = text(kSubtitleLine, sp);
    const TextRect box{s32(SUBTITLE_X), s32(SUBTITLE_Y), 580, 20};
    const TextAlignment left_top{0, 0};
    for (auto _ : state) {
        f_00356370(r, gaddr(&context), 0, 0, sp);
        vcall(context, TARGET_BEGIN, 0, 0, 0, sp);
        f_00353c14(r, 64, 0, 0, sp);
        f_00353c14(r, 65, 0, 0, sp);
        for (const MarkerEntity& m : h.entities) {
            f_00354d28(r, 0, 0, 0, sp);
            f_00354530(r, fbits(m.x), fbits(m.y), fbits(0.0f), sp);
            f_003545a0(r, fbits(1.0f), fbits(1.0f), fbits(1.0f), sp);
            f_00353d90(r, marker, 0, 0, sp);
            f_003571bc(r, gaddr(&h.k->hudTexture4.ptr), fbits(-16.0f), fbits(-16.0f), sp);
            f_00353c04(r, 0, 0, 0, sp);
        }
        f_00353c14(r, 64, 0, 0, sp);
        f_00353d90(r, steady, 0, 0, sp);
        f_00353c14(r, 65, 0, 0, sp);
        f_003570f0(r, gaddr(&h.k->hudTexture0.ptr), fbits(ox), fbits(oy),
                   StackArgs(sp, {fbits(ox + ow), fbits(oy + oh)}).sp);
        f_00353c14(r, 64, 0, 0, sp);
        f_00353d90(r, 0xFFFFFFFFu, 0, 0, sp);
        f_00353d90(r, banner, 0, 0, sp);
        auto& top = ref<Renderer2DState>(ref<Renderer2D>(r).states.end - sizeof(Renderer2DState));
        if (top.font.obj != h.font.obj) {
            SharedPtr old = top.font;
            shared_copy(top.font, h.font);
            shared_release(old, sp);
        }
        f_00356d5c(r, gaddr(&h.k->bannerText), fbits(float(W / 2)), fbits(float(H / 2 - 30)),
                   StackArgs(sp, {gaddr(&centred)}).sp);
        // The panels: each rectangle with the state push, colour and pop of an element's draw,
        // inside its layout's state and matrix; the subtitle line in its box with the face.
        for (int i = 0; i < 2; i++) {
            const Quad& q = kCounterQuads[i];
            const float x = float(W - SIDE), y = float(H - SIDE);
            f_00355924(r, 0, 0, 0, sp);
            f_00353d90(r, q.colour, 0, 0, sp);
            f_003571fc(r, fbits(x + q.x0), fbits(y + q.y0), fbits(x + q.x1),
                       StackArgs(sp, {fbits(y + q.y1)}).sp);
            f_00354e68(r, 0, 0, 0, sp);
        }
        f_00355924(r, 0, 0, 0, sp);
        f_00353d90(r, kSubtitleBack.colour, 0, 0, sp);
        f_003571fc(r, fbits(kSubtitleBack.x0), fbits(kSubtitleBack.y0), fbits(kSubtitleBack.x1),
                   StackArgs(sp, {fbits(kSubtitleBack.y1)}).sp);
        f_00354e68(r, 0, 0, 0, sp);
        f_00355924(r, 0, 0, 0, sp);
        auto& sub = ref<Renderer2DState>(ref<Renderer2D>(r).states.end - sizeof(Renderer2DState));
        if (sub.font.obj != h.font.obj) {
            SharedPtr old = sub.font;
            shared_copy(sub.font, h.font);
            shared_release(old, sp);
        }
        f_00354d28(r, 0, 0, 0, sp);
        f_00353d90(r, 0xFFFFFFFFu, 0, 0, sp);
        f_00356b40(r, gaddr(&line), gaddr(&box), gaddr(&left_top), sp);
        f_00353c04(r, 0, 0, 0, sp);
        f_00354e68(r, 0, 0, 0, sp);
        f_00354ec8(r, 0, 0, 0, sp);
    }
    f_00048dc4(gaddr(&line), 0, 0, 0, sp);
    state.SetItemsProcessed(state.iterations() * (MARKERS + 2));
}
BENCHMARK(BM_HudDirectQuadsAndText)->Unit(benchmark::kMicrosecond);

BENCH_RATIO(
    "HUD pass (20 markers, overlay, panels, banner, subtitle) and a touch dispatch / the same quads and "
    "texts direct",
    "BM_HudPassAndTouchDispatch", "BM_HudDirectQuadsAndText", false, 1.5);

}  // namespace

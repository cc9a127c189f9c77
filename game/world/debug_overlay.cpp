// The debug overlay state: its font, its draw and the walk over the physics profile tree.
#include "game/world/debug_overlay.h"

#include "game/camera/debug/debug_settings.h"
#include "game/camera/utility_support.h"
#include "game/render/renderer2d_types.h"
#include "game/shell/app_types.h"
#include "game/system/text/wstring.h"
#include "game/world/physics/profile_tree.h"
#include "guest_data.h"
#include "protos.h"

// The 2D state base's table with the overlay's destructors and its 2D draw (9, run by the base's
// draw with the renderer); notifications are not taken and the overlay neither ticks nor hides
// the states below it.
GUEST_TABLE(vt_DebugOverlayState, f_001a2a28, f_001a2bac, f_001a2a20, f_0034dbc0, f_0035761c, f_00205440,
            f_00205454, f_003576a4, 0, f_001a3040);

s32 g_overlay_counter = 0;

namespace {

using namespace overlay_k;

constexpr u32 OPTION_SHOWN = 12, OPTION_PROFILER = 13, OPTION_APP_TEXT = 47, OPTION_STATISTICS = 75;
constexpr u32 APP_TEXT = APP_JAVA_TEXT;  // +292, the application's Java text

// The statistics block: each line's format and the option words it shows.
struct StatLine {
    const char16_t* format;
    u32 words[3];
    u32 count;
};
constexpr StatLine STAT_LINES[9] = {
    {u"frame %d ms, logic %d ms", {80, 84}, 2},
    {u"draws %d, triangles %d", {92, 88}, 2},
    {u"entities %d", {96}, 1},
    {u"bodies %d", {100}, 1},
    {u"static bodies %d", {104}, 1},
    {u"box shapes %d", {108}, 1},
    {u"textures %d, %d of %d KiB", {116, 120, 112}, 3},
    {u"sounds %d, voices %d", {124, 128}, 2},
    {u"heap %d, %d of %d KiB", {132, 136, 140}, 3},
};

u32 options(u32 sp) { return lo32(f_00047260(0, 0, 0, 0, sp)); }

Renderer2DState& current_state(u32 renderer) {
    return ref<Renderer2DState>(ref<Renderer2D>(renderer).states.end - sizeof(Renderer2DState));
}

void draw_line(u32 renderer, const WString& text, float& y, float height, u32 sp) {
    const u32 offset[2] = {0, 0};
    f_00356d5c(renderer, gaddr(&text), fbits(0.0f), fbits(y), StackArgs(sp, {gaddr(offset)}).sp);
    y += height;
}

}  // namespace

// Constructor (state): the 2D state base with the overlay's name and the small font.
GUEST_FN(f_001a2a88) {
    f_00357674(r0, gaddr(STATE_NAME), 0, 0, sp);
    DebugOverlayState& s = ref<DebugOverlayState>(r0);
    s.vtable = gaddr(vt_DebugOverlayState);
    cu::shared_empty(s.font.ptr, sp);
    SharedPtr font{0, 0};
    f_00372860(gaddr(&font), fbits(FONT_SIZE), 0, 0, sp);
    SharedPtr old = s.font.ptr;
    s.font.ptr = font;
    shared_release(old, sp);
    profile_tree::install_hooks();
    return ret(r0);
}

// Destructor (state): the font, then the base.
GUEST_FN(f_001a2a28) {
    shared_release(ref<DebugOverlayState>(r0).font.ptr, sp);
    return f_003575bc(r0, 0, 0, 0, sp);
}

// Deleting destructor (state).
GUEST_FN(f_001a2bac) {
    f_001a2a28(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// Notification (state, ...): never taken.
GUEST_FN(f_001a2a20) { return ret(0); }

// Indentation (out string, string): a new string of the text and one more indentation unit.
GUEST_FN(f_001a2c14) {
    WString& out = ref<WString>(r0);
    out = WString{};
    cu::wstr_copy(out, r1, sp);
    const u32 unit = gaddr(INDENT_UNIT);
    f_00046f84(r0, unit, unit + 2 * (sizeof INDENT_UNIT / 2 - 1), 0, sp);
    return ret(r0);
}

// Profile walk (state, renderer, iterator, pointer to y, [depth]): the current parent's line,
// then each child's walk one level deeper; leaves and levels past the deepest draw nothing.
GUEST_FN(f_001a2d14) {
    const u32 renderer = r1, it = r2;
    float& y = ref<float>(r3);
    const s32 depth = s32(ref<u32>(sp));
    f_0026bc4c(it, 0, 0, 0, sp);
    if (lo32(f_0026bc6c(it, 0, 0, 0, sp)) || depth > MAX_PROFILE_DEPTH) return ret(r0);

    WString indent{};
    cu::wstr_literal(indent, INDENT_START, sp);
    for (s32 i = 0; i < depth; i++) {
        WString longer{};
        f_001a2c14(gaddr(&longer), gaddr(&indent), 0, 0, sp);
        cu::wstr_free(indent, sp);
        indent = longer;
    }
    const ProfileNode& parent = ref<ProfileNode>(ref<ProfileIterator>(it).parent);
    const u64 time = dbits(double(parent.totalTime));
    WString line{};
    cu::wstr_empty(line, sp);
    f_0009e314(gaddr(&line), gaddr(PROFILE_FORMAT), indent.begin, parent.name,
               StackArgs(sp, {lo32(time), u32(time >> 32), u32(parent.totalCalls)}).sp);
    draw_line(renderer, line, y, LINE_HEIGHT, sp);
    cu::wstr_free(line, sp);
    cu::wstr_free(indent, sp);

    s32 children = 0;
    for (; !lo32(f_0026bc6c(it, 0, 0, 0, sp)); f_0026bc5c(it, 0, 0, 0, sp)) children++;
    for (s32 i = 0; i < children; i++) {
        f_0026bc7c(it, u32(i), 0, 0, sp);
        f_001a2d14(r0, renderer, it, r3, StackArgs(sp, {u32(depth + 1)}).sp);
        f_0026bcd0(it, 0, 0, 0, sp);
    }
    return ret(r0);
}

// Draw (state, renderer): nothing while the overlay is switched off; otherwise the switched-on
// parts, one line under the other from the top-left corner.
GUEST_FN(f_001a3040) {
    const u32 renderer = r1;
    const u32 opts = options(sp);
    if (!ref<u8>(opts + OPTION_SHOWN)) return ret(0);
    f_00353d90(renderer, TEXT_COLOUR, 0, 0, sp);
    SharedPtr& font = current_state(renderer).font;
    if (font.obj != ref<DebugOverlayState>(r0).font.ptr.obj ||
        font.ctrl != ref<DebugOverlayState>(r0).font.ptr.ctrl) {
        SharedPtr old = font;
        shared_copy(font, ref<DebugOverlayState>(r0).font.ptr);
        shared_release(old, sp);
    }
    float y = START_Y;
    if (ref<u8>(opts + OPTION_APP_TEXT)) {
        const u32 app = lo32(f_00207ee8(0, 0, 0, 0, sp));
        draw_line(renderer, ref<WString>(app + APP_TEXT), y, LINE_HEIGHT, sp);
    }
    if (ref<u8>(opts + OPTION_PROFILER)) {
        if (const u32 it = cu::alloc_object(sizeof(ProfileIterator), sp)) {
            const u32 root = profile_tree::root();
            ref<ProfileIterator>(it) = {root, root ? ref<ProfileNode>(root).child : 0};
            f_001a2d14(r0, renderer, it, gaddr(&y), StackArgs(sp, {0}).sp);
            gallocator_free(cu::default_allocator(sp), it, 0, sp);
        }
    }
    if (ref<u8>(opts + OPTION_STATISTICS)) {
        for (const StatLine& l : STAT_LINES) {
            u32 v[3] = {};
            for (u32 i = 0; i < l.count; i++) v[i] = ref<u32>(opts + l.words[i]);
            WString line{};
            cu::wstr_empty(line, sp);
            f_0009e314(gaddr(&line), gaddr(l.format), v[0], v[1], StackArgs(sp, {v[2]}).sp);
            draw_line(renderer, line, y, STAT_LINE_HEIGHT, sp);
            cu::wstr_free(line, sp);
        }
    }
    if (g_overlay_counter) {
        WString line{};
        cu::wstr_empty(line, sp);
        f_0009e314(gaddr(&line), gaddr(COUNTER_FORMAT), u32(g_overlay_counter), 0, sp);
        draw_line(renderer, line, y, LINE_HEIGHT, sp);
        cu::wstr_free(line, sp);
    }
    return ret(0);
}

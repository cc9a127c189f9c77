// The screen text overlay state: construction with its own font and room for 128 entries, the
// reserve step, the draw that shows every queued line once and then empties the queue, and the
// destructors.
#include "game/camera/debug/text_overlay_state.h"

#include "game/shell/app_types.h"
#include "guest_data.h"
#include "protos.h"

u32 g_text_overlay;

namespace {

constexpr char16_t kStateName[] = u"TextOverlay";
constexpr float kFontSize = 10.0f;
constexpr u32 kOverlayColour = 0xFFFFFFFF;

TextOverlayState& at(u32 state) { return ref<TextOverlayState>(state); }

u32 entry_count(const ObjectVector& v) { return (v.end - v.begin) / sizeof(TextOverlayEntry); }
u32 entry_room(const ObjectVector& v) { return (v.cap_end - v.begin) / sizeof(TextOverlayEntry); }

// The texts of [first, last) go back to their allocators.
void free_texts(u32 first, u32 last, u32 sp) {
    for (u32 e = first; e < last; e += sizeof(TextOverlayEntry)) f_00048dc4(e, 0, 0, 0, sp);
}

// The 2D renderer's current drawing state.
Renderer2DState& current_state(u32 renderer) {
    return ref<Renderer2DState>(ref<Renderer2D>(renderer).states.end - sizeof(Renderer2DState));
}

}  // namespace

// Application-state slots (destroy, delete, notify, update, draw, tick, opaque, enter), then the
// overlay's own text drawing. The state draws nothing by itself: its lines are drawn by a caller
// that holds a 2D pass and hands its Renderer2D to the text drawing.
GUEST_TABLE(vt_TextOverlayState, f_00046a50, f_00046b1c, f_0034fe70, f_0034dbc0, f_0034dc34, f_0034fe70,
            f_0034fe70, f_003576a4, f_00046b38);

// Constructor (state).
GUEST_FN(f_00046e38) {
    f_00357674(r0, gaddr(kStateName), 0, 0, sp);
    auto& s = at(r0);
    s.base.vtable = gaddr(vt_TextOverlayState);
    s.entries = {0, 0, 0, 0};
    app_shared_empty(s.font.ptr, sp);
    s.font.unused = 0;
    f_00046cc8(r0, 0, 0, 0, sp);
    SharedPtr font{};
    f_00372860(gaddr(&font), fbits(kFontSize), 0, 0, sp);
    SharedPtr old = at(r0).font.ptr;
    at(r0).font.ptr = font;
    app_shared_release(old, sp);
    g_text_overlay = r0;
    return ret(r0);
}

// Reserve (state): room for 128 entries, the entries moved over with their texts.
GUEST_FN(f_00046cc8) {
    auto& v = at(r0).entries;
    if (entry_room(v) >= TEXT_OVERLAY_CAPACITY) return ret(r0);
    const u32 buffer = lo32(f_0027e8e8(TEXT_OVERLAY_CAPACITY * sizeof(TextOverlayEntry), 0, 0, 0, sp));
    if (!buffer) return ret(r0);
    const u32 count = entry_count(v);
    for (u32 i = 0; i < count; i++) {
        const u32 from = v.begin + i * sizeof(TextOverlayEntry);
        const u32 to = buffer + i * sizeof(TextOverlayEntry);
        const auto& src = ref<TextOverlayEntry>(from);
        auto& dst = ref<TextOverlayEntry>(to);
        f_0006077c(gaddr(&dst.text), gaddr(&src.text), 0, 0, sp);
        dst.x = src.x;
        dst.y = src.y;
        dst.horizontal = src.horizontal;
        dst.vertical = src.vertical;
        dst.colour = src.colour;
    }
    auto& w = at(r0).entries;
    free_texts(w.begin, w.end, sp);
    if (w.begin) f_0027e660(w.begin, 0, 0, 0, sp);
    w.begin = buffer;
    w.end = buffer + count * sizeof(TextOverlayEntry);
    w.cap_end = buffer + TEXT_OVERLAY_CAPACITY * sizeof(TextOverlayEntry);
    return ret(r0);
}

// Draw (state, Renderer2D): every queued line in order with the overlay's font and the line's
// colour and alignment; then the queue is emptied (its buffer stays).
GUEST_FN(f_00046b38) {
    const u32 renderer = r1;
    f_00353d90(renderer, kOverlayColour, 0, 0, sp);
    SharedPtr& current = current_state(renderer).font;
    if (current.obj != at(r0).font.ptr.obj) {
        SharedPtr old = current;
        app_shared_copy(current, at(r0).font.ptr);
        app_shared_release(old, sp);
    }
    const u32 cache = lo32(f_00353c34(renderer, 0, 0, 0, sp));
    for (u32 e = at(r0).entries.begin; e < at(r0).entries.end; e += sizeof(TextOverlayEntry)) {
        const auto& entry = ref<TextOverlayEntry>(e);
        f_00353d90(renderer, entry.colour, 0, 0, sp);
        f_0034b4fc(cache, gaddr(&at(r0).font.ptr), entry.text.begin, entry.text.end, sp);
        const s32 alignment[2] = {entry.horizontal, entry.vertical};
        f_00356d5c(renderer, gaddr(&entry.text), fbits(entry.x), fbits(entry.y),
                   StackArgs(sp, {gaddr(alignment)}).sp);
    }
    free_texts(at(r0).entries.begin, at(r0).entries.end, sp);
    at(r0).entries.end = at(r0).entries.begin;
    return ret(r0);
}

// Destructor (state).
GUEST_FN(f_00046a50) {
    auto& s = at(r0);
    s.base.vtable = gaddr(vt_TextOverlayState);
    if (g_text_overlay == r0) g_text_overlay = 0;
    app_shared_release(s.font.ptr, sp);
    free_texts(s.entries.begin, s.entries.end, sp);
    if (s.entries.begin) f_0027e660(s.entries.begin, 0, 0, 0, sp);
    s.entries = {0, 0, 0, 0};
    return f_003575bc(r0, 0, 0, 0, sp);
}

// Deleting destructor (state): the memory goes back to the default allocator it came from.
GUEST_FN(f_00046b1c) {
    f_00046a50(r0, 0, 0, 0, sp);
    gallocator_free(lo32(f_0036fd50(0, 0, 0, 0, sp)), r0, 0, sp);
    return ret(r0);
}

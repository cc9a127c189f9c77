// The text layout page: loaded from a level document (reference size and a list of labels with
// their corners, text size and alignment words), cleared and refilled on every load, and drawn
// label by label with a font chosen by the label's text size and the label's localised text.
#include "game/audio/sound/text_layout_page.h"

#include "game/docs/types.h"
#include "game/render/renderer2d_types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// Library literals of the layout document: member keys, the defaults of the string members and
// the alignment words.
constexpr char16_t kWidthKey[] = u"width";
constexpr char16_t kHeightKey[] = u"height";
constexpr char16_t kLabelsKey[] = u"labels";
constexpr char16_t kTextKey[] = u"text";
constexpr char16_t kX1Key[] = u"x1";
constexpr char16_t kY1Key[] = u"y1";
constexpr char16_t kX2Key[] = u"x2";
constexpr char16_t kY2Key[] = u"y2";
constexpr char16_t kSizeKey[] = u"size";
constexpr char16_t kHorizontalKey[] = u"halign";
constexpr char16_t kVerticalKey[] = u"valign";
constexpr char16_t kDefaultText[] = u"";
constexpr char16_t kDefaultAlignment[] = u"centre";
constexpr char16_t kLeft[] = u"left";
constexpr char16_t kRight[] = u"right";
constexpr char16_t kTop[] = u"top";
constexpr char16_t kBottom[] = u"bottom";

// Labels drawn larger when the profile's stored setting says so, and the label drawn larger with
// a suffix.
constexpr char16_t kScaledMarkerA[] = u"sign.scaled_a";
constexpr char16_t kScaledValueA[] = u"large";
constexpr char16_t kScaledMarkerB[] = u"sign.scaled_b";
constexpr char16_t kScaledValueB[] = u"huge";
constexpr char16_t kSuffixMarker[] = u"sign.title";
constexpr char16_t kSuffix[] = u"!";

// Library constants: F (y is stored as F - value), the centre factor H, the default of a missing
// float D, and the scale S of larger labels.
constexpr float kFlip = 1.0f;
constexpr float kCentre = 0.5f;
constexpr float kMissingFloat = 0.0f;
constexpr float kLargerScale = 1.5f;

constexpr u32 kWhite = 0xFFFFFFFF;
constexpr u32 ENTRY_SIZE = 12;
constexpr u32 RENDERER_SLOT_CLEAR = 13;  // of the render object: (0, word)

TextLayoutPage& page_at(u32 p) { return ref<TextLayoutPage>(p); }
u32 default_allocator(u32 sp) { return lo32(f_0036fd50(0, 0, 0, 0, sp)); }

// A WString viewing a literal (not to be freed).
template <unsigned N>
WString view(const char16_t (&literal)[N]) {
    WString w{};
    w.begin = gaddr(literal);
    w.end = w.begin + 2 * (N - 1);
    w.cap_end = w.end + 2;
    return w;
}
template <unsigned N>
bool equals(const WString& w, const char16_t (&literal)[N]) {
    if (wstring_length(w) != N - 1) return false;
    for (unsigned i = 0; i < N - 1; i++)
        if (ref<u16>(w.begin + 2 * i) != literal[i]) return false;
    return true;
}

// The value slot of a member of the cursor's node, with its type, or 0.
u32 member_slot(const DocCursor& c, const WString& key, u32* info, u32 sp) {
    f_0033bdb8(gaddr(info), gaddr(&c), gaddr(&key), 0, sp);
    return lo32(f_0033bd4c(gaddr(&c), gaddr(&key), 0, 0, sp));
}
s32 int_member(const DocCursor& c, const WString& key, u32 sp) {
    u32 info[2] = {0, 0};
    s32 v = 0;
    const u32 at = member_slot(c, key, info, sp);
    if (!at || !lo32(f_003439f4(0, 0, 0, at, StackArgs(sp, {gaddr(info), gaddr(&v)}).sp))) return 0;
    return v;
}
float float_member(const DocCursor& c, const WString& key, u32 sp) {
    u32 info[2] = {0, 0};
    float v = kMissingFloat;
    const u32 at = member_slot(c, key, info, sp);
    if (!at || !lo32(f_00343adc(0, 0, 0, at, StackArgs(sp, {gaddr(info), gaddr(&v)}).sp)))
        return kMissingFloat;
    return v;
}
WString text_member(const DocCursor& c, const WString& key, const WString& fallback, u32 sp) {
    WString out{};
    f_0009b5f4(gaddr(&out), gaddr(&c), gaddr(&key), gaddr(&fallback), sp);
    return out;
}

void release_all(u32 page, u32 sp) {
    for (u32 e = page_at(page).labelsBegin; e < page_at(page).labelsEnd; e += ENTRY_SIZE)
        f_001cbb80(e, 0, 0, 0, sp);
}

// The item's text and the item go back where they came from.
void free_item(u32 item, u32 sp) {
    f_00048dc4(item + offsetof(TextLayoutItem, key), 0, 0, 0, sp);
    gallocator_free(default_allocator(sp), item, 0, sp);
}

// The 2D renderer's current drawing state.
Renderer2DState& current_state(u32 renderer) {
    return ref<Renderer2DState>(ref<Renderer2D>(renderer).states.end - sizeof(Renderer2DState));
}

// Makes the font cache's font for a text size the renderer's current font.
void use_font(u32 renderer, u32 cache, float size, u32 sp) {
    const u32 record = lo32(f_001ce884(cache, fbits(size), 0, 0, sp));
    const SharedPtr& font = ref<SharedPtr>(record);
    SharedPtr& current = current_state(renderer).font;
    if (current.obj == font.obj) return;
    SharedPtr old = current;
    shared_copy(current, font);
    shared_release(old, sp);
}

// The profile's stored setting equals the value.
template <unsigned N>
bool stored_setting_is(const char16_t (&value)[N], u32 sp) {
    WString stored{};
    f_001bb330(gaddr(&stored), lo32(f_001bb50c(0, 0, 0, 0, sp)), 0, 0, sp);
    const bool same = equals(stored, value);
    f_00048dc4(gaddr(&stored), 0, 0, 0, sp);
    return same;
}

}  // namespace

GUEST_TABLE(vt_TextLayoutPage, f_001cc080, f_001cc780, f_001cbc74, f_001cc140, f_001cbca8);
static_assert(RENDER_TEXTURE_SLOT_RENDER == 2 && RENDER_TEXTURE_SLOT_DRAW_2D == 3);
// The items' control block: destroy (nothing), delete, dispose of the item.
GUEST_TABLE(vt_TextLayoutItemBlock, f_001cbb68, f_001cbb6c, f_001cc0f0);

// Constructor (page): the render-to-texture base, then no labels.
GUEST_FN(f_001cbce4) {
    f_00055db4(r0, 0, 0, 0, sp);
    auto& p = page_at(r0);
    p.base.vtable = gaddr(vt_TextLayoutPage);
    p.labelsBegin = p.labelsEnd = p.labelsCap = 0;
    return ret(r0);
}

// Destructor (page) and its deleting form.
GUEST_FN(f_001cc080) {
    page_at(r0).base.vtable = gaddr(vt_TextLayoutPage);
    f_00055d6c(r0, 0, 0, 0, sp);
    release_all(r0, sp);
    if (page_at(r0).labelsBegin) f_0027e660(page_at(r0).labelsBegin, 0, 0, 0, sp);
    page_at(r0).labelsBegin = page_at(r0).labelsEnd = page_at(r0).labelsCap = 0;
    return f_00055cfc(r0, 0, 0, 0, sp);
}
GUEST_FN(f_001cc780) {
    f_001cc080(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Clear (page): the render object and every label go.
GUEST_FN(f_001cbca8) {
    f_00055d6c(r0, 0, 0, 0, sp);
    release_all(r0, sp);
    page_at(r0).labelsEnd = page_at(r0).labelsBegin;
    return ret(r0);
}

// Has labels (page).
GUEST_FN(f_001cbb38) { return ret(page_at(r0).labelsBegin != page_at(r0).labelsEnd ? 1 : 0); }

// Release of an entry's shared reference (entry).
GUEST_FN(f_001cbb80) {
    const u32 item = ref<u32>(r0), block = ref<u32>(r0 + 4);
    if (!block) return ret(r0);
    const bool disposing = ref<u8>(block + 13) & 0x80;
    if (atomic_dec(block + 4) == 1) {
        if (disposing)
            vcall(block, 2, 0, 0, 0, sp);
        else if (item)
            free_item(item, sp);
    }
    if (atomic_dec(block + 8) == 1) {
        if (disposing) vcall(block, 0, 0, 0, 0, sp);
        f_0027e660(block, 0, 0, 0, sp);
    }
    return ret(r0);
}

// Insert a copy of an entry (list of {begin, end, capacity end}, position, entry); a full list
// doubles (at least one entry).
GUEST_FN(f_001cbd1c) {
    u32& begin = ref<u32>(r0);
    u32& end = ref<u32>(r0 + 4);
    u32& cap = ref<u32>(r0 + 8);
    const SharedSlot entry = ref<SharedSlot>(r2);
    const u32 index = (r1 - begin) / ENTRY_SIZE;
    if (end == cap) {
        const u32 bytes = end - begin;
        const u32 size = bytes ? 2 * bytes : ENTRY_SIZE;
        const u32 buffer = lo32(f_0027e8e8(size, 0, 0, 0, sp));
        if (!buffer) return ret(r0);
        u32 out = buffer;
        for (u32 e = begin; e < end; e += ENTRY_SIZE, out += ENTRY_SIZE) {
            if (e == begin + index * ENTRY_SIZE) out += ENTRY_SIZE;
            ref<SharedSlot>(out).unused = 0;
            shared_copy(ref<SharedSlot>(out).ptr, ref<SharedSlot>(e).ptr);
        }
        for (u32 e = begin; e < end; e += ENTRY_SIZE) f_001cbb80(e, 0, 0, 0, sp);
        if (begin) f_0027e660(begin, 0, 0, 0, sp);
        begin = buffer;
        end = buffer + bytes;
        cap = buffer + size;
    } else {
        const u32 at = begin + index * ENTRY_SIZE;
        for (u32 e = end; e > at; e -= ENTRY_SIZE) ref<SharedSlot>(e) = ref<SharedSlot>(e - ENTRY_SIZE);
    }
    auto& slot = ref<SharedSlot>(begin + index * ENTRY_SIZE);
    shared_copy(slot.ptr, entry.ptr);
    slot.unused = 0;
    end += ENTRY_SIZE;
    return ret(r0);
}

// Dispose of the item a block holds (block).
GUEST_FN(f_001cc0f0) {
    if (const u32 item = ref<u32>(r0 + 16)) free_item(item, sp);
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}
GUEST_FN(f_001cbb68) { return ret(r0); }
GUEST_FN(f_001cbb6c) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Load (page, document path): the labels of the document replace those held; a document that
// does not load leaves the page without labels.
GUEST_FN(f_001cc7f8) {
    const u32 page = r0;
    vcall(page, TEXT_PAGE_SLOT_CLEAR, 0, 0, 0, sp);
    alignas(8) u8 document[sizeof(DataDocument)];
    f_0033b44c(gaddr(document), r1, 0, 0, sp);
    if (!ref<DataDocument>(gaddr(document)).loaded) {
        f_0033757c(gaddr(document), 0, 0, 0, sp);
        return ret(page);
    }
    DocCursor root{};
    f_003367e0(gaddr(&root), gaddr(document), 0, 0, sp);
    const s32 width = int_member(root, view(kWidthKey), sp);
    const s32 height = int_member(root, view(kHeightKey), sp);
    f_00055778(page, u32(width), u32(height), 0, sp);

    DocValueRef list{};
    const WString labels_key = view(kLabelsKey);
    f_0033d1bc(gaddr(&list), gaddr(&root), gaddr(&labels_key), 0, sp);
    const u32 count = lo32(f_00335950(gaddr(&list), 0, 0, 0, sp));
    for (u32 i = 0; i < count; i++) {
        DocCursor label{};
        f_0033d378(gaddr(&label), gaddr(&list), gaddr(&i), 0, sp);
        const u32 item = gallocator_aligned(default_allocator(sp), sizeof(TextLayoutItem), 0, 0, 4, 0, sp);
        if (!item) continue;
        const u32 block = lo32(f_0027e8e8(20, 0, 0, 0, sp));
        if (!block) {
            gallocator_free(default_allocator(sp), item, 0, sp);
            continue;
        }
        auto& it = ref<TextLayoutItem>(item);
        it.key = text_member(label, view(kTextKey), view(kDefaultText), sp);
        it.x1 = float_member(label, view(kX1Key), sp);
        it.y1 = kFlip - float_member(label, view(kY1Key), sp);
        it.x2 = float_member(label, view(kX2Key), sp);
        it.y2 = kFlip - float_member(label, view(kY2Key), sp);
        it.size = float_member(label, view(kSizeKey), sp);
        WString h = text_member(label, view(kHorizontalKey), view(kDefaultAlignment), sp);
        if (equals(h, kLeft)) {
            it.anchorX = it.x1, it.horizontal = 0;
        } else if (equals(h, kRight)) {
            it.anchorX = it.x2, it.horizontal = 2;
        } else {
            it.anchorX = (it.x1 + it.x2) * kCentre, it.horizontal = 1;
        }
        f_00048dc4(gaddr(&h), 0, 0, 0, sp);
        WString v = text_member(label, view(kVerticalKey), view(kDefaultAlignment), sp);
        if (equals(v, kTop)) {
            it.anchorY = it.y1, it.vertical = 0;
        } else if (equals(v, kBottom)) {
            it.anchorY = it.y2, it.vertical = 3;
        } else {
            it.anchorY = (it.y1 + it.y2) * kCentre, it.vertical = 2;
        }
        f_00048dc4(gaddr(&v), 0, 0, 0, sp);
        it.anchorX *= float(page_at(page).base.width);
        it.anchorY *= float(page_at(page).base.height);

        ref<u32>(block) = gaddr(vt_TextLayoutItemBlock);
        ref<u32>(block + 4) = 1;
        ref<u32>(block + 8) = 1;
        ref<u16>(block + 12) = 0x8014;
        ref<u16>(block + 14) = 0;
        ref<u32>(block + 16) = item;
        const SharedSlot local{{item, block}, 0};
        f_001cbd1c(page + offsetof(TextLayoutPage, labelsBegin), page_at(page).labelsEnd, gaddr(&local), 0,
                   sp);
        f_001cbb80(gaddr(&local), 0, 0, 0, sp);
    }
    f_0033757c(gaddr(document), 0, 0, 0, sp);
    return ret(page);
}

// Draw the labels (page, Renderer2D).
GUEST_FN(f_001cc140) {
    const u32 page = r0, renderer = r1;
    f_00353d90(renderer, kWhite, 0, 0, sp);
    const u32 table = lo32(f_0035a2ec(0, 0, 0, 0, sp));
    const u32 cache = lo32(f_001ce43c(0, 0, 0, 0, sp));
    for (u32 e = page_at(page).labelsBegin; e < page_at(page).labelsEnd; e += ENTRY_SIZE) {
        const u32 item = ref<u32>(e);
        if (!item) continue;
        const auto& it = ref<TextLayoutItem>(item);
        float size = it.size;
        if ((equals(it.key, kScaledMarkerA) && stored_setting_is(kScaledValueA, sp)) ||
            (equals(it.key, kScaledMarkerB) && stored_setting_is(kScaledValueB, sp)))
            size *= kLargerScale;
        const bool suffixed = equals(it.key, kSuffixMarker);
        use_font(renderer, cache, suffixed ? size * kLargerScale : size, sp);
        WString text{};
        f_00359ebc(gaddr(&text), table, gaddr(&it.key), 0, sp);
        if (suffixed)
            f_00046f84(gaddr(&text), gaddr(kSuffix), gaddr(kSuffix) + 2 * (sizeof kSuffix / 2 - 1), 0, sp);
        const TextAlignment alignment{it.horizontal, it.vertical};
        f_00356d5c(renderer, gaddr(&text), fbits(it.anchorX), fbits(it.anchorY),
                   StackArgs(sp, {gaddr(&alignment)}).sp);
        f_00048dc4(gaddr(&text), 0, 0, 0, sp);
    }
    return ret(page);
}

// Render (page, render holder, word): the render object's clear, then the 2D drawing of the base.
GUEST_FN(f_001cbc74) {
    vcall(ref<u32>(r1), RENDERER_SLOT_CLEAR, 0, r2, 0, sp);
    return f_00055804(r0, r1, r2, 0, sp);
}

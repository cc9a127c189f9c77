// The UI resource loader: one data document of fonts, text styles, named colours and layouts read
// into the UI manager. Layouts are made in a first pass and filled in a second, so a container may
// name a layout that comes later in the document.
//
// The document is outside input: font indices are checked against the font list (a style whose
// font index is out of range gets no font; a linked index out of range links nothing, a missing
// one stands for the first font, and a font is never linked into itself), an item whose element cannot be
// allocated is skipped, and a container whose layout contains, directly or through further containers, the
// layout that holds it is refused (it is taken out of its layout after the load), so that no walk of the tree
// can recurse without end.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/docs/types.h"
#include "game/ui_toolkit/elements/ui_document_keys.h"
#include "game/ui_toolkit/elements/ui_element_layout.h"
#include "guest_data.h"
#include "protos.h"
#include "startup_timing.h"

using namespace uielem;

namespace {

// Reads a document into the manager in a fixed order: fonts and styles, colours, empty layouts,
// then the items of each layout. f_0031dfc8 drives the load, and the order matters because styles
// pick fonts by index while load_item looks up colours and child layouts by name. Values come
// through the read_ helpers, which take a cursor, a key and, for single values, a default; the
// callers free the strings they get. New objects are held by a local SharedPtr until a table or
// layout has taken its share. refuse_container_loops runs last, since a loop shows only once every
// layout has its items.
constexpr u32 DOCUMENT_SIZE = 348;
// Slot of a font's vtable that receives the linked font; f_00318084 calls it with the address of a
// SharedPtr.
constexpr u32 FONT_LINK_SLOT = 15;

// A WString over a host text (no storage of its own; never freed).
WString view(const char16_t* text) {
    const u32 b = gaddr(text);
    // Lengths are in 16-bit units, so they are doubled: for "fonts" the end is b + 10 and the
    // third field b + 12, past the terminating zero. The result points into `text`, which must
    // outlive it.
    const u32 e = b + 2 * text_length(b);
    return {b, e, e + 2, {0, 0}};
}

bool valid(const DocCursor& c) { return c.document && c.node != -1; }

// A string member (result constructed), or the empty default.
void read_string(WString& out, const DocCursor& c, const char16_t* key, u32 sp) {
    WString fallback;
    wstring_init(fallback, sp);
    const WString k = view(key);
    f_0009b5f4(gaddr(&out), gaddr(&c), gaddr(&k), gaddr(&fallback), sp);
}

// Where a numeric member's value lies and its type pair, or false.
bool numeric_member(const DocCursor& c, const char16_t* key, u32 (&type)[2], u32& at, u32 sp) {
    if (!valid(c)) return false;
    const WString k = view(key);
    f_0033bdb8(gaddr(type), gaddr(&c), gaddr(&k), 0, sp);
    // A zero first type word ends the lookup before the value's address is asked for. `at` is then
    // left as the caller set it, and the caller returns its own fallback.
    if (!type[0]) return false;
    at = lo32(f_0033bd4c(gaddr(&c), gaddr(&k), 0, 0, sp));
    return at != 0;
}

s32 read_int(const DocCursor& c, const char16_t* key, s32 fallback, u32 sp) {
    u32 type[2], at = 0;
    if (!numeric_member(c, key, type, at, sp)) return fallback;
    // The conversion writes through the address of v. When it reports failure the fallback is
    // returned rather than v, so a value of an unsuitable type reads the same as a missing one.
    s32 v = fallback;
    if (!lo32(f_003439f4(c.document, u32(c.node), 0, at, StackArgs(sp, {gaddr(type), gaddr(&v)}).sp)))
        return fallback;
    return v;
}

float read_float(const DocCursor& c, const char16_t* key, float fallback, u32 sp) {
    u32 type[2], at = 0;
    // Same path as read_int: find the type pair and the address first, then convert, with the
    // fallback for a failure of either step.
    if (!numeric_member(c, key, type, at, sp)) return fallback;
    float v = fallback;
    if (!lo32(f_00343adc(c.document, u32(c.node), 0, at, StackArgs(sp, {gaddr(type), gaddr(&v)}).sp)))
        return fallback;
    return v;
}

u8 read_flag(const DocCursor& c, const char16_t* key, u8 fallback, u32 sp) {
    const WString k = view(key);
    // The default goes by address, so the by-value parameter serves as its storage for the length
    // of the call. Unlike the numeric readers, this one makes no validity check of its own first.
    return u8(lo32(f_0031cafc(gaddr(&c), gaddr(&k), gaddr(&fallback), 0, sp)));
}

// The array a member holds and its element count.
struct List {
    // The count is taken once, when the list is read. element_of does not check its index, so
    // callers must keep it below `count`.
    DocValueRef ref;
    u32 count;
};
List read_list(const DocCursor& c, const char16_t* key, u32 sp) {
    List l{};
    const WString k = view(key);
    f_0033d1bc(gaddr(&l.ref), gaddr(&c), gaddr(&k), 0, sp);
    l.count = lo32(f_00335950(gaddr(&l.ref), 0, 0, 0, sp));
    return l;
}
DocCursor element_of(const List& l, u32 i, u32 sp) {
    DocCursor c{};
    u32 index = i;
    f_0033d378(gaddr(&c), gaddr(&l.ref), gaddr(&index), 0, sp);
    return c;
}

// Colours are stored with the lowest byte and bits 16 to 23 exchanged.
u32 to_argb(u32 v) { return ((v << 16) & 0xFFFFFF) | ((v >> 16) & 0xFF) | (v & 0xFF00FF00u); }

std::string narrow(const WString& s) {
    std::string out;
    // Used for log lines only: a unit of 128 or more becomes '?', so the text cannot be turned
    // back into the original name.
    for (u32 a = s.begin; a != s.end; a += 2) out.push_back(char(ref<u16>(a) < 128 ? ref<u16>(a) : '?'));
    return out;
}

bool same_text(const WString& s, const char16_t* text) {
    const WString v = view(text);
    return wstring_equal(s, v);
}

// Returns -1 for an empty or unknown name, which is distinct from the real codes; the caller then
// leaves the blend alone.
s32 blend_code(const WString& name) {
    if (same_text(name, uidoc::kBlendAlpha)) return uidoc::kBlendAlphaCode;
    if (same_text(name, uidoc::kBlendAdditive)) return uidoc::kBlendAdditiveCode;
    if (same_text(name, uidoc::kBlendAdd)) return uidoc::kBlendAddCode;
    return -1;
}

// Kind-specific members of images and sprites.
void read_image_members(u32 e, const DocCursor& item, bool sprite, u32 sp) {
    WString blend{};
    read_string(blend, item, uidoc::kBlend, sp);
    const s32 code = blend_code(blend);
    // The element is already constructed here, so skipping the write keeps the blend its
    // constructor set.
    if (code >= 0) vis(e).blend = code;
    wstring_free(blend, sp);
    // Only a sprite is allocated with UI_SPRITE_SIZE. Writing width and height into a plain image
    // would treat a block of UI_IMAGE_SIZE as the other type.
    if (sprite) {
        ref<UiSpriteElement>(e).width = read_float(item, uidoc::kWidth, uidata::kSpriteSize, sp);
        ref<UiSpriteElement>(e).height = read_float(item, uidoc::kHeight, uidata::kSpriteSize, sp);
    }
}

// Style, alignment and scrolling of the text kinds.
void read_text_members(u32 e, const DocCursor& item, u32 sp) {
    WString style{}, align{};
    read_string(style, item, uidoc::kStyle, sp);
    read_string(align, item, uidoc::kAlign, sp);
    f_00315b18(e, read_flag(item, uidoc::kScroll, 0, sp), 0, 0, sp);
    // Both codes are searched for in the same text, so one member sets both axes: by the codes
    // listed with the keywords, "right bottom" gives hAlign 2 and vAlign 1, and an empty text
    // gives 0 and 0.
    text(e).hAlign = s32(lo32(f_0031dd40(0, gaddr(&align), 0, 0, sp)));
    text(e).vAlign = s32(lo32(f_0031db40(0, gaddr(&align), 0, 0, sp)));
    f_00315fec(e, gaddr(&style), 0, 0, sp);
    wstring_free(style, sp);
    wstring_free(align, sp);
}

// Builds the element of one item (0 when the kind is unknown or its storage cannot be had) and
// appends it to the layout.
void load_item(u32 manager, u32 layout, const DocCursor& item, u32 sp) {
    // The members common to the kinds are read before the element is made and applied after it is
    // appended. There is no early return: an unknown kind or a failed allocation just leaves e at
    // 0, so the three strings are still freed at the end.
    WString type{}, name{}, colour_name{};
    read_string(type, item, uidoc::kType, sp);
    read_string(name, item, uidoc::kName, sp);
    const s32 value = read_int(item, uidoc::kValue, 0, sp);
    const u8 visible = read_flag(item, uidoc::kVisible, 1, sp);
    read_string(colour_name, item, uidoc::kColourName, sp);
    UiMapPos pos;
    f_0031d244(gaddr(&pos), manager + offsetof(UiManager, colours), gaddr(&colour_name), 0, sp);
    const auto& colours = ref<UiManager>(manager).colours;
    // A failed lookup is reported as the position one past the last bucket: with 8 buckets of 4
    // bytes that is buckets + 32. The node is read only when the name was found; otherwise the
    // manager's default colour is used.
    const u32 colour = pos.bucket == colours.buckets + 4 * colours.bucketCount
                           ? ref<UiManager>(manager).defaultColour
                           : ref<UiColourNode>(pos.node).colour;
    u32 e = 0;
    // Selects how the element joins the layout below: sprites, images and containers go through
    // append_slot, the other kinds through f_0031d110.
    bool in_place = true;
    if (same_text(type, uidoc::kKindSprite) || same_text(type, uidoc::kKindImage)) {
        const bool sprite = same_text(type, uidoc::kKindSprite);
        WString image{};
        read_string(image, item, uidoc::kImage, sp);
        // The size here and the constructor below are chosen by the same flag and must stay
        // paired, since each constructor expects a block of its own type.
        e = allocate(sprite ? UI_SPRITE_SIZE : UI_IMAGE_SIZE, sp);
        if (e) {
            (sprite ? f_0037dce0 : f_0032290c)(e, gaddr(&image), 0, 0, sp);
            read_image_members(e, item, sprite, sp);
        }
        wstring_free(image, sp);
    } else if (same_text(type, uidoc::kKindContainer)) {
        WString child{};
        read_string(child, item, uidoc::kLayout, sp);
        // The slot is the address of the map's own SharedPtr, and f_00322ecc takes a share of the
        // layout that is in it now. A layout put into the slot later would not reach this
        // container, which is why the layouts are all made before any items are loaded.
        const u32 slot = lo32(f_0031de10(manager + offsetof(UiManager, layouts), gaddr(&child), 0, 0, sp));
        if (slot) {
            e = allocate(UI_CONTAINER_SIZE, sp);
            if (e) f_00322ecc(e, slot, 0, 0, sp);
        }
        wstring_free(child, sp);
    } else {
        in_place = false;
        if (same_text(type, uidoc::kKindPlain)) {
            if ((e = allocate(UI_ELEMENT_SIZE, sp))) f_0037d668(e, 0, 0, 0, sp);
        } else if (same_text(type, uidoc::kKindRect)) {
            if ((e = allocate(UI_VISUAL_SIZE, sp))) f_0037d418(e, 0, 0, 0, sp);
        } else if (same_text(type, uidoc::kKindText) || same_text(type, uidoc::kKindLabel)) {
            if ((e = allocate(UI_TEXT_SIZE, sp))) {
                f_00321f64(e, 0, 0, 0, sp);
                read_text_members(e, item, sp);
            }
        } else if (same_text(type, uidoc::kKindTextKey) || same_text(type, uidoc::kKindLocalised)) {
            if ((e = allocate(UI_TEXT_SIZE, sp))) {
                f_00315de8(e, 0, 0, 0, sp);
                // Set after f_00315de8 so that it replaces any vtable the base constructor stored;
                // from here on the element's virtual calls are those of a text-key element.
                el(e).vtable = gaddr(vt_UiTextKeyElement);
                f_000fad10(e + offsetof(UiTextElement, text), 0, 0, 0, sp);
                WString key{};
                read_string(key, item, uidoc::kTextKey, sp);
                read_text_members(e, item, sp);
                f_0037e5f0(e, gaddr(&key), 0, 0, sp);
                wstring_free(key, sp);
            }
        } else if (same_text(type, uidoc::kKindArea)) {
            if ((e = allocate(UI_ELEMENT_SIZE, sp))) f_0037d970(e, 0, 0, 0, sp);
        }
    }
    if (e) {
        // Takes ownership of e. This share keeps the raw pointer usable while the members are
        // filled in below, whatever the append does, and is given up by the release at the end of
        // the block.
        SharedPtr held = owning_shared(e, sp);
        if (in_place)
            append_slot(uielem::layout(layout), held, sp);
        else
            f_0031d110(layout, gaddr(&held), 0, 0, sp);
        // The type tests keep colour and case away from elements without those fields. A
        // container, for example, answers only to Element and Container, so an item's colour has
        // no effect on it.
        if (is_a(e, UiType::Visual, sp)) f_00315660(e, colour, 0, 0, sp);
        if (is_a(e, UiType::TextBase, sp)) {
            WString case_text{};
            read_string(case_text, item, uidoc::kCase, sp);
            text(e).caseCode = s32(lo32(f_0031dc30(0, gaddr(&case_text), 0, 0, sp)));
            text(e).dirty = 1;
            wstring_free(case_text, sp);
        }
        f_003172e8(e, gaddr(&name), 0, 0, sp);
        el(e).value = value;
        el(e).defaultVisible = visible;
        el(e).visible = visible;
        const List points = read_list(item, uidoc::kPoints, sp);
        for (u32 i = 0; i < points.count; i++) {
            const DocCursor p = element_of(points, i, sp);
            // The first four values come from the document, each with the same default when its
            // key is missing; the last two have no key and always take the default.
            const LayoutItem li{read_float(p, uidoc::kOffsetX, uidata::kPointDefault, sp),
                                read_float(p, uidoc::kOffsetY, uidata::kPointDefault, sp),
                                read_float(p, uidoc::kAnchorX, uidata::kPointDefault, sp),
                                read_float(p, uidoc::kAnchorY, uidata::kPointDefault, sp),
                                uidata::kPointDefault,
                                uidata::kPointDefault};
            // The list and its end are fetched again for each point because the insertion moves
            // the end. Inserting at the end keeps document order, which matters: a container takes
            // its first point as the left and top corner and its second as the right and bottom.
            const u32 v = lo32(f_00316b74(e, 0, 0, 0, sp));
            f_00316c70(v, ref<LayoutPoints>(v).end, gaddr(&li), 0, sp);
        }
        shared_release(held, sp);
    }
    wstring_free(type, sp);
    wstring_free(name, sp);
    wstring_free(colour_name, sp);
}

// True when `target` is reachable from `from` through container layouts.
bool reaches(u32 from, u32 target, std::vector<u32>& seen, u32 sp) {
    // Depth-first search through the containers' layouts. A null layout reaches nothing, and the
    // target is tested before `seen`, so a layout holding a container of itself is found at once.
    if (!from) return false;
    if (from == target) return true;
    for (u32 s : seen)
        if (s == from) return false;
    // Recorded before the descent, so the search ends even when it runs into a loop that does not
    // include the target.
    seen.push_back(from);
    const auto& l = uielem::layout(from);
    for (u32 a = l.begin; a != l.end; a += sizeof(SharedSlot)) {
        const u32 e = ref<SharedSlot>(a).ptr.obj;
        if (e && is_a(e, UiType::Container, sp) &&
            reaches(ref<UiContainer>(e).layout.ptr.obj, target, seen, sp))
            return true;
    }
    return false;
}

// Takes out of every layout of the map the containers that close a loop of layouts.
void refuse_container_loops(u32 manager, u32 sp) {
    // Removals take effect at once, so a loop is cut only where it is first met. If A holds a
    // container of B and B one of A, visiting A first removes its container; B then no longer
    // reaches itself and keeps its own. Which one goes depends on the order of the map.
    const auto& m = ref<UiManager>(manager).layouts;
    for (u32 b = 0; b < m.bucketCount; b++)
        for (u32 node = ref<u32>(m.buckets + 4 * b); node; node = ref<UiLayoutNode>(node).next) {
            const u32 l = ref<UiLayoutNode>(node).layout.ptr.obj;
            if (!l) continue;
            auto& x = uielem::layout(l);
            for (u32 a = x.begin; a < x.end;) {
                const u32 e = ref<SharedSlot>(a).ptr.obj;
                std::vector<u32> seen;
                if (e && is_a(e, UiType::Container, sp) &&
                    reaches(ref<UiContainer>(e).layout.ptr.obj, l, seen, sp)) {
                    // Logged before the release below, which may free the element together with
                    // its name.
                    std::fprintf(stderr, "[UI] container_refused=%s layout=%s\n", narrow(el(e).name).c_str(),
                                 narrow(x.name).c_str());
                    tree_changed();
                    // Takes over the slot's share without raising the count; the memmove then
                    // overwrites the slot as plain bytes. The release comes last, when the list is
                    // consistent again, since it may destroy the element.
                    SharedPtr gone = ref<SharedSlot>(a).ptr;
                    std::memmove(ptr<void>(a), ptr<void>(a + sizeof(SharedSlot)),
                                 x.end - a - sizeof(SharedSlot));
                    x.end -= sizeof(SharedSlot);
                    shared_release(gone, sp);
                    // `a` stays put because the next slot has moved into its place. Removing the
                    // second of three slots moves one slot down, and the same address then holds
                    // the former third.
                    continue;
                }
                a += sizeof(SharedSlot);
            }
        }
}

}  // namespace

// The document's shared ownership: its control block disposes of the document.
GUEST_TABLE(vt_UiDocumentBlock, f_00380830, f_001adb10, f_001adae0);

// Fonts and styles (font table, root cursor, font base directory, manager).
GUEST_FN(f_00318084) {
    const startup_timing::Scope timed(startup_timing::Fonts);
    auto& table = ref<UiFontTable>(r0);
    const DocCursor root = ref<DocCursor>(r1);
    const List fonts = read_list(root, uidoc::kFonts, sp);
    for (u32 i = 0; i < fonts.count; i++) {
        const DocCursor f = element_of(fonts, i, sp);
        const float size = read_float(f, uidoc::kSize, 0.0f, sp);
        WString file{}, spec{}, path{};
        read_string(file, f, uidoc::kFile, sp);
        read_string(spec, f, uidoc::kSpecification, sp);
        SharedPtr font{0, 0};
        // Without a file the font is made from its spec text. With one, it is made from the path
        // f_00353500 builds out of the base directory and the file, and the spec is not used.
        if (file.begin == file.end) {
            f_0037277c(gaddr(&font), gaddr(&spec), fbits(size), 0, sp);
        } else {
            f_00353500(gaddr(&path), r2, gaddr(&file), 0, sp);
            f_0037277c(gaddr(&font), gaddr(&path), fbits(size), 0, sp);
            wstring_free(path, sp);
        }
        // A font that could not be made still gets an entry, so later fonts keep their document
        // positions: if the second of three fails, the third is still index 2.
        if (!font.ctrl) font = empty_shared(sp);
        f_00317b60(r0, table.end, gaddr(&font), 0, sp);
        shared_release(font, sp);
        wstring_free(file, sp);
        wstring_free(spec, sp);
    }
    // Taken after all fonts are in; nothing below adds to the table, so the count and the
    // references from font_at hold for the whole style loop. font_at checks nothing, so an index
    // must be tested against this count first.
    const u32 count = (table.end - table.begin) / sizeof(SharedSlot);
    auto font_at = [&](s32 i) -> SharedPtr& {
        return ref<SharedSlot>(table.begin + sizeof(SharedSlot) * u32(i)).ptr;
    };
    const List styles = read_list(root, uidoc::kStyles, sp);
    for (u32 i = 0; i < styles.count; i++) {
        const DocCursor s = element_of(styles, i, sp);
        WString name{}, case_text{};
        read_string(name, s, uidoc::kName, sp);
        const u32 colour = to_argb(u32(read_int(s, uidoc::kColour, 0, sp)));
        // Read as a number, not through read_flag: any non-zero value, such as 2 or -1, is stored
        // as 1.
        const u8 shadow = read_int(s, uidoc::kShadow, 0, sp) != 0;
        const u32 shadow_colour = to_argb(u32(read_int(s, uidoc::kShadowColour, 0, sp)));
        const float offset = float(read_int(s, uidoc::kShadowOffset, s32(uidata::kDefaultShadowOffset), sp));
        read_string(case_text, s, uidoc::kCase, sp);
        const s32 index = read_int(s, uidoc::kFontIndex, 0, sp);
        // Both indices default to 0. A style with neither member uses the first font and links
        // nothing, since the two are equal; a style with font 2 and no linkedFont links font 0
        // into font 2.
        const s32 linked = read_int(s, uidoc::kLinkedFont, 0, sp);
        // With an empty font list the count is 0, so even the default index 0 is out of range.
        const bool index_ok = index >= 0 && u32(index) < count;
        if (!index_ok)
            std::fprintf(stderr, "[UI] style=%s font_index=%d out_of_range\n", narrow(name).c_str(), index);
        // The object test is needed because a failed font has an entry with no object, and the
        // call below goes through the object's vtable. The link is made on the font, not the
        // style, so it is shared by the styles that use that font.
        if (index_ok && linked >= 0 && u32(linked) < count && linked != index && font_at(index).obj) {
            // Left unset on purpose of the next call: shared_copy fills its target without
            // releasing what was there, unlike assign_shared. The extra share lasts only for the
            // call.
            SharedPtr other;
            shared_copy(other, font_at(linked));
            call_ind(slot_of(font_at(index).obj, FONT_LINK_SLOT), font_at(index).obj, gaddr(&other), 0, 0,
                     sp);
            shared_release(other, sp);
        }
        auto& style =
            ref<UiTextStyle>(lo32(f_00317ebc(r0 + offsetof(UiFontTable, styles), gaddr(&name), 0, 0, sp)));
        if (index_ok) {
            assign_shared(style.font.ptr, font_at(index), sp);
        } else {
            // An empty pointer is assigned rather than leaving the field alone, so a style that
            // already had a font does not keep it.
            SharedPtr none = empty_shared(sp);
            assign_shared(style.font.ptr, none, sp);
            shared_release(none, sp);
        }
        style.colour = colour;
        style.caseCode = s32(lo32(f_0031dc30(0, gaddr(&case_text), 0, 0, sp)));
        style.shadow = shadow;
        style.shadowColour = shadow_colour;
        style.shadowX = style.shadowY = offset;
        wstring_free(name, sp);
        wstring_free(case_text, sp);
    }
    return ret(r0);
}

// Load (manager, document path, font base directory): 1 when the document loaded; otherwise the
// manager's tables keep their contents and the result is 0.
GUEST_FN(f_0031dfc8) {
    const u32 manager = r0;
    u32 document = allocate(DOCUMENT_SIZE, sp);
    if (document) document = lo32(f_0033b44c(document, r1, 0, 0, sp));
    // Made before the loaded test, so a document that was allocated but failed to load is disposed
    // of by the same release at the end.
    SharedPtr held = owning_shared(document, sp, gaddr(vt_UiDocumentBlock));
    u32 result = 0;
    if (document && ref<DataDocument>(document).loaded) {
        f_0031cbe0(manager + offsetof(UiManager, layouts), 0, 0, 0, sp);
        f_003177bc(manager + offsetof(UiManager, fonts), 0, 0, 0, sp);
        DocCursor root{};
        f_003367e0(gaddr(&root), document, 0, 0, sp);
        f_00318084(manager + offsetof(UiManager, fonts), gaddr(&root), r2, manager, sp);

        const List colours = read_list(root, uidoc::kColours, sp);
        for (u32 i = 0; i < colours.count; i++) {
            const DocCursor c = element_of(colours, i, sp);
            // The insertion takes the address of the whole pair, so the colour must directly
            // follow the name in this struct.
            struct {
                WString name;
                u32 colour;
            } pair{};
            read_string(pair.name, c, uidoc::kName, sp);
            pair.colour = to_argb(u32(read_int(c, uidoc::kValue, 0, sp)));
            UiMapInsert at;
            f_0031d314(gaddr(&at), manager + offsetof(UiManager, colours), gaddr(&pair), 0, sp);
            // The colour is written whether the pair was new or the name was already there, so
            // with repeated names the last entry wins. The test keeps the write off a position
            // that is not a node.
            if (at.pos.node && at.pos.bucket != ref<UiManager>(manager).colours.buckets +
                                                    4 * ref<UiManager>(manager).colours.bucketCount)
                ref<UiColourNode>(at.pos.node).colour = pair.colour;
            wstring_free(pair.name, sp);
        }

        const List layouts = read_list(root, uidoc::kLayouts, sp);
        const u32 map = manager + offsetof(UiManager, layouts);
        for (u32 i = 0; i < layouts.count; i++) {
            const DocCursor l = element_of(layouts, i, sp);
            WString name{};
            read_string(name, l, uidoc::kName, sp);
            const u32 fresh = allocate(UI_LAYOUT_SIZE, sp);
            if (fresh) {
                f_00319cf8(fresh, 0, 0, 0, sp);
                f_00319f24(fresh, gaddr(&name), 0, 0, sp);
                SharedPtr p = owning_shared(fresh, sp, gaddr(vt_UiLayoutBlock));
                // Assigning releases whatever layout the slot held, so a repeated name leaves only
                // the last layout made for it in the map.
                if (const u32 slot = lo32(f_0031de10(map, gaddr(&name), 0, 0, sp)))
                    assign_shared(ref<SharedPtr>(slot), p, sp);
                shared_release(p, sp);
            }
            wstring_free(name, sp);
        }
        for (u32 i = 0; i < layouts.count; i++) {
            const DocCursor l = element_of(layouts, i, sp);
            WString name{};
            read_string(name, l, uidoc::kName, sp);
            SharedPtr target{0, 0};
            // Found again by name, not remembered from the first pass. Two entries with one name
            // therefore both add their items to the same layout, in document order. The share in
            // `target` keeps the layout alive while it is filled.
            f_0031df7c(gaddr(&target), manager, gaddr(&name), 0, sp);
            if (target.obj) {
                const List items = read_list(l, uidoc::kItems, sp);
                for (u32 k = 0; k < items.count; k++)
                    load_item(manager, target.obj, element_of(items, k, sp), sp);
            }
            shared_release(target, sp);
            wstring_free(name, sp);
        }
        refuse_container_loops(manager, sp);
        result = 1;
    }
    // Released last and on every path: the root cursor and the lists taken from it refer to the
    // document, so it must outlive all the reading above.
    f_001adbd0(gaddr(&held), 0, 0, 0, sp);
    return ret(result);
}

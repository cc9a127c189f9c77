// Guest layouts of the UI element family and its owners: layout points, the element classes
// (type ids 377000 to 377011), element layouts, the font table with its text styles, and the UI
// manager with its named maps. Also the library data the element code reads (its float and word
// literals), the slots of the element tables, and the small helpers every unit of the family uses
// for shared pointers, strings and callbacks.
#pragma once

#include <cstddef>
#include <vector>

#include "game/core/sync_types.h"
#include "game/core/types.h"
#include "game/system/text/wstring.h"
#include "game/ui_toolkit/callbacks.h"
#include "game/ui_toolkit/ui_node_layout.h"
#include "guest.h"

// ---- type ids ----

namespace UiType {
enum : u32 {
    Element = 377000,
    Visual = 377001,
    ImageBase = 377002,
    TextBase = 377003,
    Rect = 377004,
    Plain = 377005,
    Area = 377006,
    Sprite = 377007,
    TextKey = 377008,
    Text = 377009,
    Image = 377010,
    Container = 377011,
};
}

// Slots of the element tables (slot = byte offset / 4). Slots 0, 3, 4, 7 and 12 to 16 are the ones
// the toolkit and its users call; the others are this family's own choice, the same in every class.
namespace UiElementSlot {
enum : u32 {
    IsA = 0,
    Destructor = 1,
    DeletingDestructor = 2,  // what a releasing owner calls (slot 0 being the type test)
    Draw = 3,                // (element, renderer, texture-set entry, x; stack: y, width, height, pass mask)
    SecondDraw = 4,          // same arguments
    Spare = 5,
    Step = 6,            // (element, float): text scrolling; nothing for other classes
    Clone = 7,           // (result SharedPtr slot, element)
    PointTest = 8,       // (element, x, y, width; stack: height, point x, point y) -> byte
    Width = 9,           // (element, parent x, parent width) -> float
    Height = 10,         // (element, parent y, parent height) -> float
    Answer = 11,         // per class: a fixed answer
    Rectangle = 12,      // (result float[4], element, x, y, width; stack: height)
    OnePoint = 13,       // -> byte
    TwoPoints = 14,      // -> byte
    Reset = 15,          // (element, a, b)
    SourceText = 16,     // (result WString, element): text classes
    ResolvingDraw = 17,  // (element, renderer, texture-set list {begin, end}, x; stack as Draw)
    Extra = 18,          // per class: image classes apply their base colour
    Count = 19,
};
}

// Pass-mask bits of the draw passes.
constexpr u32 UI_PASS_IMAGES = 1;
constexpr u32 UI_PASS_TEXT = 2;

// ---- the library's data read by the element code ----

namespace uidata {
constexpr float kPivot = 0.5f;     // initial pivot (fraction of the size)
constexpr float kScale = 1.0f;     // initial scale
constexpr float kRotation = 0.0f;  // initial rotation
constexpr float kOpacity = 1.0f;   // initial opacity of visual elements
constexpr float kChannelDivisor = 255.0f;
constexpr float kEmptySize = 0.0f;  // rectangle of an element without points
constexpr float kResetShift = 0.0f;
constexpr float kResetPivot = 0.5f;
constexpr float kPointDefault = 0.0f;  // missing point members and the shift of new points
// Text scrolling: offsets in units of the marquee period, the box width or the box height; the
// time step is in seconds. The marquee waits kScrollDelay, then moves left and wraps within (-1, 0].
constexpr float kScrollStart = 0.0f;     // S0
constexpr float kScrollRestart = 0.0f;   // S1
constexpr float kScrollOutStart = 0.0f;  // S2
constexpr float kScrollDelay = 1.0f;     // D
constexpr float kScrollSpeed = -0.2f;    // V
constexpr float kScrollWrapAt = -1.0f;   // W
constexpr float kScrollWrapStep = 1.0f;  // P
// Text drawing.
constexpr float kMarqueeGap = 16.0f;           // K1
constexpr float kMarqueePeriod = 0.0f;         // K2 (times the box width)
constexpr float kLineCentre = 0.5f;            // K3
constexpr float kSecondCopy = 1.0f;            // K4
constexpr float kShadowAlphaDivisor = 255.0f;  // E2
// Layouts.
constexpr float kLayoutOpacity = 1.0f;     // L0
constexpr float kDrawThreshold = 0.01f;    // T1
constexpr float kSecondThreshold = 0.01f;  // T2
constexpr float kResetOpacity = 1.0f;      // R0
// Containers, images, sprites.
constexpr float kContainerExtra = 0.0f;  // G
constexpr float kSpriteSize = 0.0f;
constexpr float kCropFraction = 0.0f;
constexpr float kNotFoundRect = 0.0f;  // rectangle words of a missing element
// Font table and UI manager maps: the key hash (multiply, then xor) and the growth policy.
constexpr u32 kHashBasis = 2166136261u;
constexpr u32 kHashPrime = 16777619u;
constexpr float kMaxLoad = 1.0f;
constexpr float kGrowth = 2.0f;
constexpr float kDefaultShadowOffset = 2.0f;
constexpr u32 kDefaultColour = 0xFFFFFFFFu;
constexpr u32 kGuardBit = 1;
}  // namespace uidata

// ---- elements ----

// A layout point: an offset plus a fraction of the parent's size, and a shift written for all
// points at once. The first two points are opposite corners of the element's rectangle.
struct LayoutItem {
    float offsetX, offsetY;
    float anchorX, anchorY;
    float shiftX, shiftY;
};
static_assert(sizeof(LayoutItem) == 24);

// The point vector (storage from the global operator new, no allocator word).
struct LayoutPoints {
    u32 begin, end, cap;
};

struct UiElement {
    u32 vtable;
    LayoutPoints points;  // +4
    u32 unused16;
    float pivotX, pivotY;     // +20
    float rotation;           // +28
    float scaleX, scaleY;     // +32
    u8 transform;             // +40
    SharedSlot clip;          // +44 clipper render object
    u8 crop;                  // +56
    WString name;             // +60
    s32 value;                // +80
    u8 visible;               // +84
    u8 defaultVisible;        // +85
    CallbackHolder callback;  // +88
    s32 word104;
};
static_assert(offsetof(UiElement, points) == 4 && offsetof(UiElement, pivotX) == 20 &&
              offsetof(UiElement, rotation) == 28 && offsetof(UiElement, scaleX) == 32 &&
              offsetof(UiElement, transform) == 40 && offsetof(UiElement, clip) == 44 &&
              offsetof(UiElement, crop) == 56 && offsetof(UiElement, name) == 60 &&
              offsetof(UiElement, value) == 80 && offsetof(UiElement, visible) == 84 &&
              offsetof(UiElement, callback) == 88 && offsetof(UiElement, word104) == 104);
static_assert(sizeof(UiElement) == UI_ELEMENT_SIZE);

struct UiVisualElement {
    UiElement base;
    s32 blend;      // +108 2D renderer blend code
    float opacity;  // +112
    u32 colour;     // +116 ARGB
    u32 tint;       // +120 ARGB, alpha unused
};
static_assert(offsetof(UiVisualElement, blend) == 108 && offsetof(UiVisualElement, tint) == 120 &&
              sizeof(UiVisualElement) == 124);

struct UiTextBase {
    UiVisualElement visual;
    WString styleName;  // +124
    s32 hAlign;         // +144
    s32 vAlign;         // +148
    u8 flag;            // +152
    s32 word156;
    s32 caseCode;     // +160
    WString display;  // +164
    u8 dirty;         // +184
    s32 scrollMode;   // +188
    float scrollOffset;
    float delayTimer;  // +196
    u8 restarted;      // +200
    float extent;      // +204
    float lastBox[4];  // +208
};
static_assert(offsetof(UiTextBase, styleName) == 124 && offsetof(UiTextBase, hAlign) == 144 &&
              offsetof(UiTextBase, flag) == 152 && offsetof(UiTextBase, word156) == 156 &&
              offsetof(UiTextBase, caseCode) == 160 && offsetof(UiTextBase, display) == 164 &&
              offsetof(UiTextBase, dirty) == 184 && offsetof(UiTextBase, scrollMode) == 188 &&
              offsetof(UiTextBase, delayTimer) == 196 && offsetof(UiTextBase, restarted) == 200 &&
              offsetof(UiTextBase, extent) == 204 && offsetof(UiTextBase, lastBox) == 208 &&
              sizeof(UiTextBase) == 224);

// Scroll modes of text elements.
enum : s32 {
    SCROLL_STILL = 0,
    SCROLL_MARQUEE = 1,
    SCROLL_OUT_LEFT = 2,
    SCROLL_OUT_LEFT_DONE = 3,
    SCROLL_UP = 4,
    SCROLL_UP_DONE = 5,
};

// A text element (377009) holds its text; a text-key element (377008) a text-table key.
struct UiTextElement {
    UiTextBase base;
    WString text;  // +224
};
static_assert(offsetof(UiTextElement, text) == 224 && sizeof(UiTextElement) == 244);

struct UiImageBase {
    UiVisualElement visual;
    WString imageName;     // +124
    u32 baseColour;        // +144
    float u0, u1, v0, v1;  // +148 crop fractions
};
static_assert(offsetof(UiImageBase, imageName) == 124 && offsetof(UiImageBase, baseColour) == 144 &&
              offsetof(UiImageBase, u0) == 148 && offsetof(UiImageBase, v1) == 160 &&
              sizeof(UiImageBase) == 164);

struct UiSpriteElement {
    UiImageBase image;
    float width, height;  // +164
};
static_assert(offsetof(UiSpriteElement, width) == 164 && sizeof(UiSpriteElement) == 172);

struct UiContainer {
    UiElement base;
    SharedSlot layout;  // +108 the child layout
    float extraWidth;   // +120
    float extraHeight;  // +124
};
static_assert(offsetof(UiContainer, layout) == 108 && offsetof(UiContainer, extraWidth) == 120 &&
              sizeof(UiContainer) == 128);

constexpr u32 UI_VISUAL_SIZE = 124, UI_TEXT_SIZE = 244, UI_IMAGE_SIZE = 164, UI_SPRITE_SIZE = 172,
              UI_CONTAINER_SIZE = 128;

// ---- layouts ----

struct UiLayout {
    u32 begin, end, cap;  // 12-byte element slots (SharedSlot)
    u32 unused12;
    WString name;   // +16
    float opacity;  // +36
    u32 word40;     // a global word of the library
};
static_assert(offsetof(UiLayout, name) == 16 && offsetof(UiLayout, opacity) == 36 && sizeof(UiLayout) == 44);
constexpr u32 UI_LAYOUT_SIZE = 44;

// ---- hash maps keyed by UTF-16 names ----

// The shared rehash policy words (maximum load factor, growth factor, next-resize threshold).
struct UiHashPolicy {
    float maxLoad;
    float growth;
    u32 nextResize;
};

// The name maps of the UI manager and the style map of the font table: a bucket array of count + 1
// words (chain heads and an end marker that is never null) and the element count.
struct UiNameMap {
    u32 unused0;
    u32 buckets;
    u32 bucketCount;
    u32 size;
    UiHashPolicy policy;  // +16
    u32 nodeAlloc;        // +28
};
static_assert(offsetof(UiNameMap, policy) == 16 && sizeof(UiNameMap) == 32);

// A map position: the node and the address of its bucket word.
struct UiMapPos {
    u32 node;
    u32 bucket;
};
struct UiMapInsert {
    UiMapPos pos;
    u8 inserted;
};
static_assert(sizeof(UiMapInsert) == 12);

// Text style: font, colour, case code, drop shadow.
struct UiTextStyle {
    SharedSlot font;   // FontHandle
    u32 colour;        // +12
    s32 caseCode;      // +16
    u8 shadow;         // +20
    u32 shadowColour;  // +24
    float shadowX;     // +28
    float shadowY;     // +32
};
static_assert(offsetof(UiTextStyle, colour) == 12 && offsetof(UiTextStyle, shadow) == 20 &&
              offsetof(UiTextStyle, shadowColour) == 24 && offsetof(UiTextStyle, shadowY) == 32 &&
              sizeof(UiTextStyle) == 36);

struct UiStyleNode {
    WString key;
    UiTextStyle style;  // +20
    u32 next;           // +56
};
static_assert(offsetof(UiStyleNode, style) == 20 && offsetof(UiStyleNode, next) == 56 &&
              sizeof(UiStyleNode) == 60);

struct UiLayoutNode {
    WString key;
    SharedSlot layout;  // +20
    u32 next;           // +32
};
static_assert(offsetof(UiLayoutNode, layout) == 20 && offsetof(UiLayoutNode, next) == 32 &&
              sizeof(UiLayoutNode) == 36);

struct UiColourNode {
    WString key;
    u32 colour;  // +20
    u32 next;    // +24
};
static_assert(sizeof(UiColourNode) == 28);

// The font vector and the style map (the map's fields from +16 on).
struct UiFontTable {
    u32 begin, end, cap;  // 12-byte SharedSlot entries of FontHandle
    u32 unused12;
    UiNameMap styles;  // +16 (its node allocator word is the table's last word)
};
static_assert(offsetof(UiFontTable, styles) == 16 && sizeof(UiFontTable) == 48);

struct UiManager {
    u32 defaultColour;
    UiNameMap layouts;  // +4
    UiNameMap colours;  // +36
    UiFontTable fonts;  // +68
};
static_assert(offsetof(UiManager, layouts) == 4 && offsetof(UiManager, colours) == 36 &&
              offsetof(UiManager, fonts) == 68 && sizeof(UiManager) == 116);

// ---- tables ----

extern u32 vt_UiElement[UiElementSlot::Count];
extern u32 vt_UiVisualElement[UiElementSlot::Count];
extern u32 vt_UiTextBase[UiElementSlot::Count];
extern u32 vt_UiTextElement[UiElementSlot::Count];
extern u32 vt_UiTextKeyElement[UiElementSlot::Count];
extern u32 vt_UiImageBase[UiElementSlot::Count];
extern u32 vt_UiImageElement[UiElementSlot::Count];
extern u32 vt_UiSpriteElement[UiElementSlot::Count];
extern u32 vt_UiRectElement[UiElementSlot::Count];
extern u32 vt_UiPlainElement[UiElementSlot::Count];
extern u32 vt_UiAreaElement[UiElementSlot::Count];
extern u32 vt_UiContainer[UiElementSlot::Count];
// Control blocks of the toolkit's owned objects (20 bytes, object at +16): disposing calls the
// object's deleting destructor, slot 1 for node-like classes, slot 2 for elements (whose slot 0 is
// the type test); a layout's block runs the layout's destructor.
extern u32 vt_UiOwningBlock[3];
extern u32 vt_UiElementBlock[3];
extern u32 vt_UiLayoutBlock[3];
// The control block of an empty shared pointer (the core's).
extern u32 vt_EmptyControlBlock[];
// The shared one-bucket array of empty maps (its one chain head null, then the end marker).
extern u32 g_ui_empty_buckets[2];
// The global word a new layout copies into its word +40.
extern u32 g_ui_layout_word;

// ---- helpers shared by the family ----

namespace uielem {

inline UiElement& el(u32 a) { return ref<UiElement>(a); }
inline UiVisualElement& vis(u32 a) { return ref<UiVisualElement>(a); }
inline UiTextBase& text(u32 a) { return ref<UiTextBase>(a); }
inline UiLayout& layout(u32 a) { return ref<UiLayout>(a); }

// The function in a slot of an object's table (for slots whose first argument is not the object).
inline u32 slot_of(u32 object, u32 slot) { return ref<u32>(ref<u32>(object) + 4 * slot); }

// IsA through the element's slot 0.
inline bool is_a(u32 element, u32 type, u32 sp) {
    return (lo32(vcall(element, UiElementSlot::IsA, type, 0, 0, sp)) & 0xFF) != 0;
}

// A block from the default Allocator's aligned allocation (flags 0, alignment 4, offset 0).
u32 allocate(u32 size, u32 sp);
// Frees a block of the global heap (null ignored).
void global_free(u32 block, u32 sp);
// An empty shared pointer: a null object with a fresh 16-byte control block (null when that
// allocation fails).
SharedPtr empty_shared(u32 sp);
// A shared pointer that owns `object` through a fresh 20-byte disposing block of `vtable` (an
// element's block when none is given); a null object gets the block too.
SharedPtr owning_shared(u32 object, u32 sp, u32 vtable = 0);
// dst takes src when their objects differ (new reference first, then the old one released).
void assign_shared(SharedPtr& dst, const SharedPtr& src, u32 sp);
// A slot that holds an object is given a fresh empty pointer (20-byte block, no object) and its
// old pointer is released; a slot without an object is left alone.
void empty_slot(SharedPtr& slot, u32 sp);

// WString helpers: an empty string with a ContainerAllocator; a string holding a host text; the
// assignment of one string to another (skipped for the same object); the destructor body.
void wstring_init(WString& s, u32 sp);
void wstring_from(WString& s, const char16_t* text, u32 sp);
void wstring_assign(WString& dst, const WString& src, u32 sp);
// dst constructed as a copy of src, with src's allocator words.
void wstring_copy(WString& dst, const WString& src, u32 sp);
void wstring_free(WString& s, u32 sp);
bool wstring_equal(const WString& a, const WString& b);
// Units up to the first zero unit.
u32 text_length(u32 text);

// The key hash of the name maps (multiply, then xor the low byte of each unit up to the first zero
// unit) and the bucket of a hash.
u32 name_hash(const WString& key);
inline u32 bucket_of(u32 hash, u32 count) { return count ? hash % count : 0; }
// Asks the shared growth policy whether one more element needs more buckets; the new count or 0.
u32 growth_needed(UiNameMap& m, u32 sp);
// A bucket array of n chains (n + 1 words: null heads, then the end marker -1), or 0.
u32 new_buckets(u32 n, u32 sp);
// Inserts a 12-byte shared pointer slot (a counted copy of *value) before `pos` of a slot vector
// {begin, end, capacity end}; a full vector doubles (one slot when empty). False when the storage
// could not grow.
bool insert_shared_slot(u32 vector, u32 pos, const SharedPtr& value, u32 sp);

// The saturating conversions of the library's run-time routines.
inline float int_corner(float v) { return float(arm_f2iz(v)); }
inline u32 to_unsigned(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 4294967296.0f) return 0xFFFFFFFFu;
    return u32(v);
}

// A layout point resolved against a parent rectangle.
inline float point_x(const LayoutItem& p, float px, float pw) {
    return px + p.offsetX + (p.anchorX + p.shiftX) * pw;
}
inline float point_y(const LayoutItem& p, float py, float ph) {
    return py + p.offsetY + (p.anchorY + p.shiftY) * ph;
}
inline u32 point_count(const UiElement& e) { return (e.points.end - e.points.begin) / sizeof(LayoutItem); }
inline const LayoutItem& point(const UiElement& e, u32 i) { return ref<LayoutItem>(e.points.begin + i * 24); }

// The integer corners of the first two points against a parent rectangle, as floats.
struct Corners {
    float left, top, right, bottom;
};
Corners corners(const UiElement& e, float px, float py, float pw, float ph);

// Replaces the clip slot of the renderer's top state with a reference to `clip` when it holds
// another object (nothing for an empty clip).
void install_clip(u32 renderer, const SharedPtr& clip, u32 sp);
// The top state entry of the 2D renderer.
u32 top_state(u32 renderer);

// Counted copies of a layout's element pointers, in order: what the layout passes walk, so that an
// element which a pass adds to or removes from the layout cannot disturb it. `release` gives the
// copies back.
struct ElementSnapshot {
    explicit ElementSnapshot(const UiLayout& l);
    ElementSnapshot(const ElementSnapshot&) = delete;
    ElementSnapshot& operator=(const ElementSnapshot&) = delete;
    void release(u32 sp);
    // The copies in order; a layout of a few elements keeps them in the snapshot itself, so a
    // pass over it touches no heap.
    struct Items {
        static constexpr u32 INLINE = 16;
        SharedPtr inline_[INLINE]{};
        std::vector<SharedPtr> more;
        u32 count = 0;
        SharedPtr* begin() { return count > INLINE ? more.data() : inline_; }
        SharedPtr* end() { return begin() + count; }
        const SharedPtr* begin() const { return count > INLINE ? more.data() : inline_; }
        const SharedPtr* end() const { return begin() + count; }
    } items;
};

// The searches by name keep an index of each layout they search (ui_element_search.cpp). Every
// change of what such a search can find calls tree_changed: an element put into or taken out of
// a layout, renamed or destroyed, a container given another layout. A destroyed layout calls
// layout_gone, which drops its index as well.
void tree_changed();
void layout_gone(u32 layout);
// How many such changes there have been (it only grows).
u32 tree_generation();

// The UI toolkit's log channel (made on first use).
u32 ui_log_channel(u32 sp);
// Appends a counted copy of an element pointer to a layout (growth by doubling).
void append_slot(UiLayout& l, const SharedPtr& p, u32 sp);

}  // namespace uielem

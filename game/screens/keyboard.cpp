// The on-screen keyboard: 33 keys in four rows that slide up from the bottom of the keyboard area
// while a text field is being edited, type into the caller's text and disable a list of widgets
// while shown. Page, shift, the pressed key, the keyboard's last rectangle and the slide are
// shared by every keyboard.
#include <cmath>
#include <cstring>

#include "game/core/types.h"
#include "game/render/renderer2d_types.h"
#include "game/screens/keyboard_layout.h"
#include "game/screens/widget_classes.h"
#include "guest_data.h"
#include "protos.h"

namespace screens {

GUEST_TABLE(vt_OnScreenKeyboard, f_000f987c, f_000f9b38, f_000f9240, f_000f9298, f_000f92a8, f_000f92c0,
            f_000f92c8, f_000f92d0, f_000f92dc, f_000f98d4, f_000f92e4, f_000f92ec, f_000f92f4, f_000f92fc,
            f_000f9320);

}  // namespace screens

namespace {

using namespace screens;

constexpr u32 KEYS = 33;
constexpr u32 KEYBOARD_SIZE = 80;
// The edited text is held to this many units: a field never needs more, and a stuck key or a
// stream of touches cannot grow it without bound.
constexpr u32 kMaxTextUnits = 128;

// Library constants of the keyboard.
constexpr float kSlideStart = 0.0f, kSlideTargetStart = -1.0f;
constexpr float kHeightShare = 0.5f;  // of the area's height; also the labels' centre factor
constexpr float kEdge = 1.0f;
constexpr float kRate = 0.004f;  // slide units per millisecond
constexpr float kHideFactor = -1.0f;
constexpr float kShown = 1.0f, kHidden = -1.0f, kFloor = 0.0f;
constexpr float kInsetF = 1.0f, kInsetE = 1.0f, kCornerG = 4.0f;

enum : s8 { KEY_SHIFT = 16, KEY_DELETE = 17, KEY_PAGE = 18, KEY_DONE = 20 };

// Row in use = shift + 2 x page: page 0 letters, page 1 digits and signs; each shifted.
const s8 kCharacters[4][KEYS] = {
    {'q', 'w', 'e', 'r', 't', 'y',        'u',      'i', 'o',       'p', 'a',
     's', 'd', 'f', 'g', 'h', 'j',        'k',      'l', KEY_SHIFT, 'z', 'x',
     'c', 'v', 'b', 'n', 'm', KEY_DELETE, KEY_PAGE, '@', ' ',       '.', KEY_DONE},
    {'Q', 'W', 'E', 'R', 'T', 'Y',        'U',      'I', 'O',       'P', 'A',
     'S', 'D', 'F', 'G', 'H', 'J',        'K',      'L', KEY_SHIFT, 'Z', 'X',
     'C', 'V', 'B', 'N', 'M', KEY_DELETE, KEY_PAGE, '@', ' ',       '.', KEY_DONE},
    {'1', '2', '3', '4', '5',  '6',        '7',      '8', '9',       '0', '-',
     '_', '/', ':', ';', '(',  ')',        '&',      '!', KEY_SHIFT, '#', '+',
     '*', '=', '%', '?', '\'', KEY_DELETE, KEY_PAGE, '@', ' ',       '.', KEY_DONE},
    {'1', '2', '3', '4', '5',  '6',        '7',      '8', '9',       '0', '[',
     ']', '{', '}', '<', '>',  '$',        '^',      '~', KEY_SHIFT, '|', '\\',
     '"', ',', '`', '?', '\'', KEY_DELETE, KEY_PAGE, '@', ' ',       '.', KEY_DONE},
};

// {fill, outline} by key state, kept with the first and third bytes exchanged.
const u32 kColours[4][2] = {{0xFF202020u, 0xFF808080u},
                            {0xFF404040u, 0xFFFFFFFFu},
                            {0xFF603030u, 0xFFFFC0C0u},
                            {0xFF008080u, 0xFF00FFFFu}};

const char16_t kShiftLabel[] = u"Shift", kDeleteLabel[] = u"Del", kPageLetters[] = u"abc",
               kPageDigits[] = u"123", kDoneLabel[] = u"Done";

float g_blink = 0.0f;  // the cursor's blink timer

struct Keyboard {
    u32 vtable;
    ObjectVector entries;  // +4 (the fourth word unused)
    s32 field[4];          // +20
    float bounds[4];       // +36
    SharedSlot font;       // +52
    s32 word_a;            // +64
    u32 text;              // +68 WString*
    s32 word_b;            // +72
    u8 active;             // +76
    u8 pad[3];
};
static_assert(offsetof(Keyboard, field) == 20 && offsetof(Keyboard, bounds) == 36 &&
              offsetof(Keyboard, font) == 52 && offsetof(Keyboard, word_a) == 64 &&
              offsetof(Keyboard, active) == 76 && sizeof(Keyboard) == KEYBOARD_SIZE);

struct Shared {
    float slide, target;
    s32 rect[4];  // +8
    s32 page, shift, requests, pressed;
    float slide_copy;
    float keys[KEYS][4];  // +44
};
static_assert(offsetof(Shared, page) == 24 && offsetof(Shared, pressed) == 36 &&
              offsetof(Shared, keys) == 44 && sizeof(Shared) == KEYBOARD_SHARED_SIZE);

Keyboard& kb(u32 k) { return ref<Keyboard>(k); }
Shared& shared() { return *reinterpret_cast<Shared*>(g_keyboard_shared); }

s32 to_int(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return 2147483647;
    if (v <= -2147483648.0f) return s32(-2147483647 - 1);
    return s32(v);
}

s8 key_byte(u32 k) { return kCharacters[shared().shift + 2 * shared().page][k]; }

bool in_rect(const s32 r[4], s32 px, s32 py) {
    const s32 dx = px - r[0], dy = py - r[1];
    return dx >= 0 && dx < r[2] && dy >= 0 && dy < r[3];
}

u32 swap_rb(u32 c) { return (c & 0xFF00FF00u) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16); }

void set_colour(u32 renderer, u32 colour, u32 sp) { f_00353d90(renderer, swap_rb(colour), 0, 0, sp); }

void line(u32 renderer, float x0, float y0, float x1, float y1, u32 sp) {
    f_003573ec(renderer, fbits(x0), fbits(y0), fbits(x1), StackArgs(sp, {fbits(y1)}).sp);
}

void set_entries_enabled(u32 k, u32 enabled, u32 sp) {
    const auto& v = kb(k).entries;
    for (u32 a = v.begin; a < v.end; a += sizeof(SharedSlot))
        if (const u32 w = ref<SharedPtr>(a).obj) f_000d6a08(w, enabled, 0, 0, sp);
}

// The key layout: four rows of 10, 9, 9 and 5 keys.
void fill_key_rects(Shared& s) {
    constexpr float kRowY[4] = {0.02f, 0.27f, 0.52f, 0.77f};
    constexpr float kHeight = 0.22f, kWidth = 0.098f, kWideWidth = 0.147f, kBarWidth = 0.196f;
    for (u32 k = 0; k < KEYS; ++k) {
        float x, w;
        u32 row;
        if (k < 10) {
            row = 0, x = 0.01f + kWidth * float(k), w = kWidth;
        } else if (k < 19) {
            row = 1, x = 0.059f + kWidth * float(k - 10), w = kWidth;
        } else if (k < 28) {
            row = 2;
            if (k == 19)
                x = 0.01f, w = kWideWidth;
            else if (k == 27)
                x = 0.843f, w = kWideWidth;
            else
                x = 0.157f + kWidth * float(k - 20), w = kWidth;
        } else {
            row = 3, x = 0.01f + kBarWidth * float(k - 28), w = kBarWidth;
        }
        s.keys[k][0] = x, s.keys[k][1] = kRowY[row], s.keys[k][2] = w, s.keys[k][3] = kHeight;
    }
}

void draw_label(u32 renderer, const char16_t* text, u32 units, float x, float y, u32 sp) {
    WString label{};
    f_0003dbb0(gaddr(&label), gaddr(text), gaddr(text + units), 0, sp);
    u32 alignment[2] = {0, 0};
    f_00358688(gaddr(alignment), 1, 2, 0, sp);
    f_00356d5c(renderer, gaddr(&label), fbits(x), fbits(y), StackArgs(sp, {gaddr(alignment)}).sp);
    free_wstring(label, sp);
}

u32 label_units(const char16_t* t) {
    u32 n = 0;
    while (t[n]) ++n;
    return n;
}

}  // namespace

// Set text bounds (keyboard, four floats); field rectangle (keyboard, four ints) and its getter
// (result, keyboard).
GUEST_FN(f_000f9240) {
    std::memcpy(kb(r0).bounds, ptr<float>(r1), 16);
    return ret(r0);
}
GUEST_FN(f_000f9298) {
    std::memcpy(kb(r0).field, ptr<s32>(r1), 16);
    return ret(r0);
}
GUEST_FN(f_000f92a8) {
    std::memcpy(ptr<s32>(r0), kb(r1).field, 16);
    return ret(r0);
}
// Edited text, caller words, font.
GUEST_FN(f_000f92c0) { return kb(r0).text = r1, ret(r0); }
GUEST_FN(f_000f92c8) { return ret(kb(r0).text); }
GUEST_FN(f_000f92d0) { return kb(r0).word_b = ref<s32>(r1), ret(r0); }
GUEST_FN(f_000f92dc) { return ret(u32(kb(r0).word_b)); }
GUEST_FN(f_000f92e4) { return ret(r0 + offsetof(Keyboard, font)); }
GUEST_FN(f_000f92ec) { return kb(r0).word_a = s32(r1), ret(r0); }
GUEST_FN(f_000f92f4) { return ret(u32(kb(r0).word_a)); }
GUEST_FN(f_000f98d4) {
    SharedPtr& font = kb(r0).font.ptr;
    const SharedPtr& given = ref<SharedPtr>(r1);
    if (font.obj == given.obj) return ret(r0);
    SharedPtr old = font;
    shared_copy(font, given);
    shared_release(old, sp);
    return ret(r0);
}
// Activate and deactivate: the shared request counter decides at the next update.
GUEST_FN(f_000f92fc) {
    kb(r0).active = 1;
    shared().requests += 100;
    return ret(r0);
}
GUEST_FN(f_000f9320) {
    kb(r0).active = 0;
    shared().requests -= 1;
    return ret(r0);
}

// Header of the shared record (44 bytes): hidden, page 0, unshifted, no request, no key pressed.
GUEST_FN(f_000f9250) {
    auto& h = *ptr<Shared>(r0);
    h.slide = h.slide_copy = kSlideStart;
    h.target = kSlideTargetStart;
    for (s32& v : h.rect) v = 0;
    h.page = h.shift = h.requests = 0;
    h.pressed = -1;
    return ret(r0);
}

// The shared record's start-up values: the header and the key layout.
GUEST_FN(f_000f9568) {
    f_000f9250(gaddr(g_keyboard_shared), 0, 0, 0, sp);
    fill_key_rects(shared());
    return ret(0);
}
GUEST_INIT(f_000f9568);

// Constructor (keyboard, four ints) and Create (result, word, four ints).
GUEST_FN(f_000f9940) {
    auto& k = kb(r0);
    k.vtable = gaddr(vt_OnScreenKeyboard);
    k.entries = {};
    std::memcpy(k.field, ptr<s32>(r1), 16);
    for (u32 i = 0; i < 4; ++i) k.bounds[i] = float(k.field[i]);
    k.font.ptr = empty_element(sp);
    k.word_b = -1;
    k.active = 0;
    return ret(r0);
}
GUEST_FN(f_000f9a5c) {
    const u32 k = allocate_widget(KEYBOARD_SIZE, sp);
    if (k) f_000f9940(k, r2, 0, 0, sp);
    // The block disposes of the keyboard through its deleting destructor.
    ref<SharedPtr>(r0) = own_widget(k, sp);
    return ret(r0);
}

// Destructors: the font, every entry, the entry storage; the deleting one frees the keyboard.
GUEST_FN(f_000f987c) {
    auto& k = kb(r0);
    k.vtable = gaddr(vt_OnScreenKeyboard);
    shared_release(k.font.ptr, sp);
    for (u32 a = k.entries.begin; a < k.entries.end; a += sizeof(SharedSlot))
        shared_release(ref<SharedPtr>(a), sp);
    if (k.entries.begin) f_0027e660(k.entries.begin, 0, 0, 0, sp);
    k.entries = {};
    return ret(r0);
}
GUEST_FN(f_000f9b38) {
    f_000f987c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Hit test (keyboard, x, y): the first key under the point in the last drawn rectangle, or -1.
GUEST_FN(f_000f9344) {
    const Shared& s = shared();
    const float u = float(s32(r1) - s.rect[0]) / float(s.rect[2]);
    const float v = float(s32(r2) - s.rect[1]) / float(s.rect[3]);
    for (u32 k = 0; k < KEYS; ++k) {
        const float* r = s.keys[k];
        if (u - r[0] >= 0.0f && u - r[0] < r[2] && v - r[1] >= 0.0f && v - r[1] < r[3]) return ret(k);
    }
    return ret(u32(-1));
}

// Append one unit (text, unit), within the field's length.
GUEST_FN(f_000fa4e4) {
    auto& t = ref<WString>(r0);
    if ((t.end - t.begin) / 2 >= kMaxTextUnits) return ret(r0);
    const u16 unit = u16(r1);
    f_00046f84(r0, gaddr(&unit), gaddr(&unit) + 2, 0, sp);
    return ret(r0);
}

// Delete (keyboard): the last unit of the edited text, while active.
GUEST_FN(f_000f9b98) {
    const auto& k = kb(r0);
    if (!k.active || !k.text) return ret(r0);
    auto& t = ref<WString>(k.text);
    if (t.end <= t.begin) return ret(r0);
    t.end -= 2;
    ref<u16>(t.end) = 0;
    return ret(r0);
}

// Key action (keyboard, key).
GUEST_FN(f_000fa558) {
    if (r1 >= KEYS) return ret(r0);
    Shared& s = shared();
    const s8 code = key_byte(r1);
    switch (code) {
        case KEY_SHIFT:
            s.shift = 1 - s.shift;
            break;
        case KEY_DELETE:
            f_000f9b98(r0, 0, 0, 0, sp);
            break;
        case KEY_PAGE:
            s.page = 1 - s.page;
            s.shift = 0;
            break;
        case KEY_DONE:
            vcall(r0, 14, 0, 0, 0, sp);
            s.requests -= 200;
            break;
        default:
            if (kb(r0).active && kb(r0).text) f_000fa4e4(kb(r0).text, u32(u16(s16(code))), 0, 0, sp);
    }
    return ret(r0);
}

// Draw key (keyboard, renderer, x0, y0; stack x1, y1, state): the fill, then the outline with two
// corners cut.
GUEST_FN(f_000f93fc) {
    const u32 renderer = r1;
    const float x0 = asf(r2), y0 = asf(r3), x1 = asf(stack_arg(sp, 0)), y1 = asf(stack_arg(sp, 1));
    const u32 state = stack_arg(sp, 2) & 3;
    set_colour(renderer, kColours[state][0], sp);
    f_003571fc(renderer, fbits(x0 + kInsetF), fbits(y0 + kInsetF), fbits(x1 - kInsetE),
               StackArgs(sp, {fbits(y1 - kInsetE)}).sp);
    set_colour(renderer, kColours[state][1], sp);
    line(renderer, x0, y0 + kCornerG, x0, y1, sp);
    line(renderer, x0, y1, x1 - kCornerG, y1, sp);
    line(renderer, x1, y0, x1, y1 - kCornerG, sp);
    line(renderer, x0 + kCornerG, y0, x1, y0, sp);
    line(renderer, x0, y0 + kCornerG, x0 + kCornerG, y0, sp);
    line(renderer, x1 - kCornerG, y1, x1, y1 - kCornerG, sp);
    return ret(r0);
}

// Draw (keyboard, renderer, word, x; stack y, width, height): the keyboard at its slide position
// in the area, its keys with their labels and the text cursor.
GUEST_FN(f_000f9c4c) {
    const u32 k = r0, renderer = r1;
    const float x = asf(r3), y = asf(stack_arg(sp, 0)), w = asf(stack_arg(sp, 1)), h = asf(stack_arg(sp, 2));
    Shared& s = shared();
    const float t = h * kHeightShare;
    const float top = y + (h - t) + (kEdge - s.slide) * t;
    s.rect[0] = to_int(x), s.rect[1] = to_int(top), s.rect[2] = to_int(w), s.rect[3] = to_int(t);
    f_000f93fc(k, renderer, fbits(x), fbits(top),
               StackArgs(sp, {fbits(x + w - kEdge), fbits(top + t - kEdge), 0}).sp);
    use_font(renderer, kb(k).font.ptr, sp);
    for (u32 key = 0; key < KEYS; ++key) {
        const float* r = s.keys[key];
        const float x0 = x + w * r[0], x1 = x + w * (r[0] + r[2]);
        const float y0 = top + t * r[1], y1 = top + t * (r[1] + r[3]);
        const u32 state = s32(key) == s.pressed ? 3 : (kCharacters[0][key] > 31 ? 1 : 2);
        f_000f93fc(k, renderer, fbits(x0), fbits(y0), StackArgs(sp, {fbits(x1), fbits(y1), state}).sp);
        const s8 code = key_byte(key);
        const float lx = kHeightShare * (x0 + x1), ly = kHeightShare * (y0 + y1);
        const char16_t* label = nullptr;
        switch (code) {
            case KEY_SHIFT:
                label = kShiftLabel;
                break;
            case KEY_DELETE:
                label = kDeleteLabel;
                break;
            case KEY_PAGE:
                label = s.page == 1 ? kPageLetters : kPageDigits;
                break;
            case KEY_DONE:
                label = kDoneLabel;
                break;
            default:
                break;
        }
        if (label) {
            draw_label(renderer, label, label_units(label), lx, ly, sp);
        } else {
            const char16_t unit = char16_t(u16(s16(code)));
            draw_label(renderer, &unit, 1, lx, ly, sp);
        }
    }
    const auto& kbd = kb(k);
    if (kbd.active && kbd.text && (to_int(g_blink) & 1) == 0) {
        const auto& text = ref<WString>(kbd.text);
        const float cx = text.end == text.begin ? float(kbd.field[0]) : kbd.bounds[0] + kbd.bounds[2];
        line(renderer, cx, float(kbd.field[1]), cx, float(kbd.field[1] + kbd.field[3]), sp);
    }
    return ret(k);
}

// Event (keyboard, event) -> consumed: touches on the keyboard press and type keys, touches on
// the field open it, touches elsewhere close it; updates slide it and apply the requests.
GUEST_FN(f_000fa66c) {
    const u32 k = r0;
    const auto& e = ref<UiInputEvent>(r1);
    Shared& s = shared();
    const bool active = kb(k).active;
    switch (e.kind) {
        case UiEventKind::Down:
            if (active && in_rect(s.rect, e.x, e.y)) {
                vcall(k, 13, 0, 0, 0, sp);
                s.pressed = s32(lo32(f_000f9344(k, u32(e.x), u32(e.y), 0, sp)));
                return ret(1);
            }
            if (in_rect(kb(k).field, e.x, e.y)) {
                vcall(k, 13, 0, 0, 0, sp);
                return ret(1);
            }
            vcall(k, 14, 0, 0, 0, sp);
            return ret(0);
        case UiEventKind::Move:
            if (!active || !in_rect(s.rect, e.x, e.y)) return ret(0);
            vcall(k, 13, 0, 0, 0, sp);
            s.pressed = s32(lo32(f_000f9344(k, u32(e.x), u32(e.y), 0, sp)));
            return ret(1);
        case UiEventKind::Up: {
            if (!active || !in_rect(s.rect, e.x, e.y)) return ret(0);
            vcall(k, 13, 0, 0, 0, sp);
            const s32 key = s32(lo32(f_000f9344(k, u32(e.x), u32(e.y), 0, sp)));
            if (key != -1) f_000fa558(k, u32(key), 0, 0, sp);
            s.pressed = -1;
            return ret(1);
        }
        case UiEventKind::Tick: {
            if (s.requests > 0) {
                s.target = kShown;
                set_entries_enabled(k, 0, sp);
                s.requests = 0;
            } else if (s.requests < 0) {
                s.target = kHidden;
                set_entries_enabled(k, 1, sp);
                s.requests = 0;
            }
            const float v = float(e.x) * kRate;
            if (s.target < 0.0f) {
                s.slide += v * kHideFactor;
                if (s.slide < 0.0f) s.slide = kFloor;
            } else {
                s.slide += 2.0f * v;
                if (!(s.slide < kShown)) s.slide = kShown;
            }
            g_blink += v;
            return ret(0);
        }
        default:
            return ret(0);
    }
}

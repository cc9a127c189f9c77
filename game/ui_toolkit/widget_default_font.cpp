// The screen layer's default UI font (one 14-point font, created on first use, held by a static
// holder of the static-object list), the binding menu's back-callback call, and the one-line
// virtual operations of the screen layer's classes.
#include "game/ui_toolkit/widget_default_font.h"

#include "game/core/kernel_types.h"
#include "game/render/renderer2d_types.h"
#include "game/ui_toolkit/bindings_support.h"
#include "game/ui_toolkit/callbacks.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr float DEFAULT_FONT_SIZE = 14.0f;
// The offset of the binding menu's back callback.
constexpr u32 MENU_BACK_CALLBACK = 444;

struct FontHolder {
    u32 vtable;
    u32 next;  // static-object list links
    u32 prev;
    SharedSlot font;  // +12
    u32 size_word;    // +24 the address of the font size the font was made with
};
static_assert(offsetof(FontHolder, font) == 12 && offsetof(FontHolder, size_word) == 24);

struct GuardedFontHolder {
    u32 guard;
    FontHolder holder;
};
GuardedFontHolder g_default_font;

const float kDefaultFontSize = DEFAULT_FONT_SIZE;

}  // namespace

// Destructor, deleting destructor, and the static list's let-go (the font goes).
GUEST_TABLE(vt_DefaultFontHolder, f_0030f0fc, f_0030ff34, f_0030faf8);

// The default font (the address of the holder's SharedPtr), made on first use. Before the text
// provider exists no font can be made: the holder stays empty and a later call makes it.
GUEST_FN(f_0030ebe8) {
    auto& g = g_default_font;
    if (!(g.guard & 1) && !lo32(f_00348200(0, 0, 0, 0, sp))) return ret(gaddr(&g.holder.font));
    if (!(g.guard & 1) && lo32(imp___cxa_guard_acquire(gaddr(&g.guard), 0, 0, 0, sp))) {
        SharedPtr temp{0, 0};
        f_00372860(gaddr(&temp), fbits(kDefaultFontSize), 0, 0, sp);
        f_003582a4(gaddr(&g.holder), 0, 0, 0, sp);
        g.holder.vtable = gaddr(vt_DefaultFontHolder);
        shared_copy(g.holder.font.ptr, temp);
        g.holder.size_word = gaddr(&kDefaultFontSize);
        imp___cxa_guard_release(gaddr(&g.guard), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&g.holder), guest_word_value(GuestWord(f_0030f0fc)), 0, 0, sp);
        shared_release(temp, sp);
    }
    return ret(gaddr(&g.holder.font));
}

u32 default_ui_font(u32 sp) { return ref<u32>(lo32(f_0030ebe8(0, 0, 0, 0, sp))); }

// The binding menu's back callback (menu, a, b); without one installed nothing is called.
GUEST_FN(f_0030eab4) {
    const auto& back = ref<CallbackHolder>(r0 + MENU_BACK_CALLBACK);
    if (!back.manager) return ret(0);
    return callback_invoke(back, r1, r2, 0, sp);
}

// ---- one-line operations ----

GUEST_FN(f_0030eaa4) { return ret(0); }
GUEST_FN(f_0030eaac) { return ret(1); }
GUEST_FN(f_0030ead0) { return ret(ref<u32>(r0)); }
GUEST_FN(f_0030ead8) { return ret(ref<u32>(r0)); }
GUEST_FN(f_00308ad0) { return ret(r0, r1); }
GUEST_FN(f_0030eb3c) { return ret(r0, r1); }
GUEST_FN(f_0030eb40) { return ret(r0, r1); }
GUEST_FN(f_0030eb44) { return ret(r0, r1); }
GUEST_FN(f_0030eba8) { return ret(r0, r1); }

// Release of an object held at +16: its slot 1 with the two further arguments, then +16 := 0.
GUEST_FN(f_0030eb48) {
    if (const u32 held = ref<u32>(r0 + 16)) vcall(held, 1, r1, r2, 0, sp);
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}
GUEST_FN(f_0030eb78) { return f_0030eb48(r0, r1, r2, r3, sp); }

// Deleting destructors of classes with nothing to destroy.
GUEST_FN(f_0030ebac) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_0030ebc0) { return f_0030ebac(r0, 0, 0, 0, sp); }
GUEST_FN(f_0030ebd4) { return f_0030ebac(r0, 0, 0, 0, sp); }

void renderer_use_default_font(u32 renderer, u32 sp) {
    const auto& font = ref<SharedPtr>(lo32(f_0030ebe8(0, 0, 0, 0, sp)));
    // The font of the renderer's top state entry.
    auto& current = ref<Renderer2DState>(ref<Renderer2D>(renderer).states.end - sizeof(Renderer2DState)).font;
    if (current.obj == font.obj) return;
    SharedPtr copy{0, 0};
    shared_copy(copy, font);
    std::swap(copy, current);
    shared_release(copy, sp);
}

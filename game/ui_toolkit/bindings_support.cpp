// Host helpers of the named bindings: strings, shared pointers and allocation.
#include "game/ui_toolkit/bindings_support.h"

#include "game/core/kernel_types.h"
#include "game/ui_toolkit/bindings_layout.h"
#include "protos.h"

void wstring_from(WString& s, const char16_t* text, u32 sp) {
    u32 n = 0;
    while (text[n]) n++;
    // The end address leaves out the terminator: for "bindings" n stops at 8, so the range spans
    // 16 bytes.
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&s), gaddr(text), gaddr(text + n), 0, sp);
}

// The length comes from size(), so a zero unit inside the text does not cut it short.
void wstring_from(WString& s, const std::u16string& text, u32 sp) {
    f_00348210(gaddr(&s.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&s), gaddr(text.data()), gaddr(text.data() + text.size()), 0, sp);
}

void wstring_copy(WString& dst, const WString& src, u32 sp) {
    // The allocator words go in before the range is built. Whatever dst held is overwritten
    // without being freed, so a live string must go through wstring_assign instead.
    dst.alloc[0] = src.alloc[0];
    dst.alloc[1] = src.alloc[1];
    f_0003dbb0(gaddr(&dst), src.begin, src.end, 0, sp);
}

void wstring_assign(WString& dst, const WString& src, u32 sp) {
    // Assigning a string to itself is skipped, as the source range would be dst's own buffer.
    if (&dst != &src) f_000470b0(gaddr(&dst), src.begin, src.end, 0, sp);
}

void wstring_free(WString& s, u32 sp) { f_00048dc4(gaddr(&s), 0, 0, 0, sp); }

std::u16string wstring_text(const WString& s) {
    if (!s.begin) return {};
    return std::u16string(ptr<char16_t>(s.begin), wstring_length(s));
}

void shared_make_empty(SharedPtr& p, u32 sp) { f_00388350(gaddr(&p), 0, 0, 0, sp); }

void shared_make_owning(SharedPtr& p, u32 obj, u32 block_vtable, u32 sp) {
    make_shared_handle(gaddr(&p), obj, block_vtable, sp);
}

void shared_weak_release(u32 ctrl, u32 sp) {
    // atomic_dec gives the count before the drop: 2 leaves one holder and returns, 1 was the last.
    if (atomic_dec(ctrl + 8) != 1) return;
    vcall(ctrl, 0, 0, 0, 0, sp);
    f_0027e660(ctrl, 0, 0, 0, sp);
}

u32 default_allocate(u32 size, u32 sp) {
    const u32 allocator = lo32(f_0036fd50(0, 0, 0, 0, sp));
    return gallocator_aligned(allocator, size, 0, 0, 4, 0, sp);
}

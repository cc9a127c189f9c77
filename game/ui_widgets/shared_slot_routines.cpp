// Container routines of widget data: the allocation entry points, insertion into vectors of words,
// of 12-byte element references (one routine per release instance) and of text-choice entries,
// copy construction and assignment of element-reference vectors, a shared-pointer reset and the
// dispose operations of two owned records.
#include <cstring>

#include "game/core/sync_types.h"
#include "game/core/types.h"
#include "game/system/text/wstring.h"
#include "game/ui_widgets/widget_shared.h"
#include "guest_data.h"
#include "protos.h"

namespace {

using Release = uint64_t (*)(u32, u32, u32, u32, u32);
constexpr u32 REF = sizeof(SharedSlot);
constexpr u32 CHOICE = 24;  // {id, WString}

u32 new_storage(u32 bytes, const char* what, u32 sp) {
    const u32 block = lo32(f_000dbdb4(bytes, 0, 0, 0, sp));
    if (!block) widgetshared::out_of_memory(what);
    return block;
}

// The element operations of one vector type.
struct Element {
    u32 size;
    void (*construct)(u32 dst, u32 src, u32 sp);
    void (*assign)(u32 dst, u32 src, Release release, u32 sp);
    void (*destroy)(u32 at, Release release, u32 sp);
};

void ref_construct(u32 dst, u32 src, u32) {
    widgetshared::copy(ref<SharedSlot>(dst).ptr, ref<SharedSlot>(src).ptr);
}
void ref_assign(u32 dst, u32 src, Release release, u32 sp) {
    auto& d = ref<SharedSlot>(dst).ptr;
    const auto& s = ref<SharedSlot>(src).ptr;
    if (d.obj == s.obj) return;
    SharedPtr old;
    widgetshared::copy(old, s);
    std::swap(old, d);
    release(gaddr(&old), 0, 0, 0, sp);
}
void ref_destroy(u32 at, Release release, u32 sp) { release(at, 0, 0, 0, sp); }

void word_construct(u32 dst, u32 src, u32) { ref<u32>(dst) = ref<u32>(src); }
void word_assign(u32 dst, u32 src, Release, u32) { ref<u32>(dst) = ref<u32>(src); }
void word_destroy(u32, Release, u32) {}

void choice_construct(u32 dst, u32 src, u32 sp) {
    ref<u32>(dst) = ref<u32>(src);
    auto& d = ref<WString>(dst + 4);
    const auto& s = ref<WString>(src + 4);
    d.alloc[0] = s.alloc[0];
    d.alloc[1] = s.alloc[1];
    f_0003dbb0(dst + 4, s.begin, s.end, 0, sp);
}
void choice_assign(u32 dst, u32 src, Release, u32 sp) {
    ref<u32>(dst) = ref<u32>(src);
    f_000470b0(dst + 4, ref<WString>(src + 4).begin, ref<WString>(src + 4).end, 0, sp);
}
void choice_destroy(u32 at, Release, u32 sp) { f_00048dc4(at + 4, 0, 0, 0, sp); }

constexpr Element kRef{REF, ref_construct, ref_assign, ref_destroy};
constexpr Element kWord{4, word_construct, word_assign, word_destroy};
constexpr Element kChoice{CHOICE, choice_construct, choice_assign, choice_destroy};

// Insert one element before a position. A full vector moves to storage for twice its count (one
// when empty); without memory for it the run ends rather than losing the element. Otherwise the
// run from the position moves back one place; a value inside that run is read where it moved.
void insert(u32 vector, u32 pos, u32 value, const Element& el, Release release, u32 sp) {
    auto& v = ref<ObjectVector>(vector);
    const u32 n = el.size;
    if (v.end == v.cap_end) {
        const u32 count = (v.end - v.begin) / n;
        const u32 fresh_count = count ? 2 * count : 1;
        const u32 fresh = new_storage(fresh_count * n, "widget vector storage", sp);
        u32 out = fresh;
        for (u32 a = v.begin; a != pos; a += n, out += n) el.construct(out, a, sp);
        el.construct(out, value, sp);
        out += n;
        for (u32 a = pos; a != v.end; a += n, out += n) el.construct(out, a, sp);
        for (u32 a = v.begin; a != v.end; a += n) el.destroy(a, release, sp);
        if (v.begin) f_0027e644(v.begin, 0, 0, 0, sp);
        v.begin = fresh;
        v.end = out;
        v.cap_end = fresh + fresh_count * n;
        return;
    }
    if (pos == v.end) {
        el.construct(v.end, value, sp);
        v.end += n;
        return;
    }
    if (value >= pos && value < v.end) value += n;
    el.construct(v.end, v.end - n, sp);
    for (u32 a = v.end - n; a > pos; a -= n) el.assign(a, a - n, release, sp);
    v.end += n;
    el.assign(pos, value, release, sp);
}

}  // namespace

// Operator new with flags 0 (byte count), and the form with an unused first argument.
GUEST_FN(f_000dbdb4) { return f_0027e7c4(r0, 0, 0, 0, StackArgs(sp, {0, 0}).sp); }
GUEST_FN(f_000dbde0) { return f_000dbdb4(r1, 0, 0, 0, sp); }

// Releases of element references whose objects are deleted through slot 1.
GUEST_FN(f_000d90fc) { return widgetshared::release(r0, 1, sp), ret(r0); }
GUEST_FN(f_000d9310) { return widgetshared::release(r0, 1, sp), ret(r0); }

// Insert one element before a position (vector, position, address of the value).
GUEST_FN(f_000dbde8) { return insert(r0, r1, r2, kWord, nullptr, sp), ret(r0); }
GUEST_FN(f_000dbfcc) { return insert(r0, r1, r2, kRef, f_000d90fc, sp), ret(r0); }
GUEST_FN(f_000dc328) { return insert(r0, r1, r2, kRef, f_000d9310, sp), ret(r0); }
GUEST_FN(f_000dfed0) { return insert(r0, r1, r2, kRef, f_00068d74, sp), ret(r0); }
GUEST_FN(f_000e07c4) { return insert(r0, r1, r2, kChoice, nullptr, sp), ret(r0); }

// Copy construction of an element-reference vector (destination, source): storage for exactly
// the source's size.
GUEST_FN(f_000de66c) {
    auto& d = ref<ObjectVector>(r0);
    const auto& s = ref<ObjectVector>(r1);
    const u32 bytes = s.end - s.begin;
    d.begin = d.end = d.cap_end = 0;
    if (!bytes) return ret(r0);
    d.begin = d.end = new_storage(bytes, "widget vector storage", sp);
    d.cap_end = d.begin + bytes;
    for (u32 a = s.begin; a != s.end; a += REF, d.end += REF) ref_construct(d.end, a, sp);
    return ret(r0);
}

// Copy assignment of element-reference vectors (destination, source).
GUEST_FN(f_000dfb2c) {
    if (r0 == r1) return ret(r0);
    auto& d = ref<ObjectVector>(r0);
    const auto& s = ref<ObjectVector>(r1);
    const u32 bytes = s.end - s.begin;
    if (bytes > d.cap_end - d.begin) {
        const u32 fresh = lo32(f_000dbde0(0, bytes, 0, 0, sp));
        if (!fresh) widgetshared::out_of_memory("widget vector storage");
        for (u32 i = 0; i < bytes; i += REF) ref_construct(fresh + i, s.begin + i, sp);
        for (u32 a = d.begin; a != d.end; a += REF) f_00068d74(a, 0, 0, 0, sp);
        if (d.begin) f_0027e644(d.begin, 0, 0, 0, sp);
        d.begin = fresh;
        d.end = d.cap_end = fresh + bytes;
    } else if (d.end - d.begin >= bytes) {
        for (u32 i = 0; i < bytes; i += REF) ref_assign(d.begin + i, s.begin + i, f_00068d74, sp);
        for (u32 a = d.begin + bytes; a != d.end; a += REF) f_00068d74(a, 0, 0, 0, sp);
        d.end = d.begin + bytes;
    } else {
        const u32 held = d.end - d.begin;
        for (u32 i = 0; i < held; i += REF) ref_assign(d.begin + i, s.begin + i, f_00068d74, sp);
        for (u32 i = held; i < bytes; i += REF) ref_construct(d.begin + i, s.begin + i, sp);
        d.end = d.begin + bytes;
    }
    return ret(r0);
}

// The owning block of a reset shared pointer (it holds nothing).
GUEST_TABLE(vt_ResetBlock, f_00380830, f_00380898, f_000d8450);

// Reset (shared pointer): a held object is let go and the pointer keeps a fresh owning block.
GUEST_FN(f_000de72c) {
    auto& p = ref<SharedPtr>(r0);
    if (!p.obj) return ret(r0);
    SharedPtr old = widgetshared::make_owning(0, gaddr(vt_ResetBlock), sp);
    std::swap(old, p);
    f_00065858(gaddr(&old), 0, 0, 0, sp);
    return ret(r0);
}

// Dispose of a record of two counted objects (owning block).
GUEST_FN(f_000dcd50) {
    if (const u32 record = ref<u32>(r0 + 16)) {
        if (ref<u32>(record + 4)) f_0003da64(ref<u32>(record + 4), 0, 0, 0, sp);
        if (ref<u32>(record)) f_0003da64(ref<u32>(record), 0, 0, 0, sp);
        f_0027e660(record, 0, 0, 0, sp);
    }
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}

// Dispose of a record {counted object, +12 string, +32 callback holder} (owning block).
GUEST_FN(f_000dd060) {
    if (const u32 record = ref<u32>(r0 + 16)) {
        f_000d7cc8(record + 32, 0, 0, 0, sp);
        f_00048dc4(record + 12, 0, 0, 0, sp);
        if (ref<u32>(record)) f_0003da64(ref<u32>(record), 0, 0, 0, sp);
        f_0027e660(record, 0, 0, 0, sp);
    }
    ref<u32>(r0 + 16) = 0;
    return ret(r0);
}

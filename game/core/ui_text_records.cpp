// Text-holding records of the user-interface layer: the record with a WString and its derived
// record, two callback-or-notify operations, destructors of text- and reference-holding classes,
// the reader of a text value from a data document, and a composite screen object.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/text/string_types.h"
#include "guest_data.h"
#include "protos.h"

extern u32 vt_EmptyControlBlock[];

namespace {

constexpr u32 VALUE_TYPE_TEXT = 13;
constexpr u32 CHILD_NODE_SIZE = 48;

// Names of the two notifications and the element the composite screen looks up.
const char16_t kChangedName[] = u"TextChanged";     // 11 characters
const char16_t kSubmittedName[] = u"TextAccepted";  // 12 characters
const char16_t kContentElement[] = u"content";
// The fixed item passed to a bound callback.
u32 g_callback_item;

static_assert(sizeof(kChangedName) / 2 - 1 == 11 && sizeof(kSubmittedName) / 2 - 1 == 12);

// A notification offered to a handler chain: its name and a copy of the object's text.
struct TextNotification {
    u32 name;
    WStringWords text;
};

u32 text_end(u32 text) {
    while (ref<u16>(text)) text += 2;
    return text;
}

void free_wstring(WStringWords& s, u32 sp) {
    if (s.begin && s.cap - s.begin > 3) f_00348290(gaddr(&s.alloc), s.begin, s.cap - s.begin, 0, sp);
}

// Callback holder bound: its invoker with (storage, argument, item); otherwise the notification.
u64 callback_or_notify(u32 object, u32 holder_word, u32 argument, const char16_t* name, u32 sp) {
    const u32 holder = object + 4 * holder_word;
    const u32 manager = ref<u32>(holder);
    if (manager) {
        const u32 invoker = ref<u32>((manager & ~1u) + 4);
        return call_ind(invoker, holder + 4, argument, gaddr(&g_callback_item), 0, sp);
    }
    TextNotification n;
    n.name = gaddr(name);
    f_00348210(gaddr(&n.text.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&n.text), ref<u32>(object + 56), ref<u32>(object + 60), 0, sp);
    const u64 result = f_00334940(object, gaddr(&n), argument, 0, sp);
    free_wstring(n.text, sp);
    return result;
}

// Destructor of a class with a WString in words 2 to 6.
u64 destroy_text_holder(u32 object, u32 vtable, u32 sp) {
    ref<u32>(object) = vtable;
    free_wstring(ref<WStringWords>(object + 8), sp);
    return ret(object);
}

}  // namespace

GUEST_TABLE(vt_TextRecord, f_00288408, f_00373014);
GUEST_TABLE(vt_TextRecordDerived, f_00288408, f_00373014);
GUEST_TABLE(vt_TextHolderA, f_0034520c, f_003451b8);
GUEST_TABLE(vt_TextHolderB, f_00346c78, f_00346c24);
GUEST_TABLE(vt_ThreeLevel, f_00347820, f_00347918);
GUEST_TABLE(vt_CompositeScreen, f_00288408, f_00373014);

// Text-holding record (record).
GUEST_FN(f_00346464) {
    f_003348f4(r0, 0, 0, 0, sp);
    ref<u32>(r0) = gaddr(vt_TextRecord);
    for (u32 w : {4u, 5u, 6u, 8u, 9u, 10u, 11u, 12u, 13u, 19u, 20u, 21u, 22u}) ref<u32>(r0 + 4 * w) = 0;
    auto& text = ref<WStringWords>(r0 + 56);
    text.begin = text.end = gaddr(g_wstring_empty);
    text.cap = text.begin + 2;
    f_00348210(gaddr(&text.alloc), 0, 0, 0, sp);
    return ret(r0);
}

// Derived record (record, id, second id).
GUEST_FN(f_00346524) {
    f_00346464(r0, 0, 0, 0, sp);
    ref<u32>(r0) = gaddr(vt_TextRecordDerived);
    ref<u8>(r0 + 92) = u8(r1);
    ref<u8>(r0 + 93) = u8(r2);
    ref<u32>(r0 + 96) = 0;
    ref<u32>(r0 + 100) = 0;
    ref<u32>(r0 + 104) = 0xFFFFFFFFu;
    for (u32 i = 0; i < 4; i++) ref<u16>(r0 + 116 + 2 * i) = 0;
    return ret(r0);
}

// Text value from a data document (document, -, -, pointer to the entry index; stack: pointer
// to the value's type word, target text): 1 for a text value, else 0.
GUEST_FN(f_00344d98) {
    const u32 type_ptr = stack_arg(sp, 0), target = stack_arg(sp, 1);
    if (ref<u32>(type_ptr) != VALUE_TYPE_TEXT) return ret(0);
    WStringWords tmp{};
    f_00348210(gaddr(&tmp.alloc), 0, 0, 0, sp);
    f_0033a628(gaddr(&tmp), r0, ref<u16>(r3), type_ptr, sp);
    f_000470b0(target, tmp.begin, tmp.end, 0, sp);
    free_wstring(tmp, sp);
    return ret(1);
}

// Callback or notification (object, argument): holder in word 26.
GUEST_FN(f_003450ec) { return callback_or_notify(r0, 26, r1, kChangedName, sp); }
// The same with the holder in word 29 and the object's word 23 as the argument.
GUEST_FN(f_00346b44) { return callback_or_notify(r0, 29, ref<u32>(r0 + 92), kSubmittedName, sp); }

// Destructors of two classes with a WString in words 2 to 6; the deleting forms free the object.
GUEST_FN(f_0034520c) { return destroy_text_holder(r0, gaddr(vt_TextHolderA), sp); }
GUEST_FN(f_00346c78) { return destroy_text_holder(r0, gaddr(vt_TextHolderB), sp); }
GUEST_FN(f_003451b8) {
    f_0034520c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00346c24) {
    f_00346c78(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Destructor of a three-level class: the text in words 14 to 18, the shared references of the
// vector in words 4 to 6, then the circular list whose head node is word 2.
GUEST_FN(f_00347820) {
    ref<u32>(r0) = gaddr(vt_ThreeLevel);
    free_wstring(ref<WStringWords>(r0 + 56), sp);
    auto& v = ref<WordArray>(r0 + 16);
    for (u32 a = v.begin; a < v.end; a += 12) release_shared_ptr(a + 4, sp);
    if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp);
    const u32 head = ref<u32>(r0 + 8);
    if (head) {
        for (u32 n = ref<u32>(head); n != head;) {
            const u32 next = ref<u32>(n);
            release_shared_ptr(n + 8, sp);
            f_0027e660(n, 0, 0, 0, sp);
            n = next;
        }
        f_0027e660(head, 0, 0, 0, sp);
    }
    return ret(r0);
}
GUEST_FN(f_00347918) {
    f_00347820(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Composite screen constructor (screen object, argument).
GUEST_FN(f_00346df4) {
    u32 block = lo32(f_0027e7c4(16, 0, 0, 0, StackArgs(sp, {0, 0}).sp));
    if (block) {
        ref<u32>(block) = gaddr(vt_EmptyControlBlock);
        ref<u32>(block + 4) = 1;
        ref<u32>(block + 8) = 1;
        ref<u32>(block + 12) = 0x10;
    }
    SharedPtr temp{0, block};
    f_0033514c(r0, gaddr(&temp), r1, 0, sp);
    release_shared_ptr(gaddr(&temp), sp);
    ref<u32>(r0) = gaddr(vt_CompositeScreen);

    const u32 allocator = lo32(f_0036fd50(0, 0, 0, 0, sp));
    u32 child = lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, CHILD_NODE_SIZE, 0, 0, StackArgs(sp, {4, 0}).sp));
    if (child) child = lo32(f_00380ae8(child, 0, 0, 0, sp));
    ref<u32>(r0 + 36) = child;
    ref<u32>(r0 + 40) = 0;
    // Without the child there is nothing to hold or to look an element up in.
    if (!child) return ret(r0);
    u32 child_block = lo32(f_0027e8e8(20, 0, 0, 0, sp));
    if (child_block) {
        ref<u32>(child_block) = gaddr(vt_EmptyControlBlock);
        ref<u32>(child_block + 4) = 1;
        ref<u32>(child_block + 8) = 1;
        ref<u32>(child_block + 12) = 0x8014;
        ref<u32>(child_block + 16) = child;
    }
    ref<u32>(r0 + 40) = child_block;

    u32 aux[4] = {};
    f_00347178(gaddr(aux), 0, 0, 0, sp);
    WStringWords name;
    f_00348210(gaddr(&name.alloc), 0, 0, 0, sp);
    f_0003dbb0(gaddr(&name), gaddr(kContentElement), text_end(gaddr(kContentElement)), 0, sp);
    SharedPtr found{0, 0};
    vcall(child, 3, gaddr(&found), gaddr(&name), gaddr(aux), sp);
    SharedPtr copy = found;
    if (copy.ctrl) {
        ref<s32>(copy.ctrl + 4)++;
        ref<s32>(copy.ctrl + 8)++;
    }
    f_00335040(r0, gaddr(&copy), 0, 0, sp);
    release_shared_ptr(gaddr(&copy), sp);
    release_shared_ptr(gaddr(&found), sp);
    free_wstring(name, sp);
    return ret(r0);
}

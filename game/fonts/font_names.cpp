// Font name strings: the full and family names the text engine asks each face for, from the sfnt
// 'name' table (as 8-bit or UTF-16 text, whichever the record holds) or from the format back-ends,
// kept in the instance until the next query.
#include <csetjmp>
#include <cstring>

#include "game/fonts/scaler_types.h"
#include "threads.h"

namespace {

constexpr u32 TAG_NAME = sfnt_tag('n', 'a', 'm', 'e');

// Looks for the first record that matches platform, encoding, language and name id. At most one
// output is set; a missing table or no match leaves both at 0. The text is allocated from the
// font's memory and passes to the caller.
void read_name_table(u32 font, u32 language, u32 name_id, u32 out8, u32 out16, u32 sp) {
    ref<u32>(out8) = 0;
    ref<u32>(out16) = 0;
    const ScalerFont& f = ref<ScalerFont>(font);
    const u32 e = scaler::find_table(font, TAG_NAME, sp);
    if (!e) return;
    const SfntTableEntry entry = ref<SfntTableEntry>(e);
    const u32 memory = f.memory;
    const u32 s = scaler::open_sub(memory, f.stream, entry.offset, entry.length, sp);
    // The table's first 16-bit field is read only to move past it.
    scaler::read_u16(s, sp);
    const u32 count = scaler::read_u16(s, sp);
    const u32 strings = scaler::read_u16(s, sp);
    for (u32 k = 0; k < count; k++) {
        const u32 at = scaler::tell(s, sp);
        const s16 platform = scaler::read_s16(s, sp);
        const s16 encoding = scaler::read_s16(s, sp);
        const u32 lang = scaler::read_u16(s, sp);
        const u32 id = scaler::read_u16(s, sp);
        if (platform != f.requestedPlatform || encoding != s16(f.requestedEncoding) ||
            lang != (language & 0xFFFF) || id != (name_id & 0xFFFF)) {
            // Records are 12 bytes and 8 have been read, so the seek skips length and offset. From
            // a record at 6 the next is at 18.
            scaler::seek(s, at + 12, sp);
            continue;
        }
        const u32 length = scaler::read_u16(s, sp);
        const u32 offset = scaler::read_u16(s, sp);
        const u32 start = strings + offset;
        scaler::seek(s, start, sp);
        bool wide;
        if (f.requestedPlatform == 1) {
            wide = false;
        } else if (f.requestedPlatform == 3) {
            wide = true;
        } else if (length & 1) {
            // For other platforms the bytes decide. An odd length cannot be whole 16-bit units;
            // otherwise a zero among the first 10 bytes means UTF-16. Bytes 00 41 00 72 are wide,
            // 41 72 are not, and an empty string counts as 8-bit.
            wide = false;
        } else {
            u8 head[10];
            const u32 n = length < 10 ? length : 10;
            scaler::read_bytes(s, gaddr(head), s32(n), sp);
            wide = std::memchr(head, 0, n) != nullptr;
            // The probe above moved the stream, so it returns to the start of the string.
            scaler::seek(s, start, sp);
        }
        if (!wide) {
            const u32 text = scaler::tracked_alloc(memory, length + 2, sp);
            scaler::read_bytes(s, text, s32(length), sp);
            ref<u8>(text + length) = 0;
            ref<u8>(text + length + 1) = 0;
            ref<u32>(out8) = text;
        } else {
            // A length of 8 gives 4 units and a 10-byte block, the last unit being the terminator.
            const u32 units = (length + 1) / 2;
            const u32 text = scaler::tracked_alloc(memory, 2 * (units + 1), sp);
            for (u32 u = 0; u < units; u++) ref<u16>(text + 2 * u) = scaler::read_u16(s, sp);
            ref<u16>(text + 2 * units) = 0;
            ref<u32>(out16) = text;
        }
        break;
    }
    scaler::close_stream(s, sp);
}

void query(u32 instance, u32 language, u32 name_id, u32 sp) {
    ScalerInstance& inst = ref<ScalerInstance>(instance);
    const u32 memory = inst.memory;
    scaler::tracked_free(memory, inst.nameText, sp);
    scaler::tracked_free(memory, inst.nameTextWide, sp);
    // Cleared before the new lookup: if that raises, the fields must not keep freed addresses,
    // which the next query would free again.
    inst.nameText = inst.nameTextWide = 0;
    const ScalerFont& f = ref<ScalerFont>(inst.font);
    if (f.type1) {
        inst.nameText = lo32(f_0040cf00(f.type1, language, name_id, 0, sp));
    } else if (f.cff && f.cffLength == 0) {
        inst.nameText = lo32(f_0040972c(f.cff, language, name_id, 0, sp));
    } else if (f.pfr) {
        inst.nameText = lo32(f_003fe820(f.pfr, language, name_id, 0, sp));
    } else {
        // The fifth argument travels on the guest stack. Both outputs are addresses of instance
        // fields, so the reader stores its result there directly.
        StackArgs a(sp, {instance + u32(offsetof(ScalerInstance, nameTextWide))});
        f_003eea78(inst.font, language, name_id, instance + offsetof(ScalerInstance, nameText), a.sp);
    }
}

}  // namespace

// Read the 'name' table: font, language, name id, 8-bit out, [sp] UTF-16 out.
GUEST_FN(f_003eea78) {
    read_name_table(r0, r1, r2, r3, stack_arg(sp, 0), sp);
    return ret(0);
}

// Name query (public): instance, language, name id, error variable.
GUEST_FN(f_003df35c) {
    const u32 instance = r0, error = r3;
    const u32 memory = ref<ScalerInstance>(instance).memory;
    if (error) ref<s32>(error) = 0;
    scaler::set_active(memory);
    if (const int code = setjmp(guest_jmp_arm(scaler::jump_buffer(memory)))) {
        scaler::caught(memory, error, code, sp);
        return ret(0);
    }
    query(instance, r1, r2, sp);
    scaler::disarm(memory);
    // The return value is 0 either way; callers find the text in the instance's two name fields.
    return ret(0);
}

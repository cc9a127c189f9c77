// Reading a loaded record package: the handle of its first root, fields found by name through
// the instance's layout or class and checked against the kind and type the reader expects, the
// typed reads of single values, arrays of values or embedded records, and arrays of references
// to other instances.
//
// A field whose bytes run past its instance's data reads as missing: every read takes its bytes
// through the instance's memory stream, which never passes the instance's slice of the block.
#include <cstring>

#include "game/core/log_types.h"
#include "game/docs/record_types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 STREAM_READ = 3, STREAM_SEEK = 5;
constexpr u32 SEEK_START = 0;
constexpr u32 ALLOC_SLOT_PLAIN = 2;
constexpr u32 TYPE_U16 = 4, TYPE_S32 = 5, TYPE_U32 = 6, TYPE_BOOL = 9, TYPE_F32 = 11, TYPE_STRING = 14;

// Set once the first missing field of the run has been reported.
u8 g_missing_reported = 0;

RecordInstance& inst(u32 x) { return ref<RecordInstance>(x); }

// The key copied into a temporary and dropped, as the reports do.
void key_copy_dropped(u32 key, u32 sp) {
    const auto& k = ref<WString>(key);
    WString copy{};
    copy.alloc[0] = k.alloc[0];
    copy.alloc[1] = k.alloc[1];
    f_0003dbb0(gaddr(&copy), k.begin, k.end, 0, sp);
    f_00048dc4(gaddr(&copy), 0, 0, 0, sp);
}

u32 fixed_size(const RecordInstance& x) {
    if (x.layout) return ref<RecordLayout>(x.layout).fixed_size;
    if (x.record_class) return ref<RecordClass>(x.record_class).fixed_size;
    return 0;
}

// Reads `n` bytes of the field the instance's stream was sought to; false when fewer arrive.
bool read_here(u32 instance, u32 dst, u32 n, u32 sp) {
    return lo32(vcall(instance + offsetof(RecordInstance, stream), STREAM_READ, dst, n, 0, sp)) == n;
}

// The value bytes of a single-value field of `type` (0 when missing, mismatched or cut short).
bool value_of(u32 handle, u32 key, u32 type, u32 dst, u32 n, u32 sp) {
    const u32 x = ref<RecordHandle>(handle).instance;
    if (!x || !lo32(f_00340520(x, key, FIELD_VALUE, type, sp))) return false;
    return read_here(x, dst, n, sp);
}

// {relative offset, count} of an array field the stream was sought to.
bool array_header(u32 instance, u32& offset, u32& count, u32 sp) {
    u32 words[2] = {0, 0};
    if (!read_here(instance, gaddr(words), 8, sp)) return false;
    offset = words[0];
    count = words[1];
    return true;
}

// The handle {package, control block with one more use and weak count, instance} of the
// instance of a 1-based index (none for 0 or past the instances).
RecordHandle handle_for(const RecordHandle& from, u32 index) {
    const auto& p = ref<RecordPackage>(from.package);
    const u32 n = (p.instances.end - p.instances.begin) / 4;
    RecordHandle h{from.package, from.ctrl, 0,
                   index >= 1 && index <= n ? ref<u32>(p.instances.begin + 4 * (index - 1)) : 0};
    return h;
}

// Reference lists; `class_name` 0 keeps every entry.
u64 references(u32 result, u32 handle, u32 key, u32 class_name, u32 sp) {
    ref<RecVector>(result) = {0, 0, 0, 0};
    const auto& h = ref<RecordHandle>(handle);
    const u32 x = h.instance;
    if (!x || !lo32(f_00340520(x, key, FIELD_REFS, 0, sp))) return ret(result);
    u32 offset = 0, count = 0;
    if (!array_header(x, offset, count, sp)) return ret(result);
    const u32 adapter = x + offsetof(RecordInstance, adapter);
    const u64 start = u64(offset) + fixed_size(inst(x));
    if (start > inst(x).data_size) return ret(result);
    f_003248bc(adapter, u32(start), SEEK_START, 0, sp);
    for (u32 i = 0; i < count; i++) {
        u32 index = 0;
        if (lo32(f_00324884(adapter, gaddr(&index), 4, 0, sp)) != 4) break;  // the list ends with the data
        RecordHandle target = handle_for(h, index);
        if (class_name) {
            if (!target.instance || !inst(target.instance).record_class) continue;
            const auto& name = ref<WString>(record_class_name(inst(target.instance).record_class, sp));
            if (!record_key_equal(name, ref<WString>(class_name))) continue;
        }
        const auto& v = ref<RecVector>(result);
        f_003426d0(result, v.end, gaddr(&target), 0, sp);
    }
    return ret(result);
}

}  // namespace

// ==== field lookup and arrays ====

// Field lookup (instance, key, expected kind or 0, expected type or 0): the field's description
// with the instance's stream at the field, or 0.
GUEST_FN(f_00340520) {
    const auto& x = inst(r0);
    u32 candidate = 0;
    bool decided = false;
    if (x.layout) {
        RecFound found{};
        f_0033fcd8(gaddr(&found), x.layout, r1, 0, sp);
        if (found.node && found.node != REC_BUCKET_END) {
            if (ref<RecFieldNode>(found.node).value.flags == FIELD_ABSENT) return ret(0);
            candidate = found.node + offsetof(RecFieldNode, value);
            decided = true;
        }
    }
    if (!decided && x.record_class) candidate = lo32(f_0033fe78(x.record_class, r1, 0, 0, sp));
    if (!candidate) {
        if (!g_missing_reported) {
            g_missing_reported = 1;
            key_copy_dropped(r1, sp);
            f_0033f938(0, 0, 0, 0, sp);
        }
        return ret(0);
    }
    // Class entries carry {offset, kind, type}; layout entries add the flags.
    const auto& f = ref<RecordClassField>(candidate);
    if ((r2 && r2 != f.kind) || (r3 && r3 != f.type)) {
        key_copy_dropped(r1, sp);
        f_0033f938(0, 0, 0, 0, sp);
        return ret(0);
    }
    vcall(r0 + offsetof(RecordInstance, stream), STREAM_SEEK, f.offset, SEEK_START, 0, sp);
    return ret(candidate);
}

// Open an array (view, handle, load flag, key; stack: expected kind, expected type).
GUEST_FN(f_0034065c) {
    auto& view = ref<RecordArrayView>(r0);
    view = {0, 0, 0, 0, 0};
    const u32 x = ref<RecordHandle>(r1).instance;
    if (!x) return ret(r0);
    const u32 field = lo32(f_00340520(x, r3, stack_arg(sp, 0), stack_arg(sp, 1), sp));
    if (!field) return ret(r0);
    u32 offset = 0, count = 0;
    if (!array_header(x, offset, count, sp)) return ret(r0);
    const auto& f = ref<RecordClassField>(field);
    const u32 size = f.kind == FIELD_RECORDS ? f.type : record_value_size(f.type);
    // The elements must lie inside the instance's data.
    const u64 start = u64(offset) + fixed_size(inst(x));
    const u64 bytes = u64(count) * size;
    if (start + bytes > inst(x).data_size) return ret(r0);
    view = {field, count, size, offset, 0};
    if (!r2) return ret(r0);
    const u32 adapter = x + offsetof(RecordInstance, adapter);
    f_003248bc(adapter, u32(start), SEEK_START, 0, sp);
    const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp));
    const u32 block = lo32(vcall(allocator, ALLOC_SLOT_PLAIN, u32(bytes) + 4, 0, 0, sp));
    if (!block) {
        view = {0, 0, 0, 0, 0};
        return ret(r0);
    }
    store32(block, u32(bytes));
    view.data = block + 4;
    f_00324884(adapter, view.data, u32(bytes), 0, sp);
    return ret(r0);
}

// Read the first n elements of an unloaded array (handle, view, destination, n).
GUEST_FN(f_0034110c) {
    const auto& view = ref<RecordArrayView>(r1);
    const u32 x = ref<RecordHandle>(r0).instance;
    if (!x || !view.field || s32(r3) < 0 || s32(r3) > s32(view.count)) return ret(0);
    const u32 adapter = x + offsetof(RecordInstance, adapter);
    f_003248bc(adapter, view.offset + fixed_size(inst(x)), SEEK_START, 0, sp);
    return f_00324884(adapter, r2, r3 * view.element_size, 0, sp);
}

// ==== single values ====

// Signed 32-bit (handle, key, default).
GUEST_FN(f_003407bc) {
    s32 v = 0;
    return ret(value_of(r0, r1, TYPE_S32, gaddr(&v), 4, sp) ? u32(v) : r2);
}

// Unsigned 32-bit (handle, key): 0 when missing.
GUEST_FN(f_003407fc) {
    u32 v = 0;
    if (value_of(r0, r1, TYPE_U32, gaddr(&v), 4, sp)) return ret(v);
    key_copy_dropped(r1, sp);
    f_0033f86c(0, 0, 0, 0, sp);
    return ret(0);
}

// Unsigned 16-bit (handle, key): 0 when missing.
GUEST_FN(f_00340864) {
    u16 v = 0;
    if (value_of(r0, r1, TYPE_U16, gaddr(&v), 2, sp)) return ret(v);
    key_copy_dropped(r1, sp);
    f_0033f86c(0, 0, 0, 0, sp);
    return ret(0);
}

// Boolean byte, zero-extended (handle, key): 0 when missing.
GUEST_FN(f_003408cc) {
    u8 v = 0;
    if (value_of(r0, r1, TYPE_BOOL, gaddr(&v), 1, sp)) return ret(v);
    key_copy_dropped(r1, sp);
    f_0033f86c(0, 0, 0, 0, sp);
    return ret(0);
}

// Boolean byte, sign-extended (handle, key, default).
GUEST_FN(f_00340938) {
    s8 v = 0;
    return ret(value_of(r0, r1, TYPE_BOOL, gaddr(&v), 1, sp) ? u32(s32(v)) : r2);
}

// 32-bit float bits (handle, key): 0 when missing.
GUEST_FN(f_00340978) {
    u32 v = 0;
    if (value_of(r0, r1, TYPE_F32, gaddr(&v), 4, sp)) return ret(v);
    key_copy_dropped(r1, sp);
    f_0033f86c(0, 0, 0, 0, sp);
    return ret(0);
}

// 32-bit float bits (handle, key, default bits).
GUEST_FN(f_003409e0) {
    u32 v = 0;
    return ret(value_of(r0, r1, TYPE_F32, gaddr(&v), 4, sp) ? v : r2);
}

// String (WString to fill, handle, key): the string table entry, or the empty string.
GUEST_FN(f_00340a20) {
    u32 index = 0;
    const u32 h = ref<RecordHandle>(r1).package;
    f_00348210(r0 + offsetof(WString, alloc), 0, 0, 0, sp);
    if (value_of(r1, r2, TYPE_STRING, gaddr(&index), 4, sp)) {
        const auto& p = ref<RecordPackage>(h);
        if (index < (p.strings.end - p.strings.begin) / sizeof(RecVector)) {
            f_0034da5c(r0, ref<RecVector>(p.strings.begin + index * sizeof(RecVector)).begin, 0, 0, sp);
            return ret(r0);
        }
    }
    f_0003dbb0(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ==== handles ====

// First root (handle to fill, package).
GUEST_FN(f_00342608) {
    auto& out = ref<RecordHandle>(r0);
    out = {0, 0, 0, 0};
    f_0033f298(r0, r1 + offsetof(RecordPackage, self), 0, 0, sp);
    const auto& p = ref<RecordPackage>(r1);
    const auto& roots = p.roots;
    for (u32 i = 0; i < roots.bucket_count; i++) {
        const u32 n = ref<u32>(roots.buckets + 4 * i);
        if (!n) continue;
        out.instance = handle_for(out, ref<RecWordNode>(n).value).instance;
        break;
    }
    return ret(r0);
}

// References (result vector, handle, key).
GUEST_FN(f_00342c14) { return references(r0, r1, r2, 0, sp); }

// References of one class (result vector, handle, key, class name).
GUEST_FN(f_003429dc) { return references(r0, r1, r2, r3, sp); }

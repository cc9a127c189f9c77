// The struct binder: a native structure described once as a table of field descriptors is bound
// against a document struct type (member names resolved and value types checked once), and then
// any number of document struct values of that type are copied into native structures.
#include <cstring>

#include "game/docs/record_types.h"
#include "game/docs/types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 TYPE_KEY = 13, TYPE_STRING = 14, TYPE_NODE_REF = 15, TYPE_STRUCT = 16, TYPE_ARRAY_REF = 17;
constexpr u32 TYPE_ENUM = 18, TYPE_FLAGS = 19, TYPE_WORD = 20;
constexpr u32 DESCRIPTOR_SET_ENUMS = 16;  // the descriptor set's word that points at its name lists
constexpr u32 NAME_LIST_SIZE = 16;

// The 20-byte remap table the enum check builds.
struct RemapTable {
    u32 begin, end, cap, alloc;
    u8 identity;
    u8 pad[3];
};
static_assert(sizeof(RemapTable) == 20);

bool numeric(u32 type) { return type <= 12 || type == TYPE_ENUM || type == TYPE_FLAGS; }

s32 struct_type_count(u32 document) {
    const auto& t = ref<DataDocument>(document).types;
    return t.count + t.growth_count;
}

// Reports a document error about a descriptor's name (a copy of the name made and dropped).
void report(const WString& name, u32 sp) {
    WString copy{};
    copy.alloc[0] = name.alloc[0];
    copy.alloc[1] = name.alloc[1];
    f_0003dbb0(gaddr(&copy), name.begin, name.end, 0, sp);
    f_0033ad58(0, 0, 0, 0, sp);
    f_00048dc4(gaddr(&copy), 0, 0, 0, sp);
}

// Whether a member of document type `doc` can fill a native field of type `want`.
bool compatible(const FieldDescriptor& d, const DocMember& m) {
    const u32 doc = m.type, want = d.wanted_type;
    if (numeric(doc)) return want < 13 || want == TYPE_ENUM || want == TYPE_FLAGS;
    if (want != doc) return false;
    if (doc == TYPE_STRING || doc == TYPE_NODE_REF || doc == TYPE_ARRAY_REF) return m.extra == d.count;
    return true;
}

}  // namespace

// Bind a run of descriptors (binder, document, descriptor set, first; stack: end, struct type
// record, base offset).
GUEST_FN(f_003803c8) {
    const u32 binder = r0, document = r1, set = r2;
    const u32 end = stack_arg(sp, 0), type_record = stack_arg(sp, 1), base = stack_arg(sp, 2);
    for (u32 at = r3; at < end; at += sizeof(FieldDescriptor)) {
        const auto& d = ref<FieldDescriptor>(at);
        const u32 key = lo32(f_003371f0(document, gaddr(&d.name), 0, 0, sp));
        const u32 member = s32(key) < 0 ? 0 : lo32(f_00336eb8(document, type_record, key, 0, sp));
        if (d.wanted_type == TYPE_STRUCT) {
            // The nested descriptors follow; a count past the table's end is cut at the end.
            const u32 left = (end - at) / sizeof(FieldDescriptor) - 1;
            const u32 nested = d.count < left ? d.count : left;
            const u32 first = at + sizeof(FieldDescriptor), last = first + nested * sizeof(FieldDescriptor);
            const auto* m = member ? &ref<DocMember>(member) : nullptr;
            if (m && m->type == TYPE_STRUCT && s32(m->extra) < struct_type_count(document)) {
                const u32 inner = lo32(f_00336484(document, m->extra, 0, 0, sp));
                f_003803c8(binder, document, set, first, StackArgs(sp, {last, inner, base + m->offset}).sp);
            } else {
                report(d.name, sp);
            }
            at = last - sizeof(FieldDescriptor);
            continue;
        }
        if (!member) {
            report(d.name, sp);
            continue;
        }
        const auto& m = ref<DocMember>(member);
        if (!compatible(d, m)) {
            report(d.name, sp);
            continue;
        }
        if (m.type == d.wanted_type && (m.type == TYPE_ENUM || m.type == TYPE_FLAGS)) {
            DocHandle names{};
            f_0033b5f0(gaddr(&names), document, m.extra, 0, sp);
            RemapTable table{};
            const u32 lists = ref<u32>(set + DESCRIPTOR_SET_ENUMS);
            f_00336220(gaddr(&table), lists + d.enum_list * NAME_LIST_SIZE, gaddr(&names), 0, sp);
            if (!table.identity) report(d.name, sp);
            if (table.begin) f_0027e660(table.begin, 0, 0, 0, sp);
        }
        const u32 b = lo32(f_00380348(binder, 0, 0, 0, sp));
        ref<FieldBinding>(b) = {d.wanted_type, d.count, m.type, m.extra, d.native_offset, base + m.offset};
    }
    return ret(r0);
}

// Construct (binder, descriptor set, {document, struct type index}).
GUEST_FN(f_003807b4) {
    auto& b = ref<StructBinder>(r0);
    b = {{0, 0, 0, 0}, ref<u32>(r2), ref<u32>(r2 + 4)};
    const s32 index = s32(b.struct_type);
    if (index < 0 || index >= struct_type_count(b.document)) {
        f_0033ad58(0, 0, 0, 0, sp);
        return ret(r0);
    }
    const u32 type_record = lo32(f_00336484(b.document, b.struct_type, 0, 0, sp));
    f_003803c8(r0, b.document, r1, ref<u32>(r1), StackArgs(sp, {ref<u32>(r1 + 4), type_record, 0}).sp);
    return ret(r0);
}

// Copy (binder, cursor on a struct value, native structure): 1 when every field copied.
GUEST_FN(f_0037ff60) {
    const auto& b = ref<StructBinder>(r0);
    const auto& c = ref<DocCursor>(r1);
    if (u32(c.type) != b.struct_type) {
        f_0033ad58(0, 0, 0, 0, sp);
        return ret(0);
    }
    const u32 entry = lo32(f_00336518(c.document, c.node, 0, 0, sp));
    if (!entry) {
        f_0033ad58(0, 0, 0, 0, sp);
        return ret(0);
    }
    const u32 data = lo32(f_00336544(c.document, entry, 0, 0, sp));
    const u32 header = lo32(f_00336594(c.document, entry, 0, 0, sp));
    const u32 start = header + c.offset + data;
    bool all = true;
    for (u32 at = b.bindings.begin; at < b.bindings.end; at += sizeof(FieldBinding)) {
        const auto& f = ref<FieldBinding>(at);
        const u32 src = start + f.doc_offset, dst = r2 + f.native_offset;
        bool ok = true;
        if (f.doc_type == TYPE_STRING) {
            std::memcpy(ptr<void>(dst), ptr<void>(src), f.doc_extra);
        } else if (f.doc_type == TYPE_KEY) {
            ok = lo32(f_00344d98(c.document, 0, 0, src, StackArgs(sp, {at + 8, dst}).sp)) & 0xFF;
        } else if (f.doc_type == TYPE_WORD) {
            ok = lo32(f_00344d64(c.document, 0, 0, src, StackArgs(sp, {at + 8, dst}).sp)) & 0xFF;
        } else {
            ok = lo32(f_00344944(dst, at, src, at + 8, sp)) & 0xFF;
        }
        all = all && ok;
    }
    if (!all) f_0033ad58(0, 0, 0, 0, sp);
    return ret(all ? 1 : 0);
}

// Shared ownership of save documents (their control block, release and clone), the save
// store's log channel, and the member-type choices for bool and node-reference values that
// every typed write of a save or profile document goes through.
#include "game/core/types.h"
#include "game/gamedata/profile_keys.h"
#include "game/gamedata/profile_support.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 CHANNEL_SIZE = 204;
u32 g_save_store_channel;

struct TypePair {
    u32 type;
    u32 extra;
};

bool scalar_type(u32 t) { return (t >= 1 && t <= 12) || t == 18 || t == 19; }

void destroy_document(u32 document, u32 sp) { ps::delete_document(document, sp); }

}  // namespace

// Release (SharedPtr to a document): one owner less; the last one destroys the document.
GUEST_FN(f_001adbd0) {
    SharedPtr p = ref<SharedPtr>(r0);
    ps::release(p, destroy_document, sp);
    return ret(r0);
}

// DocumentControlBlock: deleting destructor (the block) and dispose (the document).
GUEST_FN(f_001adb10) {
    ps::global_delete(r0, sp);
    return ret(r0);
}
GUEST_FN(f_001adae0) {
    OwningBlock& b = ref<OwningBlock>(r0);
    ps::delete_document(b.object, sp);
    b.object = 0;
    return ret(r0);
}

// Clone (result SharedPtr, source SharedPtr): a new document holding what the source's root
// reaches; the source is not changed.
GUEST_FN(f_001adfd0) {
    const u32 copy = ps::new_empty_document(sp);
    ref<SharedPtr>(r0) = ps::own_document(copy, sp);
    const u32 source = ref<SharedPtr>(r1).obj;
    if (copy && source) {
        DocCursor to = ps::root_of(copy, sp), from = ps::root_of(source, sp);
        f_0033d19c(gaddr(&to), gaddr(&from), 0, 0, sp);
    }
    return ret(r0);
}

// The save store's log channel (), made on the first call.
GUEST_FN(f_001b0e88) {
    if (g_save_store_channel) return ret(g_save_store_channel);
    WString name{};
    ps::make_text(name, profilekeys::kSaveStoreChannel, sp);
    const u32 channel = ps::alloc_object(CHANNEL_SIZE, sp);
    if (channel) {
        const u32 sink = lo32(f_003237a8(0, 0, 0, 0, sp));
        f_00324424(channel, gaddr(&name), sink, 0, StackArgs(sp, {0}).sp);
    }
    g_save_store_channel = channel;
    ps::free_text(name, sp);
    return ret(channel);
}

// Member type for a bool (result pair, cursor, key): an element keeps its member's type; a
// scalar member keeps its type; anything else, a missing member too, becomes a bool.
GUEST_FN(f_001115c8) {
    auto& out = ref<TypePair>(r0);
    TypePair t{0, 0};
    f_0033bdb8(gaddr(&t), r1, r2, 0, sp);
    if (ref<DocCursor>(r1).type != -1 || scalar_type(t.type))
        out = t;
    else
        out = {9, 0};
    return ret(r0);
}

// Member type for a node reference given as a cursor (result pair, cursor, key, the cursor to
// store): a reference member with extra 0, or an inline structure of the value's own structure,
// keeps its type; an element keeps its member's type; anything else becomes a reference.
GUEST_FN(f_0018a1a0) {
    auto& out = ref<TypePair>(r0);
    TypePair t{0, 0};
    f_0033bdb8(gaddr(&t), r1, r2, 0, sp);
    const bool element = ref<DocCursor>(r1).type != -1;
    const bool reference = t.type == DOC_NODE_REF && t.extra == 0;
    const bool same_struct =
        t.type == DOC_STRUCT && r3 && ref<DocCursor>(r3).type >= 0 && t.extra == u32(ref<DocCursor>(r3).type);
    out = element || reference || same_struct ? t : TypePair{DOC_NODE_REF, 0};
    return ret(r0);
}

// The control blocks of the level's records: one class per way of disposing of a record.
#include "game/world/level_records.h"

#include <cstring>

#include "game/camera/utility_support.h"
#include "game/scene/scene_types.h"
#include "game/world/physics/body_adapter.h"
#include "host.h"

namespace {

using level_records::Owns;

// Entry 0 of a block's table. It leaves the block untouched, since the record goes through entry 2
// and the block's own memory through entry 1.
u64 block_nothing(u32 r0, u32, u32, u32, u32) { return ret(r0); }
u64 block_free(u32 r0, u32, u32, u32, u32 sp) {
    cu::global_delete(r0, sp);
    return ret(r0);
}
// Releases the counted reference at OFFSET of the record, then frees the record.
template <u32 OFFSET>
u64 dispose_counted(u32 r0, u32, u32, u32, u32 sp) {
    // Here r0 is the control block, not the record. The reference is read out of the record, so it
    // has to be released before the record is freed; clearing b.object afterwards makes a second
    // call do nothing.
    auto& b = ref<cu::OwningBlock>(r0);
    if (b.object) {
        scene::release(ref<u32>(b.object + OFFSET), sp);
        cu::global_delete(b.object, sp);
    }
    b.object = 0;
    return ret(r0);
}
u64 dispose_handle72(u32 r0, u32, u32, u32, u32 sp) {
    auto& b = ref<cu::OwningBlock>(r0);
    if (b.object) {
        // 72 is the offset of LevelPoint's player handle.
        shared_release(ref<SharedPtr>(b.object + 72), sp);
        cu::global_delete(b.object, sp);
    }
    b.object = 0;
    return ret(r0);
}
// A static body record: the body's owner record is freed, then the body and the shape's holder
// are released.
void release_static_body(u32 record, u32 sp) {
    // The record starts with two 12-byte handles, the body at 0 and the shape's holder at 12.
    SharedPtr& body = ref<SharedPtr>(record);
    if (body.obj) {
        // This must run while the handle still holds the body, because the owner record is reached
        // through it. The pointer is cleared so that another holder of the body does not find
        // freed memory.
        if (const u32 owner = body_owner_record(body.obj)) {
            gallocator_free(cu::default_allocator(sp), owner, 0, sp);
            body_set_owner_record(body.obj, 0);
        }
    }
    shared_release(body, sp);
    shared_release(ref<SharedPtr>(record + 12), sp);
}
u64 dispose_static_body(u32 r0, u32, u32, u32, u32 sp) {
    auto& b = ref<cu::OwningBlock>(r0);
    if (b.object) {
        release_static_body(b.object, sp);
        cu::global_delete(b.object, sp);
    }
    b.object = 0;
    return ret(r0);
}
u64 dispose_plain(u32 r0, u32, u32, u32, u32 sp) {
    auto& b = ref<cu::OwningBlock>(r0);
    if (b.object) cu::global_delete(b.object, sp);
    b.object = 0;
    return ret(r0);
}
// Does the disposers' work when no control block exists. It reads the record without a null test,
// so kinds with a reference need a non-zero record. A new kind needs a case both here and in
// block_vtable.
void dispose_now(u32 record, Owns owns, u32 sp) {
    if (owns == Owns::CountedAt0) scene::release(ref<u32>(record), sp);
    if (owns == Owns::CountedAt4) scene::release(ref<u32>(record + 4), sp);
    if (owns == Owns::HandleAt72) shared_release(ref<SharedPtr>(record + 72), sp);
    if (owns == Owns::StaticBody) release_static_body(record, sp);
    cu::global_delete(record, sp);
}

u32 block_vtable(Owns owns) {
    // Static because blocks keep the table's address after this call. Rows are indexed by the Owns
    // value, so the 5 must grow with the enum.
    static u32 tables[5][3];
    u32* t = tables[int(owns)];
    keep_stub(t[0], "level_record_block_destroy", block_nothing);
    keep_stub(t[1], "level_record_block_free", block_free);
    switch (owns) {
        case Owns::Nothing:
            keep_stub(t[2], "level_record_dispose", dispose_plain);
            break;
        case Owns::CountedAt0:
            keep_stub(t[2], "level_record_dispose_counted0", dispose_counted<0>);
            break;
        case Owns::CountedAt4:
            keep_stub(t[2], "level_record_dispose_counted4", dispose_counted<4>);
            break;
        case Owns::HandleAt72:
            keep_stub(t[2], "level_record_dispose_handle72", dispose_handle72);
            break;
        case Owns::StaticBody:
            keep_stub(t[2], "level_record_dispose_static_body", dispose_static_body);
            break;
    }
    return gaddr(t);
}

}  // namespace

namespace level_records {

u32 allocate(u32 size, u32 sp) {
    const u32 r = cu::alloc_object(size, sp);
    if (r) std::memset(ptr<void>(r), 0, size);
    return r;
}

// Takes over the record whether or not it succeeds, so the caller must not free it afterwards.
// Failure shows as an empty ctrl.
SharedPtr own(u32 record, Owns owns, u32 sp) {
    SharedPtr h = cu::shared_owning(record, block_vtable(owns), sp);
    if (!h.ctrl) {
        dispose_now(record, owns, sp);
        h.obj = 0;
    }
    return h;
}

bool append(ObjectVector& list, u32 record, Owns owns, u32 sp) {
    SharedPtr h = own(record, owns, sp);
    if (!h.ctrl) return false;
    const bool pushed = cu::slot_vector_push(list, h, sp);
    // Drops the local reference on both paths: after a successful push the list's entry keeps the
    // record, and after a failed one this release disposes of it.
    shared_release(h, sp);
    return pushed;
}

}  // namespace level_records

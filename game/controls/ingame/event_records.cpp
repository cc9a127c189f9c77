// The controller's input event records: the named event record and its destructors, the shared
// copy of a tap event and the text form of a tap.
#include "game/camera/utility_support.h"
#include "game/controls/ingame/ingame_layout.h"
#include "guest_data.h"
#include "protos.h"

const char16_t kTapTextTemplate[] = u"tap x={0} y={1} value={2}";

// A copied tap: no members to release; freed as a whole by its deleting destructor.
GUEST_TABLE(vt_TapEventRecord, f_0007d3a8, f_0007dd70);
GUEST_TABLE(vt_NamedEventRecord, f_0006eb40, f_0006eb8c);

// Named event record (storage, source WString): the name copied with the source's allocator.
GUEST_FN(f_0006c548) {
    NamedEventRecord& e = ref<NamedEventRecord>(r0);
    const WString& source = ref<WString>(r1);
    e.vtable = gaddr(vt_NamedEventRecord);
    e.kind = EVENT_NAMED;
    e.name.alloc[0] = source.alloc[0];
    e.name.alloc[1] = source.alloc[1];
    f_0003dbb0(gaddr(&e.name), source.begin, source.end, 0, sp);
    e.trailing = 0;
    return ret(r0);
}

// Destructor (record): the name's buffer unless it is the shared empty one.
GUEST_FN(f_0006eb40) {
    NamedEventRecord& e = ref<NamedEventRecord>(r0);
    e.vtable = gaddr(vt_NamedEventRecord);
    cu::wstr_free(e.name, sp);
    return ret(r0);
}

// Deleting destructor (record).
GUEST_FN(f_0006eb8c) {
    f_0006eb40(r0, 0, 0, 0, sp);
    cu::global_delete(r0, sp);
    return ret(r0);
}

// Shared copy of a tap (result SharedPtr, source tap).
GUEST_FN(f_0006bf9c) {
    SharedPtr& out = ref<SharedPtr>(r0);
    const TapEventRecord& source = ref<TapEventRecord>(r1);
    const u32 copy = cu::alloc_object(sizeof(TapEventRecord), sp);
    if (copy)
        ref<TapEventRecord>(copy) = {gaddr(vt_TapEventRecord), EVENT_TAP, source.x, source.y, source.value,
                                     source.trailing};
    out = cu::shared_plain(copy, sp);
    return ret(r0);
}

// Text form of a tap (result WString, source tap): x, y and the value put into the template.
GUEST_FN(f_000726b8) {
    WString& out = ref<WString>(r0);
    const TapEventRecord& tap = ref<TapEventRecord>(r1);
    cu::wstr_literal(out, kTapTextTemplate, sp);
    const s32 values[3] = {tap.x, tap.y, s32(tap.value)};
    for (u32 n = 0; n < 3; n++) f_0006ebe0(r0, n, gaddr(&values[n]), 0, sp);
    return ret(r0);
}

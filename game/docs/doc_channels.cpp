// The data documents' three diagnostic channels, each created on first use: trace, error and
// access. The library fetches them where a diagnostic belongs and writes no line to them.
#include "game/core/heap.h"
#include "game/system/text/wstring.h"
#include "protos.h"

namespace {

constexpr char kAllocatorName[] = "DocChannel";
constexpr char16_t kTraceName[] = u"DataDocTrace";
constexpr char16_t kErrorName[] = u"DataDocError";
constexpr char16_t kAccessName[] = u"DataDocAccess";
constexpr u32 CHANNEL_SIZE = 204;
constexpr u32 ALLOC_SLOT_ALIGNED = 3;

u32 g_trace = 0, g_error = 0, g_access = 0;
// The sink the channels are made with: 0 takes the log's default sink.
u32 g_channel_sink = 0;

template <u32 N>
u32 channel(u32& slot, const char16_t (&name)[N], u32 enabled, u32 sp) {
    if (slot) return slot;
    WString text{};
    f_00348210(gaddr(&text.alloc), gaddr(kAllocatorName), 0, 0, sp);
    f_0003dbb0(gaddr(&text), gaddr(name), gaddr(name) + 2 * (N - 1), 0, sp);
    const u32 allocator = lo32(f_00350930(0, 0, 0, 0, sp));
    const u32 block =
        lo32(vcall(allocator, ALLOC_SLOT_ALIGNED, CHANNEL_SIZE, 0, 0, StackArgs(sp, {4, 0}).sp));
    // A failed allocation leaves the slot empty: the next fetch tries again.
    if (block) slot = lo32(f_00324424(block, gaddr(&text), g_channel_sink, enabled, StackArgs(sp, {0}).sp));
    f_00048dc4(gaddr(&text), 0, 0, 0, sp);
    return slot;
}

}  // namespace

GUEST_FN(f_00339e90) { return ret(channel(g_trace, kTraceName, 0, sp)); }
GUEST_FN(f_00339fd8) { return ret(channel(g_error, kErrorName, 1, sp)); }
GUEST_FN(f_0033ad58) { return ret(channel(g_access, kAccessName, 1, sp)); }

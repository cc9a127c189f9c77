// The link opener module (framework module 1700): keeps a copy of the link text game code asks
// it to open and hands it, as data, to the platform through the framework context.
#include "game/shell/link_opener_module.h"

#include <cstring>

#include "game/core/kernel_types.h"
#include "game/core/limits_record.h"
#include "game/system/text/sys_strings.h"
#include "guest_data.h"
#include "protos.h"

const char kLinkScanSet[] = ":/";

namespace {

constexpr u32 MODULE_SIZE = sizeof(LinkOpenerModule);
constexpr char kModuleAllocName[] = "link opener module";

s32 g_limits[6];

LinkOpenerModule& module_at(u32 a) { return ref<LinkOpenerModule>(a); }
u32 link_of(u32 module) { return gaddr(&module_at(module).link); }

void set_tables(u32 module) {
    module_at(module).vtable = gaddr(vt_LinkOpenerModule);
    module_at(module).iface = gaddr(vt_LinkOpenerModuleIface);
}

// The scan word of the hand-off: 0 for an empty link, an empty set or a link starting with 'h';
// otherwise the set position just after the first set character the link holds before any 'h',
// or the end of the set when there is none.
u32 scan_word(u32 begin, u32 end) {
    const u32 set = gaddr(kLinkScanSet);
    const u32 set_end = set + u32(std::strlen(kLinkScanSet));
    u32 word = 0;
    if (begin == end || set_end == set) return 0;
    for (u32 c = begin; c != end; c++) {
        const char ch = ref<char>(c);
        if (ch == 'h') break;
        word = set_end;
        for (u32 s = set; s != set_end; s++)
            if (ref<char>(s) == ch) return s + 1;
    }
    return word;
}

}  // namespace

// Primary table: 0 and 1 destructors, 2 init, 3 deinit, 4 the interface, 5 add and 6 release a
// reference, 7 allocator, 8 descriptor, 9 and 10 answer 1, 11, 12, 16 and 17 the descriptor
// forwarders, 13 hand-off, 14 open, 15 set the text.
GUEST_TABLE(vt_LinkOpenerModule, f_003c5c5c, f_003c5da8, f_003c5cb8, f_003c5b80, f_003c5960, f_003c5a2c,
            f_003c5a18, f_003c59f8, f_003c5a00, f_003c5a08, f_003c5a10, f_003c5970, f_003c5994, f_003c5d04,
            f_003c58cc, f_003c5b54, f_003c59b8, f_003c59dc);
// Interface table: 0 to 3 the forwarders, 4 to 6 destructors, 7 hand-off, 8 open, 9 set the
// text, 10 the primary object, 11 identity.
GUEST_TABLE(vt_LinkOpenerModuleIface, f_003c5968, f_003c598c, f_003c59b0, f_003c59d4, f_003c5c38, f_003c5c54,
            f_003c5da0, f_003c5cfc, f_003c58c4, f_003c5b4c, f_003c58f4, f_003c58fc);

// Creation function (allocator, context): no device check.
GUEST_FN(f_003c5ac0) { return f_003c62ec(r0, 0, 0, 0, sp); }

// Allocates and constructs the module (allocator); null when the allocation fails.
GUEST_FN(f_003c62ec) {
    const u32 m = lo32(
        vcall(r0, ALLOC_SLOT_ALIGNED, MODULE_SIZE, gaddr(kModuleAllocName), 1, StackArgs(sp, {4, 0}).sp));
    return m ? f_003c5b9c(m, 0, 0, 0, sp) : ret(0);
}

// Constructor: the base words cleared, reference count 0, an empty link on the default allocator.
GUEST_FN(f_003c5b9c) {
    auto& m = module_at(r0);
    set_tables(r0);
    m.allocator = m.descriptor = m.context = m.registry = m.bus = 0;
    imp___atomic_swap(0, gaddr(&m.refcount), 0, 0, sp);
    sysstr::init_bytes(module_at(r0).link, lo32(f_0027e560(0, 0, 0, 0, sp)));
    return ret(r0);
}

// Reference count: release answers the new value, add answers the previous one.
GUEST_FN(f_003c5a18) { return ret(lo32(imp___atomic_dec(gaddr(&module_at(r0).refcount), 0, 0, 0, sp)) - 1); }
GUEST_FN(f_003c5a2c) { return ret(lo32(imp___atomic_inc(gaddr(&module_at(r0).refcount), 0, 0, 0, sp))); }

// Open (module, text): keeps a copy of the text, then hands it to the platform.
GUEST_FN(f_003c58cc) {
    vcall(r0, 15, r1, 0, 0, sp);
    return vcall(r0, 13, 0, 0, 0, sp);
}
GUEST_FN(f_003c58c4) { return f_003c58cc(r0 - 4, r1, r2, r3, sp); }

// Set the text (module, NUL-terminated 8-bit text).
GUEST_FN(f_003c5b54) {
    const u32 length = u32(std::strlen(ptr<char>(r1)));
    f_003c5ac4(link_of(r0), r1, r1 + length, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c5b4c) { return f_003c5b54(r0 - 4, r1, r2, r3, sp); }

// Assigns [begin, end) to an 8-bit string (string, begin, end), growing it when needed.
GUEST_FN(f_003c5ac4) { return f_001aad0c(r0, r1, r2, r3, sp); }

// Hand-off (module): the context's entry 20 with the link and its scan word.
GUEST_FN(f_003c5d04) {
    const auto& link = module_at(r0).link;
    return vcall(module_at(r0).context, CONTEXT_SLOT_OPEN_LINK, link.begin, scan_word(link.begin, link.end),
                 0, sp);
}
GUEST_FN(f_003c5cfc) { return f_003c5d04(r0 - 4, r1, r2, r3, sp); }

// Init (module, context, descriptor, allocator) and deinit: the framework module base.
GUEST_FN(f_003c5cb8) { return f_003c5900(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c5b80) { return f_003c5944(r0, r1, r2, r3, sp); }

// Destructor: frees the link's storage when it owns some.
GUEST_FN(f_003c5c5c) {
    set_tables(r0);
    const sysstr::Str link = sysstr::bytes(link_of(r0));
    if (sysstr::owns(link)) sysstr::free_buffer(link, link.begin(), link.cap() - link.begin(), sp);
    return ret(r0);
}
GUEST_FN(f_003c5c54) { return f_003c5c5c(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_003c5da8) {
    f_003c5c5c(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c5da0) { return f_003c5da8(r0 - 4, 0, 0, 0, sp); }
// Deleting destructor of the public-interface class.
GUEST_FN(f_003c5c40) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_003c5c38) { return f_003c5c40(r0 - 4, 0, 0, 0, sp); }

// ---- the framework module base: this source's copies run the shared operations ----

GUEST_FN(f_003c5900) { return f_003bffc4(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c5944) { return f_003c0008(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c5970) { return f_003c0034(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c5994) { return f_003c0058(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c59b8) { return f_003c007c(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c59dc) { return f_003c00a0(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c5968) { return f_003c5970(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c598c) { return f_003c5994(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c59b0) { return f_003c59b8(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c59d4) { return f_003c59dc(r0 - 4, r1, r2, r3, sp); }
GUEST_FN(f_003c59f8) { return f_003c00bc(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c5a00) { return f_003c00c4(r0, r1, r2, r3, sp); }
GUEST_FN(f_003c5a08) { return ret(1); }
GUEST_FN(f_003c5a10) { return ret(1); }
GUEST_FN(f_003c58f4) { return ret(r0 - 4); }
GUEST_FN(f_003c58fc) { return ret(r0); }
GUEST_FN(f_003c5960) { return ret(r0 + 4); }

// Static initialiser of the module's source.
GUEST_FN(f_003c5e0c) {
    write_default_limits(g_limits);
    return ret(0);
}
GUEST_INIT(f_003c5e0c);

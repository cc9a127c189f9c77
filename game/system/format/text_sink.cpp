// The text sink: a line formatter of the framework's log that formats each item into one
// diagnostic line of its own 2,048-byte string, created and registered with the framework's host.
#include <cstring>

#include "game/core/log_types.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// The sink: the line formatter base, then a heap string on a 2,048-byte inline buffer.
struct TextSink {
    LineFormatter base;
    InlineBytes<2048> text;
};
static_assert(offsetof(TextSink, text) == 4152 && offsetof(TextSink, text.inline_addr) == 4168);
static_assert(offsetof(TextSink, text.storage) == 4172 && sizeof(TextSink) == 6220);

constexpr char kSinkTag[] = "TextSink";
constexpr char kSinkName[] = "text";
constexpr char kOwnerName[] = "TextSinkOwner";
// Items of this category are written as their message alone.
constexpr char kPlainCategory[] = "Info";
constexpr char kFormatPlain[] = "%s";
constexpr char kFormatTagged[] = "[%s] %s";
constexpr char kFormatTaggedBracket[] = "[%s]%s";
constexpr char kEmpty[] = "";

constexpr u32 HOST_SLOT_OWNER = 12;
constexpr u32 HOST_SLOT_ADD = 15;
constexpr u32 OWNER_SLOT_ADD = 14;
constexpr u32 OWNER_SLOT_RELEASE = 1;
constexpr u32 HOST_ALLOCATOR_WORD = 12;
constexpr u32 ITEM_SLOT_MESSAGE = 4;
constexpr u32 REPORT_SLOT_CATEGORY = 6;

TextSink& T(u32 s) { return ref<TextSink>(s); }

void release_text(TextSink& s, u32 sp) {
    if (s.text.begin != s.text.inline_addr) f_0027e644(s.text.begin, 0, 0, 0, sp);
    s.text.begin = s.text.end = s.text.inline_addr;
}

}  // namespace

// Slots as the line formatter's: counting, 2 destructor, 3 destroy and free, 4 query, 5 format,
// 6 set name, 7 name, 8 copy; the second table is entered through the second base.
GUEST_TABLE(vt_TextSinkBase, f_002957b0, f_002957c4, f_00282d80, f_00282fb8, f_0029577c, f_002832a4,
            f_00297bc0, f_00295774, f_00298ca4);
GUEST_TABLE(vt_TextSinkBase2, f_00282d78, f_00282fb0);
GUEST_TABLE(vt_TextSink, f_002957b0, f_002957c4, f_00282d80, f_00282fb8, f_0029577c, f_002832a4, f_00297bc0,
            f_00295774, f_00298ca4);
GUEST_TABLE(vt_TextSink2, f_00282d78, f_00282fb0);

// Create and register a text sink (four words for the host query): the sink, or 0.
GUEST_FN(f_00282c28) {
    const uint64_t found = f_00299084(r0, r1, r2, r3, sp);
    const u32 host = lo32(found);
    if (!host) return found;
    u32 owner = 0;
    vcall(host, HOST_SLOT_OWNER, gaddr(kOwnerName), gaddr(&owner), 0, sp);
    const u32 allocator = ref<u32>(host + HOST_ALLOCATOR_WORD);
    const u32 sink = lo32(f_002988cc(sizeof(TextSink), allocator, gaddr(kSinkTag), 0, sp));
    if (!sink) {
        if (owner) vcall(owner, OWNER_SLOT_RELEASE, 0, 0, 0, sp);
        return ret(0);
    }
    f_00298d24(sink, gaddr(kSinkName), allocator, 0, sp);
    auto& s = T(sink);
    s.base.vtable = gaddr(vt_TextSink);
    s.base.vtable2 = gaddr(vt_TextSink2);
    inline_bytes_init(sink + offsetof(TextSink, text), sizeof s.text.storage);
    vcall(host, HOST_SLOT_ADD, sink, 0, 0, sp);
    if (owner) {
        vcall(owner, OWNER_SLOT_ADD, sink, 0, 0, sp);
        vcall(owner, OWNER_SLOT_RELEASE, 0, 0, 0, sp);
    }
    return ret(sink);
}

// Format one line (sink, item, argument): the sink's text. Items of the plain category give their
// message; others "[category] message", without the blank when the message opens with '['.
GUEST_FN(f_002832a4) {
    auto& s = T(r0);
    const u32 message_or_0 = lo32(vcall(r1, ITEM_SLOT_MESSAGE, 0, 0, 0, sp));
    const u32 message = message_or_0 ? message_or_0 : gaddr(kEmpty);
    const u32 category = lo32(vcall(ref<LogEvent>(r1).report, REPORT_SLOT_CATEGORY, 0, 0, 0, sp));
    const u32 text = r0 + offsetof(TextSink, text);
    if (category && std::strcmp(ptr<char>(category), kPlainCategory) == 0)
        f_00283264(text, gaddr(kFormatPlain), message, 0, sp);
    else
        f_00283264(text, gaddr(ref<char>(message) == '[' ? kFormatTaggedBracket : kFormatTagged),
                   category ? category : gaddr(kEmpty), message, sp);
    return ret(s.text.begin);
}

// Destructor of the sink base: its tables, its text, then the line formatter's destructor.
GUEST_FN(f_00282d80) {
    auto& s = T(r0);
    s.base.vtable = gaddr(vt_TextSinkBase);
    s.base.vtable2 = gaddr(vt_TextSinkBase2);
    release_text(s, sp);
    f_002978ec(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Destructor of the sink with its storage: its tables, its text, the line formatter's destructor,
// then the block goes back to the allocator it came from.
GUEST_FN(f_00282fb8) {
    auto& s = T(r0);
    s.base.vtable = gaddr(vt_TextSink);
    s.base.vtable2 = gaddr(vt_TextSink2);
    release_text(s, sp);
    f_002978ec(r0, 0, 0, 0, sp);
    f_00297d70(r0, 0, 0, 0, sp);
    return ret(r0);
}

// The same, entered through the second base.
GUEST_FN(f_00282d78) { return f_00282d80(r0 - 4, 0, 0, 0, sp); }
GUEST_FN(f_00282fb0) { return f_00282fb8(r0 - 4, 0, 0, 0, sp); }

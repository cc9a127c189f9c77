// The configuration loader: reads a configuration text and merges its entries into a property
// store. Sections named "all" apply to every device; "model: a, b" sections apply when the
// device model is listed, "device: a, b" sections when the device name is listed. Entries of
// later kinds replace those of earlier ones. Section names are compared lower-cased and trimmed.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/system/config/config_reader.h"
#include "game/system/config/property_store.h"
#include "game/system/containers/ordered_map.h"
#include "game/system/text/string_types.h"
#include "game/system/text/sys_strings.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_ConfigLoader, f_00284f00, f_00285ba8);

namespace {

// The three section kinds, in the order their entries are applied.
constexpr char kKindAll[] = "all";
constexpr char kKindModel[] = "model";
constexpr char kKindDevice[] = "device";
// What ends a section's kind, and what separates the items of its list.
constexpr char kKindSeparators[] = ":";
constexpr char kItemSeparators[] = ",;";

constexpr u32 NAME_NODE_SIZE = sizeof(NameNode);

// The allocator of the loader last constructed: the callbacks build their texts from it.
u32 g_config_allocator;

ConfigLoader& loader(u32 l) { return ref<ConfigLoader>(l); }
u32 names_of(u32 l) { return l + offsetof(ConfigLoader, names); }

u32 default_allocator(u32 sp) { return lo32(f_0027e560(0, 0, 0, 0, sp)); }
u32 text_allocator(u32 sp) { return g_config_allocator ? g_config_allocator : default_allocator(sp); }

void release(AllocByteString& s, u32 sp) { sysstr::release(sysstr::bytes(gaddr(&s)), sp); }

bool is_one_of(u8 c, const char* set) { return c && std::strchr(set, c); }

bool equals(const AllocByteString& s, const char* text) {
    const u32 n = u32(std::strlen(text));
    return s.end - s.begin == n && std::memcmp(ptr<void>(s.begin), text, n) == 0;
}

void empty_set(OrderedMapWords& m, u32 sp) {
    m.unused = 0;
    omap::reset(gaddr(&m));
    m.alloc[0] = default_allocator(sp);
    m.alloc[1] = 0;
}

void clear_set(u32 set, u32 sp) {
    f_00284e84(set, omap::root(set), 0, 0, sp);
    omap::reset(set);
}

// Inserts [b, e) trimmed and lower-cased into a name set.
void insert_item(u32 set, u32 b, u32 e, u32 sp) {
    AllocByteString item;
    sysstr::bytes_from(item, text_allocator(sp), b, e, sp);
    f_002836c0(gaddr(&item), 0, 0, 0, sp);
    f_0028502c(gaddr(&item), 0, 0, 0, sp);
    sysstr::lower(sysstr::bytes(gaddr(&item)));
    u32 result[2];
    f_00285114(gaddr(result), set, gaddr(&item), 0, sp);
    release(item, sp);
}

// A UTF-16 string object over a NUL-terminated text.
struct WideRange {
    u32 begin;
    u32 end;
};
WideRange wide_range(u32 text) { return {text, text + 2 * sysstr::wide_length(text)}; }

// The UTF-8 form of a NUL-terminated UTF-16 text.
void utf8_of(AllocByteString& d, u32 text, u32 sp) {
    sysstr::init_bytes(d, text_allocator(sp));
    WideRange source = wide_range(text);
    f_00285a44(gaddr(&source), gaddr(&d), 0, 0, sp);
}

// The UTF-16 form of an 8-bit section name string.
void wide_of(AllocWString& w, u32 name, u32 sp) {
    w.alloc = {text_allocator(sp), 0};
    w.begin = w.end = gaddr(g_wstring_empty);
    w.cap = w.begin + 2;
    f_0028611c(name, gaddr(&w), 0, 0, sp);
}

// Every entry of a store, in key order, set into the target.
void merge(u32 store, u32 target, u32 sp) {
    const u32 map = store + offsetof(PropertyStore, map);
    for (u32 n = omap::begin(map); n != omap::anchor(map); n = omap::next(n)) {
        const auto& node = ref<PropertyNode>(n);
        f_00284178(target, node.key.begin, node.value.begin, 0, sp);
    }
}

}  // namespace

// ---- the name set (36-byte nodes) ----

// Find (set, key): the node with an equal key, or the anchor.
GUEST_FN(f_002854b8) { return ret(omap::find(r0, r1, omap::byte_key_less)); }

// Make node (set, parent, key): the new node.
GUEST_FN(f_00284f44) {
    const bool left = omap::goes_left(r0, r1, r2, omap::byte_key_less);
    const auto& a = ref<OrderedMapWords>(r0).alloc;
    const u32 n = lo32(vcall(a[0], ALLOC_SLOT_ALLOCATE, NAME_NODE_SIZE, 0, a[1], sp));
    auto& fresh = ref<NameNode>(n);
    const auto& key = ref<AllocByteString>(r2);
    fresh.key.alloc = key.alloc;
    f_00281df4(gaddr(&fresh.key), key.begin, key.end, 0, sp);
    omap::link(r0, left, n, r1);
    return ret(n);
}

// Insert unique (result pair {node, inserted byte}, set, key).
GUEST_FN(f_00285114) {
    const omap::Position at = omap::locate_unique(r1, r2, omap::byte_key_less);
    const u32 n = at.found ? at.node : lo32(f_00284f44(r1, at.node, r2, 0, sp));
    ref<u32>(r0) = n;
    ref<u8>(r0 + 4) = at.found ? 0 : 1;
    return ret(r0);
}

// Destroy subtree (set, subtree root).
GUEST_FN(f_00284e84) {
    const auto& a = ref<OrderedMapWords>(r0).alloc;
    for (u32 n = r1; n;) {
        f_00284e84(r0, omap::node(n).right, 0, 0, sp);
        const u32 left = omap::node(n).left;
        release(ref<NameNode>(n).key, sp);
        vcall(a[0], ALLOC_SLOT_FREE, n, NAME_NODE_SIZE, 0, sp);
        n = left;
    }
    return ret(0);
}

// Contains (set, NUL-terminated text): the text is looked up lower-cased.
GUEST_FN(f_00285630) {
    AllocByteString key;
    sysstr::bytes_from_text(key, default_allocator(sp), r1, sp);
    sysstr::lower(sysstr::bytes(gaddr(&key)));
    const bool found = lo32(f_002854b8(r0, gaddr(&key), 0, 0, sp)) != omap::anchor(r0);
    release(key, sp);
    return ret(found ? 1 : 0);
}

// ---- section names ----

// The kind of a section (result string, uninitialised; section name string): the part before the
// first separator, trimmed; the whole name when it has no separator.
GUEST_FN(f_002857a0) {
    const auto& name = ref<AllocByteString>(r1);
    u32 e = name.begin;
    while (e != name.end && !is_one_of(ref<u8>(e), kKindSeparators)) e++;
    auto& kind = ref<AllocByteString>(r0);
    sysstr::bytes_from(kind, name.alloc.allocator, name.begin, e, sp);
    kind.alloc.flags = name.alloc.flags;
    f_002836c0(r0, 0, 0, 0, sp);
    f_0028502c(r0, 0, 0, 0, sp);
    return ret(r0);
}

// The items of a section (section name string, name set): the list after the first separator.
GUEST_FN(f_00285238) {
    const auto& name = ref<AllocByteString>(r0);
    u32 p = name.begin;
    while (p != name.end && !is_one_of(ref<u8>(p), kKindSeparators)) p++;
    if (p == name.end) return ret(0);
    for (u32 b = p + 1;;) {
        u32 e = b;
        while (e != name.end && !is_one_of(ref<u8>(e), kItemSeparators)) e++;
        insert_item(r1, b, e, sp);
        if (e == name.end) break;
        b = e + 1;
    }
    return ret(0);
}

// ---- reader callbacks ----

// Section callback (UTF-16 section name, empty text, name set): the name joins the set,
// lower-cased. It keeps its blanks: the reader finds a section only under its name as written
// (kind and items are trimmed when the name is taken apart).
GUEST_FN(f_00285bf4) {
    AllocByteString name;
    utf8_of(name, r0, sp);
    sysstr::lower(sysstr::bytes(gaddr(&name)));
    u32 result[2];
    f_00285114(gaddr(result), r2, gaddr(&name), 0, sp);
    release(name, sp);
    return ret(1);
}

// Key callback (UTF-16 key, UTF-16 value, property store): the entry is set.
GUEST_FN(f_00285d74) {
    AllocByteString key, value;
    utf8_of(key, r0, sp);
    utf8_of(value, r1, sp);
    f_00284178(r2, key.begin, value.begin, 0, sp);
    release(value, sp);
    release(key, sp);
    return ret(1);
}

// Hand a section to the reader's key enumeration (loader, reader, section name string, store).
GUEST_FN(f_002862e8) {
    AllocWString w;
    wide_of(w, r2, sp);
    const u64 answer = vcall(r1, READER_SLOT_PAIRS, w.begin, guest_word_value(GuestWord(f_00285d74)), r3, sp);
    sysstr::release(sysstr::wide(gaddr(&w)), sp);
    return answer;
}

// ---- the loader ----

// Constructor (loader, allocator).
GUEST_FN(f_00284df8) {
    auto& l = loader(r0);
    l.vtable = gaddr(vt_ConfigLoader);
    l.allocator = r1;
    empty_set(l.names, sp);
    f_00283410(gaddr(&l.all), r1, 0, 0, sp);
    f_00283410(gaddr(&l.models), r1, 0, 0, sp);
    f_00283410(gaddr(&l.devices), r1, 0, 0, sp);
    g_config_allocator = r1;
    return ret(r0);
}

// Destructor body (loader), and the deleting form.
GUEST_FN(f_00284f00) {
    auto& l = loader(r0);
    l.vtable = gaddr(vt_ConfigLoader);
    f_00283548(gaddr(&l.devices), 0, 0, 0, sp);
    f_00283548(gaddr(&l.models), 0, 0, 0, sp);
    f_00283548(gaddr(&l.all), 0, 0, 0, sp);
    f_00284e84(names_of(r0), omap::root(names_of(r0)), 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00285ba8) {
    f_00284f00(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Sort the sections into the three stores (loader, reader, model text, device text).
GUEST_FN(f_002863ec) {
    auto& l = loader(r0);
    const u32 names = names_of(r0);
    for (u32 n = omap::begin(names); n != omap::anchor(names); n = omap::next(n)) {
        const auto& stored = ref<NameNode>(n).key;
        AllocByteString name, kind;
        sysstr::bytes_from(name, stored.alloc.allocator, stored.begin, stored.end, sp);
        f_002857a0(gaddr(&kind), gaddr(&name), 0, 0, sp);
        OrderedMapWords items;
        empty_set(items, sp);
        f_00285238(gaddr(&name), gaddr(&items), 0, 0, sp);
        if (equals(kind, kKindAll)) {
            AllocWString wide;
            wide_of(wide, gaddr(&name), sp);
            vcall(r1, READER_SLOT_PAIRS, wide.begin, guest_word_value(GuestWord(f_00285d74)), gaddr(&l.all),
                  sp);
            sysstr::release(sysstr::wide(gaddr(&wide)), sp);
        } else if (equals(kind, kKindModel)) {
            if (lo32(f_00285630(gaddr(&items), r2, 0, 0, sp)))
                f_002862e8(r0, r1, gaddr(&name), gaddr(&l.models), sp);
        } else if (equals(kind, kKindDevice)) {
            if (lo32(f_00285630(gaddr(&items), r3, 0, 0, sp)))
                f_002862e8(r0, r1, gaddr(&name), gaddr(&l.devices), sp);
        }
        clear_set(gaddr(&items), sp);
        release(kind, sp);
        release(name, sp);
    }
    return ret(0);
}

// Load (loader, configuration stream, target store, model text; stack: device text): every
// applicable entry is set into the target, those of "all" first, then "model", then "device".
GUEST_FN(f_00286918) {
    auto& l = loader(r0);
    const u32 device = stack_arg(sp, 0);
    ConfigTextReader reader;
    const u32 rd = gaddr(&reader);
    f_0027a768(rd, r1, l.allocator, 0, sp);
    f_0026c410(rd, 1, 1, 0, sp);
    f_00278778(rd, guest_word_value(GuestWord(f_00285bf4)), names_of(r0), 0, sp);
    f_002863ec(r0, rd, r3, device, sp);
    merge(gaddr(&l.all), r2, sp);
    merge(gaddr(&l.models), r2, sp);
    merge(gaddr(&l.devices), r2, sp);
    f_00273a0c(rd, 0, 0, 0, sp);
    clear_set(names_of(r0), sp);
    f_00283514(gaddr(&l.all), 0, 0, 0, sp);
    f_00283514(gaddr(&l.models), 0, 0, 0, sp);
    f_00283514(gaddr(&l.devices), 0, 0, 0, sp);
    f_0027731c(rd, 0, 0, 0, sp);
    return ret(0);
}

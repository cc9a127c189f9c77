// The XML document tree: node classes with their construction, destruction and cloning, the
// attribute list of an element, reading a node's name, value and text content, and the visitor
// walk in document order. Every node, link, attribute and buffer comes from the allocator the
// node carries. Walks, clones and teardown keep a bounded host stack however deep a tree is.
#include <cstring>
#include <vector>

#include "game/docs/xml_types.h"
#include "game/system/text/sys_strings.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr char kNodeTag[] = "XmlNode";
constexpr char kLinkTag[] = "XmlChildLink";
constexpr char kAttributeTag[] = "XmlAttribute";
// Nesting handled by host recursion before teardown and cloning continue from a work list.
constexpr int RECURSION_LIMIT = 64;

XmlNode& node(u32 n) { return ref<XmlNode>(n); }
u32 allocator_of(u32 n) { return node(n).name.alloc.allocator; }
u32 sentinel(u32 n) { return n + offsetof(XmlNode, first); }

u32 node_alloc(u32 n, u32 bytes, u32 sp) {
    const u32 a = allocator_of(n);
    return a ? lo32(vcall(a, ALLOC_SLOT_ALLOCATE, bytes, gaddr(kNodeTag), 0, sp)) : 0;
}
void node_free(u32 allocator, u32 block, u32 sp) {
    if (allocator && block) vcall(allocator, ALLOC_SLOT_FREE, block, 0, 0, sp);
}

// Appends a child link at the end of `parent`'s list; false when the link cannot be allocated.
bool append_child(u32 parent, u32 child, u32 sp) {
    auto& p = node(parent);
    const u32 link = p.links.allocator ? lo32(vcall(p.links.allocator, ALLOC_SLOT_ALLOCATE,
                                                    sizeof(XmlChildLink), gaddr(kLinkTag), p.links.flags, sp))
                                       : 0;
    if (!link) return false;
    ref<XmlChildLink>(link) = {sentinel(parent), p.last, child};
    ref<XmlChildLink>(p.last).next = link;
    p.last = link;
    return true;
}

// The XmlNode part of a new node in `storage`: kind, text, parent, empty child list.
bool construct(u32 storage, s32 kind, u32 text, u32 length, u32 parent, u32 allocator, u32 sp) {
    auto& n = node(storage);
    n.vtable = gaddr(vt_XmlNode);
    n.kind = kind;
    sysstr::init_bytes(n.name, allocator);
    n.parent = parent;
    n.first = n.last = sentinel(storage);
    n.links = {allocator, 0};
    if (length == 0xFFFFFFFFu) length = text ? u32(std::strlen(ptr<char>(text))) : 0;
    return xml::assign(n.name, text, length, sp);
}

// Work lists of the teardown and of cloning beyond the recursion limit.
thread_local int g_teardown_depth = 0;
thread_local std::vector<std::pair<u32, u32>> g_teardown_work;  // {node, allocator that frees it}
thread_local int g_clone_depth = 0;
thread_local std::vector<std::pair<u32, u32>> g_clone_work;  // {new node, source node}

void destroy_node(u32 child, u32 allocator, u32 sp) {
    g_teardown_depth++;
    vcall(child, XML_NODE_DESTROY, 0, 0, 0, sp);
    g_teardown_depth--;
    node_free(allocator, child, sp);
}

bool copy_children_now(u32 fresh, u32 source, u32 sp) {
    for (u32 l = node(source).first; l != sentinel(source); l = ref<XmlChildLink>(l).next) {
        g_clone_depth++;
        const u32 c = lo32(vcall(ref<XmlChildLink>(l).child, XML_NODE_CLONE, 0, 0, 0, sp));
        g_clone_depth--;
        if (!c) return false;
        if (!append_child(fresh, c, sp)) {
            destroy_node(c, allocator_of(c), sp);
            return false;
        }
        node(c).parent = fresh;  // the copy of a child belongs to the copy of its parent
    }
    return true;
}

// The XmlNode part of a clone in `storage`, children included; false (storage left for the
// caller to free, nothing else held) when the name or any child cannot be copied: a copy that
// silently lacks part of its subtree would pass for a whole one.
bool copy_base(u32 storage, u32 source, u32 sp) {
    auto& n = node(storage);
    const auto& s = node(source);
    n.vtable = gaddr(vt_XmlNode);
    n.kind = s.kind;
    sysstr::init_bytes(n.name, s.name.alloc.allocator);
    n.name.alloc = s.name.alloc;
    n.parent = s.parent;
    n.first = n.last = sentinel(storage);
    n.links = {s.name.alloc.allocator, 0};
    if (!xml::assign(n.name, s.name.begin, s.name.end - s.name.begin, sp)) return false;
    if (!lo32(f_002a28b0(storage, source, 0, 0, sp))) {
        f_002a3488(storage, 0, 0, 0, sp);
        return false;
    }
    return true;
}

// A clone of a class without fields of its own.
u64 clone_plain(u32 source, u32* vtable, u32 sp) {
    const u32 c = node_alloc(source, sizeof(XmlNode), sp);
    if (!c) return ret(0);
    if (!copy_base(c, source, sp)) {
        node_free(allocator_of(source), c, sp);
        return ret(0);
    }
    node(c).vtable = gaddr(vtable);
    return ret(c);
}

// Undoes a partly built clone (its XmlNode part is complete).
u64 drop_clone(u32 c, u32 allocator, u32 sp) {
    f_002a3488(c, 0, 0, 0, sp);
    node_free(allocator, c, sp);
    return ret(0);
}

// ---- the walk ----

struct Frame {
    u32 node;
    u32 link;  // the child being visited, or the sentinel when the children are done
    u32 exit_slot;
};

bool walks_inline(u32 child, u32& enter, u32& exit) {
    const u32 accept = ref<u32>(ref<u32>(child) + 4 * XML_NODE_ACCEPT);
    if (accept == vt_XmlElement[XML_NODE_ACCEPT]) {
        enter = XML_VISIT_ENTER_ELEMENT, exit = XML_VISIT_EXIT_ELEMENT;
        return true;
    }
    if (accept == vt_XmlDocument[XML_NODE_ACCEPT]) {
        enter = XML_VISIT_ENTER_DOCUMENT, exit = XML_VISIT_EXIT_DOCUMENT;
        return true;
    }
    return false;
}

// Depth-first walk: enter, each child until one answers 0, exit (whose answer goes up). Element
// and document children are walked on an explicit stack; other nodes through their accept.
u32 walk(u32 start, u32 visitor, u32 context, u32 enter_slot, u32 exit_slot, u32 sp) {
    std::vector<Frame> stack;
    auto open = [&](u32 n, u32 enter, u32 exit) {
        const bool go = lo32(vcall(visitor, enter, n, context, 0, sp)) != 0;
        stack.push_back({n, go ? node(n).first : sentinel(n), exit});
    };
    open(start, enter_slot, exit_slot);
    u32 answer = 0;
    for (;;) {
        Frame& f = stack.back();
        if (f.link != sentinel(f.node)) {
            const u32 child = ref<XmlChildLink>(f.link).child;
            u32 enter = 0, exit = 0;
            if (walks_inline(child, enter, exit)) {
                open(child, enter, exit);
                continue;
            }
            const u32 r = lo32(vcall(child, XML_NODE_ACCEPT, visitor, context, 0, sp));
            Frame& g = stack.back();
            g.link = r ? ref<XmlChildLink>(g.link).next : sentinel(g.node);
            continue;
        }
        answer = lo32(vcall(visitor, f.exit_slot, f.node, context, 0, sp));
        stack.pop_back();
        if (stack.empty()) return answer;
        Frame& parent = stack.back();
        parent.link = answer ? ref<XmlChildLink>(parent.link).next : sentinel(parent.node);
    }
}

// Text collector: appends the node's value to the output.
u64 collect(u32 visitor, u32 n, u32 sp) {
    const u32 value = lo32(vcall(n, XML_NODE_VALUE, 0, 0, 0, sp));
    const auto& v = ref<AllocByteString>(value);
    auto& out = ref<AllocByteString>(ref<XmlTextCollector>(visitor).output);
    return ret(xml::append(out, v.begin, v.end - v.begin, sp) ? 1 : 0);
}

bool value_kind(s32 kind) {
    return kind == 4 || kind == 5 || kind == 6 || kind == 7 || kind == 11 || kind == 12;
}

}  // namespace

// ---- checked strings ----

bool xml::assign(AllocByteString& s, u32 text, u32 n, u32 sp) {
    const u32 capacity = s.cap - s.begin - 1;
    if (n <= capacity) {
        if (n) std::memmove(ptr<void>(s.begin), ptr<void>(text), n);
        s.end = s.begin + n;
        ref<u8>(s.end) = 0;
        return true;
    }
    if (n >= 0x7FFFFFFFu || !s.alloc.allocator) return false;
    const u32 fresh = lo32(vcall(s.alloc.allocator, ALLOC_SLOT_ALLOCATE, n + 1, 0, s.alloc.flags, sp));
    if (!fresh) return false;
    std::memcpy(ptr<void>(fresh), ptr<void>(text), n);
    ref<u8>(fresh + n) = 0;
    free_string(s, sp);
    s.begin = fresh;
    s.end = fresh + n;
    s.cap = fresh + n + 1;
    return true;
}

bool xml::append(AllocByteString& s, u32 text, u32 n, u32 sp) {
    if (n == 0) return true;
    const u32 len = s.end - s.begin, capacity = s.cap - s.begin - 1;
    if (len + n <= capacity) {
        std::memmove(ptr<void>(s.end), ptr<void>(text), n);
        s.end += n;
        ref<u8>(s.end) = 0;
        return true;
    }
    if (n >= 0x3FFFFFFFu || len >= 0x3FFFFFFFu || !s.alloc.allocator) return false;
    const u32 units = sysstr::grown_capacity(capacity, len + n);
    const u32 fresh = lo32(vcall(s.alloc.allocator, ALLOC_SLOT_ALLOCATE, units + 1, 0, s.alloc.flags, sp));
    if (!fresh) return false;
    std::memcpy(ptr<void>(fresh), ptr<void>(s.begin), len);
    std::memcpy(ptr<void>(fresh + len), ptr<void>(text), n);
    ref<u8>(fresh + len + n) = 0;
    free_string(s, sp);
    s.begin = fresh;
    s.end = fresh + len + n;
    s.cap = fresh + units + 1;
    return true;
}

void xml::free_string(AllocByteString& s, u32 sp) {
    if (s.cap - s.begin > 1) vcall(s.alloc.allocator, ALLOC_SLOT_FREE, s.begin, s.cap - s.begin, 0, sp);
    s.begin = s.end = gaddr(g_empty_bytes);
    s.cap = s.begin + 1;
}

// ---- vtables ----

GUEST_TABLE(vt_XmlNode, f_002a3488, f_002a364c, f_00205410, f_002a1494, f_002a1448, f_002a1450, f_002a270c,
            f_002a1304);
GUEST_TABLE(vt_XmlDocument, f_002a37dc, f_002a367c, f_002a4c9c, f_002a1494, f_002a1448, f_002a1450,
            f_002a270c, f_002a14ec);
GUEST_TABLE(vt_XmlElement, f_002a351c, f_002a37a0, f_002a4ac4, f_002a1494, f_002a1448, f_002a1450, f_002a288c,
            f_002a156c);
GUEST_TABLE(vt_XmlText, f_002a3550, f_002a36ac, f_002a49ec, f_002a1494, f_002a1448, f_002a1450, f_002a270c,
            f_002a1358);
GUEST_TABLE(vt_XmlComment, f_002a3578, f_002a36dc, f_002a4d64, f_002a1494, f_002a1448, f_002a1450, f_002a270c,
            f_002a1338);
GUEST_TABLE(vt_XmlProcessingInstruction, f_002a35a0, f_002a373c, f_002a4ba8, f_002a1494, f_002a1448,
            f_002a1450, f_002a270c, f_002a1398);
GUEST_TABLE(vt_XmlDeclaration, f_002a3950, f_002a388c, f_002a49a4, f_002a1494, f_002a1448, f_002a1450,
            f_002a270c, f_002a13b8);
GUEST_TABLE(vt_XmlEntityReference, f_002a35fc, f_002a370c, f_002a4e2c, f_002a1494, f_002a1448, f_002a1450,
            f_002a270c, f_002a1378);
GUEST_TABLE(vt_XmlMarkupDeclaration, f_002a3624, f_002a3870, f_002a4ef4, f_002a1494, f_002a1448, f_002a1450,
            f_002a270c, f_002a13d8);
GUEST_TABLE(vt_XmlVisitor, f_002a12f8, f_002a1ab4, f_002a13f8, f_002a1400, f_002a1408, f_002a1410, f_002a1418,
            f_002a1420, f_002a1428, f_002a1430, f_002a1438, f_002a1440);
GUEST_TABLE(vt_XmlTextCollector, f_002a12fc, f_002a1ac8, f_002a2d00, f_002a1400, f_002a2d34, f_002a1410,
            f_002a2d68, f_002a2d9c, f_002a2dd0, f_002a2e04, f_002a2e38, f_002a2e6c);
// The holder of an owned object (released through its slot 3).
GUEST_TABLE(vt_XmlObjectHolder, f_002a3438, f_002a2990);

// ---- construction and destruction ----

// Construct (node, kind, text, length or -1; stack: parent, Allocator) -> node.
GUEST_FN(f_002a2ea0) {
    construct(r0, s32(r1), r2, r3, stack_arg(sp, 0), stack_arg(sp, 1), sp);
    return ret(r0);
}

// XmlNode complete destructor: children, links, name.
GUEST_FN(f_002a3488) {
    node(r0).vtable = gaddr(vt_XmlNode);
    f_002a270c(r0, 0, 0, 0, sp);
    xml::free_string(node(r0).name, sp);
    return ret(r0);
}

// Complete destructors of the classes with storage of their own.
GUEST_FN(f_002a351c) {
    node(r0).vtable = gaddr(vt_XmlElement);
    f_002a27b8(r0, ref<XmlElement>(r0).attributes, 0, 0, sp);
    ref<XmlElement>(r0).attributes = 0;
    return f_002a3488(r0, 0, 0, 0, sp);
}
GUEST_FN(f_002a35a0) {
    node(r0).vtable = gaddr(vt_XmlProcessingInstruction);
    xml::free_string(ref<XmlProcessingInstruction>(r0).data, sp);
    return f_002a3488(r0, 0, 0, 0, sp);
}
GUEST_FN(f_002a3950) {
    node(r0).vtable = gaddr(vt_XmlDeclaration);
    for (int i = 2; i >= 0; i--) xml::free_string(ref<XmlDeclaration>(r0).strings[i], sp);
    return f_002a3488(r0, 0, 0, 0, sp);
}

// Complete destructors of the classes without storage of their own.
GUEST_FN(f_002a37dc) {
    node(r0).vtable = gaddr(vt_XmlDocument);
    return f_002a3488(r0, 0, 0, 0, sp);
}
GUEST_FN(f_002a3550) {
    node(r0).vtable = gaddr(vt_XmlText);
    return f_002a3488(r0, 0, 0, 0, sp);
}
GUEST_FN(f_002a3578) {
    node(r0).vtable = gaddr(vt_XmlComment);
    return f_002a3488(r0, 0, 0, 0, sp);
}
GUEST_FN(f_002a35fc) {
    node(r0).vtable = gaddr(vt_XmlEntityReference);
    return f_002a3488(r0, 0, 0, 0, sp);
}
GUEST_FN(f_002a3624) {
    node(r0).vtable = gaddr(vt_XmlMarkupDeclaration);
    return f_002a3488(r0, 0, 0, 0, sp);
}

// Deleting destructors.
GUEST_FN(f_002a364c) {
    f_002a3488(r0, 0, 0, 0, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_002a367c) {
    f_002a37dc(r0, 0, 0, 0, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_002a36ac) {
    f_002a3550(r0, 0, 0, 0, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_002a36dc) {
    f_002a3578(r0, 0, 0, 0, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_002a370c) {
    f_002a35fc(r0, 0, 0, 0, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_002a3870) {
    f_002a3624(r0, 0, 0, 0, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_002a373c) {
    f_002a35a0(r0, 0, 0, 0, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_002a37a0) {
    f_002a351c(r0, 0, 0, 0, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_002a388c) {
    f_002a3950(r0, 0, 0, 0, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Destroy the children (node): each child's destructor, its storage, then the links. Beyond the
// recursion limit the children are handed to the outermost call, which destroys them in turn.
GUEST_FN(f_002a270c) {
    auto& n = node(r0);
    const u32 allocator = allocator_of(r0);
    for (u32 l = n.first; l != sentinel(r0); l = ref<XmlChildLink>(l).next) {
        const u32 child = ref<XmlChildLink>(l).child;
        if (g_teardown_depth >= RECURSION_LIMIT)
            g_teardown_work.push_back({child, allocator});
        else
            destroy_node(child, allocator, sp);
    }
    for (u32 l = n.first; l != sentinel(r0);) {
        const u32 next = ref<XmlChildLink>(l).next;
        vcall(n.links.allocator, ALLOC_SLOT_FREE, l, sizeof(XmlChildLink), 0, sp);
        l = next;
    }
    n.first = n.last = sentinel(r0);
    if (g_teardown_depth == 0) {
        for (size_t i = 0; i < g_teardown_work.size(); i++) {
            const auto item = g_teardown_work[i];
            destroy_node(item.first, item.second, sp);
        }
        g_teardown_work.clear();
    }
    return ret(0);
}

// Destroy an attribute list (element, list or 0).
GUEST_FN(f_002a27b8) {
    if (!r1) return ret(0);
    auto& list = ref<XmlAttributeList>(r1);
    for (u32 a = list.first; a != r1;) {
        auto& attr = ref<XmlAttribute>(a);
        const u32 next = attr.next;
        xml::free_string(attr.value, sp);
        xml::free_string(attr.name, sp);
        vcall(list.alloc.allocator, ALLOC_SLOT_FREE, a, sizeof(XmlAttribute), 0, sp);
        a = next;
    }
    node_free(allocator_of(r0), r1, sp);
    return ret(0);
}

// Clear an element (element): children and attributes.
GUEST_FN(f_002a288c) {
    f_002a270c(r0, 0, 0, 0, sp);
    f_002a27b8(r0, ref<XmlElement>(r0).attributes, 0, 0, sp);
    ref<XmlElement>(r0).attributes = 0;
    return ret(0);
}

// ---- cloning ----

// Copy the children (new node, source) -> 1 when all were copied, 0 at the first that failed.
GUEST_FN(f_002a28b0) {
    if (g_clone_depth >= RECURSION_LIMIT) {
        g_clone_work.push_back({r0, r1});
        return ret(1);
    }
    bool ok = copy_children_now(r0, r1, sp);
    if (g_clone_depth == 0) {
        for (size_t i = 0; i < g_clone_work.size(); i++) {
            const auto item = g_clone_work[i];
            g_clone_depth++;
            ok = copy_children_now(item.first, item.second, sp) && ok;
            g_clone_depth--;
        }
        g_clone_work.clear();
    }
    return ret(ok ? 1 : 0);
}

// Copy an attribute list for an element (element, source list or 0) -> new list, or 0.
GUEST_FN(f_002a3038) {
    const u32 allocator = allocator_of(r0);
    if (!allocator) return ret(0);
    const u32 list =
        lo32(vcall(allocator, ALLOC_SLOT_ALLOCATE, sizeof(XmlAttributeList), gaddr(kAttributeTag), 0, sp));
    if (!list) return ret(0);
    auto& l = ref<XmlAttributeList>(list);
    l.first = l.last = list;
    l.alloc = {allocator, 0};
    if (!r1) return ret(list);
    const auto& source = ref<XmlAttributeList>(r1);
    for (u32 a = source.first; a != r1; a = ref<XmlAttribute>(a).next) {
        const auto& from = ref<XmlAttribute>(a);
        const u32 copy =
            lo32(vcall(allocator, ALLOC_SLOT_ALLOCATE, sizeof(XmlAttribute), gaddr(kAttributeTag), 0, sp));
        bool ok = copy != 0;
        if (ok) {
            auto& to = ref<XmlAttribute>(copy);
            sysstr::init_bytes(to.name, 0);
            sysstr::init_bytes(to.value, 0);
            to.name.alloc = to.value.alloc = from.name.alloc;
            ok = xml::assign(to.name, from.name.begin, from.name.end - from.name.begin, sp) &&
                 xml::assign(to.value, from.value.begin, from.value.end - from.value.begin, sp);
            if (!ok) {
                xml::free_string(to.name, sp);
                xml::free_string(to.value, sp);
                vcall(allocator, ALLOC_SLOT_FREE, copy, sizeof(XmlAttribute), 0, sp);
            } else {
                to.next = list;
                to.prev = l.last;
                ref<XmlAttribute>(l.last).next = copy;
                l.last = copy;
            }
        }
        if (!ok) {  // a partial list would silently lose attributes
            f_002a27b8(r0, list, 0, 0, sp);
            return ret(0);
        }
    }
    return ret(list);
}

// Clones of the classes with fields of their own (node) -> new node, or 0.
GUEST_FN(f_002a49ec) {
    const u32 c = node_alloc(r0, sizeof(XmlText), sp);
    if (!c) return ret(0);
    if (!copy_base(c, r0, sp)) {
        node_free(allocator_of(r0), c, sp);
        return ret(0);
    }
    ref<XmlText>(c).flag48 = ref<XmlText>(r0).flag48;
    ref<XmlText>(c).flag49 = ref<XmlText>(r0).flag49;
    node(c).vtable = gaddr(vt_XmlText);
    return ret(c);
}
GUEST_FN(f_002a4ac4) {
    const u32 c = node_alloc(r0, sizeof(XmlElement), sp);
    if (!c) return ret(0);
    ref<XmlElement>(c).attributes = 0;
    if (!copy_base(c, r0, sp)) {
        node_free(allocator_of(r0), c, sp);
        return ret(0);
    }
    if (const u32 source = ref<XmlElement>(r0).attributes) {
        const u32 list = lo32(f_002a3038(c, source, 0, 0, sp));
        if (!list) return drop_clone(c, allocator_of(r0), sp);
        ref<XmlElement>(c).attributes = list;
    }
    node(c).vtable = gaddr(vt_XmlElement);
    return ret(c);
}
GUEST_FN(f_002a4ba8) {
    const u32 c = node_alloc(r0, sizeof(XmlProcessingInstruction), sp);
    if (!c) return ret(0);
    if (!copy_base(c, r0, sp)) {
        node_free(allocator_of(r0), c, sp);
        return ret(0);
    }
    const auto& from = ref<XmlProcessingInstruction>(r0).data;
    auto& to = ref<XmlProcessingInstruction>(c).data;
    sysstr::init_bytes(to, 0);
    to.alloc = from.alloc;
    if (!xml::assign(to, from.begin, from.end - from.begin, sp)) return drop_clone(c, allocator_of(r0), sp);
    node(c).vtable = gaddr(vt_XmlProcessingInstruction);
    return ret(c);
}

// XmlDeclaration copy constructor (storage, source) -> storage, or 0 when a copy failed (the
// storage then holds nothing).
GUEST_FN(f_002a4884) {
    if (!copy_base(r0, r1, sp)) return ret(0);
    auto& to = ref<XmlDeclaration>(r0);
    const auto& from = ref<XmlDeclaration>(r1);
    for (int i = 0; i < 3; i++) {
        sysstr::init_bytes(to.strings[i], 0);
        to.strings[i].alloc = from.strings[i].alloc;
    }
    for (int i = 0; i < 3; i++) {
        if (!xml::assign(to.strings[i], from.strings[i].begin, from.strings[i].end - from.strings[i].begin,
                         sp)) {
            for (int j = 0; j < 3; j++) xml::free_string(to.strings[j], sp);
            f_002a3488(r0, 0, 0, 0, sp);
            return ret(0);
        }
    }
    to.node.vtable = gaddr(vt_XmlDeclaration);
    return ret(r0);
}
GUEST_FN(f_002a49a4) {
    const u32 c = node_alloc(r0, sizeof(XmlDeclaration), sp);
    if (!c) return ret(0);
    if (!lo32(f_002a4884(c, r0, 0, 0, sp))) {
        node_free(allocator_of(r0), c, sp);
        return ret(0);
    }
    return ret(c);
}

// Clones of the four classes of 48 bytes.
GUEST_FN(f_002a4c9c) { return clone_plain(r0, vt_XmlDocument, sp); }
GUEST_FN(f_002a4d64) { return clone_plain(r0, vt_XmlComment, sp); }
GUEST_FN(f_002a4e2c) { return clone_plain(r0, vt_XmlEntityReference, sp); }
GUEST_FN(f_002a4ef4) { return clone_plain(r0, vt_XmlMarkupDeclaration, sp); }

// ---- reading a node ----

// Name (node) -> its string.
GUEST_FN(f_002a1448) { return ret(r0 + offsetof(XmlNode, name)); }

// Value (node) -> its string for the kinds whose value is their text, else the empty value.
GUEST_FN(f_002a1450) {
    return ret(value_kind(node(r0).kind) ? r0 + offsetof(XmlNode, name) : gaddr(&g_xml_empty_string));
}

// Text content (node, output string) -> the walk's answer.
GUEST_FN(f_002a1494) {
    auto& out = ref<AllocByteString>(r1);
    if (out.end != out.begin) {
        ref<u8>(out.begin) = 0;
        out.end = out.begin;
    }
    XmlTextCollector collector{gaddr(vt_XmlTextCollector), r1};
    return vcall(r0, XML_NODE_ACCEPT, gaddr(&collector), r0, 0, sp);
}

// ---- walking ----

GUEST_FN(f_002a14ec) { return ret(walk(r0, r1, r2, XML_VISIT_ENTER_DOCUMENT, XML_VISIT_EXIT_DOCUMENT, sp)); }
GUEST_FN(f_002a156c) { return ret(walk(r0, r1, r2, XML_VISIT_ENTER_ELEMENT, XML_VISIT_EXIT_ELEMENT, sp)); }

// Leaf accepts (node, visitor, context): one visitor slot each.
GUEST_FN(f_002a1358) { return vcall(r1, XML_VISIT_TEXT, r0, r2, 0, sp); }
GUEST_FN(f_002a1338) { return vcall(r1, XML_VISIT_COMMENT, r0, r2, 0, sp); }
GUEST_FN(f_002a1398) { return vcall(r1, XML_VISIT_PI, r0, r2, 0, sp); }
GUEST_FN(f_002a13b8) { return vcall(r1, XML_VISIT_DECLARATION, r0, r2, 0, sp); }
GUEST_FN(f_002a1378) { return vcall(r1, XML_VISIT_ENTITY_REF, r0, r2, 0, sp); }
GUEST_FN(f_002a13d8) { return vcall(r1, XML_VISIT_MARKUP, r0, r2, 0, sp); }

// Visitor base methods: continue.
GUEST_FN(f_002a13f8) { return ret(1); }
GUEST_FN(f_002a1400) { return ret(1); }
GUEST_FN(f_002a1408) { return ret(1); }
GUEST_FN(f_002a1410) { return ret(1); }
GUEST_FN(f_002a1418) { return ret(1); }
GUEST_FN(f_002a1420) { return ret(1); }
GUEST_FN(f_002a1428) { return ret(1); }
GUEST_FN(f_002a1430) { return ret(1); }
GUEST_FN(f_002a1438) { return ret(1); }
GUEST_FN(f_002a1440) { return ret(1); }

// Text collector methods (visitor, node, context): append the node's value.
GUEST_FN(f_002a2d00) { return collect(r0, r1, sp); }
GUEST_FN(f_002a2d34) { return collect(r0, r1, sp); }
GUEST_FN(f_002a2d68) { return collect(r0, r1, sp); }
GUEST_FN(f_002a2d9c) { return collect(r0, r1, sp); }
GUEST_FN(f_002a2dd0) { return collect(r0, r1, sp); }
GUEST_FN(f_002a2e04) { return collect(r0, r1, sp); }
GUEST_FN(f_002a2e38) { return collect(r0, r1, sp); }
GUEST_FN(f_002a2e6c) { return collect(r0, r1, sp); }

// Shared small methods of the classes here: answer 1; empty bodies; deleting destructors of
// classes whose destructors are empty.
GUEST_FN(f_002a1304) { return ret(1); }
GUEST_FN(f_002a130c) { return ret(1); }
GUEST_FN(f_002a1314) { return ret(1); }
GUEST_FN(f_002a131c) { return ret(1); }
GUEST_FN(f_002a1324) { return ret(1); }
GUEST_FN(f_002a132c) { return ret(1); }
GUEST_FN(f_002a12f8) { return ret(r0); }
GUEST_FN(f_002a12fc) { return ret(r0); }
GUEST_FN(f_002a1300) { return ret(r0); }
GUEST_FN(f_002a1334) { return ret(r0); }
GUEST_FN(f_002a1490) { return ret(r0); }
GUEST_FN(f_002a1ab4) {
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_002a1ac8) {
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_002a1adc) {
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}

// The holder of an owned object: complete and deleting destructors.
GUEST_FN(f_002a3438) {
    ref<u32>(r0) = gaddr(vt_XmlObjectHolder);
    if (const u32 owned = ref<u32>(r0 + 32)) {
        vcall(owned, 3, 0, 0, 0, sp);
        ref<u32>(r0 + 32) = 0;
    }
    ref<u8>(r0 + 8) = 1;
    return ret(r0);
}
GUEST_FN(f_002a2990) {
    f_002a3438(r0, 0, 0, 0, sp);
    f_0027e644(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Building an XML document tree from a reader: every event becomes a node under the current
// parent, elements open a level and end tags close it. A body must end with every element closed.
#include <cstring>

#include "game/docs/xml_types.h"
#include "game/system/text/sys_strings.h"
#include "protos.h"

namespace {

constexpr char kTreeTag[] = "XmlTree";
// The XML declaration node's name (its first three characters) and its three fixed strings.
constexpr char kDeclarationName[] = "xml version";
const char* const kDeclarationStrings[3] = {"1.0", "UTF-8", "no"};

// Holds the state of one build. `parent` is the node that receives the next child: the document at
// first, then the innermost open element. make() creates a node, the caller stores the class's
// vtable, and link() hands the node to `parent`.
struct Builder {
    u32 reader;
    u32 document;
    u32 allocator;
    u32 parent;
    u32 sp;

    u32 allocate(u32 bytes) const {
        return lo32(vcall(allocator, ALLOC_SLOT_ALLOCATE, bytes, gaddr(kTreeTag), 0, sp));
    }
    void free(u32 block) const { vcall(allocator, ALLOC_SLOT_FREE, block, 0, 0, sp); }

    // A node of `size` bytes with its XmlNode part; 0 when storage or the text cannot be had.
    u32 make(u32 size, s32 kind, u32 text, u32 length) const {
        const u32 n = allocate(size);
        if (!n) return 0;
        // Zeroing covers the fields beyond the XmlNode part too, such as an element's attribute
        // pointer.
        std::memset(ptr<void>(n), 0, size);
        StackArgs more(sp, {parent, allocator});
        f_002a2ea0(n, u32(kind), text, length, more.sp);
        auto& name = ref<XmlNode>(n).name;
        // A length of 0xFFFFFFFF means NUL-terminated text, so the real length is measured here.
        // Comparing it with the stored name's size is how a failed copy is noticed.
        const u32 want = length == 0xFFFFFFFFu ? u32(std::strlen(ptr<char>(text))) : length;
        if (name.end - name.begin != want) {  // the text could not be copied
            f_002a3488(n, 0, 0, 0, sp);
            free(n);
            return 0;
        }
        return n;
    }
    // Destroys a node that was never linked.
    void discard(u32 n) const {
        // The call goes through the node's own vtable, so the class's vtable and the strings it
        // owns must be in place before a node is discarded.
        vcall(n, XML_NODE_DESTROY, 0, 0, 0, sp);
        free(n);
    }
    // Appends the node to the parent's children. On failure the node has already been destroyed
    // and freed, so a caller must not touch it again.
    bool link(u32 n) const {
        auto& p = ref<XmlNode>(parent);
        const u32 l = lo32(vcall(p.links.allocator, ALLOC_SLOT_ALLOCATE, sizeof(XmlChildLink),
                                 gaddr(kTreeTag), p.links.flags, sp));
        if (!l) {
            discard(n);
            return false;
        }
        // The parent's {first, last} pair serves as the list's sentinel and overlays a link's
        // {next, prev}. When `last` holds the sentinel's own address, the write to `next` below
        // sets the parent's `first`.
        ref<XmlChildLink>(l) = {parent + offsetof(XmlNode, first), p.last, n};
        ref<XmlChildLink>(p.last).next = l;
        p.last = l;
        return true;
    }
    // The string is initialised before the copy, so even after a failure it can be passed to
    // free_string or destroyed with its node.
    bool string(AllocByteString& s, u32 text) const {
        sysstr::init_bytes(s, allocator);
        return xml::assign(s, text, u32(std::strlen(ptr<char>(text))), sp);
    }

    bool element() {
        const auto& x = xml::reader(reader);
        const u32 n = make(sizeof(XmlElement), XML_ELEMENT, x.event_text, 0xFFFFFFFFu);
        if (!n) return false;
        ref<XmlElement>(n).attributes = 0;
        ref<XmlNode>(n).vtable = gaddr(vt_XmlElement);
        // The element joins the tree before its attributes are read. A later failure therefore
        // returns without discarding it, because the tree already holds it.
        if (!link(n)) return false;
        // Tokens come in name, value pairs: four tokens give i = 0 and 2, two attributes.
        for (u32 i = 0; i + 1 < xml::token_count(reader); i += 2) {
            auto& e = ref<XmlElement>(n);
            if (!e.attributes) {
                e.attributes = lo32(f_002a3038(n, 0, 0, 0, sp));
                if (!e.attributes) return false;
            }
            auto& list = ref<XmlAttributeList>(e.attributes);
            const u32 a = lo32(vcall(list.alloc.allocator, ALLOC_SLOT_ALLOCATE, sizeof(XmlAttribute),
                                     gaddr(kTreeTag), list.alloc.flags, sp));
            if (!a) return false;
            auto& attr = ref<XmlAttribute>(a);
            // The single & makes both calls run even if the first fails; with && the cleanup below
            // would free a value string that was never initialised.
            const bool ok = string(attr.name, xml::token_at(reader, i)) &
                            string(attr.value, xml::token_at(reader, i + 1));
            if (!ok) {
                xml::free_string(attr.name, sp);
                xml::free_string(attr.value, sp);
                vcall(list.alloc.allocator, ALLOC_SLOT_FREE, a, sizeof(XmlAttribute), 0, sp);
                return false;
            }
            // The list record itself is the sentinel, so the newest attribute's `next` points back
            // to it.
            attr.next = e.attributes;
            attr.prev = list.last;
            ref<XmlAttribute>(list.last).next = a;
            list.last = a;
        }
        // After <a/> the parent stays, and the next node becomes a sibling; after <a> the next
        // node becomes a child.
        if (!x.empty_element) parent = n;
        return true;
    }

    bool leaf() {
        const auto& x = xml::reader(reader);
        u32 n = 0;
        switch (x.event) {
            case XML_EV_COMMENT:
                n = make(sizeof(XmlNode), XML_COMMENT, x.event_text, x.event_length);
                if (n) ref<XmlNode>(n).vtable = gaddr(vt_XmlComment);
                break;
            case XML_EV_TEXT:
                n = make(sizeof(XmlText), XML_TEXT, x.event_text, x.event_length);
                if (n) {
                    ref<XmlText>(n).flag48 = 0;
                    ref<XmlText>(n).flag49 = 1;
                    ref<XmlNode>(n).vtable = gaddr(vt_XmlText);
                }
                break;
            case XML_EV_PI:
                n = make(sizeof(XmlProcessingInstruction), XML_PI, x.event_name, 0xFFFFFFFFu);
                if (n) {
                    ref<XmlNode>(n).vtable = gaddr(vt_XmlProcessingInstruction);
                    if (!string(ref<XmlProcessingInstruction>(n).data, x.event_text)) {
                        discard(n);
                        return false;
                    }
                }
                break;
            case XML_EV_DECLARATION:
                // The declaration shares its kind with comments, so only the vtable tells the two
                // apart.
                n = make(sizeof(XmlDeclaration), XML_COMMENT, gaddr(kDeclarationName), 3);
                if (n) {
                    auto& d = ref<XmlDeclaration>(n);
                    // All three strings are initialised before any is filled: if the second copy
                    // fails, discard() still meets an initialised third.
                    for (auto& s : d.strings) sysstr::init_bytes(s, allocator);
                    d.node.vtable = gaddr(vt_XmlDeclaration);
                    for (int i = 0; i < 3; i++)
                        if (!string(d.strings[i], gaddr(kDeclarationStrings[i]))) {
                            discard(n);
                            return false;
                        }
                }
                break;
            case XML_EV_ENTITY_REF:
                n = make(sizeof(XmlNode), XML_ENTITY_REF, x.event_name, 0xFFFFFFFFu);
                if (n) ref<XmlNode>(n).vtable = gaddr(vt_XmlEntityReference);
                break;
            default:  // the markup declarations, 9 to 13
                // The event number doubles as the node kind, as with XML_EV_DOCTYPE and
                // XML_DOCTYPE, both 9.
                n = make(sizeof(XmlNode), s32(x.event), x.event_name, 0xFFFFFFFFu);
                if (n) ref<XmlNode>(n).vtable = gaddr(vt_XmlMarkupDeclaration);
                break;
        }
        return n && link(n);
    }
};

}  // namespace

// Build (reader, document) -> 1 when the input was read to its end without an error and with
// every element closed, 0 otherwise (the nodes built so far stay in the tree).
GUEST_FN(f_002a69dc) {
    auto& doc = ref<XmlNode>(r1);
    // A document without an allocator takes the reader's, for its name and for its child links,
    // since link() allocates from the latter.
    if (!doc.name.alloc.allocator) {
        doc.name.alloc = {xml::reader(r0).allocator, 0};
        doc.links = {xml::reader(r0).allocator, 0};
    }
    Builder b{r0, r1, doc.name.alloc.allocator, r1, sp};
    bool created = false;
    for (;;) {
        if (!lo32(f_002a6258(r0, 0, 0, 0, sp))) {
            // A zero answer means either the end of input or an error; the error word decides
            // which.
            if (xml::reader(r0).error) return ret(0);
            // For <a><b></b> the parent is still a at the end of input, so the build fails.
            if (b.parent != r1) {
                xml::fail(r0, XML_ERR_UNCLOSED);
                return ret(0);
            }
            return ret(1);
        }
        const u32 event = xml::reader(r0).event;
        bool ok = true;
        if (event == XML_EV_START) {
            ok = b.element();
        } else if (event == XML_EV_END) {
            if (!created) return ret(0);
            b.parent = ref<XmlNode>(b.parent).parent;
            // A parent of 0 falls back to the document, so later nodes still have somewhere to go.
            if (!b.parent) b.parent = r1;
        } else if (event >= XML_EV_COMMENT && event <= 13) {
            ok = b.leaf();
        } else if (!created) {
            return ret(0);
        }
        // Nothing here records an error for a failed node, so callers must go by the returned 0
        // rather than the reader's error word alone.
        if (!ok) return ret(0);
        // From the first handled event on, events outside the known range are skipped instead of
        // ending the build.
        created = true;
    }
}

// Fuzz target of the XML reader: the first byte chooses the reporting options, the rest is the
// body, read with encoding detection into a document tree whose text is collected, whose first
// node is cloned, and which is then destroyed with the reader. Storage comes from the system
// layer's allocator. The driver loads the guest image before the first input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/docs/xml_types.h"
#include "game/system/text/sys_strings.h"
#include "host.h"
#include "protos.h"

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    return {
        bytes(std::string(1, '\0') +
              "<?xml version='1.0'?><r a='1' b=\"&amp;\"><x>t&lt;&#65;&#x1F600;</x><y/></r>"),
        bytes(std::string(1, '\x5F') +
              "<!DOCTYPE r [<!ELEMENT r ANY>]><!--c--><?p d?><r>&e;<![CDATA[<raw>]]></r>"),
        bytes(std::string(1, '\0') + "<p:a xmlns:p='u' xmlns='d'><p:b q='\n'>\r\ntext</p:b></p:a>"),
        bytes(std::string(1, '\0') + std::string("\xFF\xFE<\0a\0>\0x\0<\0/\0a\0>\0", 16)),
        bytes(std::string(1, '\0') + std::string("\xFE\xFF\0<\0a\0/\0>", 10)),
    };
}

void fuzz_one(const uint8_t* data, size_t size) {
    const u32 sp = g_sp0;
    const u32 options = size ? data[0] & 0x5F : 0;
    const uint8_t* body = size ? data + 1 : data;
    const u32 length = size ? u32(size - 1) : 0;

    XmlReader reader{};
    const u32 r = gaddr(&reader);
    f_002a3fd8(r, 0, 0, 0, sp);
    reader.options = options;
    XmlNode doc{};
    StackArgs none(sp, {0, 0});
    f_002a2ea0(gaddr(&doc), XML_DOCUMENT, 0, 0xFFFFFFFFu, none.sp);
    doc.vtable = gaddr(vt_XmlDocument);

    StackArgs push(sp, {0, 0});
    if (lo32(f_002a2468(r, gaddr(body), length, XML_ENCODING_DETECT, push.sp)))
        f_002a69dc(r, gaddr(&doc), 0, 0, sp);

    AllocByteString text;
    sysstr::init_bytes(text, reader.allocator);
    f_002a1494(gaddr(&doc), gaddr(&text), 0, 0, sp);
    xml::free_string(text, sp);

    const u32 sentinel = gaddr(&doc) + offsetof(XmlNode, first);
    if (doc.first != sentinel) {
        const u32 child = ref<XmlChildLink>(doc.first).child;
        if (const u32 copy = lo32(vcall(child, XML_NODE_CLONE, 0, 0, 0, sp))) {
            vcall(copy, XML_NODE_DESTROY, 0, 0, 0, sp);
            vcall(ref<XmlNode>(copy).name.alloc.allocator, ALLOC_SLOT_FREE, copy, 0, 0, sp);
        }
    }
    f_002a37dc(gaddr(&doc), 0, 0, 0, sp);
    f_002a45fc(r, 0, 0, 0, sp);
}

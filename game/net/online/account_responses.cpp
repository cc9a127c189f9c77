// The receiving side of the account service: OnResponse reads the XML replies with two small
// visitors (the text after a sequence of element names; whether a listing holds a value), sets
// the service's state and sends the second and third request of the exchange. Replies to the
// requests of an earlier login are ignored, and a token enters a header only when it is printable
// and of bounded length.
#include <cstring>
#include <vector>

#include "game/docs/xml_types.h"
#include "game/net/online/account_types.h"
#include "game/net/text/client_text.h"
#include "game/system/text/sys_strings.h"
#include "guest_data.h"
#include "host.h"
#include "protos.h"

namespace {

using namespace net;

// Visitor slots 0-11: destructor, deleting destructor, enter and exit document, enter and exit
// element, text, comment, processing instruction, declaration, entity reference, markup.
GUEST_TABLE(vt_PathTextVisitor, f_001ab448, f_001ab4cc, f_002a13f8, f_002a1400, f_001aae50, f_002a1410,
            f_001ab244, f_002a1420, f_002a1428, f_002a1430, f_002a1438, f_002a1440);
GUEST_TABLE(vt_MarkerVisitor, f_002a12f8, f_002a1ab4, f_002a13f8, f_001aadd0, f_001ad65c, f_002a1410,
            f_002a1418, f_002a1420, f_002a1428, f_002a1430, f_002a1438, f_002a1440);

constexpr u32 XML_UTF8 = 1;

// The three fixed values, built on the first reply.
struct FixedValues {
    ByteString marker, version, platform;
};
FixedValues g_values;
u32 g_values_guard;

OnlineAccountService& svc(u32 s) { return ref<OnlineAccountService>(s); }
u32 name_size(u32 names) {
    return (ref<NameList>(names).end - ref<NameList>(names).begin) / sizeof(AllocByteString);
}
const AllocByteString& name_at(u32 names, u32 i) {
    return ref<AllocByteString>(ref<NameList>(names).begin + i * sizeof(AllocByteString));
}

bool element_named(u32 element, const AllocByteString& want, u32 sp) {
    const u32 rec = lo32(vcall(element, XML_NODE_NAME, 0, 0, 0, sp));
    if (!rec) return false;
    const u32 b = ref<u32>(rec), e = ref<u32>(rec + 4);
    return e - b == want.end - want.begin && std::memcmp(ptr<void>(b), ptr<void>(want.begin), e - b) == 0;
}
bool element_named(u32 element, const char* want, u32 sp) {
    AllocByteString w{gaddr(want), gaddr(want) + u32(std::strlen(want)), 0, {0, 0}};
    return element_named(element, w, sp);
}

void names_of(u32 list, std::initializer_list<const char*> names, u32 sp) {
    f_001ab048(list, u32(names.size()), 0, 0, sp);
    u32 i = 0;
    for (const char* n : names) {
        AllocByteString& s = ref<AllocByteString>(ref<NameList>(list).begin + i++ * sizeof(AllocByteString));
        sysstr::assign(sysstr::bytes(gaddr(&s)), gaddr(n), gaddr(n) + u32(std::strlen(n)), sp);
    }
}

// A parsed reply: the reader and its document.
struct Parsed {
    XmlReader reader;
    XmlNode document;
    bool ok = false;
};

bool parse(Parsed& p, const SharedPtr& body, u32 sp) {
    const u32 r = gaddr(&p.reader);
    f_002a3fd8(r, lo32(f_00206c44(0, 0, 0, 0, sp)), 0, 0, sp);
    f_002a2ea0(gaddr(&p.document), XML_DOCUMENT, 0, 0xFFFFFFFFu, StackArgs(sp, {0, 0}).sp);
    p.document.vtable = gaddr(vt_XmlDocument);
    const u32 b = body.obj ? ref<ByteBuffer>(body.obj).begin : 0;
    const u32 n = body.obj ? ref<ByteBuffer>(body.obj).end - b : 0;
    if (n == 0) return false;
    if (!lo32(f_002a2468(r, b, n, XML_UTF8, StackArgs(sp, {0, 0}).sp))) return false;
    p.ok = lo32(f_002a69dc(r, gaddr(&p.document), 0, 0, sp)) != 0;
    return p.ok;
}

void teardown(Parsed& p, u32 sp) {
    f_001aafa8(gaddr(&p.document), 0, 0, 0, sp);
    f_002a45fc(gaddr(&p.reader), 0, 0, 0, sp);
}

bool printable_token(const ByteString& t) {
    const u32 n = text_length(t);
    if (n == 0 || n > TOKEN_LIMIT) return false;
    for (u32 i = 0; i < n; i++) {
        const u8 c = ref<u8>(t.begin + i);
        if (c < 0x21 || c > 0x7E) return false;
    }
    return true;
}

// Builds and enqueues the request of `kind` with the given form fields.
void send(u32 s, s32 kind, const char* path,
          std::initializer_list<std::pair<const char*, const ByteString*>> fields, bool with_token_header,
          u32 sp) {
    ByteString address, form, url;
    f_001ab144(gaddr(&address), gaddr(&svc(s).baseAddress), gaddr(path), 0, sp);
    SharedPtr map{0, 0};
    make_text_map(map, sp);
    for (const auto& [name, value] : fields)
        text_map_insert(map.obj, name, u32(std::strlen(name)), text_chars(*value), text_length(*value), sp);
    f_001a8c88(gaddr(&form), map.obj, 0, 0, sp);
    f_001a7f54(gaddr(&map), 0, 0, 0, sp);
    const u32 len = text_length(address) + text_length(form) + 2;
    text_init(url);
    std::vector<char> buffer(len + 1);
    format_strict(gaddr(buffer.data()), len + 1, account::kUrlFormat, {address.begin, form.begin}, sp);
    text_assign(url, buffer.data(), u32(std::strlen(buffer.data())), sp);
    text_free(address, sp);
    text_wipe(form, sp);
    SharedPtr headers{0, 0};
    make_text_map(headers, sp);
    text_map_insert(headers.obj, text_chars(svc(s).headerName), text_length(svc(s).headerName),
                    text_chars(svc(s).headerValue), text_length(svc(s).headerValue), sp);
    if (with_token_header)
        text_map_insert(headers.obj, account::kTokenHeader, u32(std::strlen(account::kTokenHeader)),
                        text_chars(svc(s).token), text_length(svc(s).token), sp);
    SharedPtr none{0, 0}, request{0, 0};
    make_request(request, s, kind, text_chars(url), headers, none, sp);
    text_wipe(url, sp);
    f_001a7f54(gaddr(&headers), 0, 0, 0, sp);
    const u32 manager = application_request_manager(sp);
    if (!request.obj || !manager) {
        __atomic_store_n(&svc(s).state, ACCOUNT_FAILED, __ATOMIC_RELEASE);
    } else {
        ref<OnlineRequest>(request.obj).generation = svc(s).generation;
        f_001a86b4(manager, gaddr(&request), 0, 0, sp);
    }
    f_001a80ac(gaddr(&request), 0, 0, 0, sp);
}

void build_values(u32 sp) {
    const u32 guard = gaddr(&g_values_guard);
    if (!lo32(imp___cxa_guard_acquire(guard, 0, 0, 0, sp))) return;
    for (auto [t, text] : {std::pair{&g_values.marker, account::kMarkerValue},
                           std::pair{&g_values.version, account::kVersionValue},
                           std::pair{&g_values.platform, account::kPlatformValue}}) {
        text_init(*t);
        text_assign(*t, text, u32(std::strlen(text)), sp);
    }
    imp___cxa_guard_release(guard, 0, 0, 0, sp);
}

void on_response(u32 s, const ResponseEvent& e, u32 sp) {
    const u32 rq = e.request.ptr.obj;
    if (!rq || ref<OnlineRequest>(rq).generation != svc(s).generation) return;  // an earlier login's reply
    if (e.result < 0) {
        __atomic_store_n(&svc(s).state, ACCOUNT_FAILED, __ATOMIC_RELEASE);
        return;
    }
    const s32 kind = ref<OnlineRequest>(rq).kind;
    if (kind == KIND_GRANT) {
        __atomic_store_n(&svc(s).state, ACCOUNT_DONE, __ATOMIC_RELEASE);
        return;
    }
    Parsed p{};
    if (!parse(p, e.body.ptr, sp)) {
        teardown(p, sp);
        __atomic_store_n(&svc(s).state, ACCOUNT_FAILED, __ATOMIC_RELEASE);
        return;
    }
    if (kind == KIND_LISTING) {
        u8 found = 0;
        MarkerVisitor v{gaddr(vt_MarkerVisitor), gaddr(&found), gaddr(&g_values.marker), 0, {}};
        f_002a14ec(gaddr(&p.document), gaddr(&v), 0, 0, sp);
        teardown(p, sp);
        if (found) {
            __atomic_store_n(&svc(s).state, ACCOUNT_LISTED, __ATOMIC_RELEASE);
            return;
        }
        const u32 none = gaddr(account::kNoneValue);
        ByteString none_text{none, none + sizeof account::kNoneValue - 1, none + sizeof account::kNoneValue};
        send(s, KIND_GRANT, account::kGrantPath,
             {{account::kItemField, &g_values.marker},
              {account::kVersionField, &g_values.version},
              {account::kPlatformField, &g_values.platform},
              {account::kReceiptField, &none_text},
              {account::kSignatureField, &none_text}},
             true, sp);
        return;
    }
    PathTextVisitor v{gaddr(vt_PathTextVisitor), gaddr(&svc(s).token), {}, 0, 0, {}};
    names_of(gaddr(&v.names), {account::kSessionElement, account::kTokenElement}, sp);
    f_002a14ec(gaddr(&p.document), gaddr(&v), 0, 0, sp);
    f_001ab448(gaddr(&v), 0, 0, 0, sp);
    teardown(p, sp);
    if (!printable_token(svc(s).token)) {
        text_wipe(svc(s).token, sp);
        __atomic_store_n(&svc(s).state, ACCOUNT_FAILED, __ATOMIC_RELEASE);
        return;
    }
    const u32 sc = gaddr(account::kScopeValue);
    ByteString scope{sc, sc + sizeof account::kScopeValue - 1, sc + sizeof account::kScopeValue};
    send(s, KIND_LISTING, account::kListingPath,
         {{account::kTokenField, &svc(s).token},
          {account::kScopeField, &scope},
          {account::kVersionField, &g_values.version}},
         false, sp);
}

}  // namespace

// OnResponse (service, pointer to the event's shared pointer), on the game thread, under the
// service's lock.
GUEST_FN(f_001abf30) {
    build_values(sp);
    const u32 event = ref<SharedPtr>(r1).obj;
    if (!event) return 0;
    imp_pthread_mutex_lock(r0 + offsetof(OnlineAccountService, lock), 0, 0, 0, sp);
    on_response(r0, ref<ResponseEvent>(event), sp);
    imp_pthread_mutex_unlock(r0 + offsetof(OnlineAccountService, lock), 0, 0, 0, sp);
    return 0;
}

// Path visitor, enter element (visitor, element, first attribute): 1.
GUEST_FN(f_001aae50) {
    PathTextVisitor& v = ref<PathTextVisitor>(r0);
    const u32 names = gaddr(&v.names);
    if (u32(v.matched) < name_size(names) && element_named(r1, name_at(names, u32(v.matched)), sp)) {
        ref<PathTextVisitor>(r0).matched++;
        if (u32(ref<PathTextVisitor>(r0).matched) == name_size(names)) ref<PathTextVisitor>(r0).armed = 1;
    }
    return ret(1);
}

// Path visitor, text (visitor, text node): the first text after the last name: 1.
GUEST_FN(f_001ab244) {
    PathTextVisitor& v = ref<PathTextVisitor>(r0);
    if (!v.armed) return ret(1);
    const u32 rec = lo32(vcall(r1, XML_NODE_VALUE, 0, 0, 0, sp));
    const u32 text = rec ? ref<u32>(rec) : 0;
    ByteString& target = ref<ByteString>(ref<PathTextVisitor>(r0).target);
    if (text) text_assign(target, ptr<const char>(text), lo32(imp_strlen(text, 0, 0, 0, sp)), sp);
    ref<PathTextVisitor>(r0).armed = 0;
    return ret(1);
}

// Path visitor destroy (visitor): its names.
GUEST_FN(f_001ab448) {
    f_001aade4(r0 + offsetof(PathTextVisitor, names), 0, 0, 0, sp);
    return ret(r0);
}

// Path visitor destroy, deleting form.
GUEST_FN(f_001ab4cc) {
    f_001ab448(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Marker visitor, enter element (visitor, element, first attribute): for an element of the list
// name, its children are read for the value and the walk does not descend (0); 1 otherwise.
GUEST_FN(f_001ad65c) {
    if (!element_named(r1, account::kListElement, sp)) return ret(1);
    ref<MarkerVisitor>(r0).seen = 1;
    const XmlNode& x = ref<XmlNode>(r1);
    std::vector<u32> children;
    const u32 sentinel = r1 + offsetof(XmlNode, first);
    for (u32 l = x.first; l && l != sentinel; l = ref<XmlChildLink>(l).next)
        children.push_back(ref<XmlChildLink>(l).child);
    const ByteString& expected = ref<ByteString>(ref<MarkerVisitor>(r0).expected);
    for (u32 child : children) {
        ByteString value;
        text_init(value);
        PathTextVisitor v{gaddr(vt_PathTextVisitor), gaddr(&value), {}, 0, 0, {}};
        names_of(gaddr(&v.names), {account::kIdElement}, sp);
        vcall(child, XML_NODE_ACCEPT, gaddr(&v), 0, 0, sp);
        f_001ab448(gaddr(&v), 0, 0, 0, sp);
        const bool equal =
            text_length(value) && text_length(value) == text_length(expected) &&
            std::memcmp(ptr<void>(value.begin), ptr<void>(expected.begin), text_length(value)) == 0;
        text_free(value, sp);
        if (equal) {
            ref<u8>(ref<MarkerVisitor>(r0).found) = 1;
            break;
        }
    }
    return 0;
}

// Marker visitor, exit document (visitor, document): no listing element seen means not found.
GUEST_FN(f_001aadd0) {
    if (!ref<MarkerVisitor>(r0).seen) ref<u8>(ref<MarkerVisitor>(r0).found) = 0;
    return ret(1);
}

// Make name list (vector memory, count): count empty texts with the default allocator object.
GUEST_FN(f_001ab048) {
    NameList& v = ref<NameList>(r0);
    const u32 allocator = lo32(f_0027e560(0, 0, 0, 0, sp));
    v = {0, 0, 0, allocator};
    if (r1 == 0 || r1 > 64) return ret(r0);
    const u32 storage = lo32(f_0027e8e8(r1 * sizeof(AllocByteString), 0, 0, 0, sp));
    if (!storage) return ret(r0);
    for (u32 i = 0; i < r1; i++)
        sysstr::init_bytes(ref<AllocByteString>(storage + i * sizeof(AllocByteString)), allocator);
    ref<NameList>(r0) = {storage, storage + r1 * u32(sizeof(AllocByteString)),
                         storage + r1 * u32(sizeof(AllocByteString)), allocator};
    return ret(r0);
}

// Copy name list (vector memory, vector).
GUEST_FN(f_001ab2bc) {
    const u32 n = name_size(r1);
    f_001ab048(r0, n, 0, 0, sp);
    for (u32 i = 0; i < n && i < name_size(r0); i++) {
        const AllocByteString& from = name_at(r1, i);
        sysstr::assign(sysstr::bytes(ref<NameList>(r0).begin + i * sizeof(AllocByteString)), from.begin,
                       from.end, sp);
    }
    return ret(r0);
}

// Destroy name list (vector): every name, then the storage.
GUEST_FN(f_001aade4) {
    NameList& v = ref<NameList>(r0);
    for (u32 a = v.begin; a < v.end; a += sizeof(AllocByteString)) sysstr::release(sysstr::bytes(a), sp);
    if (v.begin) f_0027e660(v.begin, 0, 0, 0, sp);
    ref<NameList>(r0) = {0, 0, 0, ref<NameList>(r0).allocator};
    return 0;
}

// Destroy document (document node): its children, links and name.
GUEST_FN(f_001aafa8) { return f_002a37dc(r0, 0, 0, 0, sp); }

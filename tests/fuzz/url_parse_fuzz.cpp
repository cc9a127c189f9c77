// Fuzz target of the client's text parsers: the input is taken as a URL (parsed with buffers of
// several sizes, URL-encoded, compared with another), as a response head (header values, the
// location of a redirect), as a date header and as dotted address texts.
#include <string>
#include <vector>

#include "game/net/http/http_types.h"
#include "net_fuzz_util.h"

namespace {

using netfuzz::gsp;

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    return {bytes("https://example.test:8443/a/b?c=d&e=%20"),
            bytes("  http://[::1]:80"),
            bytes("HTTP://x?y"),
            bytes("http://h/\r\nLocation: /next\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n  cont\r\n\r\n"),
            bytes("Sunday, 06-Nov-94 08:49:37 GMT"),
            bytes("255.255.255.255"),
            bytes("1.2.3.4.5")};
}

void fuzz_one(const uint8_t* data, size_t size) {
    static u32 record = 0;
    if (!record) {
        netfuzz::start_library();
        record = lo32(f_003ab390(4096, 0, 0, 0, gsp()));
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    const u32 t = gaddr(text.c_str());
    for (u32 sizes : {0u, 1u, 2u, 16u, 256u}) {
        char scheme[16], host[256];
        u32 port = 0, secure = 0;
        f_003aa844(t, gaddr(scheme), sizes < 16 ? sizes : 16, gaddr(host),
                   StackArgs(gsp(), {sizes, gaddr(&port), gaddr(&secure)}).sp);
    }
    char encoded[96] = "x=";
    f_003aa6d4(gaddr(encoded), sizeof encoded, gaddr("p"), t, gsp());
    f_003ad060(t, gaddr("http://example.test/"), 0, 0, gsp());
    f_003aaad8(record, t, 0, 0, gsp());
    char value[128];
    u32 end = 0;
    f_003aa5d8(t, gaddr(value), sizeof value, gaddr(&end), gsp());
    f_003aa5d8(t, 0, 0, gaddr(&end), gsp());
    const std::string head = "HTTP/1.1 302 Found\r\nLocation: " + text + "\r\n\r\n";
    const s32 need = s32(lo32(f_003aba50(record, gaddr(head.c_str()), 0, 0, gsp())));
    if (need > 0 && need < 100000) {
        std::vector<char> out(static_cast<size_t>(need));
        f_003aba50(record, gaddr(head.c_str()), gaddr(out.data()), u32(need), gsp());
    }
    f_003b86f4(t, 0, 0, 0, gsp());
    f_003bc83c(t, 0, 0, 0, gsp());
    net::SockAddrIn a{};
    f_003bc464(gaddr(&a), t, 0, 0, gsp());
}

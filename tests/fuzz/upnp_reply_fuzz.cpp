// Fuzz target of the UPnP client's readers of what a gateway sends: the first byte chooses the
// reader and the answering host, the rest is the reply. A discovery answer is read as a datagram
// from the answering host; a device description is read after a discovery answer from that host
// was accepted, and its services are then checked: every recorded address must name that host
// and hold no control character.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/net/upnp/upnp_types.h"
#include "net_fuzz_util.h"

namespace {

using netfuzz::gsp;

std::vector<uint8_t> bytes(u8 mode, const std::string& s) {
    std::vector<uint8_t> v(1 + s.size());
    v[0] = mode;
    std::copy(s.begin(), s.end(), v.begin() + 1);
    return v;
}

u32 client() {
    static u32 c = 0;
    if (!c) {
        netfuzz::start_library();
        c = net::g_upnp_client;
    }
    return c;
}

net::SockAddrIn from(u32 address) {
    net::SockAddrIn a{};
    a.family = net::AF_INET_GUEST;
    net::set_sockaddr_port(a, 1900);
    net::set_sockaddr_value(a, address);
    return a;
}

constexpr u32 kHosts[4] = {0x7F000001, 0x7F000002, 0xC0A80001, 0};

bool clean(const char* text) {
    for (const u8* p = reinterpret_cast<const u8*>(text); *p; p++)
        if (*p < 0x20 || *p == 0x7F) return false;
    return true;
}

// The host part of an absolute address as an address value, or 0.
u32 host_of(const char* url) {
    char scheme[8], host[256];
    u32 port = 0, secure = 0;
    f_003aa844(gaddr(url), gaddr(scheme), sizeof scheme, gaddr(host),
               StackArgs(gsp(), {sizeof host, gaddr(&port), gaddr(&secure)}).sp);
    return lo32(f_003bc83c(gaddr(host), 0, 0, 0, gsp()));
}

void check(bool ok) {
    if (!ok) std::abort();  // a finding: an address the client would use breaks the rules
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    const std::string answer =
        "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: urn:schemas-upnp-org:device:"
        "InternetGatewayDevice:1\r\nLOCATION: http://127.0.0.1:49152/desc.xml\r\nUSN: uuid:x\r\n\r\n";
    const std::string description =
        "<?xml version=\"1.0\"?><root><URLBase>http://127.0.0.1:49152/</URLBase><device><deviceType>urn:"
        "schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><deviceList><device><deviceType>urn:"
        "schemas-upnp-org:device:WANDevice:1</deviceType><deviceList><device><deviceType>urn:schemas-upnp-"
        "org:device:WANConnectionDevice:1</deviceType><friendlyName>Gateway</friendlyName><manufacturer>M"
        "</manufacturer><modelName>N</modelName><modelNumber>1</modelNumber><serviceList><service>"
        "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType><controlURL>/ctl</"
        "controlURL><eventSubURL>/evt</eventSubURL></service><service><serviceType>urn:schemas-upnp-org:"
        "service:WANPPPConnection:1</serviceType><controlURL>http://127.0.0.1:5000/ppp</controlURL>"
        "</service></serviceList></device></deviceList></device></deviceList></device></root>";
    return {
        bytes(0x00, answer),
        bytes(0x01, "HTTP/1.1 200 OK\r\nST: InternetGatewayDevice\r\nLocation:\thttp://127.0.0.2/d\r\n"),
        bytes(0x80, description),
        bytes(0x80,
              "<root><device><deviceType>WANConnectionDevice</deviceType><serviceList><service>"
              "<serviceType>WANIPConnection&#13;&#10;X: 1</serviceType><controlURL>/c&#10;</controlURL>"
              "</service></serviceList></device></root>"),
    };
}

void fuzz_one(const uint8_t* data, size_t size) {
    const u32 c = client();
    if (!c || !size) return;
    const u8 mode = data[0];
    const u32 host = kHosts[mode & 3];
    net::UpnpClient& x = ref<net::UpnpClient>(c);
    std::memset(&x.results, 0, sizeof x.results);
    x.flags = 0;
    x.serviceIndex = 0;
    x.state = net::UPNP_DISCOVERING;
    const size_t n = size - 1 < net::UPNP_RECEIVE_SIZE - 1 ? size - 1 : net::UPNP_RECEIVE_SIZE - 1;
    if (mode & 0x80) {
        // A description from the gateway at 127.0.0.1 that answered the discovery.
        static const char answer[] =
            "HTTP/1.1 200 OK\r\nST: InternetGatewayDevice\r\nLOCATION: "
            "http://127.0.0.1:49152/desc.xml\r\n\r\n";
        std::memcpy(x.receive, answer, sizeof answer);
        net::upnp_discovery_answer(c, sizeof answer - 1, from(0x7F000001), gsp());
        check(x.results.found == 1);
        std::memcpy(x.receive, data + 1, n);
        x.receive[n] = 0;
        net::upnp_read_description(c, gsp());
    } else {
        std::memcpy(x.receive, data + 1, n);
        net::upnp_discovery_answer(c, u32(n), from(host), gsp());
    }
    const net::UpnpResults& r = x.results;
    check(r.serviceCount <= net::UPNP_MAX_SERVICES);
    check(strnlen(r.location, sizeof r.location) < sizeof r.location);
    check(strnlen(r.baseUrl, sizeof r.baseUrl) < sizeof r.baseUrl);
    if (r.found) {
        check(clean(r.location) && host_of(r.location) == r.answerHost && r.answerHost != 0);
        check(host_of(r.baseUrl) == r.answerHost);
    }
    for (u32 i = 0; i < r.serviceCount; i++) {
        const net::UpnpService& s = r.services[i];
        check(strnlen(s.type, sizeof s.type) < sizeof s.type && clean(s.type));
        check(strnlen(s.controlUrl, sizeof s.controlUrl) < sizeof s.controlUrl && clean(s.controlUrl));
        check(host_of(s.controlUrl) == r.answerHost);
    }
    x.state = net::UPNP_IDLE;
}

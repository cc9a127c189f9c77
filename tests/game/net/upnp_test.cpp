// The UPnP client against a loopback gateway (an SSDP responder standing in for the discovery
// group, a description and SOAP control over HTTP): discovery, the description with at most five
// services, the external address, a port mapping with its fault retries, commands refused while a
// request is in flight, and the opt-in mapping at start-up; and the minimal XML scanner it reads
// replies with.
#include "game/net/net_codes.h"
#include "game/net/upnp/upnp_types.h"
#include "net_test_util.h"

namespace {

using namespace nettest;

// ---- XML scanner ----

u32 find(const char* text, const char* path) {
    return lo32(f_003b4b14(gaddr(text), gaddr(path), 0, 0, gsp()));
}
std::string copy(u32 element, u32 size = 64, const char* fallback = nullptr, s32* n = nullptr) {
    std::vector<char> buf(size + 1, '#');
    const s32 r =
        s32(lo32(f_003b4778(element, gaddr(buf.data()), size, fallback ? gaddr(fallback) : 0, gsp())));
    if (n) *n = r;
    return r < 0 ? "<none>" : buf.data();
}

TEST(XmlScanner, PathsSiblingsAndText) {
    bring_up();
    const char* doc =
        "<?xml version=\"1.0\"?><!-- a > comment --><root a=\"x>y\"><device><name>first</name><x/>"
        "<name>second</name><deep><name>third</name></deep></device><s:Body><u:Reply><Value> 42 "
        "</Value></u:Reply>"
        "</s:Body><empty>   </empty><raw><![CDATA[<a>&amp;</a>]]></raw><ent>&lt;&#65;&#x42;&nbsp;&amp;</ent>"
        "<ip>10.0.0.7</ip><neg>-17</neg><self/></root>";
    const u32 first = find(doc, "root.device.name");
    ASSERT_NE(first, 0u);
    EXPECT_EQ(copy(first), "first");
    const u32 second = lo32(f_003b4a08(first, 0, 0, 0, gsp()));
    EXPECT_EQ(copy(second), "second");
    EXPECT_EQ(lo32(f_003b4a08(second, 0, 0, 0, gsp())), 0u);  // the deeper one is not a sibling
    EXPECT_EQ(find(doc, "device.name"), 0u);                  // not at the top level
    EXPECT_EQ(copy(find(doc, "root.%*Body.%*Reply.Value")), "42");
    EXPECT_EQ(copy(find(doc, "root.device.deep.name")), "third");
    s32 n = -9;
    EXPECT_EQ(copy(find(doc, "root.empty"), 64, nullptr, &n), "");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(copy(find(doc, "root.raw")), "<a>&amp;</a>");
    EXPECT_EQ(copy(find(doc, "root.ent")), "<AB~nbsp;&");
    EXPECT_EQ(copy(find(doc, "root.ent"), 4), "<AB");
    EXPECT_EQ(copy(find(doc, "root.self"), 64, "dflt"), "dflt");
    EXPECT_EQ(copy(0, 64), "<none>");
    EXPECT_EQ(lo32(f_003b4d2c(find(doc, "root.ip"), 5, 0, 0, gsp())), 0x0A000007u);
    EXPECT_EQ(s32(lo32(f_003b4e00(find(doc, "root.neg"), 5, 0, 0, gsp()))), -17);
    EXPECT_EQ(lo32(f_003b4e00(find(doc, "root.missing"), 5, 0, 0, gsp())), 5u);
    const u32 device = find(doc, "root.device");
    EXPECT_EQ(copy(find(ptr<const char>(device), ".deep.name")), "third");  // a leading dot descends
    u32 done = 0;
    const u32 after = lo32(f_003b444c(device, gaddr(&done), 0, 0, gsp()));
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(std::string(ptr<const char>(after)).rfind("<s:Body>", 0), 0u);
    const char* cut = "<a><b>text";
    EXPECT_EQ(lo32(f_003b444c(gaddr(cut), gaddr(&done), 0, 0, gsp())), 0u);
    EXPECT_EQ(done, 0u);
}

// ---- a loopback gateway ----

struct Gateway {
    int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    u16 udp_port = 0;
    std::atomic<bool> stop{false};
    std::thread responder;
    std::mutex m;
    std::vector<std::string> actions;  // every SOAP request body
    int add_faults = 1;                // AddPortMapping answers 725 this many times first
    std::unique_ptr<Peer> http;

    static std::string envelope(const std::string& inner) {
        return "<?xml version=\"1.0\"?><s:Envelope "
               "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" +
               inner + "</s:Body></s:Envelope>";
    }
    std::string description() const {
        std::string services;
        for (int i = 0; i < 6; i++)
            services +=
                "<service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</"
                "serviceType><controlURL>/ctl" +
                std::to_string(i) + "</controlURL><eventSubURL>/evt</eventSubURL></service>";
        return "<?xml version=\"1.0\"?><root><URLBase>http://127.0.0.1:" + std::to_string(http->port()) +
               "/</URLBase><device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</"
               "deviceType>"
               "<friendlyName>Test "
               "Gateway</friendlyName><deviceList><device><deviceType>urn:schemas-upnp-org:device:"
               "WANDevice:1</"
               "deviceType><deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1"
               "</deviceType><friendlyName>Connection</friendlyName><manufacturer>Maker</"
               "manufacturer><modelName>Model"
               "</modelName><modelNumber>7</modelNumber><serviceList>" +
               services + "</serviceList></device></deviceList></device></deviceList></device></root>";
    }
    std::string answer(const std::string& req) {
        const std::string body = req.substr(req.find("\r\n\r\n") + 4);
        auto reply = [](int status, const std::string& xml) {
            return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Internal Server Error") +
                   "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(xml.size()) +
                   "\r\n\r\n" + xml;
        };
        auto upnp_fault = [&](int code) {
            return reply(
                500,
                envelope(
                    "<s:Fault><faultcode>s:Client</faultcode><detail><UPnPError xmlns=\"urn:schemas-upnp-"
                    "org:control-1-0\"><errorCode>" +
                    std::to_string(code) + "</errorCode></UPnPError></detail></s:Fault>"));
        };
        if (req.rfind("GET /desc.xml", 0) == 0) return reply(200, description());
        std::lock_guard<std::mutex> g(m);
        actions.push_back(body);
        if (body.find("GetExternalIPAddress") != std::string::npos)
            return reply(200, envelope("<u:GetExternalIPAddressResponse><NewExternalIPAddress>203.0.113.7"
                                       "</NewExternalIPAddress></u:GetExternalIPAddressResponse>"));
        if (body.find("GetSpecificPortMappingEntry") != std::string::npos) return upnp_fault(714);
        if (body.find("AddPortMapping") != std::string::npos) {
            if (add_faults-- > 0) return upnp_fault(725);
            return reply(200, envelope("<u:AddPortMappingResponse/>"));
        }
        return upnp_fault(401);
    }

    Gateway() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(udp, reinterpret_cast<sockaddr*>(&a), &len);
        udp_port = ntohs(a.sin_port);
        http = std::make_unique<Peer>([this](Conn& c, int) {
            for (;;) {
                const std::string req = c.read_request(2000);
                if (req.empty()) return;
                c.send(answer(req));
                if (nettest::Conn::lower(req).find("connection: close") != std::string::npos) return;
            }
        });
        responder = std::thread([this] {
            while (!stop) {
                pollfd p{udp, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                char buf[2048];
                sockaddr_in from{};
                socklen_t fl = sizeof from;
                const ssize_t n =
                    ::recvfrom(udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
                if (n <= 0 || std::string(buf, size_t(n)).rfind("M-SEARCH", 0) != 0) continue;
                const std::string reply =
                    "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
                    "Location:   http://127.0.0.1:" +
                    std::to_string(http->port()) + "/desc.xml\r\nUSN: uuid:test\r\n\r\n";
                ::sendto(udp, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
            }
        });
        setenv("CV_NET_SSDP", ("127.0.0.1:" + std::to_string(udp_port)).c_str(), 1);
    }
    ~Gateway() {
        stop = true;
        responder.join();
        ::close(udp);
        unsetenv("CV_NET_SSDP");
    }
};

u32 command(u32 client, u32 code, u32 value = 0) {
    return lo32(f_003b2df0(client, code, value, 0, StackArgs(gsp(), {0}).sp));
}

TEST(Upnp, MapsAPortOnTheGateway) {
    Gateway gw;
    Library lib;
    const u32 c = net::g_upnp_client;
    ASSERT_NE(c, 0u);
    command(c, net::UC_SET_BOTH_PORTS, 40500);
    EXPECT_EQ(command(c, net::UC_RUN_SCRIPT, net::UPNP_SCRIPT_MAP), 0u);
    EXPECT_EQ(ref<net::UpnpClient>(c).state, net::UPNP_DISCOVERING);
    EXPECT_EQ(s32(command(c, net::UC_EXTERNAL_ADDRESS)), -1);  // refused while discovering
    ASSERT_TRUE(
        drive_until([&] { return (ref<net::UpnpClient>(c).flags & net::UPNP_FLAG_MAPPING_ADDED) != 0; },
                    [&] { lib.tick(); }, 8000))
        << "flags " << ref<net::UpnpClient>(c).flags << " state " << ref<net::UpnpClient>(c).state;
    const net::UpnpClient& x = ref<net::UpnpClient>(c);
    EXPECT_EQ(x.results.serviceCount, 5u);  // a sixth matching service is ignored
    EXPECT_STREQ(x.results.services[0].controlUrl,
                 ("http://127.0.0.1:" + std::to_string(gw.http->port()) + "/ctl0").c_str());
    EXPECT_STREQ(x.results.deviceName, "Connection");
    EXPECT_STREQ(x.results.deviceText, "Maker Model 7");
    EXPECT_EQ(x.results.externalAddress, 0xCB007107u);
    EXPECT_STREQ(x.results.externalAddressText, "203.0.113.7");
    EXPECT_EQ(x.flags & 0xF, 0xFu);
    EXPECT_EQ(x.lease, 0u);  // the gateway asked for a lease of 0
    EXPECT_EQ(lo32(f_003aa054(net::LIBQ_MAPPING, 0, 0, 0, gsp())), 40500u);
    std::lock_guard<std::mutex> g(gw.m);
    std::vector<std::string> adds;
    for (const std::string& a : gw.actions)
        if (a.find("<u:AddPortMapping") != std::string::npos) adds.push_back(a);
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_NE(adds[0].find("<NewLeaseDuration>14400</NewLeaseDuration>"), std::string::npos);
    EXPECT_NE(adds[1].find("<NewLeaseDuration>0</NewLeaseDuration>"), std::string::npos);
    EXPECT_NE(adds[1].find("<NewInternalClient>127.0.0.1</NewInternalClient>"), std::string::npos);
    EXPECT_NE(adds[1].find("<NewExternalPort>40500</NewExternalPort>"), std::string::npos);
    EXPECT_NE(adds[1].find("<NewRemoteHost/>"), std::string::npos);
}

TEST(Upnp, MappingIsOptInAtStartUp) {
    Gateway gw;
    setenv("CV_NET_UPNP", "40600", 1);
    Library lib;
    unsetenv("CV_NET_UPNP");
    const u32 c = net::g_upnp_client;
    EXPECT_TRUE(
        drive_until([&] { return (ref<net::UpnpClient>(c).flags & net::UPNP_FLAG_MAPPING_ADDED) != 0; },
                    [&] { lib.tick(); }, 8000));
    EXPECT_EQ(ref<net::UpnpClient>(c).externalPort, 40600u);
}

TEST(Upnp, NothingHappensWithoutTheOptIn) {
    Gateway gw;
    Library lib;
    for (int i = 0; i < 50; i++) {
        lib.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(ref<net::UpnpClient>(net::g_upnp_client).state, net::UPNP_IDLE);
    EXPECT_EQ(ref<net::UpnpClient>(net::g_upnp_client).flags, 0u);
}

}  // namespace

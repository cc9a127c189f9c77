// The UPnP client against a loopback gateway (an SSDP responder standing in for the discovery
// group, a description and SOAP control over HTTP): discovery, the description with at most five
// services, the external address, a port mapping with its fault retries, commands refused while a
// request is in flight, and the opt-in mapping at start-up; the minimal XML scanner it reads
// replies with; and hostile gateways (addresses on other hosts, line breaks in values, broken,
// endless and oversized replies).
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
    // The comment and the attribute each contain a '>' that must not end the tag. The two `name`
    // siblings have another element between them, and a third `name` lies one level deeper.
    const char* doc =
        "<?xml version=\"1.0\"?><!-- a > comment --><root a=\"x>y\"><device><name>first</name><x/>"
        "<name>second</name><deep><name>third</name></deep></device><s:Body><u:Reply><Value> 42 "
        "</Value></u:Reply>"
        "</s:Body><empty>   </empty><raw><![CDATA[<a>&amp;</a>]]></raw>"
        "<ent>&lt;&#65;&#x42;&#x6a;&#x6B;&nbsp;&amp;</ent>"
        "<ip>10.0.0.7</ip><neg>-17</neg><self/>"
        "<top>2147483647</top><over>2147483648</over><low>-2147483648</low><under>-2147483649</under>"
        "<huge>9999999999999</huge></root>";
    const u32 first = find(doc, "root.device.name");
    ASSERT_NE(first, 0u);
    EXPECT_EQ(copy(first), "first");
    const u32 second = lo32(f_003b4a08(first, 0, 0, 0, gsp()));
    EXPECT_EQ(copy(second), "second");
    EXPECT_EQ(lo32(f_003b4a08(second, 0, 0, 0, gsp())), 0u);  // the deeper one is not a sibling
    EXPECT_EQ(find(doc, "device.name"), 0u);                  // not at the top level
    // "%*" stands for any prefix, so "%*Body" finds "s:Body" whatever name the sender gave its
    // namespace. The blanks around 42 are trimmed.
    EXPECT_EQ(copy(find(doc, "root.%*Body.%*Reply.Value")), "42");
    EXPECT_EQ(copy(find(doc, "root.device.deep.name")), "third");
    // Starts at a value the scanner does not return here, so the 0 below must have been written.
    // An element holding just blanks is present with length 0, not missing.
    s32 n = -9;
    EXPECT_EQ(copy(find(doc, "root.empty"), 64, nullptr, &n), "");
    EXPECT_EQ(n, 0);
    // Inside CDATA the text is taken as it stands: the tag characters remain and "&amp;" is not
    // decoded.
    EXPECT_EQ(copy(find(doc, "root.raw")), "<a>&amp;</a>");
    // Decimal and hexadecimal references are decoded, with hex digits in either case. The unknown
    // "&nbsp;" is not dropped: its '&' turns into '~' and the rest stays.
    EXPECT_EQ(copy(find(doc, "root.ent")), "<ABjk~nbsp;&");
    // The size includes the terminator, so 4 leaves room for three characters.
    EXPECT_EQ(copy(find(doc, "root.ent"), 4), "<AB");
    EXPECT_EQ(copy(find(doc, "root.self"), 64, "dflt"), "dflt");
    EXPECT_EQ(copy(0, 64), "<none>");
    EXPECT_EQ(lo32(f_003b4d2c(find(doc, "root.ip"), 5, 0, 0, gsp())), 0x0A000007u);
    EXPECT_EQ(s32(lo32(f_003b4e00(find(doc, "root.neg"), 5, 0, 0, gsp()))), -17);
    EXPECT_EQ(lo32(f_003b4e00(find(doc, "root.missing"), 5, 0, 0, gsp())), 5u);
    // Integers are held to the 32-bit range: at its ends, and one and many past them.
    const struct {
        const char* path;
        s32 value;
    } integers[] = {{"root.top", 2147483647},
                    {"root.over", 2147483647},
                    {"root.low", -2147483647 - 1},
                    {"root.under", -2147483647 - 1},
                    {"root.huge", 2147483647}};
    // A value out of range is clamped and does not wrap: 2147483648 gives 2147483647, and
    // -2147483649 gives the lowest value. That lowest value is written as -2147483647 - 1 because
    // its digits alone do not fit an int.
    for (const auto& i : integers)
        EXPECT_EQ(s32(lo32(f_003b4e00(find(doc, i.path), 5, 0, 0, gsp()))), i.value) << i.path;
    const u32 device = find(doc, "root.device");
    EXPECT_EQ(copy(find(ptr<const char>(device), ".deep.name")), "third");  // a leading dot descends
    u32 done = 0;
    // Skips the whole device element, nested ones included, and returns the address just behind
    // its end tag, where "<s:Body>" begins.
    const u32 after = lo32(f_003b444c(device, gaddr(&done), 0, 0, gsp()));
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(std::string(ptr<const char>(after)).rfind("<s:Body>", 0), 0u);
    const char* cut = "<a><b>text";
    // Neither element is closed, so there is no address to return. `done` was 1 from the call
    // above, so the 0 below shows that a failure writes it too.
    EXPECT_EQ(lo32(f_003b444c(gaddr(cut), gaddr(&done), 0, 0, gsp())), 0u);
    EXPECT_EQ(done, 0u);
}

// ---- a loopback gateway ----

// What a hostile gateway changes: its discovery answer, its description, and the requests it
// answers in its own way (true: handled, the connection ends).
struct GatewayHooks {
    // A function left empty keeps the normal behaviour, because the gateway tests each one before
    // it calls it.
    std::function<std::string(u16 http_port)> answer;
    std::function<std::string(u16 http_port)> description;
    std::function<bool(Conn&, const std::string& request)> serve;
};

// The test, the responder thread and the HTTP handler share this object. `m` guards both lists and
// the fault counter once requests arrive, so a test must hold it to read the lists. `http` is
// declared last and so destroyed first, before the lists and the mutex that its handler uses.
struct Gateway {
    GatewayHooks hooks;
    int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    u16 udp_port = 0;
    std::atomic<bool> stop{false};
    std::thread responder;
    std::mutex m;
    std::vector<std::string> actions;   // every SOAP request body
    std::vector<std::string> requests;  // every request, head and body
    // It is tested and then lowered. With 1, the first request sees 1 and gets the fault, and the
    // second sees 0 and succeeds. Set it before the client starts.
    int add_faults = 1;                 // AddPortMapping answers 725 this many times first
    std::unique_ptr<Peer> http;

    static std::string envelope(const std::string& inner) {
        return "<?xml version=\"1.0\"?><s:Envelope "
               "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>" +
               inner + "</s:Body></s:Envelope>";
    }
    std::string description() const {
        std::string services;
        // Six services match although the client keeps five, so the test can see that the sixth is
        // ignored. The number in the control address tells which one was used.
        for (int i = 0; i < 6; i++)
            services +=
                "<service><serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</"
                "serviceType><controlURL>/ctl" +
                std::to_string(i) + "</controlURL><eventSubURL>/evt</eventSubURL></service>";
        // The wanted device lies two device lists deep, and the outer device has a friendly name
        // of its own. A client that took the first name it met would report "Test Gateway" and not
        // "Connection".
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
    // Chooses the reply by what the request contains. The description is served before the lock
    // and is not listed in `actions`, which therefore holds the bodies of the other requests.
    std::string answer(const std::string& req) {
        const std::string body = req.substr(req.find("\r\n\r\n") + 4);
        // The length is computed from the body, so a client that keeps the connection open knows
        // where the reply ends.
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
        if (req.rfind("GET /desc.xml", 0) == 0)
            return reply(200, hooks.description ? hooks.description(http->port()) : description());
        std::lock_guard<std::mutex> g(m);
        actions.push_back(body);
        if (body.find("GetExternalIPAddress") != std::string::npos)
            return reply(200, envelope("<u:GetExternalIPAddressResponse><NewExternalIPAddress>203.0.113.7"
                                       "</NewExternalIPAddress></u:GetExternalIPAddressResponse>"));
        // The gateway says that it has no such mapping yet, and the client then goes on to
        // AddPortMapping.
        if (body.find("GetSpecificPortMappingEntry") != std::string::npos) return upnp_fault(714);
        if (body.find("AddPortMapping") != std::string::npos) {
            if (add_faults-- > 0) return upnp_fault(725);
            return reply(200, envelope("<u:AddPortMappingResponse/>"));
        }
        return upnp_fault(401);
    }

    // The order of the steps matters. The HTTP side must exist before the responder starts,
    // because the responder asks it for its port. A test creates the gateway before the library,
    // so that the discovery address is already in the environment.
    explicit Gateway(GatewayHooks h = {}) : hooks(std::move(h)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(udp, reinterpret_cast<sockaddr*>(&a), &len);
        udp_port = ntohs(a.sin_port);
        http = std::make_unique<Peer>([this](Conn& c, int) {
            // One connection may carry several requests. The loop ends when no further request
            // comes, when a hook has handled one, or when the client asked for the connection to
            // be closed.
            for (;;) {
                const std::string req = c.read_request(2000);
                if (req.empty()) return;
                {
                    // The block ends the lock before `answer` is called. `answer` takes the same
                    // mutex, which is not recursive, so holding it across the call would hang the
                    // handler.
                    std::lock_guard<std::mutex> g(m);
                    requests.push_back(req);
                }
                if (hooks.serve && hooks.serve(c, req)) return;
                c.send(answer(req));
                if (nettest::Conn::lower(req).find("connection: close") != std::string::npos) return;
            }
        });
        responder = std::thread([this] {
            while (!stop) {
                pollfd p{udp, POLLIN, 0};
                // The 50 ms limit makes the thread look at `stop` regularly. Without it, a gateway
                // that gets no more datagrams could not be joined.
                if (::poll(&p, 1, 50) <= 0) continue;
                char buf[2048];
                sockaddr_in from{};
                socklen_t fl = sizeof from;
                const ssize_t n =
                    ::recvfrom(udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
                if (n <= 0 || std::string(buf, size_t(n)).rfind("M-SEARCH", 0) != 0) continue;
                // "Location" is in mixed case and followed by three blanks, so the client has to
                // ignore the case of header names and skip the blanks before the address.
                const std::string reply =
                    hooks.answer
                        ? hooks.answer(http->port())
                        : "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
                          "Location:   http://127.0.0.1:" +
                              std::to_string(http->port()) + "/desc.xml\r\nUSN: uuid:test\r\n\r\n";
                ::sendto(udp, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
            }
        });
        setenv("CV_NET_SSDP", ("127.0.0.1:" + std::to_string(udp_port)).c_str(), 1);
    }
    ~Gateway() {
        // The thread must have ended before the socket is closed, or it would go on polling a
        // closed descriptor. It also reads `http`, which is destroyed after this body.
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
    // Declared before the library and so destroyed after it: the gateway can still answer while
    // the library shuts down.
    Gateway gw;
    Library lib;
    const u32 c = net::g_upnp_client;
    ASSERT_NE(c, 0u);
    command(c, net::UC_SET_BOTH_PORTS, 40500);
    EXPECT_EQ(command(c, net::UC_RUN_SCRIPT, net::UPNP_SCRIPT_MAP), 0u);
    EXPECT_EQ(ref<net::UpnpClient>(c).state, net::UPNP_DISCOVERING);
    EXPECT_EQ(s32(command(c, net::UC_EXTERNAL_ADDRESS)), -1);  // refused while discovering
    // The flag is the last step of the script, so waiting for it covers discovery, the
    // description, the external address and both mapping attempts.
    ASSERT_TRUE(
        drive_until([&] { return (ref<net::UpnpClient>(c).flags & net::UPNP_FLAG_MAPPING_ADDED) != 0; },
                    [&] { lib.tick(); }, 8000))
        << "flags " << ref<net::UpnpClient>(c).flags << " state " << ref<net::UpnpClient>(c).state;
    const net::UpnpClient& x = ref<net::UpnpClient>(c);
    EXPECT_EQ(x.results.serviceCount, 5u);  // a sixth matching service is ignored
    // The base address ends with a slash and the control address begins with one. They are joined
    // with a single slash.
    EXPECT_STREQ(x.results.services[0].controlUrl,
                 ("http://127.0.0.1:" + std::to_string(gw.http->port()) + "/ctl0").c_str());
    EXPECT_STREQ(x.results.deviceName, "Connection");
    // The maker, model name and model number are separate elements of the connection device and
    // are joined here with blanks.
    EXPECT_STREQ(x.results.deviceText, "Maker Model 7");
    EXPECT_EQ(x.results.externalAddress, 0xCB007107u);
    EXPECT_STREQ(x.results.externalAddressText, "203.0.113.7");
    EXPECT_EQ(x.flags & 0xF, 0xFu);
    EXPECT_EQ(x.lease, 0u);  // the gateway asked for a lease of 0
    EXPECT_EQ(lo32(f_003aa054(net::LIBQ_MAPPING, 0, 0, 0, gsp())), 40500u);
    // The gateway's threads are still running, so its lists are read under the mutex.
    std::lock_guard<std::mutex> g(gw.m);
    std::vector<std::string> adds;
    for (const std::string& a : gw.actions)
        if (a.find("<u:AddPortMapping") != std::string::npos) adds.push_back(a);
    // The first attempt asks for a lease of 14400 and is answered with fault 725. The client then
    // repeats the request once with a lease of 0, which the gateway accepts.
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_NE(adds[0].find("<NewLeaseDuration>14400</NewLeaseDuration>"), std::string::npos);
    EXPECT_NE(adds[1].find("<NewLeaseDuration>0</NewLeaseDuration>"), std::string::npos);
    EXPECT_NE(adds[1].find("<NewInternalClient>127.0.0.1</NewInternalClient>"), std::string::npos);
    EXPECT_NE(adds[1].find("<NewExternalPort>40500</NewExternalPort>"), std::string::npos);
    EXPECT_NE(adds[1].find("<NewRemoteHost/>"), std::string::npos);
}

// The client is shared: a second user's release leaves it to the first, and the last release
// (the library's shutdown) ends it.
TEST(Upnp, TheSharedClientLastsUntilItsLastUserLetsGo) {
    Gateway gw;
    {
        Library lib;
        const u32 c = net::g_upnp_client;
        ASSERT_NE(c, 0u);
        // A second request for the client returns the same one with its count raised from 1 to 2.
        // The library itself holds the first reference.
        EXPECT_EQ(lo32(f_003b2acc(0, 0, 0, 0, gsp())), c);
        EXPECT_EQ(ref<net::UpnpClient>(c).refCount, 2u);
        f_003b2a5c(c, 0, 0, 0, gsp());
        EXPECT_EQ(net::g_upnp_client, c);
        EXPECT_EQ(ref<net::UpnpClient>(c).refCount, 1u);
    }
    // The library is gone at the end of the block. Its release took the count from 1 to 0, and the
    // shared handle was cleared with it.
    EXPECT_EQ(net::g_upnp_client, 0u);
}

TEST(Upnp, MappingIsOptInAtStartUp) {
    Gateway gw;
    // The variable has to be set before the library is created, because it is read at start-up. It
    // is removed right afterwards, so it cannot switch mapping on in a later test, and the mapping
    // still goes ahead.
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
    // A gateway is there to answer, so the idle state after 50 ticks shows that the client did not
    // ask, and not that nobody replied.
    for (int i = 0; i < 50; i++) {
        lib.tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(ref<net::UpnpClient>(net::g_upnp_client).state, net::UPNP_IDLE);
    EXPECT_EQ(ref<net::UpnpClient>(net::g_upnp_client).flags, 0u);
}

// ---- hostile replies ----

constexpr u32 HOST_A = 0x7F000001, HOST_B = 0x7F000002;  // 127.0.0.1, and another host

// The status line and search target that an acceptable answer needs. The cases add their own
// headers behind it, so a refusal comes from what they add.
const std::string kAnswerHead =
    "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n";

// Reads `text` as a discovery answer from `host`; true when the client took its location.
bool read_answer(u32 c, const std::string& text, u32 host) {
    net::UpnpClient& x = ref<net::UpnpClient>(c);
    // The results and flags of the case before are wiped, so whatever is found afterwards comes
    // from this text.
    std::memset(&x.results, 0, sizeof x.results);
    x.flags = 0;
    x.state = net::UPNP_DISCOVERING;
    // Longer text is cut to one byte less than the receive buffer. The "oversized" case, with its
    // 20000 fill bytes, goes through here.
    const size_t n = std::min(text.size(), size_t(net::UPNP_RECEIVE_SIZE - 1));
    std::memcpy(x.receive, text.data(), n);
    net::SockAddrIn from{};
    from.family = net::AF_INET_GUEST;
    net::set_sockaddr_port(from, 1900);
    net::set_sockaddr_value(from, host);
    // The answer is handed over directly, with its length and a made-up source address, so a case
    // can claim any sender without a socket.
    net::upnp_discovery_answer(c, u32(n), from, gsp());
    const bool found = x.results.found != 0;
    // The client is put back to idle, so the library is not left in a discovery that was never
    // really started.
    x.state = net::UPNP_IDLE;
    return found;
}

bool has_control_character(const std::string& s) {
    // The cast is needed where char is signed: a byte of 0x80 or more would otherwise be negative
    // and count as below 0x20.
    return std::any_of(s.begin(), s.end(), [](char ch) { return u8(ch) < 0x20 || u8(ch) == 0x7F; });
}

TEST(UpnpHostile, DiscoveryAnswersMustNameTheAnsweringHost) {
    Library lib;
    const u32 c = net::g_upnp_client;
    ASSERT_NE(c, 0u);
    struct Case {
        const char* what;
        std::string text;
        u32 from;
        bool taken;
        std::string location = "", base = "";
    } cases[] = {
        {"on the answering host", kAnswerHead + "LOCATION: http://127.0.0.1:5000/d.xml\r\n\r\n", HOST_A, true,
         "http://127.0.0.1:5000/d.xml", "http://127.0.0.1:5000"},
        {"without a path, blanks after it", kAnswerHead + "Location: http://127.0.0.1:5000 \r\n", HOST_A,
         true, "http://127.0.0.1:5000", "http://127.0.0.1:5000"},
        {"another host", kAnswerHead + "LOCATION: http://127.0.0.2:5000/d.xml\r\n", HOST_A, false},
        {"answered by another host", kAnswerHead + "LOCATION: http://127.0.0.1:5000/d.xml\r\n", HOST_B,
         false},
        {"a host name", kAnswerHead + "LOCATION: http://localhost:5000/d.xml\r\n", HOST_A, false},
        {"a user part", kAnswerHead + "LOCATION: http://127.0.0.1@127.0.0.2:5000/\r\n", HOST_A, false},
        {"a longer name", kAnswerHead + "LOCATION: http://127.0.0.1.example/d.xml\r\n", HOST_A, false},
        {"no scheme", kAnswerHead + "LOCATION: 127.0.0.1:5000/d.xml\r\n", HOST_A, false},
        {"a control character", kAnswerHead + "LOCATION: http://127.0.0.1:5000/d\x01.xml\r\n", HOST_A, false},
        {"too long to keep whole",
         kAnswerHead + "LOCATION: http://127.0.0.1:5000/" + std::string(200, 'a') + "\r\n", HOST_A, false},
        // The longest location and base address kept (127 and 63 bytes and their ends), and one byte more.
        {"the longest location",
         kAnswerHead + "LOCATION: http://127.0.0.1:5000/" + std::string(105, 'a') + "\r\n", HOST_A, true,
         "http://127.0.0.1:5000/" + std::string(105, 'a'), "http://127.0.0.1:5000"},
        {"a location one byte longer",
         kAnswerHead + "LOCATION: http://127.0.0.1:5000/" + std::string(106, 'a') + "\r\n", HOST_A, false},
        {"the longest base",
         kAnswerHead + "LOCATION: http://127.0.0.1:" + std::string(42, '0') + "5000/d\r\n", HOST_A, true,
         "http://127.0.0.1:" + std::string(42, '0') + "5000/d",
         "http://127.0.0.1:" + std::string(42, '0') + "5000"},
        {"a base one byte longer",
         kAnswerHead + "LOCATION: http://127.0.0.1:" + std::string(43, '0') + "5000/d\r\n", HOST_A, false},
        {"no location", kAnswerHead + "USN: uuid:x\r\n\r\n", HOST_A, false},
        {"no search target", "HTTP/1.1 200 OK\r\nLOCATION: http://127.0.0.1:5000/d.xml\r\n", HOST_A, false},
        {"not a reply", "NOTIFY * HTTP/1.1\r\nNT: InternetGatewayDevice\r\nLOCATION: http://127.0.0.1/\r\n",
         HOST_A, false},
        {"cut after the header name", kAnswerHead + "LOCATION:", HOST_A, false},
        {"oversized", kAnswerHead + "X-Fill: " + std::string(20000, 'x'), HOST_A, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(read_answer(c, k.text, k.from), k.taken) << k.what;
        const net::UpnpResults& r = ref<net::UpnpClient>(c).results;
        // The flag tells that an answer was read, not that it was accepted, so refused ones must
        // set it too. Other tests wait on it for that reason.
        EXPECT_NE(ref<net::UpnpClient>(c).flags & net::UPNP_FLAG_ANSWER, 0u) << k.what;
        if (!k.taken) continue;
        EXPECT_STREQ(r.location, k.location.c_str()) << k.what;
        EXPECT_STREQ(r.baseUrl, k.base.c_str()) << k.what;
    }
}

// A description whose connection device holds `services`, with an optional URLBase.
std::string description_with(const std::string& services, const std::string& base = "") {
    // Without a base, the control addresses are resolved against the one taken from the discovery
    // answer, so both sources can be tested with the same document.
    return "<?xml version=\"1.0\"?><root>" + (base.empty() ? "" : "<URLBase>" + base + "</URLBase>") +
           "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType><deviceList>"
           "<device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType><serviceList>" +
           services + "</serviceList></device></deviceList></device></root>";
}
// Both texts go in unescaped, so a case can put character references or whole addresses into them.
std::string service(const std::string& type, const std::string& control) {
    return "<service><serviceType>urn:schemas-upnp-org:service:" + type + "</serviceType><controlURL>" +
           control + "</controlURL><eventSubURL>/evt</eventSubURL></service>";
}

TEST(UpnpHostile, DescriptionAddressesAndTypesAreChecked) {
    Library lib;
    const u32 c = net::g_upnp_client;
    ASSERT_NE(c, 0u);
    const std::string ip = "WANIPConnection:1";
    // Complete and valid on its own. The case that cuts a document in the middle takes its first
    // half.
    const std::string full = description_with(service(ip, "/ctl") + service("WANPPPConnection:1", "/ppp"));
    struct Case {
        const char* what;
        std::string doc;
        std::vector<std::string> controls;  // the control addresses kept, in order
        // For the cut document the number of services kept is left open, but the checks on host
        // and control characters still apply to those that are.
        bool exact = true;                  // false: any, provided each is on the host
    } cases[] = {
        {"relative and absolute addresses on the host",
         description_with(service(ip, "/ctl") + service("WANPPPConnection:1", "http://127.0.0.1:6000/ppp")),
         {"http://127.0.0.1:5000/ctl", "http://127.0.0.1:6000/ppp"}},
        {"a control address on another host",
         description_with(service(ip, "http://127.0.0.2:5000/ctl") + service(ip, "/ok")),
         {"http://127.0.0.1:5000/ok"}},
        {"a base on the host",
         description_with(service(ip, "ctl"), "http://127.0.0.1:7000/"),
         {"http://127.0.0.1:7000/ctl"}},
        {"a base on another host", description_with(service(ip, "/ctl"), "http://127.0.0.2:5000/"), {}},
        {"a base too long to keep whole",
         description_with(service(ip, "/ctl"), "http://127.0.0.1:5000/" + std::string(80, 'b')),
         {}},
        {"a line break in the service type",
         description_with(service(ip + "&#13;&#10;X-Injected: 1", "/ctl") + service(ip, "/ok")),
         {"http://127.0.0.1:5000/ok"}},
        {"a line break in the control address", description_with(service(ip, "/ctl&#10;X-Injected: 1")), {}},
        {"a control address too long to keep whole",
         description_with(service(ip, "/" + std::string(300, 'c'))),
         {}},
        {"no service list", "<root><device><deviceType>WANConnectionDevice</deviceType></device></root>", {}},
        {"no wanted device",
         "<root><device><deviceType>Printer</deviceType><serviceList>" + service(ip, "/ctl") +
             "</serviceList></device></root>",
         {}},
        {"wrong types",
         "<root><device><deviceType><x/></deviceType><serviceList><service><serviceType>7"
         "</serviceType></service></serviceList></device></root>",
         {}},
        {"cut in the middle", full.substr(0, full.size() / 2), {}, false},
        {"not XML", std::string(4000, '<'), {}},
    };
    const std::string answer = kAnswerHead + "LOCATION: http://127.0.0.1:5000/d.xml\r\n";
    for (const Case& k : cases) {
        // Runs for each case, because it also clears the services of the case before. Without it
        // the description would have no location or base to be checked against.
        ASSERT_TRUE(read_answer(c, answer, HOST_A));
        net::UpnpClient& x = ref<net::UpnpClient>(c);
        const size_t n = std::min(k.doc.size(), size_t(net::UPNP_RECEIVE_SIZE - 1));
        std::memcpy(x.receive, k.doc.data(), n);
        // The reader is given no length, so the terminator is what ends the text. The cut at one
        // byte below the buffer size leaves room for it.
        x.receive[n] = 0;
        net::upnp_read_description(c, gsp());
        std::vector<std::string> controls;
        for (u32 i = 0; i < x.results.serviceCount; i++) {
            controls.push_back(x.results.services[i].controlUrl);
            // "&#13;&#10;" is harmless in the document and becomes a line break when decoded, so
            // the check has to look at the stored text. A bad entry is dropped and the good one
            // after it is still kept.
            EXPECT_FALSE(has_control_character(x.results.services[i].type)) << k.what;
            EXPECT_EQ(controls.back().rfind("http://127.0.0.1:", 0), 0u) << k.what;
        }
        // The flag must agree with the list: set when at least one service was kept, clear when
        // none was.
        EXPECT_EQ((x.flags & net::UPNP_FLAG_SERVICE) != 0, !controls.empty()) << k.what;
        if (k.exact) EXPECT_EQ(controls, k.controls) << k.what;
    }
}

// A listener on another loopback host that counts the connections made to it.
struct Decoy {
    Peer peer{[](Conn& c, int) { c.read_request(500); }, HOST_B};
    std::string url(const std::string& path) const {
        return "http://127.0.0.2:" + std::to_string(peer.port()) + path;
    }
};

bool wait_idle(Library& lib, u32 c, int limit_ms) {
    return drive_until([&] { return ref<net::UpnpClient>(c).state == net::UPNP_IDLE; }, [&] { lib.tick(); },
                       limit_ms);
}

TEST(UpnpHostile, NoRequestGoesToAnotherHost) {
    // Declared outside both blocks, so the single count at the end covers the discovery answer and
    // the redirect, and the hooks can safely refer to it.
    Decoy decoy;
    {
        // A discovery answer naming another host is passed over: discovery goes on.
        GatewayHooks hooks;
        hooks.answer = [&](u16) { return kAnswerHead + "LOCATION: " + decoy.url("/desc.xml") + "\r\n\r\n"; };
        Gateway gw(hooks);
        Library lib;
        const u32 c = net::g_upnp_client;
        EXPECT_EQ(command(c, net::UC_RUN_SCRIPT, net::UPNP_SCRIPT_MAP), 0u);
        drive_until([&] { return (ref<net::UpnpClient>(c).flags & net::UPNP_FLAG_ANSWER) != 0; },
                    [&] { lib.tick(); });
        // After the answer has been read, further ticks give a wrongly accepted address the chance
        // to start a request. The client must still be discovering with nothing found.
        for (int i = 0; i < 100; i++) lib.tick();
        EXPECT_EQ(ref<net::UpnpClient>(c).state, net::UPNP_DISCOVERING);
        EXPECT_EQ(ref<net::UpnpClient>(c).results.found, 0u);
    }
    {
        // The description is answered with a redirect to another host.
        GatewayHooks hooks;
        hooks.serve = [&](Conn& conn, const std::string& req) {
            // Returning false leaves the request to the gateway's normal answers. Here just the
            // description is redirected.
            if (req.rfind("GET /desc.xml", 0) != 0) return false;
            conn.send("HTTP/1.1 302 Found\r\nLocation: " + decoy.url("/desc.xml") +
                      "\r\nContent-Length: 0\r\n\r\n");
            return true;
        };
        Gateway gw(hooks);
        Library lib;
        const u32 c = net::g_upnp_client;
        EXPECT_EQ(command(c, net::UC_RUN_SCRIPT, net::UPNP_SCRIPT_MAP), 0u);
        // The script entry drops to 0 when the script ends, so the client gave up after the
        // redirect and did not wait for another description.
        EXPECT_TRUE(
            drive_until([&] { return ref<net::UpnpClient>(c).scriptEntry == 0; }, [&] { lib.tick(); }));
        EXPECT_EQ(ref<net::UpnpClient>(c).flags & net::UPNP_FLAG_SERVICE, 0u);
    }
    // Gives a late connection time to be counted before the test claims that there was none.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(decoy.peer.connections(), 0);
}

TEST(UpnpHostile, NoHeaderIsInjectedAndNoServiceElsewhereIsUsed) {
    Decoy decoy;
    GatewayHooks hooks;
    hooks.description = [&](u16) {
        // The first service hides a line break in its type, the second points to the decoy, and
        // the third is good. Just "/ctl2" may be used, although it comes last.
        const std::string ip = "WANIPConnection:1";
        return description_with(service(ip + "&#13;&#10;X-Injected: 1", "/ctl0") +
                                service(ip, decoy.url("/ctl1")) + service(ip, "/ctl2"));
    };
    Gateway gw(hooks);
    // No fault is wanted here, so the first AddPortMapping succeeds. It is set before the library
    // exists, and so before a request can reach the counter.
    gw.add_faults = 0;
    Library lib;
    const u32 c = net::g_upnp_client;
    EXPECT_EQ(command(c, net::UC_RUN_SCRIPT, net::UPNP_SCRIPT_MAP), 0u);
    ASSERT_TRUE(
        drive_until([&] { return (ref<net::UpnpClient>(c).flags & net::UPNP_FLAG_MAPPING_ADDED) != 0; },
                    [&] { lib.tick(); }, 8000));
    EXPECT_EQ(ref<net::UpnpClient>(c).results.serviceCount, 1u);
    std::lock_guard<std::mutex> g(gw.m);
    // The description and the SOAP requests must have been recorded, so the loop below cannot pass
    // on an empty list.
    ASSERT_GE(gw.requests.size(), 3u);
    for (const std::string& r : gw.requests) {
        EXPECT_EQ(Conn::lower(r).find("x-injected"), std::string::npos) << r;
        // The whole request line is compared, so both another path and anything slipped in behind
        // the path would fail.
        if (r.rfind("POST", 0) == 0) EXPECT_EQ(r.rfind("POST /ctl2 HTTP/1.1\r\n", 0), 0u) << r;
    }
    EXPECT_EQ(decoy.peer.connections(), 0);
}

TEST(UpnpHostile, BrokenRepliesEndTheRequestInBoundedTimeAndSize) {
    // Each hook spoils one kind of request and returns false for the rest: GET is the description,
    // POST the SOAP control. The cases that spoil the POST therefore get a good description first.
    struct Case {
        const char* what;
        std::function<bool(Conn&, const std::string&)> serve;
    } cases[] = {
        {"the description is cut by the close",
         [](Conn& conn, const std::string& req) {
             if (req.rfind("GET", 0) != 0) return false;
             // 5000 bytes are announced and 100 sent, so the close comes long before the promised
             // end.
             conn.send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" +
                       description_with("").substr(0, 100));
             return true;
         }},
        {"the description never ends",
         [](Conn& conn, const std::string& req) {
             if (req.rfind("GET", 0) != 0) return false;
             conn.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
             // The chunk size is hexadecimal: 400 is 1024, the number of blanks that follow. A
             // closing chunk is never sent, and 1000 chunks come to about 1 MB unless the client
             // closes first.
             const std::string chunk = "400\r\n" + std::string(1024, ' ') + "\r\n";
             for (int i = 0; i < 1000 && !conn.client_closed(0); i++) conn.send(chunk);
             return true;
         }},
        {"the description drips",
         [](Conn& conn, const std::string& req) {
             if (req.rfind("GET", 0) != 0) return false;
             conn.send("HTTP/1.1 200 OK\r\n\r\n<root>");
             // Without a length, the body lasts until the close. A byte every 40 ms keeps data
             // coming for about 4 seconds, so a client that waited for the end would miss the time
             // limit checked below.
             for (int i = 0; i < 100 && !conn.client_closed(0); i++) {
                 conn.send(" ");
                 std::this_thread::sleep_for(std::chrono::milliseconds(40));
             }
             return true;
         }},
        {"an oversized head",
         [](Conn& conn, const std::string& req) {
             if (req.rfind("GET", 0) != 0) return false;
             conn.send("HTTP/1.1 200 OK\r\n");
             // Each line has 110 bytes, so the head can grow to about 33000 bytes, and the blank
             // line that would end it never comes.
             for (int i = 0; i < 300 && !conn.client_closed(0); i++)
                 conn.send("X-Fill: " + std::string(100, 'f') + "\r\n");
             return true;
         }},
        {"not HTTP",
         [](Conn& conn, const std::string& req) {
             if (req.rfind("GET", 0) != 0) return false;
             conn.send("SSH-2.0-banner\r\n\r\n");
             return true;
         }},
        {"the SOAP reply is cut by the close",
         [](Conn& conn, const std::string& req) {
             if (req.rfind("POST", 0) != 0) return false;
             conn.send("HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\n<s:Envelope><s:Body>");
             return true;
         }},
        {"the SOAP reply has the wrong types",
         [](Conn& conn, const std::string& req) {
             if (req.rfind("POST", 0) != 0) return false;
             const std::string xml = Gateway::envelope(
                 "<u:GetExternalIPAddressResponse><NewExternalIPAddress><b>1.2.3.4</b></NewExternalIPAddress>"
                 "</u:GetExternalIPAddressResponse>");
             conn.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(xml.size()) + "\r\n\r\n" + xml);
             return true;
         }},
    };
    for (const Case& k : cases) {
        GatewayHooks hooks;
        hooks.serve = k.serve;
        Gateway gw(hooks);
        Library lib;
        const u32 c = net::g_upnp_client;
        const u32 record = ref<net::UpnpClient>(c).record;
        // The shorter timeout is set on the client's own request record before the script starts,
        // so the cases that stall end well within the limits below.
        f_003ab0e4(record, net::OPT_TIMEOUT, 400, 0, StackArgs(gsp(), {0}).sp);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(command(c, net::UC_RUN_SCRIPT, net::UPNP_SCRIPT_DISCOVER), 0u) << k.what;
        // Two separate waits: the script must come to its end, and then the client must be idle. A
        // failed request that left either one hanging would be caught here.
        EXPECT_TRUE(
            drive_until([&] { return ref<net::UpnpClient>(c).scriptEntry == 0; }, [&] { lib.tick(); }))
            << k.what;
        EXPECT_TRUE(wait_idle(lib, c, 3000)) << k.what;
        // Measured from before the command, so it covers discovery, the broken request and the
        // return to idle together.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(4)) << k.what;
        EXPECT_EQ(ref<net::UpnpClient>(c).flags & net::UPNP_FLAG_EXTERNAL_ADDRESS, 0u) << k.what;
        // Nothing may stay marked as in flight after a failure, because the client refuses
        // commands during a request.
        EXPECT_EQ(ref<net::UpnpClient>(c).busy, 0u) << k.what;
    }
}

}  // namespace

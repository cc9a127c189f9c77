// The online request manager against loopback servers: result codes by status and failure, one
// start and one dispatch per update in order, the header text of every request, a request that
// cannot get a slot, destruction without handler calls, a manager without a client context,
// enqueues from another thread, and the shell's start-up, frame and shutdown calls.
#include "../core/counted_handles.h"
#include "bounded_threads.h"
#include "game/net/http/http_types.h"
#include "game/net/online/online_types.h"
#include "net_test_util.h"

namespace {

using namespace nettest;

struct Event {
    s32 result;
    s32 kind;
    bool has_body;
    std::string body;
};
std::vector<Event>& events() {
    static std::vector<Event> v;
    return v;
}

uint64_t on_response(uint32_t handler, uint32_t event_ptr, uint32_t, uint32_t, uint32_t) {
    const SharedPtr& p = ref<SharedPtr>(event_ptr);
    const net::ResponseEvent& e = ref<net::ResponseEvent>(p.obj);
    Event out{e.result, ref<net::OnlineRequest>(e.request.ptr.obj).kind, e.body.ptr.obj != 0, ""};
    if (out.has_body) {
        const net::ByteBuffer& b = ref<net::ByteBuffer>(e.body.ptr.obj);
        out.body.assign(ptr<const char>(b.begin), b.end - b.begin);
    }
    events().push_back(out);
    return 0;
}

// A response handler of the test: its one virtual operation records the event.
struct Handler {
    u32 vtable = 0;
    u32 table[1] = {};
    Handler() {
        table[0] = make_stub("test_on_response", on_response);
        vtable = gaddr(table);
    }
    u32 addr() { return gaddr(this); }
};

struct Manager {
    alignas(8) u8 memory[REQUEST_MANAGER_SIZE];
    u32 m = gaddr(memory);
    Manager() { f_001a7ad0(m, 0, 0, 0, gsp()); }
    ~Manager() {
        f_001a798c(m, 0, 0, 0, gsp());
        f_001a8260(m, 0, 0, 0, gsp());
    }
    void update() { f_001a9a90(m, 0, 0, 0, gsp()); }
    void enqueue(Handler& h, s32 kind, const std::string& url,
                 const std::vector<std::pair<std::string, std::string>>& headers = {},
                 const std::string& body = "") {
        SharedPtr map{0, 0}, buffer{0, 0}, request{0, 0};
        if (!headers.empty()) {
            net::make_text_map(map, gsp());
            for (const auto& [k, v] : headers) net::text_map_insert(map.obj, k.c_str(), v.c_str(), gsp());
        }
        if (!body.empty()) {
            net::make_buffer(buffer, gsp());
            net::buffer_append(buffer.obj, reinterpret_cast<const u8*>(body.data()), u32(body.size()), gsp());
        }
        net::make_request(request, h.addr(), kind, url.c_str(), map, buffer, gsp());
        f_001a86b4(m, gaddr(&request), 0, 0, gsp());
        shared_release(request, gsp());
        shared_release(map, gsp());
        shared_release(buffer, gsp());
    }
    bool run_until(size_t n, int limit_ms = 5000) {
        return drive_until([&] { return events().size() >= n; }, [&] { update(); }, limit_ms);
    }
};

Peer::Serve by_path() {
    return [](Conn& c, int) {
        for (;;) {
            const std::string r = c.read_request();
            if (r.empty()) return;
            const std::string path =
                r.substr(r.find(' ') + 1, r.find(' ', r.find(' ') + 1) - r.find(' ') - 1);
            if (path == "/ok")
                c.send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody");
            else if (path == "/empty")
                c.send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
            else if (path == "/none")
                c.send("HTTP/1.1 204 No Content\r\n\r\n");
            else if (path == "/missing")
                c.send("HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\ngone!");
            else if (path == "/echo")
                c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(r.size()) + "\r\n\r\n" + r);
            else
                return;
        }
    };
}

class RequestManagerTest : public ::testing::Test {
protected:
    std::unique_ptr<Library> lib;
    void SetUp() override {
        lib = std::make_unique<Library>();
        events().clear();
    }
    void TearDown() override { lib.reset(); }
};

TEST_F(RequestManagerTest, ResultCodes) {
    Peer peer(by_path());
    Manager mgr;
    Handler h;
    struct Case {
        const char* path;
        s32 result;
        bool body;
        const char* text;
    } cases[] = {{"/ok", net::RESPONSE_OK, true, "body"},
                 {"/empty", net::RESPONSE_OK, true, ""},
                 {"/none", net::RESPONSE_NO_CONTENT, false, ""},
                 {"/missing", net::RESPONSE_BAD_STATUS, false, ""}};
    for (const Case& c : cases) {
        events().clear();
        mgr.enqueue(h, 7, peer.url(c.path));
        ASSERT_TRUE(mgr.run_until(1)) << c.path;
        EXPECT_EQ(events()[0].result, c.result) << c.path;
        EXPECT_EQ(events()[0].kind, 7);
        EXPECT_EQ(events()[0].has_body, c.body) << c.path;
        EXPECT_EQ(events()[0].body, c.text) << c.path;
    }
    // A connection that fails has a failure detail; a name that does not resolve too.
    events().clear();
    mgr.enqueue(h, 1, "http://127.0.0.1:1/");
    mgr.enqueue(h, 2, "http://no-such-host.invalid/");
    ASSERT_TRUE(mgr.run_until(2));
    EXPECT_EQ(events()[0].result, net::RESPONSE_FAILED_DETAIL);
    EXPECT_EQ(events()[1].result, net::RESPONSE_FAILED_DETAIL);
}

TEST_F(RequestManagerTest, OneStartAndOneDispatchPerUpdate) {
    Peer peer(by_path());
    Manager mgr;
    Handler h;
    mgr.enqueue(h, 1, peer.url("/ok"));
    mgr.enqueue(h, 2, peer.url("/ok"));
    mgr.update();
    auto pending = [&] {
        size_t n = 0;
        for (u32 p = ref<net::RequestManager>(mgr.m).pending.next;
             p != mgr.m + offsetof(net::RequestManager, pending); p = ref<net::ListNode>(p).next)
            n++;
        return n;
    };
    EXPECT_EQ(pending(), 1u);
    mgr.update();
    EXPECT_EQ(pending(), 2u);
    // Both responses arrive while only the client is driven; then the update that finds both
    // ended queues two completions and hands out one, the next update the other.
    const u32 client = ref<net::RequestManager>(mgr.m).client;
    for (int i = 0; i < 100; i++) {
        f_003ae69c(client, 0, 0, 0, gsp());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    size_t dispatched_with_both = 0;
    for (int i = 0; i < 20 && pending() > 0; i++) {
        const size_t before = events().size();
        mgr.update();
        if (pending() == 0) dispatched_with_both = events().size() - before;
    }
    EXPECT_EQ(dispatched_with_both, 1u);
    mgr.update();
    ASSERT_EQ(events().size(), 2u);
    EXPECT_NE(events()[0].kind, events()[1].kind);
}

TEST_F(RequestManagerTest, HeaderTextAndBodies) {
    Peer peer(by_path());
    Manager mgr;
    Handler h;
    mgr.enqueue(h, 0, peer.url("/echo"),
                {{"X-Second", "2"}, {"X-First", "1"}, {"X-Bad", "a\r\nInjected: yes"}});
    ASSERT_TRUE(mgr.run_until(1));
    const std::string& req = events()[0].body;
    EXPECT_NE(req.find("\r\nAccept: */*\r\nX-First: 1\r\nX-Second: 2\r\n"), std::string::npos) << req;
    EXPECT_EQ(req.find("Injected"), std::string::npos);
    events().clear();
    mgr.enqueue(h, 0, peer.url("/echo"), {}, "name=value");
    ASSERT_TRUE(mgr.run_until(1));
    EXPECT_EQ(events()[0].body.rfind("POST /echo HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(events()[0].body.substr(events()[0].body.size() - 10), "name=value");
    EXPECT_EQ(events()[0].body.find("X-First"), std::string::npos);  // the header text is rebuilt per request
}

// A request or response body grows from one byte by doubling and keeps every byte it held, one
// byte at a time and in one append that crosses several growths.
TEST_F(RequestManagerTest, BodyBuffersGrowByDoublingAndKeepEveryByte) {
    SharedPtr buffer{0, 0};
    net::make_buffer(buffer, gsp());
    ASSERT_NE(buffer.obj, 0u);
    const net::ByteBuffer& b = ref<net::ByteBuffer>(buffer.obj);
    std::string want;
    std::vector<u32> rooms;
    for (int i = 0; i < 9; i++) {
        const u8 c = u8('a' + i);
        net::buffer_append(buffer.obj, &c, 1, gsp());
        want += char(c);
        rooms.push_back(b.cap - b.begin);
    }
    EXPECT_EQ(rooms, (std::vector<u32>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
    const std::string more(40, 'z');
    net::buffer_append(buffer.obj, reinterpret_cast<const u8*>(more.data()), u32(more.size()), gsp());
    want += more;
    EXPECT_EQ(b.cap - b.begin, 64u) << "49 bytes: 16, 32, 64";
    EXPECT_EQ(std::string(ptr<const char>(b.begin), b.end - b.begin), want);
    shared_release(buffer, gsp());
}

// Every step of the online records that copies a shared part into a second owner or releases one
// there: the copy counts, and the part is disposed of once, at the last release.
TEST_F(RequestManagerTest, EveryCopyOfARecordsSharedPartCountsAndTheLastReleaseDisposesOnce) {
    // A description made with the handle as one of its three shared parts, released by its dispose.
    auto description = [](u32 h, int part) {
        const u32 d = net::default_allocate(sizeof(net::OnlineRequest), gsp());
        SharedPtr none{0, 0};
        const u32 parts[3] = {part == 0 ? h : gaddr(&none), part == 1 ? h : gaddr(&none),
                              part == 2 ? h : gaddr(&none)};
        f_001ab558(d, 7, 0, gaddr("http://127.0.0.1:1/"),
                   StackArgs(gsp(), {parts[0], parts[1], parts[2]}).sp);
        return d;
    };
    auto in_description = [](u32 w, u32 field) { f_001ab11c(w - field, 0, 0, 0, gsp()); };
    // An event holding the handle as its request or its body, released with the event's pointer.
    auto event = [](u32 o, u32 h, u32 field) {
        const u32 e = net::default_allocate(sizeof(net::ResponseEvent), gsp());
        shared_copy(ref<SharedPtr>(e + field), ref<SharedPtr>(h));
        f_001a7628(o, e, 0, 0, gsp());
        return e + field;
    };
    ktest::expect_counted_rows({
        {"a pending request's response body handed out",
         [](u32 o, u32 h) {
             ref<net::PendingRequest>(o).responseBody.ptr = ref<SharedPtr>(h);
             f_001a75e0(o + 32, 0, o, 0, gsp());
             return o + 32;
         },
         [](u32, u32 w) { shared_release(ref<SharedPtr>(w), gsp()); }},
        {"a description's header map",
         [&](u32, u32 h) { return description(h, 0) + u32(offsetof(net::OnlineRequest, headerMap)); },
         [&](u32, u32 w) { in_description(w, offsetof(net::OnlineRequest, headerMap)); }},
        {"a description's body",
         [&](u32, u32 h) { return description(h, 1) + u32(offsetof(net::OnlineRequest, body)); },
         [&](u32, u32 w) { in_description(w, offsetof(net::OnlineRequest, body)); }},
        {"a description's attachment",
         [&](u32, u32 h) { return description(h, 2) + u32(offsetof(net::OnlineRequest, attachment)); },
         [&](u32, u32 w) { in_description(w, offsetof(net::OnlineRequest, attachment)); }},
        {"an event's request",
         [&](u32 o, u32 h) { return event(o, h, offsetof(net::ResponseEvent, request)); },
         [](u32 o, u32) { shared_release(ref<SharedPtr>(o), gsp()); }},
        {"an event's body", [&](u32 o, u32 h) { return event(o, h, offsetof(net::ResponseEvent, body)); },
         [](u32 o, u32) { shared_release(ref<SharedPtr>(o), gsp()); }},
    });
}

TEST_F(RequestManagerTest, NoSlotAndNoClient) {
    Manager mgr;
    Handler h;
    const u32 client = ref<net::RequestManager>(mgr.m).client;
    for (int i = 0; i < 256; i++) f_003acf9c(client, 0, 0, 0, gsp());  // every slot taken
    mgr.enqueue(h, 5, "http://127.0.0.1:1/");
    mgr.update();
    ASSERT_EQ(events().size(), 1u);  // completed and dispatched in the same update
    EXPECT_EQ(events()[0].result, net::RESPONSE_FAILED);

    events().clear();
    Manager without;
    f_001a798c(without.m, 0, 0, 0, gsp());  // no client context any more
    without.enqueue(h, 6, "http://127.0.0.1:1/");
    without.update();
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].result, net::RESPONSE_FAILED);
}

TEST_F(RequestManagerTest, DestroyingCallsNoHandler) {
    Peer peer(by_path());
    Handler h;
    {
        Manager mgr;
        mgr.enqueue(h, 1, peer.url("/ok"));
        mgr.enqueue(h, 2, peer.url("/ok"));
        mgr.enqueue(h, 3, "http://127.0.0.1:1/");
        mgr.update();
        mgr.update();
    }
    EXPECT_TRUE(events().empty());
}

TEST_F(RequestManagerTest, EnqueuesFromAnotherThread) {
    Peer peer(by_path());
    Manager mgr;
    Handler h;
    constexpr int N = 60;
    std::atomic<bool> done{false};
    cvtest::run_bounded({[&] {
                             for (int i = 0; i < N; i++) mgr.enqueue(h, i, peer.url("/ok"));
                             done = true;
                         },
                         [&] {
                             while (!done || events().size() < size_t(N)) {
                                 mgr.update();
                                 std::this_thread::sleep_for(std::chrono::microseconds(200));
                             }
                         }});
    ASSERT_EQ(events().size(), size_t(N));
    for (int i = 0; i < N; i++) EXPECT_EQ(events()[size_t(i)].result, net::RESPONSE_OK);
}

TEST_F(RequestManagerTest, ShellStartUpFrameAndShutdown) {
    lib.reset();
    // What the shell does: the library, then the manager; every frame the tick and the update;
    // at the end the manager's shutdown, the library's shutdown and the manager's destruction.
    static const char config[] = "timeout=30;retries=2";
    ASSERT_EQ(lo32(f_003aa1f0(gaddr(config), 0, 0, 0, gsp())), 0u);
    alignas(8) u8 memory[REQUEST_MANAGER_SIZE];
    f_001a7ad0(gaddr(memory), 0, 0, 0, gsp());
    for (int i = 0; i < 5; i++) {
        f_003aa534(0, 0, 0, 0, gsp());
        f_001a9a90(gaddr(memory), 0, 0, 0, gsp());
    }
    f_001a798c(gaddr(memory), 0, 0, 0, gsp());
    EXPECT_EQ(lo32(f_003aa2f0(0, 0, 0, 0, gsp())), 0u);
    f_001a8260(gaddr(memory), 0, 0, 0, gsp());
    lib = std::make_unique<Library>();
}

}  // namespace

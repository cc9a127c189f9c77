// The client context against loopback servers: request slots and their handles, GET batches
// pipelined on one connection and answered in order, requests with a body that never join a
// pipeline, the re-send of a broken pipeline (released early, or answered with 408), HEAD, the
// connection count's range and the busy query.
#include "game/net/http/http_types.h"
#include "game/net/net_codes.h"
#include "net_test_util.h"

namespace {

using namespace nettest;

struct Context {
    u32 c;
    explicit Context(u32 connections) {
        c = lo32(f_003ae40c(8192, connections, 0, 0, gsp()));
        f_003adb9c(c, u32(-1), net::OPT_TIMEOUT, 3000, StackArgs(gsp(), {0, 0}).sp);
    }
    ~Context() { f_003ae2f8(c, 0, 0, 0, gsp()); }
    s32 open() { return s32(lo32(f_003acf9c(c, 0, 0, 0, gsp()))); }
    s32 get(s32 h, const std::string& url, bool head = false) {
        return s32(lo32(f_003aeaa4(c, u32(h), gaddr(url.c_str()), head ? 1 : 0, gsp())));
    }
    s32 post(s32 h, const std::string& url, const std::string& body) {
        return s32(lo32(f_003aea8c(c, u32(h), gaddr(url.c_str()), gaddr(body.data()),
                                   StackArgs(gsp(), {u32(body.size()), 0}).sp)));
    }
    s32 read(s32 h, std::string& into) {
        char buf[512];
        const s32 n = s32(lo32(f_003addb4(c, u32(h), gaddr(buf), 0, StackArgs(gsp(), {sizeof buf}).sp)));
        if (n > 0) into.append(buf, size_t(n));
        return n;
    }
    void release(s32 h) { f_003ae04c(c, u32(h), 0, 0, gsp()); }
    void drive() { f_003ae69c(c, 0, 0, 0, gsp()); }
    // Reads every handle to its end (releasing each once it has ended); the results in order.
    std::vector<std::pair<s32, std::string>> finish(const std::vector<s32>& handles, int limit_ms = 5000) {
        std::vector<std::pair<s32, std::string>> out(handles.size(), {0, ""});
        drive_until(
            [&] {
                for (auto& o : out)
                    if (o.first != net::READ_END && o.first != net::READ_FAILED &&
                        o.first != net::READ_HEAD_REQUEST)
                        return false;
                return true;
            },
            [&] {
                drive();
                for (size_t i = 0; i < handles.size(); i++) {
                    if (out[i].first == net::READ_END || out[i].first == net::READ_FAILED ||
                        out[i].first == net::READ_HEAD_REQUEST)
                        continue;
                    const s32 n = read(handles[i], out[i].second);
                    if (n < 0 && n != net::READ_NOT_READY) {
                        out[i].first = n;
                        release(handles[i]);
                    }
                }
            },
            limit_ms);
        return out;
    }
};

std::string ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}
// The path of a request head.
std::string path_of(const std::string& req) {
    const size_t a = req.find(' '), b = req.find(' ', a + 1);
    return req.substr(a + 1, b - a - 1);
}

class ClientContext : public ::testing::Test {
protected:
    std::unique_ptr<Library> lib;
    void SetUp() override { lib = std::make_unique<Library>(); }
    void TearDown() override { lib.reset(); }
};

TEST_F(ClientContext, SlotsAndHandles) {
    Context ctx(1);
    std::vector<s32> handles;
    for (int i = 0; i < 256; i++) handles.push_back(ctx.open());
    EXPECT_EQ(handles.front(), 1);
    EXPECT_EQ(handles.back(), 256);
    EXPECT_EQ(ctx.open(), -1);
    ctx.release(handles[10]);
    EXPECT_EQ(ctx.open(), 257);  // the freed slot, with a new handle
    std::string none;
    EXPECT_EQ(ctx.read(9999, none), -1);
    EXPECT_EQ(ctx.get(9999, "http://127.0.0.1:1/"), -1);
    // The connection count is held to 1..64.
    EXPECT_EQ(lo32(f_003adb9c(ctx.c, u32(-1), net::CTX_CONNECTION_COUNT, 0, StackArgs(gsp(), {0, 0}).sp)),
              0u);
    EXPECT_EQ(ref<net::HttpClient>(ctx.c).connectionCount, 1u);
    EXPECT_EQ(lo32(f_003adb9c(ctx.c, u32(-1), net::CTX_CONNECTION_COUNT, 100, StackArgs(gsp(), {0, 0}).sp)),
              0u);
    EXPECT_EQ(ref<net::HttpClient>(ctx.c).connectionCount, 64u);
    // At the range's edges: the last count kept, the first one past it held back.
    const struct { u32 asked, count; } counts[] = {{64, 64}, {65, 64}, {63, 63}, {1, 1}, {2, 2}};
    for (const auto& row : counts) {
        f_003adb9c(ctx.c, u32(-1), net::CTX_CONNECTION_COUNT, row.asked, StackArgs(gsp(), {0, 0}).sp);
        EXPECT_EQ(ref<net::HttpClient>(ctx.c).connectionCount, row.count) << row.asked;
    }
    for (const auto& row : counts) {
        Context made(row.asked);
        EXPECT_EQ(ref<net::HttpClient>(made.c).connectionCount, row.count) << "made with " << row.asked;
    }
}

// A connection's buffer that a request or a response outgrew grows to the smallest multiple of its
// size that is at least twice it and holds what was needed; one that holds it stays.
TEST_F(ClientContext, ABufferGrowsToTheSmallestMultipleThatHoldsWhatWasNeeded) {
    Context ctx(1);
    const u32 e = gaddr(&ref<net::HttpClient>(ctx.c).entries[0]);
    const u32 record = ref<net::ConnectionEntry>(e).connection;
    ASSERT_NE(record, 0u);
    const struct {
        u32 need, size;  // with a buffer of 8192 bytes
    } rows[] = {{0, 8192},      {8191, 8192},   {8192, 8192},   {8193, 16384},
                {16384, 16384}, {16385, 24576}, {24576, 24576}, {24577, 32768}};
    for (const auto& row : rows) {
        ASSERT_EQ(lo32(f_003ab0e4(record, net::OPT_RESIZE_BUFFER, 8192, 0, StackArgs(gsp(), {0}).sp)), 0u);
        ref<net::RequestRecord>(record).bytesNeeded = row.need;
        EXPECT_EQ(s32(lo32(f_003ad6bc(ctx.c, e, 0, 0, gsp()))), 0) << row.need;
        EXPECT_EQ(ref<net::RequestRecord>(record).bufferSize, row.size) << row.need;
    }
}

TEST_F(ClientContext, GetsArePipelinedInOneBatchAndAnsweredInOrder) {
    auto batch = std::make_shared<std::atomic<int>>(0);
    Peer peer([batch](Conn& c, int) {
        // All three requests arrive before any answer is sent.
        std::vector<std::string> reqs;
        for (int i = 0; i < 3; i++) {
            const std::string r = c.read_request();
            if (r.empty()) return;
            reqs.push_back(path_of(r));
        }
        *batch = 3;
        for (const std::string& p : reqs) c.send(ok("body of " + p));
        c.client_closed(2000);
    });
    Context ctx(1);
    std::vector<s32> hs;
    for (const char* p : {"/a", "/b", "/c"}) {
        hs.push_back(ctx.open());
        EXPECT_EQ(ctx.get(hs.back(), peer.url(p)), 0);
    }
    const auto out = ctx.finish(hs);
    EXPECT_EQ(batch->load(), 3);
    EXPECT_EQ(out[0], std::make_pair(net::READ_END, std::string("body of /a")));
    EXPECT_EQ(out[1], std::make_pair(net::READ_END, std::string("body of /b")));
    EXPECT_EQ(out[2], std::make_pair(net::READ_END, std::string("body of /c")));
    EXPECT_EQ(peer.connections(), 1);
    EXPECT_GE(ref<net::HttpClient>(ctx.c).peakPipelined, 2);
}

// The request-head callback is given the user word of the request whose head is being written:
// for each member of a pipelined batch its own, not the one before it.
std::vector<std::pair<std::string, u32>> g_heads;
uint64_t record_head(uint32_t, uint32_t head, uint32_t, uint32_t, uint32_t sp) {
    g_heads.push_back({path_of(ptr<const char>(head)), stack_arg(sp, 1)});
    return 0;
}

TEST_F(ClientContext, EachHeadOfABatchIsWrittenWithItsOwnRequestsUserWord) {
    Peer peer([](Conn& c, int) {
        std::vector<std::string> reqs;
        for (int i = 0; i < 3; i++) {
            const std::string r = c.read_request();
            if (r.empty()) return;
            reqs.push_back(path_of(r));
        }
        for (const std::string& p : reqs) c.send(ok(p));
        c.client_closed(2000);
    });
    Context ctx(1);
    g_heads.clear();
    const u32 cb = make_stub("test_request_head", record_head);
    f_003acf90(ctx.c, cb, 0, 0, gsp());
    const std::vector<std::pair<const char*, u32>> requests = {{"/a", 0x111}, {"/b", 0x222}, {"/c", 0x333}};
    std::vector<s32> hs;
    for (const auto& [path, word] : requests) {
        hs.push_back(ctx.open());
        f_003adb9c(ctx.c, u32(hs.back()), net::SLOT_USER_WORD, 0, StackArgs(gsp(), {0, word}).sp);
        ASSERT_EQ(ctx.get(hs.back(), peer.url(path)), 0);
    }
    const auto out = ctx.finish(hs);
    for (const auto& o : out) EXPECT_EQ(o.first, net::READ_END);
    EXPECT_GE(ref<net::HttpClient>(ctx.c).batchFollowers, 2u);
    ASSERT_EQ(g_heads.size(), requests.size());
    for (size_t i = 0; i < requests.size(); i++) {
        EXPECT_EQ(g_heads[i].first, requests[i].first);
        EXPECT_EQ(g_heads[i].second, requests[i].second) << "head of " << requests[i].first;
    }
}

TEST_F(ClientContext, ARequestWithABodyIsNeverPipelined) {
    auto seen = std::make_shared<std::vector<std::pair<int, std::string>>>();
    auto m = std::make_shared<std::mutex>();
    Peer peer([seen, m](Conn& c, int index) {
        for (;;) {
            const std::string r = c.read_request();
            if (r.empty()) return;
            {
                std::lock_guard<std::mutex> g(*m);
                seen->push_back({index, r.substr(0, r.find(' '))});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            c.send(ok("x"));
        }
    });
    Context ctx(2);
    const s32 g = ctx.open(), p = ctx.open();
    ctx.get(g, peer.url("/get"));
    ctx.drive();
    EXPECT_GE(ctx.post(p, peer.url("/post"), "field=1"), 0);
    const auto out = ctx.finish({g, p});
    EXPECT_EQ(out[0].first, net::READ_END);
    EXPECT_EQ(out[1].first, net::READ_END);
    std::lock_guard<std::mutex> lock(*m);
    ASSERT_EQ(seen->size(), 2u);
    EXPECT_NE((*seen)[0].first, (*seen)[1].first);  // on the other connection
}

TEST_F(ClientContext, ABrokenPipelineIsSentAgain) {
    // The server answers 408 to the first request of its first connection, once it has both
    // requests of the batch, and closes it: the current and the later requests go out again. The
    // 408 comes in while the client is in either of its two steps that run the connection: the
    // drive, or the read of the request it answers (then the read finds nothing yet, not the
    // 408's empty body as the request's end).
    for (const bool read_sees_it : {false, true}) {
        SCOPED_TRACE(read_sees_it ? "the request's own read sees the 408" : "the drive sees the 408");
        auto paths = std::make_shared<std::vector<std::string>>();
        auto m = std::make_shared<std::mutex>();
        auto answer = std::make_shared<std::atomic<bool>>(false);
        auto answered = std::make_shared<std::atomic<bool>>(false);
        Peer peer([paths, m, answer, answered](Conn& c, int index) {
            for (int n = 0;; n++) {
                const std::string r = c.read_request();
                if (r.empty()) return;
                {
                    std::lock_guard<std::mutex> g(*m);
                    paths->push_back(path_of(r));
                }
                if (index == 0 && n == 1) {
                    drive_until([&] { return answer->load(); }, [] {}, 5000);
                    c.send("HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\n\r\n");
                    *answered = true;
                    return;
                }
                if (index != 0) c.send(ok(path_of(r)));
            }
        });
        Context ctx(1);
        std::vector<s32> hs;
        for (const char* p : {"/1", "/2"}) {
            hs.push_back(ctx.open());
            ctx.get(hs.back(), peer.url(p));
        }
        ASSERT_TRUE(drive_until(
            [&] {
                std::lock_guard<std::mutex> g(*m);
                return paths->size() >= 2;
            },
            [&] { ctx.drive(); }));
        *answer = true;
        ASSERT_TRUE(drive_until([&] { return answered->load(); }, [] {}));
        // Loopback has the bytes at the client once they are sent; a moment more for the close.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (read_sees_it) {
            std::string early;
            EXPECT_EQ(ctx.read(hs[0], early), 0);
            EXPECT_EQ(early, "");
        } else {
            ctx.drive();
        }
        const auto out = ctx.finish(hs);
        EXPECT_EQ(out[0], std::make_pair(net::READ_END, std::string("/1")));
        EXPECT_EQ(out[1], std::make_pair(net::READ_END, std::string("/2")));
        EXPECT_GE(peer.connections(), 2);
        std::lock_guard<std::mutex> lock(*m);
        EXPECT_GE(std::count(paths->begin(), paths->end(), "/1"), 2);
    }
}

TEST_F(ClientContext, ReleasingTheCurrentRequestEarlySendsTheRestAgain) {
    auto paths = std::make_shared<std::vector<std::string>>();
    auto m = std::make_shared<std::mutex>();
    Peer peer([paths, m](Conn& c, int index) {
        for (;;) {
            const std::string r = c.read_request();
            if (r.empty()) return;
            {
                std::lock_guard<std::mutex> g(*m);
                paths->push_back(path_of(r));
            }
            if (index == 0) continue;  // the first connection never answers
            c.send(ok(path_of(r)));
        }
    });
    Context ctx(1);
    const s32 a = ctx.open(), b = ctx.open();
    ctx.get(a, peer.url("/slow"));
    ctx.get(b, peer.url("/next"));
    drive_until([&] { return paths->size() >= 2; }, [&] { ctx.drive(); }, 2000);
    ctx.release(a);  // before its response
    const auto out = ctx.finish({b});
    EXPECT_EQ(out[0], std::make_pair(net::READ_END, std::string("/next")));
    std::lock_guard<std::mutex> lock(*m);
    EXPECT_EQ(std::count(paths->begin(), paths->end(), "/next"), 2);
}

TEST_F(ClientContext, HeadAndBusyConnections) {
    Peer peer([](Conn& c, int) {
        for (;;) {
            if (c.read_request().empty()) return;
            c.send("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n");
        }
    });
    Context ctx(2);
    const s32 h = ctx.open();
    ctx.get(h, peer.url("/head"), true);
    EXPECT_EQ(s32(lo32(f_003ad89c(ctx.c, u32(-1), net::CTXQ_BUSY_CONNECTIONS, 0, StackArgs(gsp(), {0}).sp))),
              0);
    ctx.drive();
    EXPECT_EQ(s32(lo32(f_003ad89c(ctx.c, u32(-1), net::CTXQ_BUSY_CONNECTIONS, 0, StackArgs(gsp(), {0}).sp))),
              1);
    char url[64];
    EXPECT_EQ(lo32(f_003ad89c(ctx.c, u32(h), net::SLOTQ_URL, gaddr(url), StackArgs(gsp(), {sizeof url}).sp)),
              0u);
    EXPECT_EQ(std::string(url), peer.url("/head"));
    // A HEAD request completes with its head: its reads answer "no body".
    const auto out = ctx.finish({h});
    EXPECT_EQ(out[0].first, net::READ_HEAD_REQUEST);
}

}  // namespace

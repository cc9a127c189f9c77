// The request record against scripted loopback servers: bodies by length, chunks (with a CR LF
// split between packets), close and no body at all; interim responses, redirects (kept scheme,
// limit, POST), keep-alive and the re-send on a kept connection the server closed, HEAD, the
// time-out; and hostile servers (huge heads, endless chunks, a slow drip, bad lengths) that get a
// clear failure within the deadline.
#include <optional>

#include "game/net/http/http_types.h"
#include "game/net/net_codes.h"
#include "net_test_util.h"

namespace {

using namespace nettest;
using net::METHOD_GET;
using net::METHOD_HEAD;
using net::METHOD_POST;

struct Outcome {
    s32 state = 0, status = 0, last = 0;
    std::string body;
    bool timed_out = false;
};

u32 option(u32 record, u32 code, u32 value) {
    return lo32(f_003ab0e4(record, code, value, 0, StackArgs(gsp(), {0}).sp));
}
s32 query(u32 record, u32 code) { return s32(lo32(f_003aabe0(record, code, 0, 0, gsp()))); }

// Sends a request on the record and reads the whole response as the client context would.
// A body is given with its size unless `length` says otherwise.
Outcome fetch(u32 record, const std::string& url, u32 method = METHOD_GET, const std::string& body = "",
              int limit_ms = 5000, std::optional<s32> length = std::nullopt) {
    Outcome o;
    const s32 rc =
        s32(lo32(f_003aca98(record, gaddr(url.c_str()), body.empty() ? 0 : gaddr(body.c_str()),
                            u32(length.value_or(s32(body.size()))), StackArgs(gsp(), {method}).sp)));
    if (rc < 0) {
        o.last = rc;
        return o;
    }
    char buf[1024];
    drive_until(
        [&] {
            return o.last == net::READ_END || o.last == net::READ_FAILED || o.last == net::READ_HEAD_REQUEST;
        },
        [&] {
            f_003abbf4(record, 0, 0, 0, gsp());
            const s32 n = s32(lo32(f_003acb38(record, gaddr(buf), 1, sizeof buf, gsp())));
            if (n > 0) o.body.append(buf, size_t(n));
            if (n == net::READ_TOO_SMALL) {
                const u32 size = u32(query(record, net::RQ_BUFFER_SIZE));
                option(record, net::OPT_RESIZE_BUFFER, 2 * size);
                return;
            }
            if (n != 0) o.last = n;
        },
        limit_ms);
    o.state = ref<net::RequestRecord>(record).state;
    o.status = query(record, net::RQ_STATUS);
    o.timed_out = query(record, net::RQ_TIMED_OUT) != 0;
    return o;
}

// Answers each request read on a connection with the next reply (all connections share them).
Peer::Serve replies(std::vector<std::string> rs, std::shared_ptr<std::vector<std::string>> seen = nullptr) {
    auto all = std::make_shared<std::vector<std::string>>(std::move(rs));
    auto next = std::make_shared<std::atomic<size_t>>(0);
    return [all, next, seen](Conn& c, int) {
        for (;;) {
            const std::string req = c.read_request();
            if (req.empty()) return;
            if (seen) seen->push_back(req);
            const size_t i = (*next)++;
            if (i >= all->size()) return;
            const std::string& r = (*all)[i];
            if (r == "<close>") return;
            c.send(r);
            if (r.find("Connection: close") != std::string::npos || r.rfind("HTTP/1.0", 0) == 0) return;
        }
    };
}

// A head of exactly `total` bytes (a padding field makes up the length) announcing a one-byte body.
std::string head_of(u32 total) {
    const std::string start = "HTTP/1.1 200 OK\r\nX-Pad: ", end = "\r\nContent-Length: 1\r\n\r\n";
    return start + std::string(total - start.size() - end.size(), 'p') + end;
}

class HttpRecord : public ::testing::Test {
protected:
    std::unique_ptr<Library> lib;
    u32 record = 0;
    void SetUp() override {
        lib = std::make_unique<Library>();
        record = lo32(f_003ab390(4096, 0, 0, 0, gsp()));
        ASSERT_NE(record, 0u);
        option(record, net::OPT_KEEP_ALIVE, 1);
    }
    void TearDown() override {
        f_003ab324(record, 0, 0, 0, gsp());
        lib.reset();
    }
};

TEST_F(HttpRecord, BodyForms) {
    struct Case {
        const char* what;
        std::vector<std::string> packets;  // sent one by one with a pause, then the connection closes
        std::string body;
        s32 status;
        s32 last = net::READ_END;
    } cases[] = {
        {"content length", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}, "hello", 200},
        {"chunked, CR LF split",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", "lo\r",
          "\n6\r\n world\r\n0\r\n\r\n"},
         "hello world",
         200},
        {"close-delimited", {"HTTP/1.0 200 OK\r\n\r\nuntil the ", "close"}, "until the close", 200},
        {"no content", {"HTTP/1.1 204 No Content\r\n\r\n"}, "", 204},
        {"interim then final, one packet",
         {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
         "ok",
         200},
        {"long head",
         {"HTTP/1.1 200 OK\r\nX-Pad: " + std::string(3000, 'p') + "\r\nContent-Length: 1\r\n\r\n!"},
         "!",
         200},
        {"a body as long as the limit",
         {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(net::BODY_LIMIT) + "\r\n\r\n",
          std::string(size_t(net::BODY_LIMIT), 'b')},
         std::string(size_t(net::BODY_LIMIT), 'b'),
         200},
        {"a close-delimited body as long as the limit",
         {"HTTP/1.0 200 OK\r\n\r\n", std::string(size_t(net::BODY_LIMIT), 'c')},
         std::string(size_t(net::BODY_LIMIT), 'c'),
         200},
        {"a close-delimited body one past the limit",
         {"HTTP/1.0 200 OK\r\n\r\n", std::string(size_t(net::BODY_LIMIT) + 1, 'c')},
         "",
         200,
         net::READ_FAILED},
        {"a head as long as the limit", {head_of(net::HEAD_LIMIT) + "!"}, "!", 200},
    };
    for (const Case& c : cases) {
        const auto packets = c.packets;
        Peer peer([packets](Conn& conn, int) {
            if (conn.read_request().empty()) return;
            for (const std::string& p : packets) {
                conn.send(p);
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            // A kept-alive connection stays open: the client must finish by what it has read.
            if (packets[0].rfind("HTTP/1.0", 0) == 0) return;
            conn.client_closed(3000);
        });
        // The bodies at the limit take a thousand reads: the limit only ends a hang.
        const Outcome o = fetch(record, peer.url("/x"), METHOD_GET, "", 60000);
        EXPECT_EQ(o.last, c.last) << c.what;
        EXPECT_EQ(o.status, c.status) << c.what;
        if (c.last == net::READ_END) {
            EXPECT_TRUE(o.body == c.body) << c.what << ": " << o.body.size() << " bytes of " << c.body.size();
            EXPECT_EQ(o.state, net::RS_COMPLETE) << c.what;
        }
        EXPECT_FALSE(o.timed_out) << c.what;
        f_003ab0b4(record, 0, 0, 0, gsp());
    }
}

TEST_F(HttpRecord, InterimHeadIsAnsweredOnce) {
    Peer peer(replies({"HTTP/1.1 101 Upgrade Later\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}));
    const Outcome o = fetch(record, peer.url());
    EXPECT_EQ(o.status, 200);
    char head[512] = {};
    EXPECT_EQ(s32(lo32(f_003aabe0(record, net::RQ_INTERIM_HEAD, gaddr(head), sizeof head, gsp()))), 101);
    EXPECT_EQ(std::string(head).rfind("HTTP/1.1 101", 0), 0u);
    EXPECT_EQ(s32(lo32(f_003aabe0(record, net::RQ_INTERIM_HEAD, gaddr(head), sizeof head, gsp()))), 0);
}

TEST_F(HttpRecord, RequestHeadAndTarget) {
    auto seen = std::make_shared<std::vector<std::string>>();
    Peer peer(replies(
        {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
        seen));
    option(record, net::OPT_HEADER_TEXT, 0);
    f_003ab0e4(record, net::OPT_HEADER_TEXT, 0, 0, StackArgs(gsp(), {gaddr("X-Test: 1\r\n")}).sp);
    const std::string base = "http://127.0.0.1:" + std::to_string(peer.port());
    fetch(record, base + "?q=1");  // a query right after the host still starts the path with '/'
    fetch(record, base + "/p", METHOD_POST, "a=1&b=2");
    ASSERT_EQ(seen->size(), 2u);
    EXPECT_EQ((*seen)[0].rfind("GET /?q=1 HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE((*seen)[0].find("\r\nHost: 127.0.0.1:" + std::to_string(peer.port()) + "\r\n"),
              std::string::npos);
    EXPECT_NE((*seen)[0].find("\r\nX-Test: 1\r\n"), std::string::npos);
    EXPECT_NE((*seen)[0].find("\r\nUser-Agent: "), std::string::npos);
    EXPECT_EQ((*seen)[0].find("Content-Length"), std::string::npos);
    EXPECT_EQ((*seen)[1].rfind("POST /p HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE((*seen)[1].find("\r\nContent-Length: 7\r\n"), std::string::npos);
    EXPECT_EQ((*seen)[1].substr((*seen)[1].size() - 7), "a=1&b=2");
    EXPECT_EQ(peer.connections(), 1);  // kept alive
    // The request that carried a body is not left in the buffer once sent.
    const auto& r = ref<net::RequestRecord>(record);
    EXPECT_EQ(std::string(ptr<const char>(r.buffer), r.bufferSize).find("a=1&b=2"), std::string::npos);
}

// A body method, each under its own name, given no length or a negative one sends the body's
// text; a shorter length sends only that much of it.
TEST_F(HttpRecord, ABodyMethodSendsAsMuchOfTheBodyAsItsLengthSays) {
    const std::string body = "a=1&b=2";
    const struct {
        s32 length;
        const char* sent;
    } rows[] = {{0, "a=1&b=2"}, {-1, "a=1&b=2"}, {3, "a=1"}, {7, "a=1&b=2"}};
    for (const auto& row : rows) {
        for (const u32 method : {METHOD_POST, net::METHOD_PUT}) {
            SCOPED_TRACE(testing::Message() << "length " << row.length << ", method " << method);
            auto seen = std::make_shared<std::vector<std::string>>();
            Peer peer(replies({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}, seen));
            const Outcome o = fetch(record, peer.url("/p"), method, body, 5000, row.length);
            EXPECT_EQ(o.body, "ok");
            ASSERT_EQ(seen->size(), 1u);
            const std::string& req = (*seen)[0];
            EXPECT_EQ(req.substr(0, req.find(' ')), method == METHOD_POST ? "POST" : "PUT");
            const std::string sent = row.sent;
            EXPECT_NE(req.find("\r\nContent-Length: " + std::to_string(sent.size()) + "\r\n"),
                      std::string::npos);
            EXPECT_EQ(req.substr(req.find("\r\n\r\n") + 4), sent);
            f_003ab0b4(record, 0, 0, 0, gsp());
        }
    }
}

TEST_F(HttpRecord, Redirects) {
    auto seen = std::make_shared<std::vector<std::string>>();
    Peer peer(replies({"HTTP/1.1 302 Found\r\nLocation: /second\r\nContent-Length: 0\r\n\r\n",
                       "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone"},
                      seen));
    Outcome o = fetch(record, peer.url("/first"), METHOD_POST, "x=1");
    EXPECT_EQ(o.body, "done");
    ASSERT_EQ(seen->size(), 2u);
    EXPECT_EQ((*seen)[1].rfind("GET /second HTTP/1.1", 0), 0u);  // a POST answered with 302 goes on as a GET

    Peer kept(replies({"HTTP/1.1 307 Temporary\r\nLocation: /again\r\nContent-Length: 3\r\n\r\nnot"}));
    o = fetch(record, kept.url("/post"), METHOD_POST, "x=1");
    EXPECT_EQ(o.status, 307);  // not followed
    EXPECT_EQ(o.body, "not");

    const std::string moved = "HTTP/1.1 301 Moved\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n";
    Peer three(replies({moved, moved, moved, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ndone"}));
    o = fetch(record, three.url("/0"));
    EXPECT_EQ(o.body, "done") << "the third redirect in a row is followed";
    Peer loop(replies(std::vector<std::string>(6, moved)));
    o = fetch(record, loop.url("/0"));
    EXPECT_EQ(o.last, net::READ_FAILED);  // the fourth redirect in a row

    // A Location (made whole with this server's scheme, host and port) that fills the buffer's
    // room after the head, with its terminator, is followed; one a byte longer fails. The server
    // sizes it by the Host field of the request.
    for (const u32 over : {0u, 1u}) {
        auto requests = std::make_shared<std::atomic<int>>(0);
        Peer edge([over, requests](Conn& c, int) {
            for (;;) {
                const std::string req = c.read_request();
                if (req.empty()) return;
                if ((*requests)++ > 0) {
                    c.send("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\nfollowed");
                    continue;
                }
                const size_t host = req.find("\r\nHost: ") + 8;
                const size_t prefix = 7 + req.find("\r\n", host) - host;  // "http://" and the host
                const std::string start = "HTTP/1.1 302 Found\r\nLocation: /",
                                  end = "\r\nContent-Length: 0\r\n\r\n";
                // A Location of "/" and k letters needs prefix + k + 2 bytes; the head of
                // start + k + "\r\nX: " + pad + end leaves 4096 less its length.
                const size_t room = 4096 - (prefix + 2 + start.size() + 5 + end.size());
                const size_t k = room / 2, pad = room % 2 + over;
                c.send(start + std::string(k, 'a') + "\r\nX: " + std::string(pad, 'p') + end);
            }
        });
        o = fetch(record, edge.url("/long"));
        if (over) {
            EXPECT_EQ(o.last, net::READ_FAILED) << "a byte past the room";
            EXPECT_EQ(requests->load(), 1);
        } else {
            EXPECT_EQ(o.body, "followed") << "the room filled";
            EXPECT_EQ(requests->load(), 2);
        }
        f_003ab0b4(record, 0, 0, 0, gsp());
    }

    Peer scheme(
        replies({"HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n"}));
    o = fetch(record, scheme.url("/"));
    EXPECT_EQ(o.last, net::READ_FAILED);  // a redirect does not change the scheme
}

// A header value (a Location, a length, a date) is copied with its terminator only into room for
// both: measuring answers its length and the terminator; copying into less room answers -1 and
// leaves an empty text; folded lines join.
TEST_F(HttpRecord, HeaderValuesAreCopiedOnlyIntoRoomForThemAndTheirEnd) {
    const struct {
        const char* line;  // the value and what follows it in the head
        u32 room;          // 0: measure
        s32 answer;
        const char* copied;
    } rows[] = {
        {"/next\r\nX: 1\r\n", 0, 6, ""},  {"/next\r\nX: 1\r\n", 6, 0, "/next"},
        {"/next\r\nX: 1\r\n", 5, -1, ""}, {"/next\r\nX: 1\r\n", 1, -1, ""},
        {"/a\r\n  b\r\n\r\n", 0, 4, ""},  {"/a\r\n  b\r\n\r\n", 4, 0, "/ab"},
        {"/a\r\n  b\r\n\r\n", 3, -1, ""}, {"\r\n", 1, 0, ""},
    };
    for (const auto& row : rows) {
        const std::string line = row.line;
        char dest[16];
        std::memset(dest, '#', sizeof dest);
        u32 end = 0;
        const s32 answer = s32(
            lo32(f_003aa5d8(gaddr(line.c_str()), row.room ? gaddr(dest) : 0, row.room, gaddr(&end), gsp())));
        EXPECT_EQ(answer, row.answer) << row.line << " in " << row.room;
        if (row.room) {
            EXPECT_STREQ(dest, row.copied) << row.line << " in " << row.room;
            EXPECT_EQ(dest[row.room], '#')
                << "nothing written past the room: " << row.line << " in " << row.room;
        }
    }
}

// The record keeps the first 1023 bytes of the last request head and of the last response head
// (with a terminator): a head of 1023 bytes whole, one of 1024 or more cut, and the fields kept
// after them untouched.
TEST_F(HttpRecord, TheHeadsKeptOfARequestAndItsResponseEndAtTheirRoom) {
    auto seen = std::make_shared<std::vector<std::string>>();
    std::vector<std::string> answers;
    for (const u32 size : {1023u, 1024u, 1025u}) answers.push_back(head_of(size) + "!");
    Peer peer(
        replies({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", answers[0], answers[1], answers[2]}, seen));
    auto header_text = [&](const std::string& text) {
        f_003ab0e4(record, net::OPT_HEADER_TEXT, 0, 0, StackArgs(gsp(), {gaddr(text.c_str())}).sp);
    };
    header_text("X-Pad: \r\n");
    fetch(record, peer.url("/h"));
    ASSERT_EQ(seen->size(), 1u);
    const size_t base = (*seen)[0].size();  // the head with an empty padding field
    auto kept = [&](u32 code) {
        std::vector<char> out(4096, '#');
        f_003aabe0(record, code, gaddr(out.data()), u32(out.size()), gsp());
        return std::string(out.data());
    };
    for (size_t i = 0; i < 3; i++) {
        const size_t size = 1023 + i;
        SCOPED_TRACE(testing::Message() << "heads of " << size << " bytes");
        const std::string pad = "X-Pad: " + std::string(size - base, 'p') + "\r\n";
        header_text(pad);
        const Outcome o = fetch(record, peer.url("/h"));
        EXPECT_EQ(o.body, "!");
        ASSERT_EQ(seen->size(), i + 2);
        ASSERT_EQ((*seen)[i + 1].size(), size);
        EXPECT_EQ(kept(net::RQ_REQUEST_HEAD), (*seen)[i + 1].substr(0, 1023));
        // The response head is kept with its ending CR LF overwritten by terminators.
        EXPECT_EQ(kept(net::RQ_RESPONSE_HEAD), answers[i].substr(0, std::min<size_t>(size - 2, 1023)));
        EXPECT_EQ(kept(net::RQ_HOST), "127.0.0.1");
    }
}

// The whole-body read answers a body that fills its destination but for the terminator, and
// answers -5 when the destination fills before the body ends, a body of known length or one
// ended by the close alike (a body ended by the close that fills it may be found full before
// the close is seen, so no row has one).
TEST_F(HttpRecord, AWholeBodyReadTakesABodyUpToItsCapacityLessOne) {
    const std::string body = "0123456789";
    const struct {
        bool by_length;
        u32 capacity;
        s32 answer;
    } rows[] = {{true, 12, 10},
                {true, 11, 10},
                {true, 10, net::READ_FULL},
                {false, 12, 10},
                {false, 10, net::READ_FULL}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << (row.by_length ? "a length" : "the close") << ", capacity " << row.capacity);
        const std::string reply = row.by_length ? "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + body
                                                : "HTTP/1.0 200 OK\r\n\r\n" + body;
        Peer peer([reply](Conn& c, int) {
            if (c.read_request().empty()) return;
            c.send(reply);
            if (reply.rfind("HTTP/1.0", 0) != 0) c.client_closed(3000);
        });
        ASSERT_GE(s32(lo32(f_003aca98(record, gaddr(peer.url("/w").c_str()), 0, 0,
                                      StackArgs(gsp(), {METHOD_GET}).sp))),
                  0);
        std::vector<char> dest(row.capacity + 1, '#');
        s32 n = net::READ_NOT_READY;
        ASSERT_TRUE(drive_until([&] { return n != net::READ_NOT_READY; },
                                [&] {
                                    f_003abbf4(record, 0, 0, 0, gsp());
                                    n = s32(
                                        lo32(f_003accf4(record, gaddr(dest.data()), row.capacity, 0, gsp())));
                                }));
        EXPECT_EQ(n, row.answer);
        if (n >= 0) EXPECT_EQ(std::string(dest.data()), body);
        EXPECT_EQ(dest[row.capacity], '#') << "nothing written past the capacity";
        f_003ab0b4(record, 0, 0, 0, gsp());
    }
}

TEST_F(HttpRecord, KeptConnectionClosedByTheServerIsUsedAgainOnce) {
    // The first connection answers once and then closes without saying so.
    Peer peer([](Conn& c, int index) {
        for (;;) {
            if (c.read_request().empty()) return;
            c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
            if (index == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return;
            }
        }
    });
    EXPECT_EQ(fetch(record, peer.url("/1")).body, "ok");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const Outcome o = fetch(record, peer.url("/2"));
    EXPECT_EQ(o.body, "ok");
    EXPECT_EQ(o.last, net::READ_END);
    EXPECT_EQ(peer.connections(), 2);
}

// Every road that ends a kept-alive connection closes its socket: the record's close, the record's
// destruction without a close first, and the destruction of the client context that holds it.
TEST_F(HttpRecord, EveryRoadThatEndsAKeptConnectionClosesItsSocket) {
    const struct {
        const char* what;
        std::function<void(const std::string& url)> end;
    } rows[] = {
        {"the record closed",
         [&](const std::string& url) {
             EXPECT_EQ(fetch(record, url).body, "ok");
             f_003ab0b4(record, 0, 0, 0, gsp());
         }},
        {"the record destroyed",
         [](const std::string& url) {
             const u32 other = lo32(f_003ab390(4096, 0, 0, 0, gsp()));
             option(other, net::OPT_KEEP_ALIVE, 1);
             EXPECT_EQ(fetch(other, url).body, "ok");
             f_003ab324(other, 0, 0, 0, gsp());
         }},
        {"the client context destroyed",
         [](const std::string& url) {
             const u32 c = lo32(f_003ae40c(4096, 1, 0, 0, gsp()));
             const s32 h = s32(lo32(f_003acf9c(c, 0, 0, 0, gsp())));
             f_003aeaa4(c, u32(h), gaddr(url.c_str()), 0, gsp());
             std::string body;
             drive_until(
                 [&] { return body == "ok"; },
                 [&] {
                     f_003ae69c(c, 0, 0, 0, gsp());
                     char buf[16];
                     const s32 n =
                         s32(lo32(f_003addb4(c, u32(h), gaddr(buf), 0, StackArgs(gsp(), {sizeof buf}).sp)));
                     if (n > 0) body.append(buf, size_t(n));
                 });
             EXPECT_EQ(body, "ok");
             f_003ae2f8(c, 0, 0, 0, gsp());
         }},
    };
    for (const auto& row : rows) {
        auto closed = std::make_shared<std::atomic<int>>(-1);
        {
            Peer peer([closed](Conn& c, int) {
                if (c.read_request().empty()) return;
                c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                *closed = c.client_closed(3000) ? 1 : 0;
            });
            row.end(peer.url("/kept"));
            // The server's answer before the peer goes (its end would wake the wait itself).
            drive_until([&] { return closed->load() != -1; }, [] {}, 10000);
        }
        EXPECT_EQ(closed->load(), 1) << row.what << ": the server saw the connection close";
    }
}

TEST_F(HttpRecord, HeadAndTimeOut) {
    Peer peer(replies({"HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n"}));
    Outcome o = fetch(record, peer.url(), METHOD_HEAD);
    EXPECT_EQ(o.last, net::READ_HEAD_REQUEST);
    EXPECT_EQ(o.state, net::RS_COMPLETE);

    Peer silent([](Conn& c, int) {
        c.read_request();
        c.client_closed(3000);
    });
    option(record, net::OPT_TIMEOUT, 300);
    const auto t0 = std::chrono::steady_clock::now();
    o = fetch(record, silent.url());
    EXPECT_EQ(o.last, net::READ_FAILED);
    EXPECT_TRUE(o.timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST_F(HttpRecord, HostileServersFailWithinTheDeadline) {
    option(record, net::OPT_TIMEOUT, 400);
    struct Case {
        const char* what;
        Peer::Serve serve;
    } cases[] = {
        {"huge head",
         [](Conn& c, int) {
             c.read_request();
             c.send("HTTP/1.1 200 OK\r\n");
             for (int i = 0; i < 400 && !c.client_closed(0); i++)
                 c.send("X-Fill: " + std::string(100, 'f') + "\r\n");
             c.client_closed(3000);
         }},
        {"endless chunks",
         [](Conn& c, int) {
             c.read_request();
             c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
             const std::string chunk = "400\r\n" + std::string(1024, 'c') + "\r\n";
             for (int i = 0; i < 3000 && !c.client_closed(0); i++) c.send(chunk);
         }},
        {"slow drip",
         [](Conn& c, int) {
             c.read_request();
             for (int i = 0; i < 200 && !c.client_closed(0); i++) {
                 c.send("X");
                 std::this_thread::sleep_for(std::chrono::milliseconds(50));
             }
         }},
        {"negative length",
         [](Conn& c, int) {
             c.read_request();
             c.send("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nabc");
             c.client_closed(3000);
         }},
        {"length past the limit",
         [](Conn& c, int) {
             c.read_request();
             c.send("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nabc");
             c.client_closed(3000);
         }},
        {"head one past the limit",
         [](Conn& c, int) {
             c.read_request();
             c.send(head_of(net::HEAD_LIMIT + 1) + "!");
             c.client_closed(3000);
         }},
        {"chunk size past the limit",
         [](Conn& c, int) {
             c.read_request();
             c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFF\r\nabc");
             c.client_closed(3000);
         }},
        {"truncated chunks",
         [](Conn& c, int) {
             c.read_request();
             c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab");
         }},
        {"not HTTP",
         [](Conn& c, int) {
             c.read_request();
             c.send("SSH-2.0-banner\r\n\r\n");
             c.client_closed(3000);
         }},
    };
    for (const Case& c : cases) {
        Peer peer(c.serve);
        const auto t0 = std::chrono::steady_clock::now();
        const Outcome o = fetch(record, peer.url(), METHOD_GET, "", 8000);
        EXPECT_EQ(o.last, net::READ_FAILED) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3)) << c.what;
        f_003ab0b4(record, 0, 0, 0, gsp());
    }
}

TEST_F(HttpRecord, UrlParsing) {
    struct Case {
        const char* url;
        const char* scheme;
        const char* host;
        u32 port, secure;
        const char* path;
    } cases[] = {
        {"http://example.test/a?b", "http", "example.test", 80, 0, "/a?b"},
        {"  https://example.test:8443", "https", "example.test", 8443, 1, ""},
        {"https://example.test:0/x", "https", "example.test", 443, 1, "/x"},
        {"HTTP://example.test/", "", "HTTP", 80, 0, "://example.test/"},
        {"http://example.test?x=1", "http", "example.test", 80, 0, "?x=1"},
        {"http://example.test:99999/", "http", "example.test", 65536, 0, "/"},
        // The last port, and the first two past it (65536 names no port).
        {"http://example.test:65535/", "http", "example.test", 65535, 0, "/"},
        {"http://example.test:65536/", "http", "example.test", 65536, 0, "/"},
        {"http://example.test:65537/", "http", "example.test", 65536, 0, "/"},
        // A scheme of 15 letters fits the 16-byte buffer with its terminator; one of 16 is no scheme.
        {"abcdefghijklmno://h/", "abcdefghijklmno", "h", 80, 0, "/"},
        {"abcdefghijklmnop://h/", "", "abcdefghijklmnop", 80, 0, "://h/"},
    };
    for (const Case& c : cases) {
        char scheme[16], host[64];
        u32 port = 0, secure = 9;
        const u32 path = lo32(f_003aa844(gaddr(c.url), gaddr(scheme), sizeof scheme, gaddr(host),
                                         StackArgs(gsp(), {sizeof host, gaddr(&port), gaddr(&secure)}).sp));
        EXPECT_STREQ(scheme, c.scheme) << c.url;
        EXPECT_STREQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(secure, c.secure) << c.url;
        EXPECT_STREQ(ptr<const char>(path), c.path) << c.url;
    }
    char host[8], scheme[8];
    u32 port = 0, secure = 0;
    const std::string longhost = "http://" + std::string(300, 'h') + "/p";
    const u32 path = lo32(f_003aa844(gaddr(longhost.c_str()), gaddr(scheme), sizeof scheme, gaddr(host),
                                     StackArgs(gsp(), {sizeof host, gaddr(&port), gaddr(&secure)}).sp));
    EXPECT_STREQ(host, "hhhhhhh");
    EXPECT_STREQ(ptr<const char>(path), "/p");
    // URL encoding: everything but the unreserved characters, bounded by the capacity.
    char out[32] = "k=";
    f_003aa6d4(gaddr(out), sizeof out, gaddr(""), gaddr("a b&c~d/é"), gsp());
    EXPECT_STREQ(out, "k=a%20b%26c~d%2F%C3%A9");
    char small[8] = "";
    f_003aa6d4(gaddr(small), sizeof small, gaddr("p:"), gaddr("  xy"), gsp());
    EXPECT_STREQ(small, "p:%20xy");
}

TEST_F(HttpRecord, UrlsWithControlCharactersAreRefused) {
    auto seen = std::make_shared<std::vector<std::string>>();
    Peer peer(replies({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}, seen));
    const std::string base = "http://127.0.0.1:" + std::to_string(peer.port());
    for (const std::string& url :
         {base + "/a\r\nX-Injected: 1", base + "/a\nX", base + "/a\tb", base + "/\x7f"}) {
        EXPECT_EQ(s32(lo32(f_003aca98(record, gaddr(url.c_str()), 0, 0, StackArgs(gsp(), {METHOD_GET}).sp))),
                  net::WRITE_BAD_URL)
            << url;
        EXPECT_EQ(ref<net::RequestRecord>(record).fill, 0u) << url;  // nothing was written
    }
    // The record still serves a proper request afterwards, and only that one reached the server.
    EXPECT_EQ(fetch(record, base + "/fine").body, "ok");
    ASSERT_EQ(seen->size(), 1u);
    EXPECT_EQ((*seen)[0].rfind("GET /fine HTTP/1.1\r\n", 0), 0u);
}

}  // namespace

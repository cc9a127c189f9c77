// How a response ends, for every framing (a length, chunks, the close, no body at all), whatever
// the order in which its bytes and the server's close arrive: each stream is fed in one piece and
// split at every byte, with the close right after the last byte (before the client has read
// anything of the second part) and late (after the client has read what it could). The
// connection is one end of a socket pair, so the test decides exactly when bytes and the close
// arrive.
#include <fcntl.h>

#include "game/net/http/http_types.h"
#include "game/net/net_codes.h"
#include "game/net/ssl/ssl_types.h"
#include "net_test_util.h"

namespace {

using namespace nettest;

constexpr s32 DONE_END = net::READ_END, DONE_FAILED = net::READ_FAILED, DONE_HEAD = net::READ_HEAD_REQUEST;

// A request record whose open plain connection is one end of a socket pair; the test writes the
// server's side into the other end.
class Wire {
public:
    explicit Wire(u32 method) {
        record_ = lo32(f_003ab390(4096, 0, 0, 0, gsp()));
        int fds[2];
        if (!record_ || ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
        peer_ = fds[1];
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        const u32 socket = lo32(f_003b5a3c(u32(fds[0]), net::AF_INET_GUEST, net::SOCK_STREAM_GUEST, 0,
                                           StackArgs(gsp(), {u32(net::CONNECT_DONE)}).sp));
        static const char url[] = "http://wire.test/path";
        f_003ab0e4(record_, net::OPT_KEEP_ALIVE, 1, 0, StackArgs(gsp(), {0}).sp);
        f_003ab474(record_, gaddr(url), 0, u32(-1), StackArgs(gsp(), {method}).sp);
        net::RequestRecord& x = ref<net::RequestRecord>(record_);
        net::HttpConnection& c = ref<net::HttpConnection>(x.transport);
        c.socket = socket;  // the record's connection owns it from here on
        c.state = net::CONN_PLAIN_OPEN;
        c.closed = 0;
        x.mustConnect = 1;  // a fresh connection: a close before the head is no cue to send again
        x.transportClosed = 0;
        x.connected = 1;
        x.state = net::RS_SENDING;
        x.dueTime = now_ms() + 5000;
        x.deadline = x.dueTime;
    }
    ~Wire() {
        if (record_) f_003ab324(record_, 0, 0, 0, gsp());
        if (peer_ >= 0) ::close(peer_);
    }
    bool ok() const { return record_ && peer_ >= 0; }
    // The record may have closed its end already (a response ended or refused early).
    void send(const std::string& bytes) { (void)::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void close() { ::shutdown(peer_, SHUT_WR); }
    // Runs the record and reads its body as a client does, `steps` times or until the body ends
    // or fails; the last result other than 0 stays in `last`.
    void drive(int steps) {
        char buf[64];
        for (int i = 0; i < steps && !done(); i++) {
            f_003abbf4(record_, 0, 0, 0, gsp());
            const s32 n = s32(lo32(f_003acb38(record_, gaddr(buf), 1, sizeof buf, gsp())));
            if (n > 0) body.append(buf, size_t(n));
            if (n < 0) last = n;
        }
    }
    bool done() const { return last == DONE_END || last == DONE_FAILED || last == DONE_HEAD; }
    s32 status() const { return s32(lo32(f_003aabe0(record_, net::RQ_STATUS, 0, 0, gsp()))); }
    s32 last = 0;
    std::string body;

private:
    u32 record_ = 0;
    int peer_ = -1;
};

struct Stream {
    const char* what;
    u32 method;
    std::string bytes;
    s32 end;  // DONE_END, DONE_HEAD or DONE_FAILED
    std::string body;
    s32 status;
};

// Feeds `s` split after `split` bytes (all of it for split = size), with the close at once or
// late; answers a description of what went wrong, or "" when the outcome is the expected one.
std::string feed(const Stream& s, size_t split, bool late) {
    Wire w(s.method);
    if (!w.ok()) return "no socket pair";
    w.send(s.bytes.substr(0, split));
    if (split < s.bytes.size()) {
        w.drive(20);
        w.send(s.bytes.substr(split));
    }
    if (late) w.drive(20);
    w.close();
    w.drive(200);
    std::string wrong;
    if (w.last != s.end) wrong += " ends with " + std::to_string(w.last);
    if (s.end != DONE_FAILED) {
        if (w.body != s.body) wrong += " body \"" + w.body + "\"";
        if (w.status() != s.status) wrong += " status " + std::to_string(w.status());
    }
    return wrong;
}

void feed_every_way(const std::vector<Stream>& streams) {
    for (const Stream& s : streams) {
        for (const bool late : {false, true}) {
            for (size_t split = 1; split <= s.bytes.size(); split++) {
                const std::string wrong = feed(s, split, late);
                EXPECT_EQ(wrong, "") << s.what << ", split after " << split << " of " << s.bytes.size()
                                     << (late ? ", closed late" : ", closed at once");
                if (!wrong.empty()) break;  // one report per stream and close
            }
        }
    }
}

class ResponseFraming : public ::testing::Test {
protected:
    std::unique_ptr<Library> lib;
    void SetUp() override { lib = std::make_unique<Library>("singlethread"); }
    void TearDown() override { lib.reset(); }
};

TEST_F(ResponseFraming, EveryFramingEndsWhateverTheOrderOfBytesAndClose) {
    using net::METHOD_GET;
    using net::METHOD_HEAD;
    feed_every_way({
        {"length", METHOD_GET,
         "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\nhello world", DONE_END,
         "hello world", 200},
        {"chunked", METHOD_GET,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nhello\r\n6\r\n "
         "world\r\n0\r\n\r\n",
         DONE_END, "hello world", 200},
        {"chunked, ends right after the last chunk's line", METHOD_GET,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n", DONE_END, "abc", 200},
        {"to the close", METHOD_GET, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the close", DONE_END,
         "until the close", 200},
        {"no content", METHOD_GET, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n", DONE_END, "", 204},
        {"HEAD", METHOD_HEAD, "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n", DONE_HEAD, "", 200},
    });
}

TEST_F(ResponseFraming, BodilessResponsesIgnoreTheirChunkedFlag) {
    using net::METHOD_GET;
    using net::METHOD_HEAD;
    feed_every_way({
        {"304", METHOD_GET, "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n", DONE_END, "",
         304},
        {"204", METHOD_GET, "HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n", DONE_END, "",
         204},
        {"HEAD", METHOD_HEAD, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", DONE_HEAD, "", 200},
        // The interim head's flag is not carried into the final response, which ends at the close.
        {"interim", METHOD_GET,
         "HTTP/1.1 100 Continue\r\nTransfer-Encoding: chunked\r\n\r\nHTTP/1.1 200 OK\r\n\r\nplain body",
         DONE_END, "plain body", 200},
    });
}

TEST_F(ResponseFraming, ContentLengthListsOfOneValue) {
    using net::METHOD_GET;
    feed_every_way({
        {"list of identical values", METHOD_GET,
         "HTTP/1.1 200 OK\r\nContent-Length: 14, 14\r\n\r\n14 bytes, once", DONE_END, "14 bytes, once", 200},
        {"repeated field lines of one value", METHOD_GET,
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\ncontent-length:3\r\n\r\nabc", DONE_END, "abc", 200},
        {"differing values", METHOD_GET, "HTTP/1.1 200 OK\r\nContent-Length: 14, 15\r\n\r\n14 bytes, once",
         DONE_FAILED, "", 0},
        {"differing field lines", METHOD_GET,
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", DONE_FAILED, "", 0},
        {"not a list", METHOD_GET, "HTTP/1.1 200 OK\r\nContent-Length: 3 3\r\n\r\nabc", DONE_FAILED, "", 0},
    });
}

TEST_F(ResponseFraming, CutBodiesFailAtTheClose) {
    using net::METHOD_GET;
    feed_every_way({
        {"length", METHOD_GET, "HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nhello world", DONE_FAILED, "",
         0},
        {"chunked, no last chunk", METHOD_GET,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", DONE_FAILED, "", 0},
        {"chunked, cut inside a chunk", METHOD_GET,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", DONE_FAILED, "", 0},
        {"chunked, cut inside a size line", METHOD_GET,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n1", DONE_FAILED, "", 0},
        {"head only", METHOD_GET, "HTTP/1.1 200 OK\r\nContent-Length: 2", DONE_FAILED, "", 0},
    });
}

}  // namespace

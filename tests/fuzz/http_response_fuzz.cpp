// Fuzz target of the HTTP response state machine and body reads: a request record whose plain
// connection reads the input from a socket pair (the server's side is the input, then closed);
// the first byte chooses the method and the read sizes. The record is driven until the body ends
// or fails, growing its buffer when a head asks for more, as the client context does.
#include <string>
#include <vector>

#include "game/net/http/http_types.h"
#include "game/net/ssl/ssl_types.h"
#include "net_fuzz_util.h"

namespace {

using netfuzz::gsp;

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

u32 record() {
    static u32 r = 0;
    if (!r) {
        netfuzz::start_library();
        r = lo32(f_003ab390(4096, 0, 0, 0, gsp()));
        f_003ab0e4(r, net::OPT_KEEP_ALIVE, 1, 0, StackArgs(gsp(), {0}).sp);
        f_003ab0e4(r, net::OPT_TIMEOUT, 2000, 0, StackArgs(gsp(), {0}).sp);
    }
    return r;
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    return {
        bytes(std::string(1, '\x01') +
              "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\nhello"),
        bytes(std::string(1, '\x21') +
              "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3;x=y\r\nabc\r\n0\r\n\r\n"),
        bytes(std::string(1, '\x01') + "HTTP/1.0 200 OK\r\nConnection: close\r\n\r\nuntil the close"),
        bytes(std::string(1, '\x00') + "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n"),
        bytes(std::string(1, '\x41') + "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n"),
        bytes(std::string(1, '\x01') +
              "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n"),
        bytes(std::string(1, '\x61') + "HTTP/1.1 200 OK\r\nX-Long: " + std::string(5000, 'x') +
              "\r\n continued\r\nContent-Length: 1\r\n\r\n!"),
        bytes(std::string(1, '\x01') +
              "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
              "2\r\nok\r\n0\r\n\r\n"),
        bytes(std::string(1, '\x01') + "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n"),
        bytes(std::string(1, '\x01') +
              "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\ncontent-length: 2\r\n\r\nok"),
    };
}

void fuzz_one(const uint8_t* data, size_t size) {
    const u32 r = record();
    if (!size) return;
    const u8 mode = data[0];
    netfuzz::Pipe pipe(data + 1, size - 1);
    if (!pipe.client) return;
    const u32 method = (mode & 1) ? net::METHOD_GET : net::METHOD_HEAD;
    static const char url[] = "http://fuzz.test/path";
    f_003ab474(r, gaddr(url), 0, u32(-1), StackArgs(gsp(), {method}).sp);
    // The request goes out on the pair at once: the connection is open and plain.
    net::RequestRecord& x = ref<net::RequestRecord>(r);
    net::HttpConnection& c = ref<net::HttpConnection>(x.transport);
    c.socket = pipe.client;
    c.state = net::CONN_PLAIN_OPEN;
    c.closed = 0;
    x.mustConnect = 0;
    x.transportClosed = 0;
    x.connected = 1;
    x.state = net::RS_SENDING;
    x.dueTime = lo32(f_003b5030(0, 0, 0, 0, gsp())) + 2000;
    x.deadline = x.dueTime;
    const u32 reads[4] = {1, 7, 512, 4096};
    char buf[4096];
    for (int i = 0; i < 4000; i++) {
        f_003abbf4(r, 0, 0, 0, gsp());
        const s32 n = s32(lo32(f_003acb38(r, gaddr(buf), 1, reads[(mode >> 5) & 3], gsp())));
        if (n == net::READ_TOO_SMALL) {
            const u32 size_now = ref<net::RequestRecord>(r).bufferSize;
            if (size_now >= net::HEAD_LIMIT * 2) break;
            f_003ab0e4(r, net::OPT_RESIZE_BUFFER, 2 * size_now, 0, StackArgs(gsp(), {0}).sp);
            continue;
        }
        if (n == net::READ_END || n == net::READ_FAILED || n == net::READ_HEAD_REQUEST) break;
        if (ref<net::RequestRecord>(r).state == net::RS_FAILED) break;
    }
    char head[1024];
    f_003aabe0(r, net::RQ_RESPONSE_HEAD, gaddr(head), sizeof head, gsp());
    f_003aabe0(r, net::RQ_INTERIM_HEAD, gaddr(head), sizeof head, gsp());
    // The pair's record is the pipe's to close; a socket a redirect opened is closed here.
    if (c.socket == pipe.client) c.socket = 0;
    f_003afab4(x.transport, 0, 0, 0, gsp());
    ref<net::RequestRecord>(r).transportClosed = 1;
    f_003aafb8(r, 0, 0, 0, gsp());
    ref<net::RequestRecord>(r).state = net::RS_IDLE;
    ref<net::RequestRecord>(r).fill = 0;
    ref<net::RequestRecord>(r).readPosition = 0;
    ref<net::RequestRecord>(r).bytesNeeded = 0;
    ref<net::RequestRecord>(r).redirectCount = 0;
}

// Guest layouts of the HTTP side of the client: the request record of one connection (buffer,
// target, options, request and response state), the client context with its connection entries
// and request slots; the methods, response states, limits and read results.
#pragma once

#include <cstddef>

#include "game/net/lib/lib_types.h"
#include "guest.h"

namespace net {

// Methods.
constexpr u32 METHOD_HEAD = 0, METHOD_GET = 1, METHOD_POST = 2, METHOD_PUT = 3, METHOD_DELETE = 4,
              METHOD_OPTIONS = 5;
inline bool method_pipelines(u32 m) { return m == METHOD_HEAD || m == METHOD_GET; }

// Response states.
constexpr s32 RS_IDLE = 0, RS_CONNECTING = 1, RS_SENDING = 2, RS_STATUS = 3, RS_HEAD = 4, RS_BODY = 5,
              RS_COMPLETE = 6, RS_FAILED = 7;

constexpr u32 RECORD_BUFFER_MIN = 4096;
constexpr u32 HEAD_COPY_SIZE = 1024;
constexpr u32 TARGET_HOST_SIZE = 256;
constexpr u32 INTERIM_HEAD_SIZE = 256;
constexpr u32 STATUS_PROBE_BYTES = 64;
constexpr s32 TIMEOUT_DEFAULT_MS = 30000;
constexpr s32 REDIRECT_LIMIT_DEFAULT = 3;
// Bounds of what a server may send: the response head, a response body, a chunk size line.
constexpr u32 HEAD_LIMIT = 16384;
constexpr s32 BODY_LIMIT = 1 << 20;
// The overall deadline of a request, as a multiple of its time-out.
constexpr s32 DEADLINE_TIMEOUTS = 2;

struct RequestRecord {
    u32 transport;  // HttpConnection
    u32 requestHeadHook;
    u32 responseHeadHook;
    u32 hookWord;
    AllocPair alloc;
    u32 method;
    u32 port;
    u32 secure;
    u32 defaultSecure;
    s32 state;
    s32 failureCode;
    s32 status;
    u32 date;
    s32 headerLength;
    s32 contentLength;
    s32 delivered;
    s32 readAllTotal;
    s32 lastRead;
    u32 buffer;
    u32 bufferSize;
    u32 readPosition;
    u32 fill;
    s32 bodyReceived;
    u32 bytesNeeded;
    s32 chunkRemaining;
    u32 requestLength;
    u32 statusLineLength;
    s32 redirectCount;
    s32 redirectLimit;
    s32 timeout;
    u32 dueTime;
    s32 keepAliveCounter;
    s32 configuredKeepAlive;
    u32 extraHeader;  // text, or 0
    u32 extraCapacity;
    char savedHead[HEAD_COPY_SIZE];
    char requestHeadCopy[HEAD_COPY_SIZE];
    char targetHost[TARGET_HOST_SIZE];
    u8 timedOut;
    u8 chunked;
    u8 noBody;
    u8 closeAfter;
    u8 transportClosed;
    u8 connected;
    u8 checkPrefix;
    u8 http10;
    u8 moreData;
    u8 interimSaved;
    u8 mustConnect;
    u8 pipelining;
    u8 continueNext;
    u8 closeWhilePipelining;
    s8 pipelinedCount;
    u8 chunkSeen;  // a chunk has started (its size line was read)
    u32 deadline;  // clock value by which the whole request must end
    s32 interimStatus;
    char interimHead[INTERIM_HEAD_SIZE];  // the last interim (1xx) response head
};
static_assert(offsetof(RequestRecord, savedHead) == 144 && offsetof(RequestRecord, timedOut) == 2448);
static_assert(sizeof(RequestRecord) == 2472 + INTERIM_HEAD_SIZE);

// Read results of the body reads.
constexpr s32 READ_END = -1, READ_FAILED = -2, READ_NOT_READY = -3, READ_HEAD_REQUEST = -4, READ_FULL = -5,
              READ_TOO_SMALL = -6;
// The request writer's answer for a URL it refuses (a control character in it).
constexpr s32 WRITE_BAD_URL = -1;

// ---- client context ----

constexpr u32 MAX_CONNECTIONS = 64;
constexpr u32 MAX_SLOTS = 256;
constexpr u32 QUEUE_LENGTH = 16;

struct ConnectionEntry {
    u32 connection;  // RequestRecord, or 0 when the entry is empty
    u32 queue[QUEUE_LENGTH];
    u32 lastActivity;
    u8 state;  // 0 empty, 1 ready, 2 busy
    s8 queued;
    u8 current;
    u8 pad;
};
static_assert(sizeof(ConnectionEntry) == 76);

constexpr u8 ENTRY_EMPTY = 0, ENTRY_READY = 1, ENTRY_BUSY = 2;

struct RequestSlot {
    u32 owner;
    u32 entry;
    u32 handle;  // 0: free
    u32 perRequestValue;
    u32 userWord;
    u32 url;
    s32 lastRead;
    u32 added, started, completed;
    s32 delivered;
    u8 method;
    u8 state;  // 0 new, 1 waiting, 2 batch member, 3 current, 4 complete, 5 failed
    u8 sameServer;
    u8 urlOwned;
    u32 body;  // the caller's body (kept alive by the caller until the request has started)
    u32 bodyLength;
};
static_assert(sizeof(RequestSlot) == 56);

constexpr u8 SLOT_NEW = 0, SLOT_WAITING = 1, SLOT_BATCHED = 2, SLOT_CURRENT = 3, SLOT_COMPLETE = 4,
             SLOT_FAILED = 5;

struct HttpClient {
    AllocPair alloc;
    u32 requestHeadCallback;
    u32 responseHeadCallback;
    u32 nextHandle;
    u32 connectionValue;
    s32 active, peakActive;
    s32 pipelinedNow, peakPipelined;
    u32 requestsStarted;
    u32 sameServerAssignments;
    u32 batchFollowers;
    u32 totalWait, longestWait;
    u32 totalLinger, longestLinger;
    u32 bytesDelivered;
    u32 totalRequestTime;
    u8 pipelining;
    u8 resetFlag;
    u8 pipelineBehindWaiting;
    u8 copyUrls;
    u8 batchLimit;
    u8 pad[3];
    u32 connectionCount;
    u32 bufferSize;
    ConnectionEntry entries[MAX_CONNECTIONS];
    RequestSlot slots[MAX_SLOTS];
};
static_assert(offsetof(HttpClient, entries) == 92);
static_assert(sizeof(HttpClient) == 92 + 64 * 76 + 256 * 56);

}  // namespace net

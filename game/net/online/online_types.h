// Guest layouts of the online request manager and the shared records it passes around: 8-bit
// texts, byte buffers, the ordered text map, request descriptions, pending requests, response
// events and the manager itself (72 bytes, its submission lock in the words after its fields);
// and the host helpers that build and release them.
#pragma once

#include <cstddef>

#include "game/core/sync_types.h"
#include "game/net/request_manager_layout.h"
#include "game/system/containers/ordered_map.h"
#include "guest.h"

namespace net {

// An 8-bit text {begin, end, capacity end}; always terminated; capacity end is one past the byte
// kept for the terminator; every empty text points at one shared buffer.
struct ByteString {
    u32 begin;
    u32 end;
    u32 cap;
};
static_assert(sizeof(ByteString) == 12);

// A growable byte array {begin, end, capacity end}, all zero when new.
struct ByteBuffer {
    u32 begin;
    u32 end;
    u32 cap;
};
static_assert(sizeof(ByteBuffer) == 12);

// The ordered map from 8-bit name to 8-bit value (a red-black tree; nodes hold the links, the
// colour, the key and the value).
using TextMap = OrderedMapWords;
struct TextMapNode {
    omap::TreeNode links;
    ByteString key;
    ByteString value;
};
static_assert(offsetof(TextMapNode, key) == omap::KEY_OFFSET && sizeof(TextMapNode) == 40);

struct OnlineRequest {
    u32 handler;  // ResponseHandler (not owned)
    s32 kind;
    u32 generation;  // the handler's own word (the account service: its login generation)
    ByteString url;
    SharedSlot headerMap;  // TextMap
    SharedSlot body;       // ByteBuffer, empty: no body
    u8 bodyMethodFlag;
    u8 pad[3];
    SharedSlot attachment;  // polymorphic object
};
static_assert(offsetof(OnlineRequest, url) == 12 && offsetof(OnlineRequest, attachment) == 52);
static_assert(sizeof(OnlineRequest) == 64);

struct PendingRequest {
    s32 slot;
    SharedSlot request;       // OnlineRequest
    SharedSlot responseBody;  // ByteBuffer
};
static_assert(sizeof(PendingRequest) == 28);

struct ResponseEvent {
    SharedSlot request;  // OnlineRequest
    s32 result;
    SharedSlot body;  // ByteBuffer
};
static_assert(sizeof(ResponseEvent) == 28);

// Result codes of a response event.
constexpr s32 RESPONSE_OK = 0, RESPONSE_NO_CONTENT = -1, RESPONSE_BAD_STATUS = -2,
              RESPONSE_FAILED_DETAIL = -3, RESPONSE_FAILED = -4;

struct ListNode {
    u32 next;
    u32 prev;
};
struct QueueNode {
    ListNode links;
    SharedSlot item;
};
static_assert(sizeof(QueueNode) == 20);
struct PendingNode {
    ListNode links;
    PendingRequest record;
};
static_assert(sizeof(PendingNode) == 36);

struct RequestManager {
    ListNode submissions;  // SharedPtr to OnlineRequest
    ListNode completions;  // SharedPtr to ResponseEvent
    ListNode pending;      // PendingRequest
    u32 client;            // HttpClient, or 0
    ByteString headerText;
    ByteString reservedText;
    u32 submissionLock;  // guest mutex guarding the submission queue (the login thread appends)
    u32 spare[4];
};
static_assert(offsetof(RequestManager, client) == 24 && offsetof(RequestManager, submissionLock) == 52);
static_assert(sizeof(RequestManager) == REQUEST_MANAGER_SIZE);

// The response body a manager keeps for one request, at most.
constexpr u32 RESPONSE_BODY_LIMIT = 1u << 20;

// ---- host helpers over the records ----

// 8-bit texts on the game heap.
void text_init(ByteString& s);
void text_assign(ByteString& s, const char* bytes, u32 length, u32 sp);
void text_append(ByteString& s, const char* bytes, u32 length, u32 sp);
void text_free(ByteString& s, u32 sp);
// Overwrites the text's bytes with zeros, then frees it.
void text_wipe(ByteString& s, u32 sp);
inline u32 text_length(const ByteString& s) { return s.end - s.begin; }
inline const char* text_chars(const ByteString& s) { return ptr<const char>(s.begin); }

// Allocation through the default allocator (alignment 4) and its release.
u32 default_allocate(u32 size, u32 sp);
void default_free(u32 block, u32 size, u32 sp);

// A new empty byte buffer in an owning shared pointer.
void make_buffer(SharedPtr& out, u32 sp);
void buffer_append(u32 buffer, const u8* bytes, u32 n, u32 sp);
// A new empty text map in an owning shared pointer; entries inserted (a present key is kept).
void make_text_map(SharedPtr& out, u32 sp);
void text_map_insert(u32 map, const char* key, const char* value, u32 sp);
void text_map_insert(u32 map, const char* key, u32 key_len, const char* value, u32 value_len, u32 sp);

// A new request description in an owning shared pointer.
void make_request(SharedPtr& out, u32 handler, s32 kind, const char* url, const SharedPtr& header_map,
                  const SharedPtr& body, u32 sp);

// The manager of the game application (0 when it has none).
u32 application_request_manager(u32 sp);

}  // namespace net

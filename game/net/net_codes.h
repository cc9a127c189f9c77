// The numeric codes of the HTTP client library: library queries, transport controls and
// queries, request-record, connection, context and slot options and queries, and the UPnP
// client's commands and queries. Each code is declared here once; the ranges keep the families
// apart, because some operations pass codes they do not handle on to the layer below.
#pragma once

#include "guest.h"

namespace net {

// ---- library queries (f_003aa054) ----
constexpr u32 LIBQ_STARTED = 1;
constexpr u32 LIBQ_VERSION = 2;
constexpr u32 LIBQ_CAPABILITY_A = 3;
constexpr u32 LIBQ_NETWORK_STATUS = 4;
constexpr u32 LIBQ_CAPABILITY_B = 5;
constexpr u32 LIBQ_NETWORK_READY = 6;
constexpr u32 LIBQ_CACHED_WORD = 7;
constexpr u32 LIBQ_CAPABILITY_C = 8;
constexpr u32 LIBQ_MAPPING = 9;
constexpr u32 LIBRARY_VERSION = 0x080D0000;

// ---- transport controls (f_003b556c) ----
constexpr u32 TC_NETWORK_UP = 201;
constexpr u32 TC_NETWORK_DOWN = 202;
constexpr u32 TC_DATAGRAM_SIZE = 203;
constexpr u32 TC_SWEEP = 204;
constexpr u32 TC_NO_DELAY = 205;
constexpr u32 TC_POLL = 206;
constexpr u32 TC_ADDRESS_REUSE = 207;
constexpr u32 TC_SEND_HOOK = 208;
constexpr u32 TC_RESERVE_PORT = 209;
constexpr u32 TC_RELEASE_PORT = 210;

// The transport's network status values: up (also the library's ready value) and down. A status
// whose top byte is NETWORK_UP_TOP_BYTE counts as up.
constexpr u32 NETWORK_STATUS_UP = 0x2D000001;
constexpr u32 NETWORK_STATUS_DOWN = 0x2E000000;
constexpr u32 NETWORK_UP_TOP_BYTE = 0x2D;

// ---- transport queries (f_003b62b8, f_003b5e24) ----
constexpr u32 TQ_NONE = 100;           // without a record: -1
constexpr u32 TQ_LOCAL_ADDRESS = 101;  // record: its local address; none: the record bound to a port
constexpr u32 TQ_VIRTUAL = 102;
constexpr u32 TQ_SEND_HOOK = 103;
constexpr u32 TQ_HOOK_WORD = 104;
constexpr u32 TQ_PEER_ADDRESS = 105;  // without a record: the network status
constexpr u32 TQ_PEER_ADDRESS_2 = 106;
constexpr u32 TQ_READY = 107;
constexpr u32 TQ_CONNECTED = 108;
constexpr u32 TQ_DATAGRAM_LOOKUP = 109;
constexpr u32 TQ_HARDWARE_ADDRESS = 110;
constexpr u32 TQ_HARDWARE_ADDRESS_2 = 111;
constexpr u32 TQ_DATAGRAM_SIZE = 112;
constexpr u32 TQ_HOST_ADDRESS = 113;  // without a record: this host's IPv4 address (value)

// ---- request-record options (f_003ab0e4) ----
constexpr u32 OPT_HEADER_TEXT = 301;
constexpr u32 OPT_CLOSE = 302;
constexpr u32 OPT_CHECK_PREFIX = 303;
constexpr u32 OPT_RESIZE_BUFFER = 304;
constexpr u32 OPT_KEEP_ALIVE = 305;
constexpr u32 OPT_PIPELINING = 306;
constexpr u32 OPT_CONTINUE_PIPELINED = 307;
constexpr u32 OPT_REDIRECT_LIMIT = 308;
constexpr u32 OPT_TIMEOUT = 309;
// Connection options (f_003af284), reached through the record option.
constexpr u32 OPT_SUITE_FLAGS = 320;
constexpr u32 OPT_ACCEPT_UNVERIFIED = 321;
constexpr u32 OPT_SOCKET_OPTION = 322;
constexpr u32 OPT_START_SSL = 323;

// ---- request-record queries (f_003aabe0); codes it does not know go to the connection ----
constexpr u32 RQ_FAILURE_CODE = 501;
constexpr u32 RQ_HOST = 502;
constexpr u32 RQ_BUFFER_SIZE = 503;
constexpr u32 RQ_BYTES_NEEDED = 504;
constexpr u32 RQ_CLOSE_WHILE_PIPELINING = 505;
constexpr u32 RQ_PORT = 506;
constexpr u32 RQ_REQUEST_HEAD = 507;
constexpr u32 RQ_COMPLETION = 508;
constexpr u32 RQ_BUFFERED = 509;
constexpr u32 RQ_STATUS = 510;
constexpr u32 RQ_TIMED_OUT = 511;
constexpr u32 RQ_INTERIM_HEAD = 512;
constexpr u32 RQ_HEADER_LENGTH = 513;
constexpr u32 RQ_CONTENT_LENGTH = 514;
constexpr u32 RQ_DATE = 515;
constexpr u32 RQ_RESPONSE_HEAD = 516;
// Connection queries (f_003af31c); codes it does not know go to the socket.
constexpr u32 CQ_SERVER_ADDRESS = 520;
constexpr u32 CQ_UNVERIFIED_ISSUER = 521;
constexpr u32 CQ_SOCKET = 522;
constexpr u32 CQ_FAILURE = 523;
constexpr u32 CQ_CONNECTED = 524;

// ---- client context options and queries (f_003adb9c, f_003ad89c) ----
constexpr u32 CTX_COPY_URLS = 401;
constexpr u32 CTX_BATCH_LIMIT = 402;
constexpr u32 CTX_PIPELINING = 403;
constexpr u32 CTX_CONNECTION_COUNT = 404;
constexpr u32 CTX_PIPELINE_BEHIND_WAITING = 405;
constexpr u32 CTX_CONNECTION_VALUE = 406;
constexpr u32 SLOT_USER_WORD = 410;
constexpr u32 SLOT_PER_REQUEST_VALUE = 411;
constexpr u32 CTXQ_BUSY_CONNECTIONS = 530;
constexpr u32 SLOTQ_URL = 531;
constexpr u32 SLOTQ_PROGRESS = RQ_BUFFERED;
// The connection options behind the context's roles: the one applied with 1 at creation, the
// one that carries the context connection value, the per-request one and the reset one.
constexpr u32 CTX_CREATION_OPTION = OPT_KEEP_ALIVE;
constexpr u32 CTX_VALUE_OPTION = OPT_SOCKET_OPTION;
constexpr u32 CTX_PER_REQUEST_OPTION = OPT_TIMEOUT;
constexpr u32 CTX_RESET_OPTION = OPT_KEEP_ALIVE;

// ---- UPnP client commands (f_003b2df0) and queries (f_003b2798) ----
constexpr u32 UC_RESET = 1;
constexpr u32 UC_SET_EXTERNAL_PORT = 2;
constexpr u32 UC_SET_REMOTE_HOST = 3;
constexpr u32 UC_SET_INTERNAL_PORT = 4;
constexpr u32 UC_SET_LEASE = 5;
constexpr u32 UC_SET_BOTH_PORTS = 6;
constexpr u32 UC_RECORD_OPTION = OPT_KEEP_ALIVE;  // the record option of the same code
constexpr u32 UC_RUN_SCRIPT = 8;
constexpr u32 UC_DISCOVER = 9;
constexpr u32 UC_FETCH_DESCRIPTION = 10;
constexpr u32 UC_FETCH_SERVICE = 11;
constexpr u32 UC_ADD_MAPPING = 12;
constexpr u32 UC_DELETE_MAPPING = 13;
constexpr u32 UC_EXTERNAL_ADDRESS = 14;
constexpr u32 UC_MAPPING_BY_INDEX = 15;
constexpr u32 UC_MAPPING_BY_PORT = 16;
constexpr u32 UC_FURTHER_ACTION = 17;
// Scripts: 0 discovery and the external address, 1 that and a port mapping, 2 removal of the
// mapping, 3 the mapping's entry.
constexpr u32 UPNP_SCRIPT_DISCOVER = 0;
constexpr u32 UPNP_SCRIPT_MAP = 1;
constexpr u32 UPNP_SCRIPT_UNMAP = 2;
constexpr u32 UPNP_SCRIPT_QUERY = 3;

constexpr u32 UQ_RECEIVE_BUFFER = 601;
constexpr u32 UQ_STATUS = 602;
constexpr u32 UQ_SERVICE_COUNT = 603;
constexpr u32 UQ_EXTERNAL_ADDRESS_TEXT = 604;
constexpr u32 UQ_DEVICE_TEXT = 605;
constexpr u32 UQ_EXTERNAL_ADDRESS = 606;
constexpr u32 UQ_EXTERNAL_PORT = 607;
constexpr u32 UQ_IDLE = 608;
constexpr u32 UQ_INTERNAL_PORT = 609;
constexpr u32 UQ_ACTION_NAME = 610;
constexpr u32 UQ_SOAP_BODY = 611;
constexpr u32 UQ_FLAGS = 612;
// The library's mapping query reaches the UPnP client as its external-port query.
constexpr u32 UPNP_MAPPING_QUERY = UQ_EXTERNAL_PORT;

}  // namespace net

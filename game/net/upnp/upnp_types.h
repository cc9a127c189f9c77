// Guest layouts of the UPnP port-mapping client: the one client record with its discovery
// results, SOAP body and receive buffer; its states, status flags and command scripts.
#pragma once

#include <cstddef>

#include "game/net/lib/lib_types.h"
#include "game/net/transport/transport_types.h"
#include "guest.h"

namespace net {

constexpr u32 UPNP_MAX_SERVICES = 5;

struct UpnpService {
    char type[64];
    char controlUrl[256];
    char eventUrl[128];
};
static_assert(sizeof(UpnpService) == 448);

struct UpnpResults {
    char location[128];
    char baseUrl[64];
    u8 found;
    u8 pad[3];
    char externalAddressText[16];
    u32 externalAddress;
    UpnpService services[UPNP_MAX_SERVICES];
    u32 serviceCount;
    char deviceName[64];
    char deviceText[128];
    // The last port mapping entry read.
    char entryClient[16];
    u32 entryInternalPort;
    u32 entryExternalPort;
    char entryDescription[32];
    // The address of the host that answered the discovery: every address the client fetches
    // from must name it.
    u32 answerHost;
};

struct UpnpScriptEntry {
    u32 code;  // 0 ends the script
    u32 value;
    u32 extra1;
    u32 extra2;
};
static_assert(sizeof(UpnpScriptEntry) == 16);

constexpr u32 UPNP_SOAP_SIZE = 2048;
constexpr u32 UPNP_RECEIVE_SIZE = 16384;

struct UpnpClient {
    u32 refCount;
    AllocPair alloc;
    u32 endpoint;  // DatagramEndpoint
    u32 record;    // RequestRecord
    u32 localAddress;
    u32 discoveryTime;
    SockAddrIn discoveryAddress;
    u32 flags;
    u32 serviceIndex;
    UpnpResults results;
    u32 state;
    s32 faultCode;
    s32 remoteHost;  // 0 or -1: any
    u32 externalPort;
    u32 internalPort;
    u32 lease;
    u8 busy;
    u8 enabled;
    u8 mappingExists;
    u8 recordOptionValue;
    u32 scriptEntry;  // UpnpScriptEntry of the running script, or 0
    char actionName[64];
    char soapBody[UPNP_SOAP_SIZE];
    u32 soapLength;
    char receive[UPNP_RECEIVE_SIZE];
};

extern u32 g_upnp_client;

// The readers of what a gateway sends (the step runs them): a discovery answer of `length` bytes
// in the receive buffer from `source`, and the device description in the receive buffer.
void upnp_discovery_answer(u32 client, u32 length, const SockAddrIn& source, u32 sp);
void upnp_read_description(u32 client, u32 sp);

// Status flags.
constexpr u32 UPNP_FLAG_ANSWER = 1, UPNP_FLAG_SERVICE = 2, UPNP_FLAG_EXTERNAL_ADDRESS = 4,
              UPNP_FLAG_MAPPING_ADDED = 8, UPNP_FLAG_MAPPING_DELETED = 16;

// States.
constexpr u32 UPNP_IDLE = 0, UPNP_DISCOVERING = 1, UPNP_DESCRIPTION = 2, UPNP_DOCUMENT = 3, UPNP_FURTHER = 4,
              UPNP_EXTERNAL_ADDRESS = 5, UPNP_ENTRY = 6, UPNP_DELETE = 7, UPNP_ADD = 8;

constexpr u32 UPNP_DISCOVERY_PERIOD_MS = 15000;
constexpr u32 UPNP_DEFAULT_PORT = 3658;
constexpr u32 UPNP_DEFAULT_LEASE = 14400;

}  // namespace net

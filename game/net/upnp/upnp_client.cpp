// The UPnP port-mapping client (UPnP Device Architecture: SSDP discovery, the device description,
// SOAP control of the WANIPConnection or WANPPPConnection service of an Internet Gateway Device).
// One client per process, shared by every library start-up; a timer callback of the library
// tick steps it, and the library callback runs its command scripts once the network is up.
#include <cstring>

#include "game/net/http/http_types.h"
#include "game/net/net_codes.h"
#include "game/net/text/client_text.h"
#include "game/net/upnp/upnp_types.h"
#include "guest_data.h"
#include "protos.h"

namespace net {
// Set by f_003b2acc once the client is fully built and cleared by f_003b2a5c before its memory is
// freed, so code that finds it nonzero can use the client.
u32 g_upnp_client = 0;
}  // namespace net

namespace {

using namespace net;

// The step as a timer callback.
GUEST_TABLE(vt_upnp_callbacks, f_003b421c);

// The empty line at the end closes the request. It is sent with sizeof kSearch - 1, so the
// terminating null stays out of the datagram.
constexpr char kSearch[] =
    "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nST: "
    "urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
    "MAN: \"ssdp:discover\"\r\nMX: 3\r\n\r\n";
constexpr char kResponsePrefix[] = "HTTP";
constexpr char kSearchTarget[] = "InternetGatewayDevice";
constexpr char kLocationHeader[] = "LOCATION:";
constexpr char kSchemePrefix[] = "http";
// This name and the two service names below are searched for inside the full type text, so the URN
// prefix and the version number after the name play no part in the match.
constexpr char kWantedDevice[] = "WANConnectionDevice";
constexpr char kWantedServiceIp[] = "WANIPConnection";
constexpr char kWantedServicePpp[] = "WANPPPConnection";
constexpr char kProtocol[] = "UDP";
constexpr char kDescription[] = "cvpc";
constexpr char kFurtherAction[] = "SetConnectionType";
constexpr char kFurtherArgument[] = "NewConnectionType";
constexpr char kFurtherValue[] = "IP_Routed";
constexpr char kSoapActionFormat[] = "SOAPACTION: \"%s#%s\"\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n";
constexpr char kEnvelopeStart[] =
    "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:%s xmlns:u=\"%s\">";
constexpr char kEnvelopeEnd[] = "</u:%s></s:Body></s:Envelope>\r\n";
constexpr char kArgument[] = "<%s>%s</%s>";
constexpr char kEmptyArgument[] = "<%s/>";
constexpr char kDeviceTextFormat[] = "%s %s %s";
constexpr u32 SOAP_HEADER_SIZE = 256;
// The same multicast group and port as the HOST line of kSearch; the two have to change together.
constexpr u32 DISCOVERY_ADDRESS = 0xEFFFFFFAu;
constexpr u32 DISCOVERY_PORT = 1900;
constexpr u32 ENDPOINT_PAYLOAD = 1024, ENDPOINT_SLOTS = 4, RECORD_BUFFER = 1024;
// Compared with faultCode, which f_003b2c6c reads from the errorCode element of a reply with
// status 500.
constexpr s32 FAULT_NO_ENTRY = 714, FAULT_INVALID_ACTION = 501, FAULT_CONFLICT = 716, FAULT_LEASE_ONLY = 725,
              FAULT_WILDCARD_ONLY = 726;
constexpr s32 SOAP_STATUS_FAULT = 500;

// The row is the value given to UC_RUN_SCRIPT. The idle step walks a row by adding the entry size
// to an address until it meets code 0. Row 1 fills all six places, five commands and the end mark,
// so a further command there needs a wider table, or the walk would run on into row 2.
constexpr UpnpScriptEntry kScripts[4][6] = {
    {{UC_DISCOVER, 0, 0, 0}, {UC_FETCH_DESCRIPTION, 0, 0, 0}, {UC_EXTERNAL_ADDRESS, 0, 0, 0}, {0, 0, 0, 0}},
    {{UC_DISCOVER, 0, 0, 0},
     {UC_FETCH_DESCRIPTION, 0, 0, 0},
     {UC_EXTERNAL_ADDRESS, 0, 0, 0},
     {UC_MAPPING_BY_PORT, 0, 0, 0},
     {UC_ADD_MAPPING, 0, 0, 0},
     {0, 0, 0, 0}},
    {{UC_DELETE_MAPPING, 0, 0, 0}, {0, 0, 0, 0}},
    {{UC_MAPPING_BY_PORT, 0, 0, 0}, {0, 0, 0, 0}},
};
// The status answered for each state.
constexpr u32 kStateStatus[9] = {100, 101, 102, 103, 104, 105, 106, 107, 108};

UpnpClient& cl(u32 c) { return ref<UpnpClient>(c); }
u32 now_ms(u32 sp) { return lo32(f_003b5030(0, 0, 0, 0, sp)); }

u32 record_option(u32 record, u32 code, u32 value, u32 extra2, u32 sp) {
    return lo32(f_003ab0e4(record, code, value, 0, StackArgs(sp, {extra2}).sp));
}

// Makes no range check: call it only after service_known, as serviceIndex can equal serviceCount
// once every service has been tried.
const UpnpService& current_service(const UpnpClient& c) { return c.results.services[c.serviceIndex]; }
// The index test matters after the external address search. With two services it goes from 0 to 1
// to 2, and at 2 the SOAP commands are refused until a new discovery sets it back to 0.
bool service_known(const UpnpClient& c) {
    return (c.flags & UPNP_FLAG_SERVICE) && c.serviceIndex < c.results.serviceCount;
}

// A failed read leaves an empty string, so callers test the first character and never see leftover
// stack bytes.
void text_of(u32 element, char* out, u32 size, u32 sp) {
    if (lo32(f_003b4778(element, gaddr(out), size, gaddr(""), sp)) == u32(-1)) out[0] = 0;
}

u32 find(u32 at, const char* path, u32 sp) { return lo32(f_003b4b14(at, gaddr(path), 0, 0, sp)); }

// Values read from a reply go into request lines and header lines: a control character (a line
// break above all, even one written as a character reference) would add lines of its own.
bool has_control_character(const char* text) {
    // Bytes are read as unsigned because plain char may be signed: a UTF-8 byte such as 0xC3 would
    // then be negative and count as below 0x20.
    for (const u8* p = reinterpret_cast<const u8*>(text); *p; p++)
        if (*p < 0x20 || *p == 0x7F) return true;
    return false;
}

// True when `url` is a usable address on the host that answered the discovery: the host part is
// that host's dotted address (any device could otherwise point the client at any host), and the
// text has no control character.
bool on_answering_host(const UpnpResults& res, const char* url, u32 sp) {
    // answerHost must be set before the call; 0 means that no host has been accepted, and then
    // every URL is refused.
    if (!res.answerHost || !url[0] || has_control_character(url)) return false;
    char scheme[8], host[TARGET_HOST_SIZE];
    u32 port = 0, secure = 0;
    f_003aa844(gaddr(url), gaddr(scheme), sizeof scheme, gaddr(host),
               StackArgs(sp, {sizeof host, gaddr(&port), gaddr(&secure)}).sp);
    // A text without a scheme is refused, so a relative path has to go through absolute_url first.
    if (!scheme[0] || port > 65535) return false;
    // The addresses are compared as numbers. The port is not compared, so the description and the
    // control URL may use different ports of the same host.
    return lo32(f_003bc83c(gaddr(host), 0, 0, 0, sp)) == res.answerHost;
}

// The absolute form of a path of the description; false when it does not fit whole.
bool absolute_url(const char* base, const char* path, char* out, u32 size, u32 sp) {
    // The 1 is for a slash that may be put between. The length is checked beforehand because
    // f_003b270c returns just its destination and cannot report a cut. A base of 20 and a path of
    // 10 give 31, which needs a size of at least 32 for the terminator.
    const size_t need = std::strlen(base) + 1 + std::strlen(path);
    if (need >= size) return false;
    f_003b270c(gaddr(base), gaddr(out), size, gaddr(path), sp);
    return true;
}

// The buffer must have 16 bytes; the largest value, 4294967295, takes 11 with its terminator.
void number_text(char* out, u32 v, u32 sp) { format_strict(gaddr(out), 16, "%u", {v}, sp); }

// The SOAP action of the current service with its arguments: {name, value}, null-ended.
void soap(u32 c, const char* action, const char* const* args, u32 state, u32 sp) {
    // Begin, add, end and send must run in this order, since each appends to soapBody at
    // soapLength. If the begin step refuses the action, actionName is empty and the send step
    // returns -1 without a request.
    f_003b292c(c, gaddr(action), 0, 0, sp);
    // Names stand at even places and values at odd ones, so a single null in a name's place ends
    // the list. A null list means an action without arguments.
    for (const char* const* a = args; a && a[0]; a += 2) f_003b264c(c, gaddr(a[0]), gaddr(a[1]), 0, sp);
    f_003b26cc(c, 0, 0, 0, sp);
    f_003b2d54(c, 0, 0, 0, sp);
    // busy is still 0 when the POST did not start. The state then stays idle, so step never waits
    // for a reply to a request that was not sent.
    if (cl(c).busy) cl(c).state = state;
}

void get(u32 c, const char* url, u32 state, u32 sp) {
    // Clears the receive buffer and sets busy, so the URL must not point into that buffer; the
    // callers pass texts held in results.
    f_003b2a00(c, 0, 0, 0, sp);
    const s32 rc = s32(lo32(f_003aca98(cl(c).record, gaddr(url), 0, 0, StackArgs(sp, {METHOD_GET}).sp)));
    // A start that fails is undone here: with busy cleared and the state idle, later commands are
    // accepted and a running script moves on.
    if (rc < 0) {
        cl(c).busy = 0;
        cl(c).state = UPNP_IDLE;
        return;
    }
    cl(c).state = state;
}

void add_mapping(u32 c, u32 sp) {
    // Formats the current settings into local buffers. These need to last only until soap returns,
    // because soap copies every argument into soapBody.
    UpnpClient& x = cl(c);
    char remote[16], external[16], internal[16], lease[16], enabled[4], local[16];
    f_003b2c40(c, gaddr(remote), 0, 0, sp);
    number_text(external, x.externalPort, sp);
    number_text(internal, x.internalPort, sp);
    number_text(lease, x.lease, sp);
    number_text(enabled, x.enabled, sp);
    // Looked up once and then kept, even across a new discovery, which clears only results. A
    // lookup that gave 0 is repeated at the next call.
    if (!x.localAddress) cl(c).localAddress = lo32(f_003aa054(TQ_HOST_ADDRESS, 0, 0, 0, sp));
    f_003bc7b0(cl(c).localAddress, gaddr(local), sizeof local, 0, sp);
    // UPnP expects the arguments of an action in the order its service declares them, so keep this
    // order when editing the list.
    const char* args[] = {"NewRemoteHost",
                          remote,
                          "NewExternalPort",
                          external,
                          "NewProtocol",
                          kProtocol,
                          "NewInternalPort",
                          internal,
                          "NewInternalClient",
                          local,
                          "NewEnabled",
                          enabled,
                          "NewPortMappingDescription",
                          kDescription,
                          "NewLeaseDuration",
                          lease,
                          nullptr};
    soap(c, "AddPortMapping", args, UPNP_ADD, sp);
}

// The first device (depth first, from the element at `device`) whose type names the wanted
// device.
u32 wanted_device(u32 device, u32 depth, u32 sp) {
    // Walks the devices of one level and goes down into each one's deviceList. Depths 0 to 7 are
    // searched; the limit bounds the recursion, and with it the stack, for a deeply nested
    // description from the network.
    for (u32 d = device; d && depth < 8; d = lo32(f_003b4a08(d, 0, 0, 0, sp))) {
        char type[256];
        text_of(find(d, ".deviceType", sp), type, sizeof type, sp);
        if (std::strstr(type, kWantedDevice)) return d;
        // Inner devices are searched before the next device of this level, which makes the walk
        // depth first.
        if (const u32 inner = wanted_device(find(d, ".deviceList.device", sp), depth + 1, sp)) return inner;
    }
    return 0;
}

void read_description(u32 c, u32 sp) {
    // Relies on results as the discovery left it: answerHost for the host checks, baseUrl as the
    // default base, and serviceCount at 0, since services are appended from that count. An early
    // return leaves UPNP_FLAG_SERVICE unset, so the SOAP commands stay refused.
    UpnpClient& x = cl(c);
    const u32 doc = gaddr(x.receive);
    char base[256];
    text_of(find(doc, "root.URLBase", sp), base, sizeof base, sp);
    if (base[0]) {
        // A base on another host, or one too long to keep whole, makes the description unusable.
        u32 n = u32(std::strlen(base));
        // Takes off one final slash, since a control path usually starts with its own and the
        // joined URL would otherwise have two.
        if (n && base[n - 1] == '/') base[--n] = 0;
        if (n >= sizeof x.results.baseUrl || !on_answering_host(x.results, base, sp)) return;
        // n + 1 takes the terminator along; the size test above made room for it.
        std::memcpy(x.results.baseUrl, base, n + 1);
    }
    const u32 device = wanted_device(find(doc, "root.device", sp), 0, sp);
    if (!device) return;
    text_of(find(device, ".friendlyName", sp), cl(c).results.deviceName, sizeof x.results.deviceName, sp);
    char maker[256], model[256], number[256];
    text_of(find(device, ".manufacturer", sp), maker, sizeof maker, sp);
    text_of(find(device, ".modelName", sp), model, sizeof model, sp);
    text_of(find(device, ".modelNumber", sp), number, sizeof number, sp);
    // This text may be cut to fit: it is handed out by UQ_DEVICE_TEXT and goes into no request.
    format_truncate(gaddr(cl(c).results.deviceText), sizeof x.results.deviceText, kDeviceTextFormat,
                    {gaddr(maker), gaddr(model), gaddr(number)}, sp);
    // The count limits the services kept, not those looked at: one that is skipped takes up no
    // place in the array.
    for (u32 s = find(device, ".serviceList.service", sp);
         s && cl(c).results.serviceCount < UPNP_MAX_SERVICES; s = lo32(f_003b4a08(s, 0, 0, 0, sp))) {
        char type[64], control[256], event[256];
        text_of(find(s, ".serviceType", sp), type, sizeof type, sp);
        if (!std::strstr(type, kWantedServiceIp) && !std::strstr(type, kWantedServicePpp)) continue;
        // The type goes into the SOAPAction header, the control address into the request.
        if (has_control_character(type)) continue;
        text_of(find(s, ".controlURL", sp), control, sizeof control, sp);
        text_of(find(s, ".eventSubURL", sp), event, sizeof event, sp);
        // The next free slot, filled in place. It belongs to the list only once serviceCount is
        // raised at the end of the loop body.
        UpnpService& svc = cl(c).results.services[cl(c).results.serviceCount];
        if (!absolute_url(cl(c).results.baseUrl, control, svc.controlUrl, sizeof svc.controlUrl, sp) ||
            !on_answering_host(cl(c).results, svc.controlUrl, sp)) {
            // Wipes the URL already written to the slot, so that the next candidate starts from
            // zeros. The count is unchanged and the slot is used again.
            std::memset(&svc, 0, sizeof svc);
            continue;
        }
        // Copies the whole field from the 64-byte local, so the two sizes must stay equal: a
        // larger field would read past the local, a smaller one could lose the terminator.
        std::memcpy(svc.type, type, sizeof svc.type);
        // An event URL that does not fit costs just that field. The service still counts, because
        // the actions are posted to the control URL.
        if (!absolute_url(cl(c).results.baseUrl, event, svc.eventUrl, sizeof svc.eventUrl, sp))
            svc.eventUrl[0] = 0;
        cl(c).results.serviceCount++;
    }
    if (cl(c).results.serviceCount) cl(c).flags |= UPNP_FLAG_SERVICE;
}

}  // namespace

// A discovery answer in the receive buffer, from `source`. An answer whose location is not on
// the answering host, or is too long to keep whole, is passed over: discovery goes on.
void net::upnp_discovery_answer(u32 c, u32 length, const SockAddrIn& source, u32 sp) {
    UpnpClient& x = cl(c);
    // Set before any check, so it tells that some datagram came in, even one that is then passed
    // over; results.found marks an accepted answer.
    x.flags |= UPNP_FLAG_ANSWER;
    // Ends the text for the string searches below. A length at or above the buffer size puts the
    // null on the last byte instead of past the end.
    x.receive[length < UPNP_RECEIVE_SIZE ? length : UPNP_RECEIVE_SIZE - 1] = 0;
    // An answer starts with an HTTP status line. Requests, such as another host's M-SEARCH, begin
    // with a method name and are dropped here.
    if (std::strncmp(x.receive, kResponsePrefix, 4) != 0 || !std::strstr(x.receive, kSearchTarget)) return;
    const u32 at = lo32(f_003b6b70(gaddr(x.receive), gaddr(kLocationHeader), 0, 0, sp));
    if (!at) return;
    // sizeof counts the terminating null, so 10 - 1 skips the 9 characters of the header name and
    // its colon.
    const char* p = ptr<const char>(at) + sizeof kLocationHeader - 1;
    while (*p == ' ' || *p == '\t') p++;
    // Becomes the length of the value up to the line break, less trailing blanks. An empty value,
    // or one that leaves no room for a terminator, is refused.
    u32 n = 0;
    while (p[n] && p[n] != '\r' && p[n] != '\n') n++;
    while (n && (p[n - 1] == ' ' || p[n - 1] == '\t')) n--;
    if (!n || n >= sizeof x.results.location) return;
    // The base URL: scheme, host and port.
    const char* host = std::strstr(p, "//");
    // strstr searches the rest of the whole datagram, so a double slash may come from a later
    // header line. The bound check drops such a match and keeps the memchr length from going below
    // zero.
    const char* path = host && host + 2 <= p + n
                           ? static_cast<const char*>(std::memchr(host + 2, '/', size_t(p + n - (host + 2))))
                           : nullptr;
    // The base ends before the first slash after the host, or takes the whole value if there is
    // none. With 13 characters of scheme, host and port and a path of 9, n is 22 and b is 13.
    const u32 b = path ? u32(path - p) : n;
    if (b >= sizeof x.results.baseUrl) return;
    // The value is followed by more header lines in the datagram; the URL check needs it as a
    // string of its own.
    char location[sizeof x.results.location];
    std::memcpy(location, p, n);
    location[n] = 0;
    UpnpResults& res = cl(c).results;
    // Must come before the check, which compares the URL's host with this field. A refusal sets it
    // back to 0, as no host has been accepted.
    res.answerHost = sockaddr_value(source);
    if (!on_answering_host(res, location, sp)) {
        res.answerHost = 0;
        return;
    }
    std::memcpy(res.location, location, n + 1);
    std::memcpy(res.baseUrl, location, b);
    res.baseUrl[b] = 0;
    // Set after location and baseUrl are in place, because UC_FETCH_DESCRIPTION and the SOAP
    // commands take it as leave to use them.
    res.found = 1;
    // Ends the discovery; in a script, the next idle step then issues the command that follows
    // UC_DISCOVER.
    cl(c).state = UPNP_IDLE;
}

// The device description in the receive buffer.
void net::upnp_read_description(u32 c, u32 sp) { read_description(c, sp); }

namespace {

void step_discovery(u32 c, u32 sp) {
    const u32 now = now_ms(sp);
    // The signed difference stays right when the 32-bit clock wraps: a last time of 0xFFFFFF00 and
    // a clock of 5 give 261.
    if (s32(now - cl(c).discoveryTime) >= s32(UPNP_DISCOVERY_PERIOD_MS)) {
        const u32 e = cl(c).endpoint;
        // The endpoint's socket is opened at the first send and tried again at each later send
        // while there is none.
        if (!ref<DatagramEndpoint>(e).socket) f_003bcc38(e, 0, 0, 0, sp);
        f_003bc910(e, gaddr(kSearch), sizeof kSearch - 1, gaddr(&cl(c).discoveryAddress), sp);
        // Moves by one period, not to the present time, so late steps do not shift the schedule;
        // after a long gap, consecutive steps each send one search until it has caught up.
        cl(c).discoveryTime += UPNP_DISCOVERY_PERIOD_MS;
    }
    f_003bcabc(cl(c).endpoint, 0, 0, 0, sp);
    SockAddrIn source{};
    // One datagram is taken per step. Asking for one byte less than the buffer leaves room for the
    // null that upnp_discovery_answer writes.
    const s32 n = s32(
        lo32(f_003bca08(cl(c).endpoint, gaddr(cl(c).receive), UPNP_RECEIVE_SIZE - 1, gaddr(&source), sp)));
    if (n > 0) upnp_discovery_answer(c, u32(n), source, sp);
}

// Reads a fetched document: true once complete or failed (the state is then 0).
bool document_done(u32 c, bool& ok, u32 sp) {
    // Writes ok only when it returns true, so callers set it to false first. While the read is not
    // ready nothing changes and the next step asks again.
    const u32 record = cl(c).record;
    f_003abbf4(record, 0, 0, 0, sp);
    const s32 n = s32(lo32(f_003accf4(record, gaddr(cl(c).receive), UPNP_RECEIVE_SIZE, 0, sp)));
    if (n == READ_NOT_READY) return false;
    // Both a read without error and status 200 are needed; an error page would otherwise be parsed
    // as a description.
    ok = n >= 0 && s32(lo32(f_003aabe0(record, RQ_STATUS, 0, 0, sp))) == 200;
    cl(c).busy = 0;
    cl(c).state = UPNP_IDLE;
    return true;
}

void step(u32 c, u32 sp) {
    switch (cl(c).state) {
        case UPNP_IDLE:
            // scriptEntry is the command already issued, so the one to run is the entry after it.
            // The first entry was run by UC_RUN_SCRIPT itself.
            if (const u32 e = cl(c).scriptEntry) {
                const UpnpScriptEntry& next = ref<UpnpScriptEntry>(e + sizeof(UpnpScriptEntry));
                if (next.code == 0) {
                    cl(c).scriptEntry = 0;
                    break;
                }
                // Moved before the command runs, because UC_ADD_MAPPING may step it back by one
                // entry and that change has to last.
                cl(c).scriptEntry = e + sizeof(UpnpScriptEntry);
                // The result is not looked at: a refused command leaves the state idle, and the
                // next step goes on to the following entry.
                f_003b2df0(c, next.code, next.value, next.extra1, StackArgs(sp, {next.extra2}).sp);
            }
            break;
        case UPNP_DISCOVERING:
            step_discovery(c, sp);
            break;
        case UPNP_DESCRIPTION: {
            bool ok = false;
            if (document_done(c, ok, sp) && ok) read_description(c, sp);
            break;
        }
        // Nothing is parsed in these two states. The reply stays in the receive buffer, where
        // UQ_RECEIVE_BUFFER can fetch it.
        case UPNP_DOCUMENT:
        case UPNP_FURTHER: {
            bool ok = false;
            document_done(c, ok, sp);
            break;
        }
        case UPNP_EXTERNAL_ADDRESS: {
            const s32 r = s32(lo32(f_003b2c6c(c, 0, 0, 0, sp)));
            if (r != 1) break;
            const u32 doc = gaddr(cl(c).receive);
            // The second path, tried when this one finds nothing, differs in having %* before the
            // argument name as well.
            u32 e = find(doc, "%*Envelope.%*Body.%*GetExternalIPAddressResponse.NewExternalIPAddress", sp);
            if (!e)
                e = find(doc, "%*Envelope.%*Body.%*GetExternalIPAddressResponse.%*NewExternalIPAddress", sp);
            const u32 a = lo32(f_003b4d2c(e, 0, 0, 0, sp));
            if (a) {
                cl(c).results.externalAddress = a;
                f_003bc7b0(a, gaddr(cl(c).results.externalAddressText),
                           sizeof cl(c).results.externalAddressText, 0, sp);
                cl(c).flags |= UPNP_FLAG_EXTERNAL_ADDRESS;
            } else if (++cl(c).serviceIndex < cl(c).results.serviceCount) {
                // Asks the next service when this one's reply gave no address. f_003b2c6c has
                // already made the client idle, so the command is accepted. With a single service
                // the index ends at 1, equal to the count, and no request follows.
                f_003b2df0(c, UC_EXTERNAL_ADDRESS, 0, 0, StackArgs(sp, {0}).sp);
            }
            break;
        }
        case UPNP_ENTRY: {
            const s32 r = s32(lo32(f_003b2c6c(c, 0, 0, 0, sp)));
            if (r == 0) break;
            if (r < 0) {
                // Both faults are taken as "no such mapping". Any other failure tells nothing
                // about the mapping, so the earlier value of mappingExists is kept.
                if (cl(c).faultCode == FAULT_INVALID_ACTION || cl(c).faultCode == FAULT_NO_ENTRY)
                    cl(c).mappingExists = 0;
                break;
            }
            const u32 doc = gaddr(cl(c).receive);
            UpnpResults& res = cl(c).results;
            text_of(find(doc, "%*Envelope.%*Body.%*Response.NewInternalClient", sp), res.entryClient,
                    sizeof res.entryClient, sp);
            res.entryInternalPort =
                lo32(f_003b4e00(find(doc, "%*Envelope.%*Body.%*Response.NewInternalPort", sp), 0, 0, 0, sp));
            // A reply to the query by port does not repeat the external port, so the port that was
            // asked for is passed along with the lookup.
            res.entryExternalPort = lo32(f_003b4e00(
                find(doc, "%*Envelope.%*Body.%*Response.NewExternalPort", sp), cl(c).externalPort, 0, 0, sp));
            text_of(find(doc, "%*Envelope.%*Body.%*Response.NewPortMappingDescription", sp),
                    res.entryDescription, sizeof res.entryDescription, sp);
            cl(c).mappingExists = 1;
            break;
        }
        case UPNP_DELETE: {
            const s32 r = s32(lo32(f_003b2c6c(c, 0, 0, 0, sp)));
            if (r == 0) break;
            if (r < 0) {
                // A mapping that is not there needs no deletion, so it counts as gone; the deleted
                // flag is still kept for a deletion that succeeded.
                if (cl(c).faultCode == FAULT_NO_ENTRY) cl(c).mappingExists = 0;
                break;
            }
            cl(c).mappingExists = 0;
            cl(c).flags |= UPNP_FLAG_MAPPING_DELETED;
            break;
        }
        case UPNP_ADD: {
            const s32 r = s32(lo32(f_003b2c6c(c, 0, 0, 0, sp)));
            if (r == 0) break;
            if (r > 0) {
                cl(c).flags |= UPNP_FLAG_MAPPING_ADDED;
                break;
            }
            UpnpClient& x = cl(c);
            // Is 0 when the failure brought no readable fault, since each send clears it. Such a
            // failure takes the general path, which drops the lease first and the remote host
            // next.
            const s32 fault = x.faultCode;
            // Each retry changes what is asked: a fault that the change cannot cure ends it.
            bool retry = false;
            if (fault == FAULT_CONFLICT) {
            } else if (fault == FAULT_LEASE_ONLY) {
                // Decided before the field is cleared. Each retry sets a nonzero lease or remote
                // host to 0, so at most two retries follow one request. The cleared values stay in
                // the client and also apply to later mappings until they are set again.
                retry = x.lease != 0;
                x.lease = 0;
            } else if (fault == FAULT_WILDCARD_ONLY) {
                retry = x.remoteHost != 0;
                x.remoteHost = 0;
            } else if (x.lease != 0) {
                x.lease = 0;
                retry = true;
            } else if (x.remoteHost != 0) {
                x.remoteHost = 0;
                retry = true;
            }
            // Calls add_mapping directly, not the command, so mappingExists is not consulted and
            // the script position does not move.
            if (retry) add_mapping(c, sp);
            break;
        }
        default:
            break;
    }
}

}  // namespace

// Create or share: the client (one more user when it exists), or null.
GUEST_FN(f_003b2acc) {
    // Each successful call here needs one f_003b2a5c; the count decides when the shared client is
    // destroyed.
    if (g_upnp_client) {
        cl(g_upnp_client).refCount++;
        return ret(g_upnp_client);
    }
    const AllocPair pair = current_alloc_pair(sp);
    const u32 c = alloc_zeroed(pair, sizeof(UpnpClient), sp);
    if (!c) return 0;
    // Kept so that the block goes back to the allocator it came from, whichever one is current at
    // release.
    cl(c).alloc = pair;
    cl(c).endpoint = lo32(f_003bc948(ENDPOINT_PAYLOAD, ENDPOINT_SLOTS, 0, 0, sp));
    cl(c).record = lo32(f_003ab390(RECORD_BUFFER, 0, 0, 0, sp));
    // Both parts are created before the test, so one cleanup serves either failure. The timer
    // callback is not registered yet and the global is still 0, so nothing else can reach the
    // client.
    if (!cl(c).endpoint || !cl(c).record) {
        f_003bcbe0(cl(c).endpoint, 0, 0, 0, sp);
        f_003ab324(cl(c).record, 0, 0, 0, sp);
        free_block(pair, c, sp);
        return 0;
    }
    record_option(cl(c).record, UC_RECORD_OPTION, 0, 0, sp);
    // A redirect could name any host: the client fetches only from the gateway that answered.
    record_option(cl(c).record, OPT_REDIRECT_LIMIT, 0, 0, sp);
    // The block comes zeroed, so only fields with another starting value are set. A remoteHost of
    // -1 is written as an empty text, which in UPnP stands for any remote host.
    UpnpClient& x = cl(c);
    x.discoveryAddress.family = AF_INET_GUEST;
    set_sockaddr_port(x.discoveryAddress, DISCOVERY_PORT);
    set_sockaddr_value(x.discoveryAddress, DISCOVERY_ADDRESS);
    x.state = UPNP_IDLE;
    x.remoteHost = -1;
    x.externalPort = x.internalPort = UPNP_DEFAULT_PORT;
    x.lease = UPNP_DEFAULT_LEASE;
    x.enabled = 1;
    // The callback does nothing while g_upnp_client is 0, so registering it before the global is
    // set is harmless.
    f_003aa414(vt_upnp_callbacks[0], 0, 0, 0, sp);
    cl(c).refCount = 1;
    g_upnp_client = c;
    return ret(c);
}

// Release (client): the last user destroys it.
GUEST_FN(f_003b2a5c) {
    // The address is returned even after the last release has freed the block; callers must not
    // use it to reach the client.
    if (!r0 || --cl(r0).refCount > 0) return ret(r0);
    f_003ab324(cl(r0).record, 0, 0, 0, sp);
    f_003bcbe0(cl(r0).endpoint, 0, 0, 0, sp);
    f_003aa494(vt_upnp_callbacks[0], 0, 0, 0, sp);
    // Copied out first because the pair lies inside the block being freed.
    const AllocPair pair = cl(r0).alloc;
    // Cleared before the block is freed, so a later timer call finds 0 and leaves.
    if (g_upnp_client == r0) g_upnp_client = 0;
    free_block(pair, r0, sp);
    return ret(r0);
}

// Command (client, code, value, extra 1; stack: extra 2): 0 done; -1 refused.
GUEST_FN(f_003b2df0) {
    // The settings in the first switch are taken in any state. The commands after it need an idle
    // client, those past UC_DISCOVER an accepted discovery answer, and the SOAP commands a known
    // service as well. A new code has to go into the group whose conditions it needs.
    const u32 c = r0, code = r1, value = r2;
    UpnpClient& x = cl(c);
    switch (code) {
        // Leaves scriptEntry and the results alone, so a running script goes on with its next
        // entry at the following step.
        case UC_RESET:
            x.busy = 0;
            x.state = UPNP_IDLE;
            return 0;
        case UC_SET_EXTERNAL_PORT:
            x.externalPort = value;
            return 0;
        case UC_SET_REMOTE_HOST:
            x.remoteHost = s32(value);
            return 0;
        case UC_SET_INTERNAL_PORT:
            x.internalPort = value;
            return 0;
        case UC_SET_LEASE:
            x.lease = value;
            return 0;
        case UC_SET_BOTH_PORTS:
            x.externalPort = x.internalPort = value;
            return 0;
        // Lasts until the next SOAP action, since f_003b2d54 sets this option of the record back
        // to 0 before each POST.
        case UC_RECORD_OPTION:
            record_option(x.record, UC_RECORD_OPTION, value, 0, sp);
            cl(c).recordOptionValue = u8(value);
            return 0;
        default:
            break;
    }
    if (x.state != UPNP_IDLE || x.busy) return ret(u32(-1));
    switch (code) {
        case UC_RUN_SCRIPT: {
            // The value is unsigned, so this one test also refuses negative numbers.
            if (value >= 4) return ret(u32(-1));
            const UpnpScriptEntry& first = kScripts[value][0];
            // Must be set before the first command runs, as the idle step finds the second entry
            // from it.
            x.scriptEntry = gaddr(&first);
            return f_003b2df0(c, first.code, first.value, first.extra1, StackArgs(sp, {first.extra2}).sp);
        }
        case UC_DISCOVER:
            // Clears found and the services too, so every command that depends on them is refused
            // until a new answer is accepted.
            std::memset(&x.results, 0, sizeof x.results);
            // Set one period back, so the first step already finds the period over and sends the
            // search at once.
            x.discoveryTime = now_ms(sp) - UPNP_DISCOVERY_PERIOD_MS;
            x.state = UPNP_DISCOVERING;
            x.flags = 0;
            x.serviceIndex = 0;
            return 0;
        default:
            break;
    }
    if (!x.results.found) return ret(u32(-1));
    if (code == UC_FETCH_DESCRIPTION) {
        get(c, x.results.location, UPNP_DESCRIPTION, sp);
        return 0;
    }
    if (code == UC_FETCH_SERVICE) {
        if (!service_known(x)) return ret(u32(-1));
        get(c, current_service(x).controlUrl, UPNP_DOCUMENT, sp);
        return 0;
    }
    if (!service_known(x)) return ret(u32(-1));
    char remote[16], external[16], index[16];
    switch (code) {
        case UC_ADD_MAPPING:
            if (x.mappingExists) {
                // The delete takes this command's turn, and the step back makes the script come
                // here again. In row 1 the position goes from entry 4 to 3, and the next idle step
                // runs entry 4 once more, now without a mapping to delete. So UC_ADD_MAPPING must
                // not be a script's first entry. Outside a script only the delete is sent, and the
                // caller has to ask for the mapping again.
                if (x.scriptEntry) cl(c).scriptEntry -= sizeof(UpnpScriptEntry);
                return f_003b2df0(c, UC_DELETE_MAPPING, 0, 0, StackArgs(sp, {0}).sp);
            }
            add_mapping(c, sp);
            return 0;
        case UC_DELETE_MAPPING:
        case UC_MAPPING_BY_PORT: {
            f_003b2c40(c, gaddr(remote), 0, 0, sp);
            number_text(external, x.externalPort, sp);
            // Both actions identify a mapping by the same three values, so they share one list.
            const char* args[] = {"NewRemoteHost", remote, "NewExternalPort", external, "NewProtocol",
                                  kProtocol,       nullptr};
            if (code == UC_DELETE_MAPPING)
                soap(c, "DeletePortMapping", args, UPNP_DELETE, sp);
            else
                soap(c, "GetSpecificPortMappingEntry", args, UPNP_ENTRY, sp);
            return 0;
        }
        case UC_EXTERNAL_ADDRESS:
            soap(c, "GetExternalIPAddress", nullptr, UPNP_EXTERNAL_ADDRESS, sp);
            return 0;
        case UC_MAPPING_BY_INDEX: {
            number_text(index, value, sp);
            const char* args[] = {"NewPortMappingIndex", index, nullptr};
            soap(c, "GetGenericPortMappingEntry", args, UPNP_ENTRY, sp);
            return 0;
        }
        case UC_FURTHER_ACTION: {
            const char* args[] = {kFurtherArgument, kFurtherValue, nullptr};
            soap(c, kFurtherAction, args, UPNP_FURTHER, sp);
            return 0;
        }
        default:
            return ret(u32(-1));
    }
}

// Step timer (ignored, clock value): steps the process-wide client.
GUEST_FN(f_003b421c) {
    if (g_upnp_client) f_003b3670(g_upnp_client, 0, 0, 0, sp);
    return 0;
}

// Step (client).
GUEST_FN(f_003b3670) {
    step(r0, sp);
    // The state after the step, so a caller sees at once that a request has ended.
    return ret(cl(r0).state);
}

// Query (client, code, buffer, length).
GUEST_FN(f_003b2798) {
    const UpnpClient& x = cl(r0);
    const u32 buffer = r2, length = r3;
    auto copy = [&](const char* text, u32 n) {
        // A length of 0 must stop here, because length - 1 below would wrap to a huge number.
        // Otherwise the text is cut to leave room for the terminator: "abcdef" into 4 bytes gives
        // "abc".
        if (!buffer || !length) return;
        const u32 k = n < length - 1 ? n : length - 1;
        std::memcpy(ptr<void>(buffer), text, k);
        ref<u8>(buffer + k) = 0;
    };
    switch (r1) {
        case UQ_RECEIVE_BUFFER:
            // Replies are read with the full buffer size, so the buffer may hold no terminator;
            // strnlen keeps the search inside it.
            copy(x.receive, u32(strnlen(x.receive, sizeof x.receive)));
            return 0;
        case UQ_STATUS:
            // A state outside the table is answered like state 0, with 100.
            return ret(kStateStatus[x.state < 9 ? x.state : 0]);
        case UQ_SERVICE_COUNT:
            return ret(x.results.serviceCount);
        case UQ_EXTERNAL_ADDRESS_TEXT:
            copy(x.results.externalAddressText, u32(std::strlen(x.results.externalAddressText)));
            return 0;
        case UQ_DEVICE_TEXT:
            copy(x.results.deviceText, u32(std::strlen(x.results.deviceText)));
            return 0;
        case UQ_EXTERNAL_ADDRESS:
            return ret(x.results.externalAddress);
        case UQ_EXTERNAL_PORT:
            return ret(x.externalPort);
        case UQ_IDLE:
            return ret(x.state == UPNP_IDLE ? 1 : 0);
        case UQ_INTERNAL_PORT:
            return ret(x.internalPort);
        case UQ_ACTION_NAME:
            copy(x.actionName, u32(std::strlen(x.actionName)));
            return 0;
        case UQ_SOAP_BODY:
            copy(x.soapBody, x.soapLength);
            return 0;
        case UQ_FLAGS:
            return ret(x.flags);
        default:
            // Codes that are not the client's own go to the HTTP record, so its queries, such as
            // RQ_STATUS, work through this function too.
            return f_003aabe0(x.record, r1, buffer, length, sp);
    }
}

// Prepare GET (client): no SOAP header, a cleared receive buffer, a request in flight.
GUEST_FN(f_003b2a00) {
    // Without this the record would keep the SOAPAction header of an earlier action and send it
    // with the GET.
    record_option(cl(r0).record, OPT_HEADER_TEXT, 0, gaddr(""), sp);
    std::memset(cl(r0).receive, 0, sizeof cl(r0).receive);
    // Set before the request is made; get clears it again if the start fails.
    cl(r0).busy = 1;
    return 0;
}

// Begin action (client, action name): the SOAPAction header and the start of the body.
GUEST_FN(f_003b292c) {
    UpnpClient& x = cl(r0);
    char header[SOAP_HEADER_SIZE];
    const char* type = service_known(x) ? current_service(x).type : "";
    if (has_control_character(type) || has_control_character(ptr<const char>(r1))) {
        // Not a value for a header line: no action is begun, and sending it is refused.
        record_option(x.record, OPT_HEADER_TEXT, 0, gaddr(""), sp);
        // The empty actionName is what f_003b2d54 tests to refuse the send. Arguments added in
        // between do no more than write to the body.
        cl(r0).soapLength = 0;
        cl(r0).soapBody[0] = 0;
        cl(r0).actionName[0] = 0;
        return 0;
    }
    format_strict(gaddr(header), sizeof header, kSoapActionFormat, {gaddr(type), r1}, sp);
    record_option(x.record, OPT_HEADER_TEXT, 0, gaddr(header), sp);
    const u32 n =
        u32(format_strict(gaddr(cl(r0).soapBody), UPNP_SOAP_SIZE, kEnvelopeStart, {r1, gaddr(type)}, sp));
    cl(r0).soapLength = n;
    // The opening tag is written from the full name, but the closing tag from this copy. An action
    // name must therefore fit in actionName, or the two tags would differ.
    const u32 name = u32(strnlen(ptr<const char>(r1), sizeof x.actionName - 1));
    std::memcpy(cl(r0).actionName, ptr<void>(r1), name);
    cl(r0).actionName[name] = 0;
    return 0;
}

// Add argument (client, element name, value text): the body length.
GUEST_FN(f_003b264c) {
    UpnpClient& x = cl(r0);
    // The text goes in without XML escaping, so values must hold no markup characters; those
    // passed here are numbers, dotted addresses and fixed words.
    const u32 at = gaddr(x.soapBody) + x.soapLength, room = UPNP_SOAP_SIZE - x.soapLength;
    // An empty value, such as the remote host text for 0 and -1, becomes a single self-closed
    // element.
    const s32 n = ref<u8>(r2) ? format_strict(at, room, kArgument, {r1, r2, r1}, sp)
                              : format_strict(at, room, kEmptyArgument, {r1}, sp);
    cl(r0).soapLength += u32(n);
    return ret(cl(r0).soapLength);
}

// End action (client): the body length.
GUEST_FN(f_003b26cc) {
    UpnpClient& x = cl(r0);
    const s32 n = format_strict(gaddr(x.soapBody) + x.soapLength, UPNP_SOAP_SIZE - x.soapLength, kEnvelopeEnd,
                                {gaddr(x.actionName)}, sp);
    cl(r0).soapLength += u32(n);
    return ret(cl(r0).soapLength);
}

// Send action (client): POSTs the body to the current service's control URL; with a request
// already in flight nothing is sent and the state returns to 0.
GUEST_FN(f_003b2d54) {
    UpnpClient& x = cl(r0);
    if (x.busy) {
        x.state = UPNP_IDLE;
        return 0;
    }
    if (!x.actionName[0]) return ret(u32(-1));  // no action was begun
    x.busy = 1;
    // Cleared so that a fault code found afterwards belongs to this request and not to an earlier
    // one.
    x.faultCode = 0;
    std::memset(x.receive, 0, sizeof x.receive);
    record_option(x.record, UC_RECORD_OPTION, 0, 0, sp);
    const char* url = service_known(x) ? current_service(x).controlUrl : "";
    const s32 rc = s32(lo32(f_003ac9ac(cl(r0).record, gaddr(url), gaddr(cl(r0).soapBody), cl(r0).soapLength,
                                       StackArgs(sp, {0}).sp)));
    // With busy back at 0, soap leaves the state idle instead of waiting for a reply.
    if (rc < 0) {
        cl(r0).busy = 0;
        cl(r0).state = UPNP_IDLE;
    }
    return ret(u32(rc));
}

// Finish SOAP call (client): 1 success with a body; 0 still running; -1 failure (the fault code
// is read for status 500).
GUEST_FN(f_003b2c6c) {
    UpnpClient& x = cl(r0);
    f_003abbf4(x.record, 0, 0, 0, sp);
    const s32 n = s32(lo32(f_003accf4(x.record, gaddr(x.receive), UPNP_RECEIVE_SIZE, 0, sp)));
    if (n == READ_NOT_READY) return 0;
    // The client is made idle before the result is judged, so the caller can issue the next
    // command, or repeat the mapping request, within the same step.
    cl(r0).state = UPNP_IDLE;
    cl(r0).busy = 0;
    const s32 status = s32(lo32(f_003aabe0(cl(r0).record, RQ_STATUS, 0, 0, sp)));
    // A reply with status 200 but no body is a failure too, because there is nothing to parse;
    // faultCode then stays 0.
    if (status == 200) return ret(n > 0 ? 1 : u32(-1));
    if (status == SOAP_STATUS_FAULT && n >= 0) {
        const u32 e =
            find(gaddr(cl(r0).receive), "%*Envelope.%*Body.%*Fault.detail.%*UPnPError.%*errorCode", sp);
        cl(r0).faultCode = s32(lo32(f_003b4e00(e, 0, 0, 0, sp)));
    }
    return ret(u32(-1));
}

// Remote host text (client, buffer of 16 bytes): dotted, or empty for 0 and -1.
GUEST_FN(f_003b2c40) {
    const s32 h = cl(r0).remoteHost;
    if (h == 0 || h == -1) {
        ref<u8>(r1) = 0;
        return ret(r1);
    }
    // The longest dotted form has 15 characters, so it just fits in 16 bytes with its terminator.
    return f_003bc7b0(u32(h), r1, 16, 0, sp);
}

// Absolute URL (base URL, destination, size, path): a path with a scheme unchanged, else the base
// and the path (with a slash between).
GUEST_FN(f_003b270c) {
    const s32 size = s32(r2);
    if (size <= 0) return ret(r1);
    const char* path = ptr<const char>(r3);
    // Compares the first four characters, so https is taken as a scheme as well. Such a path
    // replaces the base, which is why read_description checks the host of the joined URL.
    if (lo32(f_003b6cbc(r3, gaddr(kSchemePrefix), 4, 0, sp)) == 0) {
        f_003b6d38(r1, r2, r3, r2, sp);
        return ret(r1);
    }
    f_003b6d38(r1, r2, r0, r2, sp);
    // A slash is added only when the path brings none: "ctl" and "/ctl" give the same URL. The
    // base is expected without a final slash, as the discovery and read_description store it.
    if (path[0] != '/') f_003b6db4(r1, gaddr("/"), r2, 0, sp);
    f_003b6db4(r1, r3, r2, 0, sp);
    return ret(r1);
}

// Fuzz target of the UPnP client's XML scanner: the input (terminated) is searched with the
// paths the client uses, walked sibling by sibling, skipped element by element, and every found
// element's text is copied and converted.
#include <string>
#include <vector>

#include "net_fuzz_util.h"

namespace {

using netfuzz::gsp;

// Copies the characters without a terminator; fuzz_one adds one to each input itself.
std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

const char* const kPaths[] = {"root.URLBase",
                              "root.device",
                              "root.device.deviceList.device",
                              ".deviceType",
                              ".serviceList.service",
                              ".controlURL",
                              "%*Envelope.%*Body.%*GetExternalIPAddressResponse.NewExternalIPAddress",
                              "%*Envelope.%*Body.%*Fault.detail.%*UPnPError.%*errorCode",
                              "%*Envelope.%*Body.%*Response.NewInternalPort",
                              "a.%*.b"};

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    // The last seed puts markup characters where they are not markup: a > and a < inside quoted
    // attributes, a tag inside a comment and a closing tag inside CDATA, next to an undefined
    // entity and an empty element.
    return {
        bytes("<?xml version=\"1.0\"?><root><URLBase>http://10.0.0.1:80/</URLBase><device><deviceType>urn:x:"
              "InternetGatewayDevice:1</"
              "deviceType><deviceList><device><serviceList><service><serviceType>WANIPConnection"
              "</serviceType><controlURL>/ctl</controlURL></service></serviceList></device></deviceList></"
              "device></root>"),
        bytes("<s:Envelope><s:Body><s:Fault><detail><UPnPError><errorCode>725</errorCode></UPnPError></"
              "detail></s:Fault>"
              "</s:Body></s:Envelope>"),
        bytes("<s:Envelope><s:Body><u:GetExternalIPAddressResponse><NewExternalIPAddress>1.2.3.4</"
              "NewExternalIPAddress>"
              "</u:GetExternalIPAddressResponse></s:Body></s:Envelope>"),
        bytes("<a x='>' y=\"<\"><!-- <b> --><![CDATA[</a>]]><?pi ?><b>&amp;&#x41;&#66;&bogus;<c/></b></a>"),
    };
}

void fuzz_one(const uint8_t* data, size_t size) {
    // The library is started on the first input only and serves every later one.
    static bool ready = false;
    if (!ready) {
        netfuzz::start_library();
        ready = true;
    }
    // The copy supplies the terminating zero that the raw input lacks. It must stay unmodified and
    // alive to the end, since doc and every element found point into its buffer.
    std::string text(reinterpret_cast<const char*>(data), size);
    const u32 doc = gaddr(text.c_str());
    char buf[128];
    for (const char* path : kPaths) {
        u32 e = lo32(f_003b4b14(doc, gaddr(path), 0, 0, gsp()));
        // At most eight siblings per path, so an input with a long run of elements stays quick; a
        // zero result ends the walk sooner.
        for (int i = 0; e && i < 8; i++) {
            f_003b4778(e, gaddr(buf), sizeof buf, gaddr("d"), gsp());
            // Same text again with room for 4 bytes, so a value such as WANIPConnection meets the
            // size limit.
            f_003b4778(e, gaddr(buf), 4, 0, gsp());
            f_003b4d2c(e, 7, 0, 0, gsp());
            f_003b4e00(e, 7, 0, 0, gsp());
            // These searches start at the found element instead of the document, and their results
            // are dropped.
            for (const char* inner : {".deviceType", ".controlURL", ".b"})
                f_003b4b14(e, gaddr(inner), 0, 0, gsp());
            e = lo32(f_003b4a08(e, 0, 0, 0, gsp()));
        }
    }
    // One variable serves the whole walk, so it is cleared before the loop and not inside it.
    u32 done = 0;
    for (u32 p = doc; p;) {
        const u32 next = lo32(f_003b444c(p, gaddr(&done), 0, 0, gsp()));
        // Each step must move forward: a zero, an equal or an earlier position ends the walk, so
        // the loop finishes on any input.
        if (next <= p) break;
        p = next;
    }
    // Element 0 is what a failed search yields, a case the loops above never pass on.
    f_003b4778(0, gaddr(buf), sizeof buf, gaddr("fallback"), gsp());
}

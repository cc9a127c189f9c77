// The property store: an ordered map from lower-cased 8-bit keys to 8-bit values, its map
// operations (56-byte nodes), and the platform object's property operations: lookups, the
// defaults set at start-up and the device facts read from the Java side.
#include "game/system/config/property_store.h"

#include <cstring>

#include "game/core/kernel_types.h"
#include "game/shell/types.h"
#include "game/system/containers/ordered_map.h"
#include "game/system/jni/jni_calls.h"
#include "game/system/text/string_types.h"
#include "game/system/text/sys_strings.h"
#include "guest_data.h"
#include "protos.h"

GUEST_TABLE(vt_PropertyStore, f_00283548, f_00283574);

namespace {

constexpr u32 NODE_SIZE = sizeof(PropertyNode);
constexpr char kEmptyText[] = "";
// How an integer value is read, and the values that read as true besides non-zero numbers.
constexpr char kIntegerFormat[] = "%d";
constexpr const char* kTrueTexts[3] = {"true", "yes", "on"};

// The Java class that answers the device facts, and the signature of every one of its getters.
constexpr char kDeviceClass[] = "com/qx/nimbus/SystemAndroidDelegate";
constexpr char kStringGetterSig[] = "()Ljava/lang/String;";

// One device fact: the property key and the Java getter (method names fit 32 bytes).
struct JavaProperty {
    const char* key;
    char method[32];
};
constexpr JavaProperty kFirstJavaProperty = {kPropertyModelKey, "GetDeviceModel"};
constexpr JavaProperty kJavaProperties[28] = {
    {kPropertyDeviceKey, "GetDeviceName"},
    {"device.manufacturer", "GetManufacturer"},
    {"device.unique_id", "GetDeviceUniqueId"},
    {"device.subscriber_id", "GetDeviceSubscriberID"},
    {"device.phone_number", "GetPhoneNumber"},
    {"device.chipset", "GetChipset"},
    {"device.cpu_abi", "GetProcessorArchitecture"},
    {"device.total_ram", "GetTotalRAM"},
    {"platform.api_level", "GetApiLevel"},
    {"platform.raw_name", "GetPlatformRawName"},
    {"platform.std_name", "GetPlatformStdName"},
    {"platform.version", "GetPlatformVersion"},
    {"locale.language", "GetLanguage"},
    {"locale.name", "GetLocale"},
    {"input.accelerometers", "GetAccelerometerCount"},
    {"input.cameras", "GetCameraCount"},
    {"input.compasses", "GetCompassCount"},
    {"input.displays", "GetDisplayCount"},
    {"input.gyroscopes", "GetGyroscopeCount"},
    {"input.microphones", "GetMicrophoneCount"},
    {"input.physical_keyboards", "GetPhysicalKeyboardCount"},
    {"input.touch_pads", "GetTouchPadCount"},
    {"input.touch_screens", "GetTouchScreenCount"},
    {"input.track_balls", "GetTrackBallCount"},
    {"input.vibrators", "GetVibratorCount"},
    {"input.virtual_keyboards", "GetVirtualKeyboardCount"},
    {"location.available", "GetLocationAvailable"},
    {"battery.state_available", "IsBatteryStateAvailable"},
};

// The default values and the 27 defaults, set in this order before the Java side is asked.
constexpr char kZero[] = "0", kOne[] = "1", kMinusOne[] = "-1", kUnknown[] = "unknown", kFalse[] = "false",
               kEnglish[] = "en";
struct DefaultProperty {
    const char* key;
    const char* value;
};
constexpr DefaultProperty kDefaults[27] = {
    {"device.manufacturer", kUnknown},
    {"device.unique_id", kMinusOne},
    {"device.subscriber_id", kEmptyText},
    {"device.phone_number", kEmptyText},
    {"device.chipset", kEmptyText},
    {"device.cpu_abi", kUnknown},
    {"device.total_ram", kMinusOne},
    {"platform.api_level", kZero},
    {"platform.raw_name", kUnknown},
    {"platform.std_name", kUnknown},
    {"platform.version", kZero},
    {"locale.language", kEnglish},
    {"locale.name", kEnglish},
    {"input.accelerometers", kZero},
    {"input.cameras", kZero},
    {"input.compasses", kZero},
    {"input.displays", kOne},
    {"input.gyroscopes", kZero},
    {"input.microphones", kZero},
    {"input.physical_keyboards", kZero},
    {"input.touch_pads", kZero},
    {"input.touch_screens", kOne},
    {"input.track_balls", kZero},
    {"input.vibrators", kZero},
    {"input.virtual_keyboards", kZero},
    {"location.available", kFalse},
    {"battery.state_available", kZero},
};

PropertyStore& store(u32 s) { return ref<PropertyStore>(s); }
u32 map_of(u32 s) { return s + offsetof(PropertyStore, map); }
PropertyNode& pnode(u32 n) { return ref<PropertyNode>(n); }

// A lookup's temporary key: the text lower-cased, from the store's string allocator.
void make_key(AllocByteString& k, u32 s, u32 text, u32 sp) {
    sysstr::bytes_from_text(k, store(s).string_allocator, text, sp);
    sysstr::lower(sysstr::bytes(gaddr(&k)));
}

void release(AllocByteString& k, u32 sp) { sysstr::release(sysstr::bytes(gaddr(&k)), sp); }

// The node of a key text, or 0.
u32 find_text(u32 s, u32 text, u32 sp) {
    AllocByteString key;
    make_key(key, s, text, sp);
    u32 found;
    f_002838ec(gaddr(&found), map_of(s), gaddr(&key), 0, sp);
    release(key, sp);
    return found == omap::anchor(map_of(s)) ? 0 : found;
}

void free_node(u32 map, u32 n, u32 sp) {
    release(pnode(n).value, sp);
    release(pnode(n).key, sp);
    const auto& a = ref<OrderedMapWords>(map).alloc;
    vcall(a[0], ALLOC_SLOT_FREE, n, NODE_SIZE, 0, sp);
}

u32 platform_store(u32 platform) { return platform + offsetof(PlatformObject, property_vtable); }

}  // namespace

// ---- the map of 56-byte nodes ----

// Find (result slot, map, key): the node with an equal key, or the anchor.
GUEST_FN(f_002838ec) {
    ref<u32>(r0) = omap::find(r1, r2, omap::byte_key_less);
    return ret(r0);
}

// Make node (result slot, map, parent, value {key, value}).
GUEST_FN(f_002835a8) {
    const auto& value = ref<PropertyNode>(r3 - offsetof(PropertyNode, key));
    const bool left = omap::goes_left(r1, r2, r3, omap::byte_key_less);
    const auto& a = ref<OrderedMapWords>(r1).alloc;
    const u32 n = lo32(vcall(a[0], ALLOC_SLOT_ALLOCATE, NODE_SIZE, 0, a[1], sp));
    auto& fresh = pnode(n);
    fresh.key.alloc = value.key.alloc;
    f_00281df4(gaddr(&fresh.key), value.key.begin, value.key.end, 0, sp);
    fresh.value.alloc = value.value.alloc;
    f_00281df4(gaddr(&fresh.value), value.value.begin, value.value.end, 0, sp);
    omap::link(r1, left, n, r2);
    ref<u32>(r0) = n;
    return ret(r0);
}

// Insert unique (result pair {node, inserted byte}, map, value {key, value}).
GUEST_FN(f_002837b4) {
    const omap::Position at = omap::locate_unique(r1, r2, omap::byte_key_less);
    u32 n = at.node;
    if (!at.found) f_002835a8(gaddr(&n), r1, at.node, r2, sp);
    ref<u32>(r0) = n;
    ref<u8>(r0 + 4) = at.found ? 0 : 1;
    return ret(r0);
}

// Destroy subtree (map, subtree root): every node with its strings.
GUEST_FN(f_00283464) {
    for (u32 n = r1; n;) {
        f_00283464(r0, omap::node(n).right, 0, 0, sp);
        const u32 left = omap::node(n).left;
        free_node(r0, n, sp);
        n = left;
    }
    return ret(0);
}

// Clear (owner of the map, which lies 4 bytes into it).
GUEST_FN(f_00283514) {
    const u32 map = r0 + 4;
    f_00283464(map, omap::root(map), 0, 0, sp);
    omap::reset(map);
    return ret(r0);
}

// ---- the store ----

// Constructor (store, string allocator).
GUEST_FN(f_00283410) {
    auto& s = store(r0);
    s.vtable = gaddr(vt_PropertyStore);
    s.map.unused = 0;
    omap::reset(map_of(r0));
    s.map.alloc[0] = lo32(f_0027e560(0, 0, 0, 0, sp));
    s.map.alloc[1] = 0;
    s.string_allocator = r1;
    return ret(r0);
}

// Destructor body: every node destroyed; the map words are left as they are.
GUEST_FN(f_00283548) {
    store(r0).vtable = gaddr(vt_PropertyStore);
    f_00283464(map_of(r0), omap::root(map_of(r0)), 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00283574) {
    f_00283548(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Contains (store, key).
GUEST_FN(f_002839c8) { return ret(find_text(r0, r1, sp) ? 1 : 0); }

// Get text (store, key): the value's text, or 0.
GUEST_FN(f_00283b3c) {
    const u32 n = find_text(r0, r1, sp);
    return ret(n ? pnode(n).value.begin : 0);
}

// Get text with default (store, key): the value's text, or an empty text.
GUEST_FN(f_00283cb4) {
    const u32 text = lo32(f_00283b3c(r0, r1, 0, 0, sp));
    return ret(text ? text : gaddr(kEmptyText));
}

// Get integer (store, key): the value read as a decimal integer; 0 when absent or no number.
GUEST_FN(f_00283cd8) {
    const u32 text = lo32(f_00283b3c(r0, r1, 0, 0, sp));
    s32 value = 0;
    if (text) f_0029309c(text, gaddr(kIntegerFormat), gaddr(&value), 0, sp);
    return ret(u32(value));
}

// Get boolean (store, key): a true text (any case, blanks around) or a non-zero integer.
GUEST_FN(f_00283d14) {
    const u32 text = lo32(f_00283b3c(r0, r1, 0, 0, sp));
    if (!text) return ret(0);
    AllocByteString copy;
    sysstr::bytes_from_text(copy, store(r0).string_allocator, text, sp);
    const auto s = sysstr::bytes(gaddr(&copy));
    sysstr::lower(s);
    sysstr::trim_right(s);
    sysstr::trim_left(s);
    bool yes = false;
    for (const char* t : kTrueTexts)
        if (lo32(f_0028ce28(copy.begin, gaddr(t), 0, 0, sp)) == 0) yes = true;
    release(copy, sp);
    if (yes) return ret(1);
    return ret(lo32(f_00283cd8(r0, r1, 0, 0, sp)) != 0 ? 1 : 0);
}

// Erase (store, key).
GUEST_FN(f_00283f5c) {
    const u32 n = find_text(r0, r1, sp);
    if (n) {
        omap::unlink(map_of(r0), n);
        free_node(map_of(r0), n, sp);
    }
    return ret(0);
}

// Set (store, key, value): an existing entry is replaced.
GUEST_FN(f_00284178) {
    if (lo32(f_002839c8(r0, r1, 0, 0, sp))) f_00283f5c(r0, r1, 0, 0, sp);
    const u32 allocator = store(r0).string_allocator;
    AllocByteString key, value;
    make_key(key, r0, r1, sp);
    sysstr::bytes_from_text(value, allocator, r2, sp);
    PropertyNode pair;
    sysstr::bytes_from(pair.key, key.alloc.allocator, key.begin, key.end, sp);
    sysstr::bytes_from(pair.value, value.alloc.allocator, value.begin, value.end, sp);
    u32 result[2];
    f_002837b4(gaddr(result), map_of(r0), gaddr(&pair.key), 0, sp);
    release(pair.value, sp);
    release(pair.key, sp);
    release(value, sp);
    release(key, sp);
    return ret(0);
}

// ---- the platform object's properties (its store lies at byte 24) ----

GUEST_FN(f_002800d8) { return f_002839c8(platform_store(r0), r1, 0, 0, sp); }
GUEST_FN(f_0027fd28) { return f_00283cb4(platform_store(r0), r1, 0, 0, sp); }
GUEST_FN(f_002800d0) { return f_00283cd8(platform_store(r0), r1, 0, 0, sp); }
GUEST_FN(f_002800c8) { return f_00283d14(platform_store(r0), r1, 0, 0, sp); }

// Set (platform, key, value): the platform's slot 3 may ask for the old entry to go first.
GUEST_FN(f_0027fd30) {
    if (lo32(vcall(r0, 3, r1, r2, 0, sp))) f_00283f5c(platform_store(r0), r1, 0, 0, sp);
    return f_00284178(platform_store(r0), r1, r2, 0, sp);
}

// Java property (platform, key, class reference, method name): the text the method answers.
GUEST_FN(f_0027f1a0) {
    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    const u32 method = lo32(f_0027fa74(r2, r3, gaddr(kStringGetterSig), 0, sp));
    const u32 no_args[1] = {0};
    const u32 text =
        jni::call32(env, jni::CallObjectMethodV, ref<JavaClassRefWords>(r2).obj, method, gaddr(no_args), sp);
    if (!text) return ret(0);
    const u32 chars = jni::call32(env, jni::GetStringUTFChars, text, 0, 0, sp);
    f_00284178(platform_store(r0), r1, chars, 0, sp);
    jni::call(env, jni::ReleaseStringUTFChars, text, chars, 0, sp);
    jni::call(env, jni::DeleteLocalRef, text, 0, 0, sp);
    return ret(0);
}

// Java properties (platform): the device facts.
GUEST_FN(f_0027f248) {
    JavaClassRefWords cls;
    f_0027fb28(gaddr(&cls), gaddr(kDeviceClass), 0, 0, sp);
    f_0027f1a0(r0, gaddr(kFirstJavaProperty.key), gaddr(&cls), gaddr(kFirstJavaProperty.method), sp);
    for (const JavaProperty& p : kJavaProperties)
        f_0027f1a0(r0, gaddr(p.key), gaddr(&cls), gaddr(p.method), sp);
    f_0027faa4(gaddr(&cls), 0, 0, 0, sp);
    return ret(0);
}

// Defaults (platform).
GUEST_FN(f_0027fd7c) {
    for (const DefaultProperty& d : kDefaults)
        f_00284178(platform_store(r0), gaddr(d.key), gaddr(d.value), 0, sp);
    return ret(0);
}

// Property store: its node allocator and string allocator (store, allocator), flags 0.
GUEST_FN(f_002833f4) {
    auto& map = ref<OrderedMapWords>(r0 + 4);
    map.alloc[0] = r1;
    map.alloc[1] = 0;
    ref<u32>(r0 + 36) = r1;
    return ret(r0);
}

// The platform object's base (the framework context the JNI entry layer embeds): its
// construction and its small virtual operations.
#include "game/system/platform/platform_object.h"

#include "game/core/kernel_types.h"
#include "game/shell/types.h"
#include "game/system/config/property_store.h"
#include "game/system/jni/jni_calls.h"
#include "guest_data.h"
#include "protos.h"

namespace {

constexpr u32 EVENT_APP_CODE0 = 6;

// The boolean Java call's class and method.
constexpr char kLinkClass[] = "com/qx/nimbus/SystemAndroidDelegate";
constexpr char kLinkMethod[] = "IntentView";
constexpr char kLinkSig[] = "(Ljava/lang/String;)Z";

}  // namespace

// The platform classes' tables.
GUEST_TABLE(vt_PlatformBase, f_00280180, f_0028023c, f_0028a710, f_0027fc50, f_0027fc58, f_0027fc58,
            f_0027fca8, f_0027fc60, f_0027f00c, f_0027f014, f_0027f01c, f_0027fc68, f_0027fc8c, f_0027fcb0,
            f_0028a710, f_0028a710, f_0028a710, f_0028a710, f_0028a710, f_0028a710, f_0027f078, f_0027f248,
            f_002800e0);
// The platform class: 4 and 5 a device record's property as text and as integer (the modules ask
// these about their devices), 7 the lifecycle hub, 8 the module manager, 9 the event bus, 10 the
// allocator, 20 hands a link text to the Java side, 21 fills the properties from Java.
GUEST_TABLE(vt_Platform, f_0027f710, f_0027f760, f_0028a710, f_0027fc50, f_0027fd28, f_002800d0, f_0027fca8,
            f_0027fc60, f_0027f00c, f_0027f014, f_0027f01c, f_0027fc68, f_0027fc8c, f_0027fcb0, f_0028a710,
            f_0028a710, f_0028a710, f_0028a710, f_0028a710, f_0028a710, f_0027f078, f_0027f248, f_002800e0);

// Platform object base constructor (storage).
GUEST_FN(f_002801a8) {
    auto& p = ref<PlatformObject>(r0);
    p.vtable = gaddr(vt_PlatformBase);
    p.allocator = p.bus = p.hub = p.registry = p.callback = 0;
    p.property_vtable = gaddr(vt_PropertyStore);
    auto& m = p.config_map;
    m.unused = 0;
    m.right = m.left = gaddr(&m.right);
    m.parent = 0;
    m.colour = 0;
    m.size = 0;
    m.alloc[0] = lo32(f_0027e560(0, 0, 0, 0, sp));
    m.alloc[1] = 0;
    f_00293288(gaddr(&p.clock), 0, 0, 0, sp);
    p.value88 = 0;
    return ret(r0);
}

// Platform object constructor (storage): the base, then the platform class.
GUEST_FN(f_0027f738) {
    f_002801a8(r0, 0, 0, 0, sp);
    ref<PlatformObject>(r0).vtable = gaddr(vt_Platform);
    return ret(r0);
}

// The lifecycle hub; the re-attach question; a forward to the callback object's slot 5.
GUEST_FN(f_0027fc60) { return ret(ref<PlatformObject>(r0).hub); }
GUEST_FN(f_0027fc68) {
    const u32 answer = lo32(vcall(ref<PlatformObject>(r0).hub, 0, r1, r2, 0, sp));
    return ret(answer == 1 ? 0 : 1);
}
GUEST_FN(f_0027fc8c) { return vcall(ref<PlatformObject>(r0).callback, 5, r1, r2, 0, sp); }

// Posts the application event of code 0, then keeps the value.
GUEST_FN(f_0027fcb0) {
    auto& p = ref<PlatformObject>(r0);
    const u64 answer = vcall(p.bus, BUS_SLOT_POST, EVENT_APP_CODE0, 0, 0, StackArgs(sp, {0}).sp);
    ref<PlatformObject>(r0).value88 = r1;
    return answer;
}

// Constant operations.
GUEST_FN(f_0027fc50) { return ret(0); }
GUEST_FN(f_0027fc58) { return ret(0); }
GUEST_FN(f_0027fca8) { return ret(4); }
GUEST_FN(f_0026c268) { return ret(r0, r1); }

// Boolean Java call (platform, UTF-8 text): 1 when the Java method answered false.
GUEST_FN(f_0027f078) {
    JavaClassRefWords cls;
    f_0027fb28(gaddr(&cls), gaddr(kLinkClass), 0, 0, sp);
    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    const u32 method = lo32(f_0027fa74(gaddr(&cls), gaddr(kLinkMethod), gaddr(kLinkSig), 0, sp));
    const u32 text = jni::call32(env, jni::NewStringUTF, r1, 0, 0, sp);
    const u32 answer = jni::call32(env, jni::CallBooleanMethod, cls.obj, method, text, sp);
    jni::call(env, jni::DeleteLocalRef, text, 0, 0, sp);
    f_0027faa4(gaddr(&cls), 0, 0, 0, sp);
    return ret(answer == 0 ? 1 : 0);
}

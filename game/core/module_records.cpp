// Module factory records (descriptors and registrations under which framework modules are
// registered by name and type id), the Java callback object and the Java string operations,
// and the stream holder whose operations forward to the stream it holds.
#include <cstring>

#include "game/core/kernel_types.h"
#include "game/core/module_records.h"
#include "game/system/jni/jni_calls.h"
#include "game/system/platform/allocation.h"
#include "guest_data.h"
#include "protos.h"

namespace {

// Process-wide counter of descriptors built (not atomic: registration runs on one thread).
s32 g_descriptor_sequence;

// The Java class and method the callback object calls with a state change.
constexpr char kCallbackClass[] = "com/qx/nimbus/PowerManagerAndroid";
constexpr char kCallbackMethod[] = "SetKeepScreenOn";
constexpr char kCallbackSig[] = "(II)V";

// The Java class that answers the application's directories, and its two methods.
constexpr char kDirectoryClass[] = "com/qx/nimbus/GetAppDataDirectoryDelegate";
constexpr char kDirectoryFirst[] = "GetAppDataDirectory";
constexpr char kDirectorySecond[] = "GetCacheDirectory";
constexpr char kDirectorySig[] = "()Ljava/lang/String;";
// Suffixes of the cached path (first method) and of the Java path (second method).
constexpr char kCachedPathSuffix[] = "/var/";
constexpr char kJavaPathSuffix[] = "/";

void empty_fixed(InlineByteString128& s) {
    s.begin = s.end = gaddr(s.storage);
    s.cap = s.begin + sizeof s.storage;
    s.flag = 0;
    s.storage[0] = 0;
}

void append_text(InlineByteString128& s, u32 text, u32 sp) {
    f_00281e88(gaddr(&s), text, text + u32(std::strlen(ptr<char>(text))), 0, sp);
}

// Replaces a name by clearing it and appending the new characters; its own storage stays.
void set_name(InlineByteString128& s, u32 text, u32 sp) {
    if (text == s.begin) return;
    s.end = s.begin;
    ref<u8>(s.end) = 0;
    append_text(s, text, sp);
}

void empty_inline96(InlineByteString96& s, u32 allocator) {
    s.begin = s.end = s.inline_ptr = gaddr(s.storage);
    s.cap = s.begin + sizeof s.storage;
    s.allocator = allocator;
    s.flags = 0;
    s.storage[0] = 0;
}

void append_inline(u32 string, u32 text, u32 sp) {
    f_001ca8b0(string, text, text + u32(std::strlen(ptr<char>(text))), 0, sp);
}

void release_inline96(InlineByteString96& s, u32 sp) {
    if (s.begin && s.begin != s.inline_ptr && s.cap - s.begin >= 2)
        vcall(s.allocator, ALLOC_SLOT_FREE, s.begin, s.cap - s.begin, 0, sp);
    s.begin = s.end = s.inline_ptr;
}

// Packs three argument words as the start of a variable-argument list that continues with the
// caller's stack words: the words go right below the caller's sp.
struct ForwardedArgs {
    u32 list;
    u32 sp;
    ForwardedArgs(u32 caller_sp, u32 a, u32 b, u32 c) {
        list = caller_sp - 12;
        ref<u32>(list) = a;
        ref<u32>(list + 4) = b;
        ref<u32>(list + 8) = c;
        sp = (list - 16) & ~7u;
    }
};

}  // namespace

// Descriptor: 0 identity (type id), 1 delete, 2 name, 3 second name, 4 sequence, 5 creator's word,
// 6 final word, 7 to 9 setters, 10 creation argument (creator's word), 11 set final word.
GUEST_TABLE(vt_ModuleDescriptor, f_00288414, f_0028849c, f_00288424, f_0028842c, f_0028840c, f_0028843c,
            f_00288434, f_0028841c, f_002884b0, f_0028844c, f_0028843c, f_00288444);
// A registration record is a temporary that is dropped by the identity operation.
GUEST_TABLE(vt_ModuleRegistration, f_00288408, f_00288408);
// Java callback (a state monitor of the system layer): 2 event handler, 3 attach, 4 detach,
// 5 read the state, 6 apply a change (the Java call), 7 to 9 state and application events.
GUEST_TABLE(vt_JavaCallback, f_00288658, f_002886ec, f_00282a48, f_002828e4, f_002829a4, f_00282898,
            f_00288634, f_0028a710, f_0028a710, f_0028a710);
// Stream holder: forwarders to the held stream's slot of the same number; slot 16 answers whether
// the holder is ready (the font loader asks it before reading).
GUEST_TABLE(vt_StreamSource, f_0028a4f8, f_0028a8f0, f_0028a540, f_0028a55c, f_0028a5a0, f_0028a5bc,
            f_0028a5d8, f_0028a644, f_0028a660, f_0028a710, f_0028a684, f_0028a6a0, f_0028a6bc, f_0028a6d8,
            f_0028a6f4, f_0028a67c, f_0028a5f4);

// ---- module descriptors and registrations ----

// Descriptor construct (descriptor, word, first name, second name; stack: type id, final word).
GUEST_FN(f_00288500) {
    auto& d = ref<ModuleDescriptor>(r0);
    d.vtable = gaddr(vt_ModuleDescriptor);
    d.word = r1;
    d.type_id = stack_arg(sp, 0);
    empty_fixed(d.first_name);
    empty_fixed(d.second_name);
    if (r2) append_text(d.first_name, r2, sp);
    if (r3) append_text(d.second_name, r3, sp);
    d.final_word = stack_arg(sp, 1);
    d.sequence = ++g_descriptor_sequence;
    return ret(r0);
}

// Registration, name form (record, second factory, type id, word; stack: first name, second
// name, record word, final word).
GUEST_FN(f_00281fa0) {
    auto& r = ref<ModuleRegistration>(r0);
    r.vtable = gaddr(vt_ModuleRegistration);
    r.factory = 0;
    r.factory2 = r1;
    r.word = stack_arg(sp, 2);
    f_00288500(gaddr(&r.descriptor), r3, stack_arg(sp, 0), stack_arg(sp, 1),
               StackArgs(sp, {r2, stack_arg(sp, 3)}).sp);
    return ret(r0);
}

// Registration, factory form (record, factory, type id, first name; stack: second name, record word).
GUEST_FN(f_00282000) {
    auto& r = ref<ModuleRegistration>(r0);
    r.vtable = gaddr(vt_ModuleRegistration);
    r.factory = r1;
    r.factory2 = 0;
    r.word = stack_arg(sp, 1);
    f_00288500(gaddr(&r.descriptor), 0, r3, stack_arg(sp, 0), StackArgs(sp, {r2, 0}).sp);
    return ret(r0);
}

// Descriptor accessors.
GUEST_FN(f_0028843c) { return ret(ref<ModuleDescriptor>(r0).word); }
GUEST_FN(f_0028840c) { return ret(u32(ref<ModuleDescriptor>(r0).sequence)); }
GUEST_FN(f_00288414) { return ret(ref<ModuleDescriptor>(r0).type_id); }
GUEST_FN(f_00288424) { return ret(ref<ModuleDescriptor>(r0).first_name.begin); }
GUEST_FN(f_0028842c) { return ret(ref<ModuleDescriptor>(r0).second_name.begin); }
GUEST_FN(f_00288434) { return ret(ref<ModuleDescriptor>(r0).final_word); }

// Descriptor setters.
GUEST_FN(f_0028841c) {
    ref<ModuleDescriptor>(r0).type_id = r1;
    return ret(r0);
}
GUEST_FN(f_00288444) {
    ref<ModuleDescriptor>(r0).final_word = r1;
    return ret(r0);
}
GUEST_FN(f_002884b0) {
    set_name(ref<ModuleDescriptor>(r0).first_name, r1, sp);
    return ret(r0);
}
GUEST_FN(f_0028844c) {
    set_name(ref<ModuleDescriptor>(r0).second_name, r1, sp);
    return ret(r0);
}

// Descriptor delete.
GUEST_FN(f_0028849c) {
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- Java callback object ----

// Create (allocator): aligned allocation, then construction.
GUEST_FN(f_002849e0) {
    u32 cb = lo32(vcall(r0, ALLOC_SLOT_ALIGNED, sizeof(JavaCallback), 0, 0, StackArgs(sp, {4, 0}).sp));
    if (!cb) return ret(0);
    return f_00288688(cb, 0, 0, 0, sp);
}

// Construct (callback): the base object, the class reference and the method id.
GUEST_FN(f_00288688) {
    auto& cb = ref<JavaCallback>(r0);
    f_002828ac(r0, 0, 0, 0, sp);
    cb.base.vtable = gaddr(vt_JavaCallback);
    f_0027fb28(gaddr(&cb.cls), gaddr(kCallbackClass), 0, 0, sp);
    cb.method = lo32(f_0027fa74(gaddr(&cb.cls), gaddr(kCallbackMethod), gaddr(kCallbackSig), 0, sp));
    return ret(r0);
}

// Call (callback, arguments...): CallVoidMethodV on the held instance with the forwarded arguments.
GUEST_FN(f_00288634) {
    auto& cb = ref<JavaCallback>(r0);
    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    ForwardedArgs args(sp, r1, r2, r3);
    return jni::call(env, jni::CallVoidMethodV, cb.cls.obj, cb.method, args.list, args.sp);
}

// Destroy (callback); the deleting form frees it.
GUEST_FN(f_00288658) {
    auto& cb = ref<JavaCallback>(r0);
    cb.base.vtable = gaddr(vt_JavaCallback);
    f_0027faa4(gaddr(&cb.cls), 0, 0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_002886ec) {
    f_00288658(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// ---- Java strings ----

// Java string into a string (class reference, method, 8-bit inline string, extra): the object
// method's answer appended to the string.
GUEST_FN(f_00288724) {
    auto& cls = ref<JavaClassRefWords>(r0);
    const u32 env = lo32(f_0027e930(0, 0, 0, 0, sp));
    u32 extra[1] = {r3};
    const u32 text = jni::call32(env, jni::CallObjectMethodV, cls.obj, r1, gaddr(extra), sp);
    const u32 chars = jni::call32(env, jni::GetStringUTFChars, text, 0, 0, sp);
    if (chars) {
        append_inline(r2, chars, sp);
        jni::call(env, jni::ReleaseStringUTFChars, text, chars, 0, sp);
    }
    return ret(r2);
}

// Java string object (string, class reference with two methods): an inline string with the
// system layer's allocator, filled from the second method (f_002887b4) or the first (f_00288868).
GUEST_FN(f_002887b4) {
    auto& s = ref<InlineByteString96>(r0);
    empty_inline96(s, lo32(f_0027e560(0, 0, 0, 0, sp)));
    f_00288724(r1, ref<JavaClassRef2>(r1).method2, r0, 0, sp);
    return ret(r0);
}
GUEST_FN(f_00288868) {
    auto& s = ref<InlineByteString96>(r0);
    empty_inline96(s, lo32(f_0027e560(0, 0, 0, 0, sp)));
    f_00288724(r1, ref<JavaClassRef2>(r1).method1, r0, 0, sp);
    return ret(r0);
}

// Class reference with two methods (reference, allocator).
GUEST_FN(f_00288804) {
    auto& c = ref<JavaClassRef2>(r0);
    f_0027fb28(r0, gaddr(kDirectoryClass), 0, 0, sp);
    c.method1 = lo32(f_0027fa74(r0, gaddr(kDirectoryFirst), gaddr(kDirectorySig), 0, sp));
    c.method2 = lo32(f_0027fa74(r0, gaddr(kDirectorySecond), gaddr(kDirectorySig), 0, sp));
    return ret(r0);
}

// Java path (result inline string): the second method's text and a fixed suffix.
GUEST_FN(f_00284a7c) {
    JavaClassRef2 cls;
    f_00288804(gaddr(&cls), 0, 0, 0, sp);
    f_002887b4(r0, gaddr(&cls), 0, 0, sp);
    append_inline(r0, gaddr(kJavaPathSuffix), sp);
    f_0027faa4(gaddr(&cls), 0, 0, 0, sp);
    return ret(r0);
}

namespace {
struct CachedPath {
    u32 guard;
    InlineByteString96 text;
    u8 built;
};
CachedPath g_cached_path;
}  // namespace

void kernel_records::forget_cached_java_path() { g_cached_path.built = 0; }

// Cached Java path (result inline string): built once from the first method and a suffix, then
// copied into the result on every call.
GUEST_FN(f_00284ae8) {
    auto& c = g_cached_path;
    const u32 system_allocator = lo32(f_0027e560(0, 0, 0, 0, sp));
    if (!(c.guard & 1) && lo32(imp___cxa_guard_acquire(gaddr(&c.guard), 0, 0, 0, sp))) {
        empty_inline96(c.text, system_allocator);
        c.built = 0;
        imp___cxa_guard_release(gaddr(&c.guard), 0, 0, 0, sp);
        imp___aeabi_atexit(gaddr(&c.text), guest_word_value(GuestWord(f_00284a30)), 0, 0, sp);
    }
    if (!c.built) {
        JavaClassRef2 cls;
        f_00288804(gaddr(&cls), 0, 0, 0, sp);
        InlineByteString96 tmp;
        f_00288868(gaddr(&tmp), gaddr(&cls), 0, 0, sp);
        c.text.end = c.text.begin;
        f_001ca8b0(gaddr(&c.text), tmp.begin, tmp.end, 0, sp);
        release_inline96(tmp, sp);
        append_inline(gaddr(&c.text), gaddr(kCachedPathSuffix), sp);
        f_0027faa4(gaddr(&cls), 0, 0, 0, sp);
        c.built = 1;
    }
    auto& result = ref<InlineByteString96>(r0);
    empty_inline96(result, system_allocator);
    f_001ca8b0(r0, c.text.begin, c.text.end, 0, sp);
    return ret(r0);
}

// ---- stream holder ----

namespace {
u64 forward(u32 holder, u32 slot, u32 a, u32 b, u32 sp) {
    return vcall(ref<StreamSource>(holder).stream, slot, a, b, 0, sp);
}
}  // namespace

GUEST_FN(f_0028a540) { return forward(r0, 2, r1, r2, sp); }
GUEST_FN(f_0028a5a0) { return forward(r0, 4, r1, r2, sp); }
GUEST_FN(f_0028a5bc) { return forward(r0, 5, r1, r2, sp); }
GUEST_FN(f_0028a5d8) { return forward(r0, 6, r1, r2, sp); }
GUEST_FN(f_0028a660) { return forward(r0, 8, r1, r2, sp); }
GUEST_FN(f_0028a684) { return forward(r0, 10, r1, r2, sp); }
GUEST_FN(f_0028a6a0) { return forward(r0, 11, r1, r2, sp); }
GUEST_FN(f_0028a6bc) { return forward(r0, 12, r1, r2, sp); }
GUEST_FN(f_0028a6d8) { return forward(r0, 13, r1, r2, sp); }
GUEST_FN(f_0028a6f4) { return forward(r0, 14, r1, r2, sp); }

// Holder release (holder, two arguments): the held object's release; at 0 or below the holder
// deletes itself.
GUEST_FN(f_0028a55c) {
    // A holder whose file could not be read holds nothing: it only deletes itself.
    const s32 left = ref<StreamSource>(r0).stream ? s32(lo32(forward(r0, 3, r1, r2, sp))) : 0;
    if (left <= 0) {
        ref<StreamSource>(r0).stream = 0;
        vcall(r0, 1, 0, 0, 0, sp);
    }
    return ret(u32(left));
}

// Holder ready (holder): mode 1 when a stream is held; mode 0 when the file opens.
GUEST_FN(f_0028a5f4) {
    auto& h = ref<StreamSource>(r0);
    if (h.mode == 1) return ret(h.stream ? 1 : 0);
    if (!h.stream) return ret(0);
    return vcall(h.stream, 20, 1, 6, 1, sp);
}

// Holder apply (holder, key, map): the held object's slot 7.
GUEST_FN(f_0028a644) { return forward(r0, 7, r1, r2, sp); }

// Holder destroy (holder): releases the held object; the deleting form frees the holder.
GUEST_FN(f_0028a4f8) {
    auto& h = ref<StreamSource>(r0);
    h.vtable = gaddr(vt_StreamSource);
    if (h.stream) vcall(h.stream, 3, 0, 0, 0, sp);
    h.stream = 0;
    return ret(r0);
}
GUEST_FN(f_0028a8f0) {
    f_0028a4f8(r0, 0, 0, 0, sp);
    f_0027e660(r0, 0, 0, 0, sp);
    return ret(r0);
}

// Empty operations.
GUEST_FN(f_0028a67c) { return ret(0); }
GUEST_FN(f_0028a710) { return ret(0); }

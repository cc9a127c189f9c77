// Method identifiers, the decoding of Java call arguments, native calls laid out as an ARM
// caller would, and the answers of the emulated classes.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "guest_paths.h"
#include "jvm/assets.h"
#include "jvm/device_state.h"
#include "jvm_test_util.h"

namespace {

using namespace jvmtest;

// What a native of the library received.
struct Seen {
    uint32_t r[4];
    uint32_t sp;
    // Eight words are enough for the longest layout checked here, four words, and for the marker
    // word after it.
    uint32_t stack[8];
    int calls;
};
Seen seen;

// Reads eight stack words however many arguments were passed, so the words past the arguments show
// what the caller left there. The two halves of the result differ, which lets a test see whether a
// call keeps both, swaps them or drops them.
uint64_t recording_native(uint32_t r0, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t sp) {
    seen.r[0] = r0, seen.r[1] = r1, seen.r[2] = r2, seen.r[3] = r3;
    seen.sp = sp;
    for (int k = 0; k < 8; k++) seen.stack[k] = ref<uint32_t>(sp + 4 * k);
    seen.calls++;
    return pair64(0x1234, 0x5678);
}

class JMethods : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_loaded();
        // The pending exception and the record are global, so both are cleared to keep one test's
        // leftovers out of the next.
        g_exception = 0;
        seen = {};
        if (!native) native = make_stub("test native", recording_native);
    }
    void TearDown() override {
        while (g_exports_n > exports_before) std::free(g_exports[--g_exports_n].name);
    }
    // Makes the library export a native with this name.
    void export_native(const char* name) { g_exports[g_exports_n++] = {strdup(name), native}; }

    static inline uint32_t native = 0;
    uint32_t exports_before = g_exports_n;
};

// ---- identifiers and signatures ----

TEST_F(JMethods, IdentifiersHoldTheirTexts) {
    uint32_t k = class_handle("com/qx/nimbus/DisplayAndroidDelegate");
    testing::internal::CaptureStdout();
    const Mid* m = ptr<const Mid>(jni("GetMethodID", k, gaddr("GetDefaultWidth"), gaddr("()I")));
    const Mid* s = ptr<const Mid>(jni("GetStaticMethodID", k, gaddr("GetDpiX"), gaddr("()F")));
    const Mid* f = ptr<const Mid>(jni("GetFieldID", k, gaddr("width"), gaddr("I")));
    // A field identifier can be asked for with class handle 0; its class text then becomes "?".
    // The field lookups print no line, which the comparison of the captured output checks.
    const Mid* sf = ptr<const Mid>(jni("GetStaticFieldID", 0, gaddr("count"), gaddr("J")));
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(m && s && f && sf);
    EXPECT_STREQ(m->cls, "com/qx/nimbus/DisplayAndroidDelegate");
    EXPECT_STREQ(m->name, "GetDefaultWidth");
    EXPECT_STREQ(m->sig, "()I");
    EXPECT_EQ(m->is_static, 0);
    EXPECT_EQ(s->is_static, 1);
    EXPECT_EQ(f->is_static, 0);
    EXPECT_EQ(sf->is_static, 1);
    EXPECT_STREQ(sf->cls, "?");
    EXPECT_EQ(out,
              "   [jni] GetMethodID com/qx/nimbus/DisplayAndroidDelegate.GetDefaultWidth ()I\n"
              "   [jni] GetStaticMethodID com/qx/nimbus/DisplayAndroidDelegate.GetDpiX ()F\n");

    // Long texts are cut to their fields.
    std::string cls(200, 'c'), name(100, 'n'), sig = "(" + std::string(300, 'I') + ")V";
    QuietJava quiet;
    const Mid* cut = ptr<const Mid>(
        jni("GetMethodID", class_handle(cls.c_str()), gaddr(name.c_str()), gaddr(sig.c_str())));
    // The texts passed in are 200, 100 and 303 characters long. Each is cut to its own limit and
    // still ends with a terminator, or strlen would not give these lengths.
    EXPECT_EQ(std::strlen(cut->cls), 95u);
    EXPECT_EQ(std::strlen(cut->name), 63u);
    EXPECT_EQ(std::strlen(cut->sig), 159u);
}

TEST_F(JMethods, SignatureLetters) {
    // Among the arguments an array of any depth counts as one L, just like an object, while the
    // return type keeps its bracket. So "([B[[Ljava/lang/Object;[[IZ)[I" gives L, L, L and Z, with
    // '[' as the return letter.
    const struct {
        const char* sig;
        const char* letters;
        char ret;
    } cases[] = {
        {"()V", "", 'V'},
        {"(IJ)J", "IJ", 'J'},
        {"(Ljava/lang/String;I)Ljava/lang/String;", "LI", 'L'},
        {"([B[[Ljava/lang/Object;[[IZ)[I", "LLLZ", '['},
        {"(ZBCSIJFD)D", "ZBCSIJFD", 'D'},
        {"(Ljava/lang/String", "L", 0},  // malformed: no end
    };
    for (const auto& c : cases) {
        // One place more than MAX_JARGS, for the terminator. The return letter starts as '?' so
        // that the malformed signature's 0 must have been written by sig_letters.
        char letters[MAX_JARGS + 1], ret = '?';
        int n = sig_letters(c.sig, letters, MAX_JARGS, &ret);
        EXPECT_STREQ(letters, c.letters) << c.sig;
        EXPECT_EQ(n, int(std::strlen(c.letters))) << c.sig;
        EXPECT_EQ(ret, c.ret) << c.sig;
    }
    // With 40 ints the letters stop at MAX_JARGS, but the scan still runs on to the closing
    // bracket, so the return type is right even when arguments are dropped.
    std::string many = "(" + std::string(40, 'I') + ")V";
    char letters[MAX_JARGS + 1], ret = 0;
    EXPECT_EQ(sig_letters(many.c_str(), letters, MAX_JARGS, &ret), MAX_JARGS);
    EXPECT_EQ(ret, 'V');
}

TEST_F(JMethods, NativeNamesEscapeUnderscoresAndSlashes) {
    char out[256];
    // A slash becomes an underscore, so an underscore already in a name is written as "_1" to keep
    // the two apart.
    jni_native_name("com/qx/nimbus/Main_Activity", "get_Thing", out);
    EXPECT_STREQ(out, "Java_com_qx_nimbus_Main_1Activity_get_1Thing");
    std::string longcls(300, 'a');
    jni_native_name(longcls.c_str(), "m", out);
    // "Java_" and 247 letters of the class make up the 252 characters; with the separator at index
    // 252 the result stays within the 256-byte buffer.
    EXPECT_EQ(std::strlen(out), 253u);  // 252 copied, then the separator; the method is not copied
    EXPECT_EQ(out[252], '_');
}

// ---- calling natives ----

TEST_F(JMethods, NativeArgumentsAreLaidOutAsAnArmCallerWould) {
    const uint32_t env = gaddr(g_env_obj), self = 0x10008;
    // All eight bytes differ, so a swap of the two halves or a lost half shows up in the
    // comparison.
    const uint64_t big = 0x1122334455667788ull;
    const uint32_t fbits15 = fbits(1.5f);
    // The environment and the object always take r0 and r1, which leaves r2 and r3 for arguments.
    // A long or double needs an even register pair or an 8-aligned stack place. In "IJI" the 5
    // goes to r2, r3 is padding, the long fills sp+0 and sp+4, and the 6 follows at sp+8. In
    // "IIIJ" the 3 is at sp+0, sp+4 is padding, and the long starts at sp+8.
    const struct {
        const char* what;
        const char* letters;
        std::vector<JArg> args;
        uint32_t regs[4];
        std::vector<uint32_t> stack;
    } cases[] = {
        {"none", "", {}, {env, self, 0, 0}, {}},
        {"long in r2:r3", "JI", {jj(big), ji(7)}, {env, self, 0x55667788, 0x11223344}, {7}},
        {"pad before a long", "IJI", {ji(5), jj(big), ji(6)}, {env, self, 5, 0}, {0x55667788, 0x11223344, 6}},
        {"floats as bits",
         "FDF",
         {ji(fbits15), jj(dbits(2.5)), ji(fbits15)},
         {env, self, fbits15, 0},
         {lo32(dbits(2.5)), hi32(dbits(2.5)), fbits15}},
        {"audio init",
         "LIII",
         {ji(0x10010), ji(4096), ji(2), ji(48000)},
         {env, self, 0x10010, 4096},
         {2, 48000}},
        {"pad on the stack",
         "IIIJ",
         {ji(1), ji(2), ji(3), jj(big)},
         {env, self, 1, 2},
         {3, 0, 0x55667788, 0x11223344}},
    };
    // The two stack pointers are 4 apart, so at least one is not a multiple of 8 and the call has
    // to align the stack itself.
    for (uint32_t caller_sp : {g_sp0, g_sp0 - 4}) {
        for (const auto& c : cases) {
            seen = {};
            // Marks eight words from the place where the native's stack is expected, 160 bytes
            // below the caller's and rounded down to 8, so that a word written without need can be
            // seen.
            for (int k = 0; k < 8; k++) ref<uint32_t>(((caller_sp - 160) & ~7u) + 4 * k) = 0xDEADBEEF;
            uint64_t r =
                call_java_native(native, self, c.letters, int(c.args.size()), c.args.data(), caller_sp);
            EXPECT_EQ(r, pair64(0x1234, 0x5678)) << c.what;
            ASSERT_EQ(seen.calls, 1) << c.what;
            for (int k = 0; k < 4; k++) EXPECT_EQ(seen.r[k], c.regs[k]) << c.what << " r" << k;
            EXPECT_EQ(seen.sp % 8, 0u) << c.what;
            // Together with the alignment check, these two bounds leave one possible value:
            // caller_sp - 160 rounded down to a multiple of 8.
            EXPECT_LE(seen.sp, caller_sp - 160) << c.what;
            EXPECT_GT(seen.sp + 8, caller_sp - 160) << c.what;
            for (size_t k = 0; k < c.stack.size(); k++)
                EXPECT_EQ(seen.stack[k], c.stack[k]) << c.what << " sp+" << 4 * k;
            // The first word after the last argument must still hold the marker. The padding words
            // inside the list are part of the expected values and must be 0.
            EXPECT_EQ(seen.stack[c.stack.size()], 0xDEADBEEFu) << c.what << ": no stray words";
        }
    }
}

TEST_F(JMethods, ManyArgumentsStayBelowTheCallersStack) {
    // The first long goes to r2 and r3 as 1 and 2, and the others need (MAX_JARGS - 1) x 8 bytes
    // of stack. If the room made for them were too small, they would run up over the marker placed
    // at the caller's stack pointer.
    std::vector<JArg> args(MAX_JARGS, jj(0x0000000200000001ull));
    std::string letters(MAX_JARGS, 'J');
    uint32_t caller_sp = g_sp0;
    ref<uint32_t>(caller_sp) = 0xCAFEF00D;
    call_java_native(native, 0, letters.c_str(), MAX_JARGS, args.data(), caller_sp);
    EXPECT_EQ(ref<uint32_t>(caller_sp), 0xCAFEF00Du);
    EXPECT_EQ(seen.r[2], 1u);
    EXPECT_EQ(seen.r[3], 2u);
}

TEST_F(JMethods, ExportedNativeServesTheJavaMethod) {
    export_native("Java_com_example_Some_1Class_do_1it");
    int handled = 0;
    QuietJava quiet;
    uint64_t r =
        invoke("com/example/Some_Class", "do_it", "(IJ)I", 0x10020, {ji(9), jj(0x100000002ull)}, &handled);
    // The result of the native comes back unchanged. Its arguments show the usual layout: the
    // object in r1, 9 in r2, r3 as padding, and the long 0x100000002 on the stack with its low
    // word 2 before its high word 1.
    EXPECT_EQ(r, pair64(0x1234, 0x5678));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(seen.r[1], 0x10020u);
    EXPECT_EQ(seen.r[2], 9u);
    EXPECT_EQ(seen.r[3], 0u);
    EXPECT_EQ(seen.stack[0], 2u);
    EXPECT_EQ(seen.stack[1], 1u);
    // Natives come before the emulated classes.
    export_native("Java_com_qx_nimbus_DisplayAndroidDelegate_GetDefaultWidth");
    EXPECT_EQ(invoke("com/qx/nimbus/DisplayAndroidDelegate", "GetDefaultWidth", "()I"),
              pair64(0x1234, 0x5678));
}

// ---- decoding Call...Method arguments ----

TEST_F(JMethods, VariadicFloatIsPromotedAndSkipsR3) {
    export_native("Java_t_Calls_floatInt");
    // In a C variadic call a float travels as a double. The method identifier is in r2, and the
    // double cannot start in the odd register r3, so that register is skipped and holds a filler
    // here. The decoder must turn the double back into a float: 2.25 arrives in r2 as four bytes,
    // and the 77 follows in r3.
    Mid m = make_mid("t/Calls", "floatInt", "(FI)V");
    uint32_t sp = (g_sp0 - 64) | 4;  // not 8-aligned: the double starts at the next 8-aligned word
    // This word is alignment padding too; the filler would turn up in the native's arguments if
    // the decoder read it.
    ref<uint32_t>(sp) = 0xBADBAD;
    ref<uint64_t>(sp + 4) = dbits(2.25);
    ref<uint32_t>(sp + 12) = 77;
    QuietJava quiet;
    uint64_t r = jni("CallStaticVoidMethod", class_handle("t/Calls"), gaddr(&m), 0xBADBAD, sp);
    EXPECT_EQ(r, 0u);  // void: 0 in r0 and r1 whatever the method gave
    EXPECT_EQ(seen.r[2], fbits(2.25f));
    EXPECT_EQ(seen.r[3], 77u);
}

TEST_F(JMethods, VariadicLongTakesAnEvenPairOnTheStack) {
    export_native("Java_t_Calls_intLong");
    Mid m = make_mid("t/Calls", "intLong", "(IJ)J");
    uint32_t sp = g_sp0 - 64;  // 8-aligned
    ref<uint32_t>(sp) = 0xAAAA0001;
    ref<uint32_t>(sp + 4) = 0xBBBB0002;
    QuietJava quiet;
    // CallLongMethod(env, obj, mid, ...): r3 holds the int; the long cannot start in r3 and
    // comes from the stack, as does everything after it.
    uint64_t r = jni("CallLongMethod", 0x10000, gaddr(&m), 0x2222, sp);
    EXPECT_EQ(r, pair64(0x1234, 0x5678));  // both halves of a long result
    // The native's own call is laid out afresh: the int moves from r3 to r2, r3 becomes padding,
    // and the long goes back on the stack.
    EXPECT_EQ(seen.r[2], 0x2222u);
    EXPECT_EQ(seen.r[3], 0u);
    EXPECT_EQ(seen.stack[0], 0xAAAA0001u);
    EXPECT_EQ(seen.stack[1], 0xBBBB0002u);
}

TEST_F(JMethods, JvalueArrayGivesEightBytesToLongsAndFourToTheRest) {
    export_native("Java_t_Calls_longInt");
    Mid m = make_mid("t/Calls", "longInt", "(JI)V");
    // A jvalue is a union of eight bytes. The long fills the first two words and the int the low
    // half of the next element; the last word is the unused half and holds a filler that must not
    // reach the native.
    uint32_t jv[4] = {0x89ABCDEF, 0x01234567, 42, 0xFFFFFFFF};
    QuietJava quiet;
    jni("CallStaticVoidMethodA", class_handle("t/Calls"), gaddr(&m), gaddr(jv));
    EXPECT_EQ(seen.r[2], 0x89ABCDEFu);
    EXPECT_EQ(seen.r[3], 0x01234567u);
    EXPECT_EQ(seen.stack[0], 42u);
}

TEST_F(JMethods, VaListArgumentsFollowTheStackRules) {
    export_native("Java_t_Calls_mixed");
    Mid m = make_mid("t/Calls", "mixed", "(IDF)I");
    // The array is 8-aligned because the decoder works out the padding from the address. The int
    // is in word 0, word 1 is a filler, the double takes words 2 and 3, and the float, widened to
    // a double, takes words 4 and 5. The native gets the float as four bytes again.
    alignas(8)
        uint32_t va[6] = {5, 0xBAD, lo32(dbits(-1.0)), hi32(dbits(-1.0)), lo32(dbits(0.5)), hi32(dbits(0.5))};
    QuietJava quiet;
    jni("CallIntMethodV", 0x10000, gaddr(&m), gaddr(va));
    EXPECT_EQ(seen.r[2], 5u);
    EXPECT_EQ(seen.r[3], 0u);  // pad before the double
    EXPECT_EQ(seen.stack[0], lo32(dbits(-1.0)));
    EXPECT_EQ(seen.stack[1], hi32(dbits(-1.0)));
    EXPECT_EQ(seen.stack[2], fbits(0.5f));
}

TEST_F(JMethods, CallResultsByReturnType) {
    Mid width = make_mid("com/qx/nimbus/DisplayAndroidDelegate", "GetDefaultWidth", "()I");
    Mid dpi = make_mid("com/qx/nimbus/DisplayAndroidDelegate", "GetDpiX", "()F");
    // The same method under a void signature: the emulated class has a width to give, but a void
    // call must return 0.
    Mid width_void = make_mid("com/qx/nimbus/DisplayAndroidDelegate", "GetDefaultWidth", "()V");
    testing::internal::CaptureStdout();
    EXPECT_EQ(jni("CallIntMethod", 0x10000, gaddr(&width)), cv_touch_output_w);
    std::string out = testing::internal::GetCapturedStdout();
    char want[200];
    std::snprintf(want, sizeof want,
                  "   [java] call com/qx/nimbus/DisplayAndroidDelegate.GetDefaultWidth ()I (self=0x10000)\n"
                  "   [java]   -> %#x\n",
                  cv_touch_output_w);
    EXPECT_EQ(out, want);
    QuietJava quiet;
    uint64_t f = jni("CallFloatMethod", 0x10000, gaddr(&dpi));
    // 1126170624 is 0x43200000, the bit pattern of 160.0 as a float. Float results come back as
    // bits in the low word, not as a converted number.
    EXPECT_EQ(f, 1126170624u);
    EXPECT_EQ(asf(lo32(f)), 160.0f);
    EXPECT_EQ(jni("CallVoidMethod", 0x10000, gaddr(&width_void)), 0u);
}

// ---- the emulated classes ----

struct Answer {
    const char* cls;
    const char* method;
    const char* sig;
    const char* text;  // a String answer, or null for a number
    uint64_t number;
};

TEST_F(JMethods, EmulatedClassesAnswer) {
    ScopedEnv m("CV_MANUFACTURER", nullptr), d("CV_DEVICE", nullptr), mo("CV_MODEL", nullptr),
        t("CV_TOUCHPADS", nullptr);
    const char* sys = "com/qx/nimbus/SystemAndroidDelegate";
    const char* s = "()Ljava/lang/String;";
    // The system delegate answers with strings even for counts, so those rows compare texts. The
    // four overrides are unset above, so the first rows show the built-in values. The
    // accelerometer row is worked out when the table is built, because the answer depends on what
    // cv_accel_init finds.
    const Answer answers[] = {
        {sys, "GetManufacturer", s, "Sony Ericsson", 0},
        {sys, "GetDeviceModel", s, "R800i", 0},
        {sys, "GetDeviceName", s, "zeus", 0},
        {sys, "GetTouchPadCount", s, "0", 0},
        {sys, "GetApiLevel", s, "17", 0},
        {sys, "GetCameraCount", s, "0", 0},
        {sys, "GetChipset", s, "", 0},
        {sys, "GetCompassCount", s, "0", 0},
        {sys, "GetDeviceSubscriberID", s, "", 0},
        {sys, "GetDeviceUniqueId", s, "-1", 0},
        {sys, "GetDisplayCount", s, "1", 0},
        {sys, "GetGyroscopeCount", s, "0", 0},
        {sys, "GetLanguage", s, "en", 0},
        {sys, "GetLocale", s, "en_US", 0},
        {sys, "GetLocationAvailable", s, "false", 0},
        {sys, "IsBatteryStateAvailable", s, "0", 0},
        {sys, "GetMicrophoneCount", s, "0", 0},
        {sys, "GetPhoneNumber", s, "", 0},
        {sys, "GetPhysicalKeyboardCount", s, "1", 0},
        {sys, "GetPlatformRawName", s, "Android", 0},
        {sys, "GetPlatformStdName", s, "Android", 0},
        {sys, "GetPlatformVersion", s, "4.2", 0},
        {sys, "GetProcessorArchitecture", s, "armeabi-v7a armeabi", 0},
        {sys, "GetTotalRAM", s, "-1", 0},
        {sys, "GetTouchScreenCount", s, "1", 0},
        {sys, "GetTrackBallCount", s, "0", 0},
        {sys, "GetVibratorCount", s, "0", 0},
        {sys, "GetVirtualKeyboardCount", s, "1", 0},
        {sys, "GetAccelerometerCount", s, cv_accel_init() ? "1" : "0", 0},
        {sys, "IntentView", "(Ljava/lang/String;)V", nullptr, 0},
        {"com/qx/nimbus/DisplayAndroidDelegate", "GetDefaultWidth", "()I", nullptr, cv_touch_output_w},
        {"com/qx/nimbus/DisplayAndroidDelegate", "GetDefaultHeight", "()I", nullptr, cv_touch_output_h},
        {"com/qx/nimbus/DisplayAndroidDelegate", "GetDpiX", "()F", nullptr, 1126170624},
        {"com/qx/nimbus/DisplayAndroidDelegate", "GetDpiY", "()F", nullptr, 1126170624},
        {"com/qx/nimbus/DisplayAndroidDelegate", "SetStdOrientation", "(I)V", nullptr, 0},
        {"com/qx/nimbus/DisplayAndroidDelegate", "GetStdOrientation", "()I", nullptr, 1},
        {"com/qx/nimbus/DeviceOrientationHandlerAndroidDelegate", "Anything", "()I", nullptr, 0},
        {"com/qxmobile/Query", "isContentReady", "()Z", nullptr, 1},
        {"com/qxmobile/Query", "getVersion", s, "1.0.1", 0},
        {"com/qxmobile/Query", "getTotalMemory", "()I", nullptr, 1024},
        {"com/qxmobile/Query", "saveImage", "([B)Z", nullptr, 0},
        {"com/qx/nimbus/PowerManagerAndroid", "KeepScreenOn", "(Z)V", nullptr, 0},
        {"com/qx/nimbus/TouchSurfaceAndroid", "IsTouchScreenMultiTouch", "()Z", nullptr, 1},
        {"com/qx/nimbus/MainActivity", "getInstance", "()Lcom/qx/nimbus/MainActivity;", nullptr, g_activity},
        {"com/qx/nimbus/MainActivity", "GetInstance", "()Lcom/qx/nimbus/MainActivity;", nullptr, g_activity},
        {"com/qx/nimbus/MainActivity", "getAssets", "()Landroid/content/res/AssetManager;", nullptr,
         g_assetmgr},
    };
    QuietJava quiet;
    for (const Answer& a : answers) {
        int handled = 0;
        // Every row gets one int argument, though many signatures take none, so the answers must
        // not depend on the number of arguments there.
        uint64_t r = invoke(a.cls, a.method, a.sig, 0, {ji(1)}, &handled);
        EXPECT_EQ(handled, 1) << a.method;
        if (a.text) {
            // A string answer is an object handle in the low word, so the high word must be 0. The
            // check for null is an ASSERT because the next line reads through the pointer.
            EXPECT_EQ(hi32(r), 0u) << a.method;
            ASSERT_NE(obj_at(lo32(r)), nullptr) << a.method;
            EXPECT_EQ(obj_at(lo32(r))->kind, K_STRING) << a.method;
            EXPECT_EQ(text_of(lo32(r)), a.text) << a.method;
        } else {
            EXPECT_EQ(r, a.number) << a.method;
        }
    }
}

TEST_F(JMethods, DevicePropertiesFromTheEnvironment) {
    // The variables have to be read at each call. If the first answers were kept, this test would
    // fail whenever it ran after the one above in the same process.
    ScopedEnv m("CV_MANUFACTURER", "Maker"), d("CV_DEVICE", "board"), mo("CV_MODEL", "X1"),
        t("CV_TOUCHPADS", "2");
    QuietJava quiet;
    const char* sys = "com/qx/nimbus/SystemAndroidDelegate";
    EXPECT_EQ(text_of(invoke(sys, "GetManufacturer", "()Ljava/lang/String;")), "Maker");
    EXPECT_EQ(text_of(invoke(sys, "GetDeviceName", "()Ljava/lang/String;")), "board");
    EXPECT_EQ(text_of(invoke(sys, "GetDeviceModel", "()Ljava/lang/String;")), "X1");
    EXPECT_EQ(text_of(invoke(sys, "GetTouchPadCount", "()Ljava/lang/String;")), "2");
}

TEST_F(JMethods, UnservedMethodsReturnZero) {
    // Two kinds of answer that both give 0: an unknown method prints a line and clears the handled
    // flag, while the classes marked false take any method silently and count as handled. The last
    // row shows that the signature matters too.
    const struct {
        const char* cls;
        const char* method;
        bool reported;
    } cases[] = {
        {"com/qx/nimbus/MainActivity", "finish", true},
        {"com/qx/nimbus/SystemAndroidDelegate", "GetSomethingNew", true},
        {"com/qx/nimbus/DisplayAndroidDelegate", "GetRefreshRate", true},
        {"android/media/AudioTrack", "getPlayState", true},
        {"com/unknown/Class", "run", true},
        {"com/qx/nimbus/PowerManagerAndroid", "anything", false},
        {"com/qx/nimbus/AccelerometerAndroidDelegate", "Whatever", false},
        {"com/qx/nimbus/DeviceOrientationHandlerAndroidDelegate", "Whatever", false},
        {"com/qx/nimbus/GetAppDataDirectoryDelegate", "Get", true},  // not the String signature
    };
    for (const auto& c : cases) {
        int handled = -1;
        testing::internal::CaptureStdout();
        uint64_t r = invoke(c.cls, c.method, "()I", 0, {}, &handled);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, 0u) << c.method;
        EXPECT_EQ(handled, c.reported ? 0 : 1) << c.method;
        std::string line = std::string("   [java] UNIMPLEMENTED ") + c.cls + "." + c.method + " ()I\n";
        EXPECT_EQ(out, c.reported ? line : "") << c.method;
    }
}

TEST_F(JMethods, AccelerometerSwitchAndDelay) {
    QuietJava quiet;
    const char* acc = "com/qx/nimbus/AccelerometerAndroidDelegate";
    // Frequencies 0 to 3 give 10, 20, 60 and 200 ms; a value outside that range, here -1 as an
    // unsigned number, gets the slowest delay.
    for (auto [freq, ms] : {std::pair{0u, 10}, {1u, 20}, {2u, 60}, {3u, 200}, {0xFFFFFFFFu, 200}}) {
        EXPECT_EQ(invoke(acc, "SetUpdateFrequency", "(I)V", 0, {ji(freq)}), 0u);
        EXPECT_EQ(cv_accel_delay_ms, ms) << freq;
    }
    {
        ScopedEnv diag("CV_ACCEL_DIAG", "1");
        testing::internal::CaptureStderr();
        // Any nonzero argument is stored as 1, so the 5 is reported as enabled=1.
        invoke(acc, "SetEnabled", "(Z)V", 0, {ji(5)});
        EXPECT_EQ(cv_accel_enabled, 1);
        invoke(acc, "SetEnabled", "(Z)V", 0, {ji(0)});
        EXPECT_EQ(cv_accel_enabled, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[ACCEL_CONTROL] enabled=1\n[ACCEL_CONTROL] enabled=0\n");
    }
    // With another argument count the switch stays as it is.
    invoke(acc, "SetEnabled", "(ZI)V", 0, {ji(1), ji(1)});
    EXPECT_EQ(cv_accel_enabled, 0);
    // The delay is global and the last frequency above left it at 200, so it is set to 20 for the
    // tests that follow.
    cv_accel_delay_ms = 20;
}

// ---- the save directory ----

std::string save_dir_answer(std::string* err) {
    ScopedEnv verbose("CV_VERBOSE", "1");
    testing::internal::CaptureStderr();
    QuietJava quiet;
    uint64_t r =
        invoke("com/qx/nimbus/GetAppDataDirectoryDelegate", "GetAppDataDirectory", "()Ljava/lang/String;");
    *err = testing::internal::GetCapturedStderr();
    return text_of(lo32(r));
}

// The asset folder the platform serves, for one test.
struct ScopedAssets {
    const char* saved = g_assets_root;
    std::string path;
    // The global points into this object's own string, so the object must stay in place and
    // outlive each use of the folder. The old value is saved by the member initialiser, before
    // this body replaces it. Nested instances undo in reverse order, which brings back the outer
    // folder.
    explicit ScopedAssets(std::string p) : path(std::move(p)) { g_assets_root = path.c_str(); }
    ~ScopedAssets() { g_assets_root = saved; }
};

TEST_F(JMethods, SaveDirectoryIsMadeWithItsVarFolder) {
    cvtest::TempDir dir;
    ScopedAssets none(dir.file("no-assets"));  // no content to place
    std::string root = dir.file("save");
    ScopedEnv data("CV_DATA", root.c_str());
    ScopedEnv trace("CV_ASSET_TRACE", "1");
    std::string err;
    char abs[PATH_MAX];
    // realpath works only on a path that exists, so the temporary folder is resolved and "/save"
    // is added by hand; the save folder itself is not there yet.
    ASSERT_TRUE(realpath(dir.path().c_str(), abs));
    std::string want = std::string(abs) + "/save";
    // The game is given its own name for the folder, which leads to it; the lines name its path.
    EXPECT_EQ(save_dir_answer(&err), GUEST_DATA_FOLDER);
    EXPECT_EQ(guest_data_folder_on_host(), want);
    EXPECT_EQ(host_path_of(std::string(GUEST_DATA_FOLDER) + "/var"), want + "/var");
    struct stat st;
    EXPECT_EQ(stat((want + "/var").c_str(), &st), 0);
    EXPECT_EQ(err, "[APP_STORAGE_READY] var_dir=" + want +
                       "/var\n[JAVA_APP_STORAGE] GetAppDataDirectory -> " + want + "\n");
    // A second time both exist already.
    EXPECT_EQ(save_dir_answer(&err), GUEST_DATA_FOLDER);
    // The ready line comes again although nothing had to be made: a folder that exists counts as
    // success, not as an error.
    EXPECT_EQ(err.rfind("[APP_STORAGE_READY]", 0), 0u);
}

TEST_F(JMethods, SaveDirectoryFailuresAreReported) {
    cvtest::TempDir dir;
    cvtest::write_bytes(dir.file("plain"), {1});
    ScopedAssets none(dir.file("no-assets"));
    std::string root = dir.file("plain/save");  // under a file: nothing can be made
    ScopedEnv data("CV_DATA", root.c_str());
    std::string err;
    // The game still gets its folder name when nothing could be made; the failure shows only in
    // the two lines. On Linux errno 20 is ENOTDIR, since the parent "plain" is a regular file.
    EXPECT_EQ(save_dir_answer(&err), GUEST_DATA_FOLDER);
    EXPECT_EQ(err, "[APP_STORAGE_ERROR] create root " + root + " errno=20\n[APP_STORAGE_ERROR] mkdir " +
                       root + "/var errno=20\n");

    // Repeated slashes mean the same as one, so this names an ordinary file in the temporary
    // folder. Only its length is wrong: more than 4,100 characters, where Linux has a PATH_MAX of
    // 4,096.
    std::string deep = dir.path() + std::string(4100, '/') + "x";
    ScopedEnv data2("CV_DATA", deep.c_str());
    save_dir_answer(&err);
    EXPECT_NE(err.find("[APP_STORAGE_ERROR] save directory path too long\n"), std::string::npos) << err;
}

// The content the game reads from the Java files folder: every top-level entry of the asset
// folder is linked there, except where the folder has that name already (a player's file stays);
// asking again changes nothing. Without an asset folder no files folder is made.
TEST_F(JMethods, TheFilesFolderGetsTheAssetFoldersContentAndKeepsWhatIsThere) {
    cvtest::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("assets").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("assets/data").c_str(), 0755), 0);
    cvtest::write_bytes(dir.file("assets/data/levels.doc"), {1, 2});
    cvtest::write_bytes(dir.file("assets/sounds.bank"), {3});
    cvtest::write_bytes(dir.file("assets/profile.sav"), {4});
    ScopedAssets assets(dir.file("assets"));
    const std::string root = dir.file("save");
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/files").c_str(), 0755), 0);
    cvtest::write_bytes(root + "/files/profile.sav", {9});  // the player's own
    ScopedEnv data("CV_DATA", root.c_str());
    std::string err;
    // The second pass finds the links of the first already in place and must neither report an
    // error nor change what the files read.
    for (int pass = 0; pass < 2; pass++) {
        save_dir_answer(&err);
        EXPECT_EQ(err.find("[APP_CONTENT_ERROR]"), std::string::npos) << err;
        EXPECT_EQ(cvtest::read_text(root + "/files/data/levels.doc"), std::string("\x01\x02"));
        EXPECT_EQ(cvtest::read_text(root + "/files/sounds.bank"), std::string("\x03"));
        EXPECT_EQ(cvtest::read_text(root + "/files/profile.sav"), std::string("\x09"))
            << "kept, pass " << pass;
        struct stat st;
        // lstat does not follow links, so S_ISREG shows that the player's file is still a plain
        // file and was not replaced by a link to the asset of the same name.
        ASSERT_EQ(lstat((root + "/files/profile.sav").c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
    }

    ScopedAssets none(dir.file("no-assets"));
    const std::string other = dir.file("other");
    ScopedEnv data2("CV_DATA", other.c_str());
    save_dir_answer(&err);
    struct stat st;
    EXPECT_NE(stat((other + "/files").c_str(), &st), 0);
}

// A save folder is not pinned to the first asset folder it met: a later start with another asset
// folder, or with the first one moved, reads that one's content, and a link the program made for an
// entry the asset folder no longer has goes; the content link renewed from an asset folder that is
// gone says so. What the player put into the files folder (a file, a link of its own to elsewhere,
// a link that leads nowhere) stays as it was.
TEST_F(JMethods, TheFilesFolderFollowsTheAssetFolderOfEachStartAndKeepsThePlayersOwn) {
    cvtest::TempDir dir;
    // Makes an asset folder whose files hold the first character of level, so that a read shows
    // which folder it came from. Both packs have notes.txt and hidden.txt, the names the player's
    // links use. A failed ASSERT in here leaves only the lambda, not the test.
    auto pack = [&](const std::string& name, const std::string& level, bool effects) {
        ASSERT_EQ(mkdir(dir.file(name).c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.file(name + "/data").c_str(), 0755), 0);
        cvtest::write_bytes(dir.file(name + "/data/levels.doc"), {uint8_t(level[0])});
        if (effects) cvtest::write_bytes(dir.file(name + "/effects.doc"), {7});
        cvtest::write_bytes(dir.file(name + "/notes.txt"), {uint8_t(level[0])});
        cvtest::write_bytes(dir.file(name + "/hidden.txt"), {uint8_t(level[0])});
    };
    pack("first", "1", true);
    pack("second", "2", false);
    cvtest::write_bytes(dir.file("mine.txt"), {5});
    const std::string root = dir.file("save"), files = root + "/files";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(files.c_str(), 0755), 0);
    ASSERT_EQ(symlink(dir.file("mine.txt").c_str(), (files + "/notes.txt").c_str()), 0);
    // The target gone.txt is never made, so this link leads nowhere from the beginning.
    ASSERT_EQ(symlink(dir.file("gone.txt").c_str(), (files + "/hidden.txt").c_str()), 0);
    ScopedEnv data("CV_DATA", root.c_str());
    std::string err;
    auto link_of = [](const std::string& path) {
        // readlink does not write a terminator; the zeroed buffer, with one byte held back from
        // the size, supplies it.
        char text[PATH_MAX] = {};
        return readlink(path.c_str(), text, sizeof text - 1) < 0 ? std::string("(no link)")
                                                                 : std::string(text);
    };
    auto exists = [](const std::string& path) {
        struct stat st;
        // lstat also finds a link whose target is missing. With stat, a stale link to effects.doc
        // would look as if it had been removed.
        return lstat(path.c_str(), &st) == 0;
    };
    // The starts build on each other in one save folder. The second drops effects.doc because its
    // pack has none, and the third brings it back. The fourth moves the pack first, so the content
    // link leads to a folder that is gone. The fifth uses the moved folder again and must print no
    // line about renewing.
    const struct {
        const char* assets;    // the asset folder of this start
        const char* moved_to;  // where it is moved before the start, or null
        const char* level;     // what files/data/levels.doc then reads
        bool effects;          // whether files/effects.doc is there
        const char* gone;      // the asset folder the content link led to that is gone, or null
    } starts[] = {
        {"first", nullptr, "1", true, nullptr}, {"second", nullptr, "2", false, nullptr},
        {"first", nullptr, "1", true, nullptr}, {"first", "moved", "1", true, "first"},
        {"moved", nullptr, "1", true, nullptr},
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(std::string(s.assets) + (s.moved_to ? std::string(" moved to ") + s.moved_to : ""));
        std::string assets = dir.file(s.assets);
        if (s.moved_to) {
            // The move happens before the start, so the program meets a content link whose target
            // has already disappeared.
            ASSERT_EQ(rename(assets.c_str(), dir.file(s.moved_to).c_str()), 0);
            assets = dir.file(s.moved_to);
        }
        ScopedAssets current(assets);
        save_dir_answer(&err);
        EXPECT_EQ(cvtest::read_text(files + "/data/levels.doc"), s.level) << err;
        EXPECT_EQ(exists(files + "/effects.doc"), s.effects) << err;
        EXPECT_EQ(link_of(files + "/notes.txt"), dir.file("mine.txt"));
        EXPECT_EQ(link_of(files + "/hidden.txt"), dir.file("gone.txt"));
        // The player's dead link is reported at every start but never removed or pointed
        // elsewhere.
        EXPECT_NE(err.find("[APP_CONTENT_ERROR] " + files + "/hidden.txt leads nowhere"), std::string::npos)
            << err;
        // The link to an asset folder that is gone is renewed with a line, and only that one.
        const std::string renewed = "[APP_CONTENT] " + root + "/content led to ";
        // Changing from one folder to another that both exist prints nothing; only the fourth
        // start, where the old target is gone, expects the line.
        if (s.gone)
            EXPECT_NE(
                err.find(renewed + dir.file(s.gone) + ", which is gone: it leads to " + assets + " now\n"),
                std::string::npos)
                << err;
        else
            EXPECT_EQ(err.find(renewed), std::string::npos) << err;
    }
}

// A folder of the content link's name that the program did not make is left as it is, and nothing
// is placed; one that is the asset folder itself serves as the content.
TEST_F(JMethods, AContentFolderThatIsNotTheProgramsLinkIsKept) {
    cvtest::TempDir dir;
    ASSERT_EQ(mkdir(dir.file("assets").c_str(), 0755), 0);
    cvtest::write_bytes(dir.file("assets/sounds.bank"), {3});
    const std::string root = dir.file("save");
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    // Here the name is taken by a real folder with a file in it, so replacing it with a link would
    // lose the player's data.
    ASSERT_EQ(mkdir((root + "/content").c_str(), 0755), 0);
    cvtest::write_bytes(root + "/content/own.txt", {4});
    ScopedAssets assets(dir.file("assets"));
    ScopedEnv data("CV_DATA", root.c_str());
    std::string err;
    save_dir_answer(&err);
    EXPECT_NE(err.find("[APP_CONTENT_ERROR] " + root + "/content is not a link"), std::string::npos) << err;
    EXPECT_EQ(cvtest::read_text(root + "/content/own.txt"), "\x04");
    struct stat st;
    EXPECT_NE(lstat((root + "/files/sounds.bank").c_str(), &st), 0);

    // A link of the player's under that name (to a folder that is no pack) is kept as well.
    ASSERT_EQ(mkdir(dir.file("mine").c_str(), 0755), 0);
    const std::string link = dir.file("linked") + "/content";
    ASSERT_EQ(mkdir(dir.file("linked").c_str(), 0755), 0);
    ASSERT_EQ(symlink(dir.file("mine").c_str(), link.c_str()), 0);
    {
        ScopedEnv linked("CV_DATA", dir.file("linked").c_str());
        save_dir_answer(&err);
        EXPECT_NE(err.find("[APP_CONTENT_ERROR] " + link + " is not the program's link"), std::string::npos)
            << err;
        char text[PATH_MAX] = {};
        // A positive result shows that the name is still a link, and the comparison after it that
        // its target has not been changed.
        EXPECT_GT(readlink(link.c_str(), text, sizeof text - 1), 0);
        EXPECT_EQ(std::string(text), dir.file("mine"));
    }

    // The save folder holding the asset folder as its content.
    ScopedAssets inside(root + "/content");
    save_dir_answer(&err);
    EXPECT_EQ(err.find("[APP_CONTENT_ERROR]"), std::string::npos) << err;
    EXPECT_EQ(cvtest::read_text(root + "/files/own.txt"), "\x04");
}

// Without CV_DATA the save folder is the user's data folder for the program (made with its "var"),
// here in the test's own data home; nothing is made in the working folder.
TEST_F(JMethods, SaveDirectoryDefaultsToTheUsersDataFolder) {
    cvtest::TempDir dir;
    // XDG_DATA_HOME has to be set before the test runs, because a std::string cannot be built from
    // the null that getenv returns for an unset variable.
    const std::string home = std::getenv("XDG_DATA_HOME");
    // The working folder and the environment belong to the whole process, so both are changed in a
    // child only. Each check has its own exit status, so the number in a failure names the step.
    cvtest::RunResult r = cvtest::run_in_child([&] {
        if (chdir(dir.path().c_str()) != 0) std::exit(9);
        unsetenv("CV_DATA");
        std::string err;
        const std::string got = save_dir_answer(&err);
        char abs[PATH_MAX];
        // realpath fails for a path that does not exist, so this also checks that the default
        // folder and its "var" were made.
        if (!realpath((home + "/cvpc_native/saves/var").c_str(), abs)) std::exit(8);
        if (access("userdata", F_OK) == 0) std::exit(6);
        if (got != GUEST_DATA_FOLDER) std::exit(5);
        // Compares real paths: the game's name for the folder, taken back to the host, must lead
        // to the same "var" folder under the data home.
        std::exit(host_path_of(got + "/var") == abs ? 0 : 7);
    });
    EXPECT_EQ(r.status, 0);
}

}  // namespace

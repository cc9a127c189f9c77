// The Java object table, classes, strings and their UTF conversions, arrays and monitors.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "jvm_test_util.h"

namespace {

using namespace jvmtest;

class JObjects : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_loaded();
        g_exception = 0;
    }
    // Several tests here end with an exception raised on purpose. Clearing it keeps the flag from
    // reaching tests of other fixtures on the same thread.
    void TearDown() override { g_exception = 0; }
};

// ---- the table ----

TEST_F(JObjects, HandlesFollowTheRecordIndex) {
    uint32_t a = new_obj(K_OBJECT, "x/A", nullptr, 0);
    uint32_t b = new_obj(K_OBJECT, "x/B", nullptr, 0);
    // A handle is the base plus 8 times the record index. With 10 records in the table, a has
    // index 8 and lies at base + 64, and b follows at base + 72. No other record may be made
    // between the two calls.
    EXPECT_EQ(a, JOBJ_BASE + 8 * (obj_count() - 2));
    EXPECT_EQ(b, a + 8);
    ASSERT_NE(obj_at(JOBJ_BASE), nullptr);  // the first record ever made
    EXPECT_EQ(obj_at(a)->kind, K_OBJECT);
    EXPECT_STREQ(obj_at(b)->s, "x/B");
    // The bad handles cover null, an address below the table, ones off the 8-byte step, the slot
    // just after the last record, and the top of the address range.
    for (uint32_t bad : {0u, 0xFFF8u, JOBJ_BASE + 1, a + 4, b + 8, 0xFFFFFFF8u})
        EXPECT_EQ(obj_at(bad), nullptr) << bad;
    EXPECT_STREQ(cls_of(a + 1), "?");
}

TEST_F(JObjects, FullTableEndsTheRun) {
    // Filling the table ends the process, so it happens in a child whose exit status and stderr
    // can be examined.
    cvtest::RunResult r = cvtest::run_in_child([] {
        uint32_t last = 0;
        while (obj_count() < JOBJ_MAX) last = new_obj(K_NONE, nullptr, nullptr, 0);
        // The final free slot must still be usable. Status 9 tells a failure here apart from the
        // status 3 expected when one more record is requested.
        if (last != JOBJ_BASE + 8 * (JOBJ_MAX - 1) || !obj_at(last)) std::exit(9);
        new_obj(K_NONE, nullptr, nullptr, 0);
    });
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "!! JNI object table full\n");
}

TEST_F(JObjects, ClassNamesOfEveryKind) {
    // Strings, asset managers, streams and file descriptors have a fixed class name whatever their
    // text. Classes, plain objects and object arrays answer with their own text, and an object
    // without text gives "?".
    const struct {
        uint8_t kind;
        const char* text;
        const char* cls;
    } cases[] = {
        {K_CLASS, "a/Klass", "a/Klass"},
        {K_STRING, "text", "java/lang/String"},
        {K_OBJECT, "a/Thing", "a/Thing"},
        {K_OBJECT, nullptr, "?"},
        {K_ASSETMGR, "whatever", "android/content/res/AssetManager"},
        {K_STREAM, "/path", "java/io/InputStream"},
        {K_AFD, "x", "android/content/res/AssetFileDescriptor"},
        {K_OBJARR, "[Ljava/lang/Object;", "[Ljava/lang/Object;"},
    };
    for (const auto& c : cases) EXPECT_STREQ(cls_of(new_obj(c.kind, c.text, nullptr, 0)), c.cls);
}

TEST_F(JObjects, OneClassHandlePerName) {
    uint32_t k = jni("FindClass", gaddr("com/qx/nimbus/Renderer"));
    EXPECT_EQ(jni("FindClass", gaddr("com/qx/nimbus/Renderer")), k);
    EXPECT_EQ(obj_at(k)->kind, K_CLASS);
    // The object is linked to its class by name alone: GetObjectClass must find the same class
    // record that FindClass returned for that name.
    uint32_t activity = new_obj(K_OBJECT, "com/qx/nimbus/Renderer", nullptr, 0);
    EXPECT_EQ(jni("GetObjectClass", activity), k);
    EXPECT_EQ(jni("GetObjectClass", new_string("s")), class_handle("java/lang/String"));
    EXPECT_NE(jni("FindClass", gaddr("com/qx/nimbus/Other")), k);
}

TEST_F(JObjects, ClassCacheHolds1024Names) {
    // The child process keeps the filled cache away from the other tests, which count on equal
    // names giving equal handles.
    cvtest::RunResult r = cvtest::run_in_child([] {
        uint32_t first = class_handle("cache/first");
        std::vector<std::string> names;
        // With "cache/first" holding one place, at most 1023 of these 1100 names fit, so the last
        // one is certainly outside. The list is complete before any c_str() is taken, because
        // growing the vector could move the strings and leave earlier pointers dangling.
        for (int i = 0; i < 1100; i++) names.push_back("cache/C" + std::to_string(i));
        for (auto& n : names) class_handle(n.c_str());
        // Names past the cache's room get a new record on every request.
        bool cached = class_handle("cache/first") == first;
        bool uncached = class_handle(names[1099].c_str()) != class_handle(names[1099].c_str());
        std::exit(cached && uncached ? 0 : 1);
    });
    EXPECT_EQ(r.status, 0);
}

// The printed line takes its signature from the method record. With method id 0 the signature is
// empty, which leaves the space before the line end, and the object is created all the same.
TEST_F(JObjects, NewObjectMakesARecordOfTheClass) {
    uint32_t k = class_handle("com/qx/nimbus/Thing");
    Mid ctor = make_mid("com/qx/nimbus/Thing", "<init>", "(I)V");
    testing::internal::CaptureStdout();
    uint32_t o = jni("NewObject", k, gaddr(&ctor), 42);
    uint32_t o2 = jni("NewObjectV", k, 0, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "   [java] new com/qx/nimbus/Thing (I)V\n   [java] new com/qx/nimbus/Thing \n");
    EXPECT_EQ(obj_at(o)->kind, K_OBJECT);
    EXPECT_NE(o, o2);
    EXPECT_EQ(jni("GetObjectClass", o), k);
}

// ---- strings ----

struct Utf8Case {
    const char* what;
    const char* utf8;
    // Expected units without a terminator, so the size is also the count the converter must
    // return.
    std::vector<uint16_t> units;
};

// A code point above 0xFFFF becomes a surrogate pair. F0 9F 98 80 decodes to 0x1F600; less 0x10000
// that is 0xF600, whose upper ten bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
TEST_F(JObjects, Utf8ToUtf16) {
    // A sequence cut short by the end of the text is decoded as the longest form that still fits,
    // without an error. E2 82 is read as two bytes: (E2 & 1F) << 6 is 0x80, plus 02 gives 0x82. F0
    // 9F 98 is read as three: 0x7C0 plus 0x18 gives 0x7D8. A lead byte with nothing after it
    // stands for itself.
    const Utf8Case cases[] = {
        {"ascii", "Az", {0x41, 0x7A}},
        {"two bytes", "\xC3\xA9", {0xE9}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}},
        {"largest BMP", "\xEF\xBF\xBF", {0xFFFF}},
        {"supplementary", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"first supplementary", "\xF0\x90\x80\x80", {0xD800, 0xDC00}},
        {"four-byte form of a BMP value", "\xF0\x80\x81\x81", {0x41}},
        {"encoded NUL", "\xC0\x80", {0x00}},
        {"lone continuation byte", "\x80x", {0x80, 0x78}},
        {"lead byte at the end", "a\xC3", {0x61, 0xC3}},
        {"truncated three-byte", "\xE2\x82", {0x82}},
        {"truncated four-byte after three", "\xF0\x9F\x98", {0x7D8}},
        {"truncated four-byte after two", "\xF0\x9F", {0x41F}},
        {"truncated four-byte after one", "\xF0", {0xF0}},
        {"continuations are not checked", "\xC3\x41", {0xC1}},
        // The lead bytes' edges and the values at each length's ends.
        {"last continuation byte as a lead", "\xBFx", {0xBF, 0x78}},
        {"first two-byte lead", "\xC2\x80", {0x80}},
        {"last two-byte value", "\xDF\xBF", {0x7FF}},
        {"first three-byte value", "\xE0\xA0\x80", {0x800}},
        {"four-byte form of the last BMP value", "\xF0\x8F\xBF\xBF", {0xFFFF}},
        {"last supplementary", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
    };
    for (const auto& c : cases) {
        // Conversion takes two passes: a null output just counts the units, and the second call
        // fills a buffer sized from that count.
        EXPECT_EQ(utf8_to_utf16(c.utf8, nullptr), c.units.size()) << c.what;
        // The spare slot leaves room beyond the expected units. It is dropped before the
        // comparison, so its content is not tested.
        std::vector<uint16_t> out(c.units.size() + 1, 0xEEEE);
        utf8_to_utf16(c.utf8, out.data());
        out.pop_back();
        EXPECT_EQ(out, c.units) << c.what;
    }
}

// A high surrogate joins the next unit only when that unit is a low surrogate inside the count.
// Otherwise each surrogate is written by itself in three bytes, so D800 becomes ED A0 80. This
// keeps unpaired units instead of replacing them.
TEST_F(JObjects, Utf16ToUtf8) {
    const struct {
        const char* what;
        std::vector<uint16_t> units;
        // Kept apart from the vector's size so that a case can stop in the middle of a pair.
        uint32_t count;
        const char* utf8;
    } cases[] = {
        {"ascii", {0x41, 0x7A}, 2, "Az"},
        {"two bytes", {0xE9, 0x7FF}, 2, "\xC3\xA9\xDF\xBF"},
        {"three bytes", {0x800, 0x20AC}, 2, "\xE0\xA0\x80\xE2\x82\xAC"},
        {"pair", {0xD83D, 0xDE00}, 2, "\xF0\x9F\x98\x80"},
        {"last pair", {0xDBFF, 0xDFFF}, 2, "\xF4\x8F\xBF\xBF"},
        {"lone high surrogate", {0xD800}, 1, "\xED\xA0\x80"},
        {"lone low surrogate",
         {0xDC00, 0x41},
         2,
         "\xED\xB0\x80"
         "A"},
        {"high then non-surrogate",
         {0xD800, 0x41},
         2,
         "\xED\xA0\x80"
         "A"},
        {"pair cut by the count", {0xD800, 0xDC00}, 1, "\xED\xA0\x80"},
        // Each range at its edges.
        {"last one-byte, first two-byte", {0x7F, 0x80}, 2, "\x7F\xC2\x80"},
        {"last BMP value", {0xFFFF}, 1, "\xEF\xBF\xBF"},
        {"first pair", {0xD800, 0xDC00}, 2, "\xF0\x90\x80\x80"},
        {"unit before the highs", {0xD7FF, 0xDC00}, 2, "\xED\x9F\xBF\xED\xB0\x80"},
        {"high then the last high", {0xD800, 0xDBFF}, 2, "\xED\xA0\x80\xED\xAF\xBF"},
        {"high then the unit past the lows", {0xDBFF, 0xE000}, 2, "\xED\xAF\xBF\xEE\x80\x80"},
        {"NUL ends the text", {0x41, 0x00, 0x42}, 3, "A"},
        {"empty", {}, 0, ""},
    };
    for (const auto& c : cases) {
        // Three bytes per unit is the worst case, since a pair needs four bytes for two units; one
        // more holds the terminator. The 'X' filling makes a missing terminator visible.
        std::vector<char> out(3 * c.count + 1, 'X');
        uint32_t n = utf16_to_utf8(c.units.data(), c.count, out.data());
        EXPECT_STREQ(out.data(), c.utf8) << c.what;
        // The result counts bytes without the terminator. In the NUL case it is 1, as the unit
        // after the zero is dropped too.
        EXPECT_EQ(n, std::strlen(c.utf8)) << c.what;
    }
}

TEST_F(JObjects, StringHandlers) {
    EXPECT_EQ(jni("NewStringUTF", 0), 0u);
    // The sample mixes sequence lengths: 1 + 2 + 4 bytes make 7 in UTF-8, while 1 + 1 + 2 units
    // make 4 in UTF-16.
    uint32_t s = jni("NewStringUTF", gaddr("h\xC3\xA9\xF0\x9F\x98\x80"));
    // 9 is neither of the values a handler stores, so a flag left unwritten would be noticed.
    uint8_t flag = 9;
    const char* text = ptr<const char>(jni("GetStringUTFChars", s, gaddr(&flag)));
    EXPECT_STREQ(text, "h\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(text, obj_at(s)->s);  // the record's own text
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(jni("GetStringUTFLength", s), 7u);
    EXPECT_EQ(jni("GetStringLength", s), 4u);

    flag = 9;
    uint32_t units = jni("GetStringChars", s, gaddr(&flag));
    ASSERT_NE(units, 0u);
    // Unlike the UTF-8 text, the UTF-16 units are converted for the caller, so the flag reports a
    // copy.
    EXPECT_EQ(flag, 1);
    const uint16_t want[] = {0x68, 0xE9, 0xD83D, 0xDE00, 0};
    // Comparing the full size of want includes the zero unit that must follow the four units of
    // text.
    EXPECT_EQ(std::memcmp(ptr<void>(units), want, sizeof want), 0);
    EXPECT_EQ(jni("ReleaseStringChars", s, units), 0u);

    // Round trip through UTF-16.
    uint32_t back = jni("NewString", gaddr(want), 4);
    EXPECT_EQ(text_of(back), "h\xC3\xA9\xF0\x9F\x98\x80");
    const uint16_t lone[] = {0xD800};
    EXPECT_EQ(text_of(jni("NewString", gaddr(lone), 1)), "\xED\xA0\x80");

    // Invalid handles give neutral answers.
    EXPECT_EQ(jni("GetStringUTFChars", 0x10001, 0), 0u);
    EXPECT_EQ(jni("GetStringUTFLength", 0), 0u);
    EXPECT_EQ(jni("GetStringLength", 0), 0u);
    EXPECT_EQ(jni("GetStringChars", 0, 0), 0u);
    EXPECT_EQ(jni("ReleaseStringUTFChars", s, gaddr(text)), 0u);
    // The string functions answer a bad handle with 0 and raise nothing, whereas the array
    // functions below set the pending exception.
    EXPECT_EQ(g_exception, 0u);
}

// ---- arrays ----

TEST_F(JObjects, NewArraysAreZeroFilled) {
    const struct {
        const char* fn;
        uint8_t esz;
    } cases[] = {{"NewBooleanArray", 1}, {"NewByteArray", 1}, {"NewCharArray", 2},  {"NewShortArray", 2},
                 {"NewIntArray", 4},     {"NewLongArray", 8}, {"NewFloatArray", 4}, {"NewDoubleArray", 8}};
    for (const auto& c : cases) {
        uint32_t a = jni(c.fn, 5);
        JObj* o = obj_at(a);
        ASSERT_NE(o, nullptr) << c.fn;
        EXPECT_EQ(o->kind, K_ARRAY);
        EXPECT_EQ(o->esz, c.esz) << c.fn;
        EXPECT_EQ(jni("GetArrayLength", a), 5u);
        // The payload is the length times the element size, so five doubles take 40 bytes.
        std::vector<uint8_t> zero(5 * c.esz, 0);
        EXPECT_EQ(std::memcmp(o->p, zero.data(), zero.size()), 0) << c.fn;
    }
    uint32_t empty = jni("NewByteArray", 0);
    ASSERT_NE(obj_at(empty), nullptr);
    EXPECT_EQ(jni("GetArrayLength", empty), 0u);
    // An empty array still needs a non-null element address, because callers take null from this
    // function as failure.
    EXPECT_NE(jni("GetByteArrayElements", empty, 0), 0u);
    EXPECT_EQ(g_exception, 0u);
}

// The length is read as signed: 0xFFFFFFFF is -1 and 0x80000000 is the lowest negative value. The
// flag is cleared in between so that the second call has to raise it anew.
TEST_F(JObjects, NegativeArrayLengthRaisesTheException) {
    EXPECT_EQ(jni("NewIntArray", uint32_t(-1)), 0u);
    EXPECT_EQ(g_exception, 1u);
    g_exception = 0;
    EXPECT_EQ(jni("NewObjectArray", 0x80000000u, 0, 0), 0u);
    EXPECT_EQ(g_exception, 1u);
}

TEST_F(JObjects, ArrayElementsAreThePayloadOfTheRightElementSize) {
    uint32_t a = jni("NewShortArray", 4);
    uint8_t flag = 9;
    uint32_t p = jni("GetShortArrayElements", a, gaddr(&flag));
    EXPECT_EQ(p, gaddr(obj_at(a)->p));
    EXPECT_EQ(flag, 0);
    // Elements are two bytes wide, so p + 2 is element 1. The value is found in the record after
    // the release because p is the array's own storage.
    ref<int16_t>(p + 2) = -7;  // changes are made in place
    EXPECT_EQ(jni("ReleaseShortArrayElements", a, p, 0), 0u);
    EXPECT_EQ(static_cast<int16_t*>(obj_at(a)->p)[1], -7);
    EXPECT_EQ(g_exception, 0u);

    // Sizes 4, 1 and 8 each differ from the two bytes of a short, and a mismatch gives null plus
    // the exception, not a view with the wrong stride.
    for (const char* bad : {"GetIntArrayElements", "GetByteArrayElements", "GetLongArrayElements"}) {
        g_exception = 0;
        EXPECT_EQ(jni(bad, a, 0), 0u) << bad;
        EXPECT_EQ(g_exception, 1u) << bad;
    }
    g_exception = 0;
    EXPECT_EQ(jni("GetShortArrayElements", new_string("not an array"), 0), 0u);
    EXPECT_EQ(g_exception, 1u);
}

struct RegionCase {
    const char* what;
    const char* fn;
    uint32_t start, len;
    // Passes address 0 as the caller's buffer, which is acceptable just when no elements are to be
    // copied.
    bool null_buffer;
    // True when the copy must happen and no exception may be raised.
    bool ok;
};

// A region is valid when start is at most the array length and len is at most what remains after
// start. The wrapping case shows why the two must not simply be added: 1 + 0xFFFFFFFF is 0 in 32
// bits and would seem to fit. Types are compared by element size, so a boolean call works on a
// byte array.
TEST_F(JObjects, ArrayRegionChecks) {
    const RegionCase cases[] = {
        {"inside", "GetByteArrayRegion", 2, 3, false, true},
        {"whole", "GetByteArrayRegion", 0, 8, false, true},
        {"empty at the end", "GetByteArrayRegion", 8, 0, false, true},
        {"empty with no buffer", "GetByteArrayRegion", 3, 0, true, true},
        {"start past the end", "GetByteArrayRegion", 9, 0, false, false},
        {"runs past the end", "GetByteArrayRegion", 6, 3, false, false},
        {"length wraps", "GetByteArrayRegion", 1, 0xFFFFFFFFu, false, false},
        {"no buffer", "GetByteArrayRegion", 0, 1, true, false},
        {"other element size", "GetIntArrayRegion", 0, 1, false, false},
        {"boolean view of bytes", "GetBooleanArrayRegion", 0, 2, false, true},
        {"set inside", "SetByteArrayRegion", 5, 3, false, true},
        {"set past the end", "SetByteArrayRegion", 5, 4, false, false},
        {"set other element size", "SetShortArrayRegion", 0, 1, false, false},
    };
    for (const auto& c : cases) {
        uint32_t a = jni("NewByteArray", 8);
        std::memcpy(obj_at(a)->p, "ABCDEFGH", 8);
        char buf[16] = "0123456789abcde";
        g_exception = 0;
        // The buffer is the argument after those passed directly, so it travels in a stack word
        // and the call receives the address of that word.
        uint32_t sp = stack_words({c.null_buffer ? 0u : gaddr(buf)});
        EXPECT_EQ(jni(c.fn, a, c.start, c.len, sp), 0u) << c.what;
        EXPECT_EQ(g_exception, c.ok ? 0u : 1u) << c.what;
        // The function name starts with S for a set and G for a get, which decides the side that
        // must have changed.
        bool set = c.fn[0] == 'S';
        if (!c.ok) {
            // A refused call must leave both sides as they were, with no partial copy up to the
            // array's end.
            EXPECT_EQ(std::memcmp(obj_at(a)->p, "ABCDEFGH", 8), 0) << c.what;
            EXPECT_STREQ(buf, "0123456789abcde") << c.what;
        } else if (set) {
            EXPECT_EQ(std::memcmp(static_cast<char*>(obj_at(a)->p) + c.start, buf, c.len), 0) << c.what;
        } else {
            EXPECT_EQ(std::memcmp(buf, static_cast<char*>(obj_at(a)->p) + c.start, c.len), 0) << c.what;
            // The byte just after the copied ones must keep its old value: after a copy of 3,
            // buf[3] is still '3'.
            EXPECT_EQ(buf[c.len], "0123456789abcde"[c.len]) << c.what;
        }
    }
    g_exception = 0;
    // A null array is refused even for zero elements, although an empty region of a real array
    // needs no buffer.
    EXPECT_EQ(jni("GetByteArrayRegion", 0, 0, 0, stack_words({0})), 0u);
    EXPECT_EQ(g_exception, 1u);
}

TEST_F(JObjects, RegionsCopyWholeElements) {
    uint32_t a = jni("NewLongArray", 3);
    // The second value needs more than 32 bits, so a copy that moved half of each element would be
    // caught.
    const int64_t in[2] = {-2, 0x123456789LL};
    // Start and length count elements: start 1 and length 2 mean byte offset 8 and 16 bytes.
    jni("SetLongArrayRegion", a, 1, 2, stack_words({gaddr(in)}));
    // The 7s make the zero expected in out[0] evidence of a copy from the untouched first element.
    int64_t out[3] = {7, 7, 7};
    jni("GetLongArrayRegion", a, 0, 3, stack_words({gaddr(out)}));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], -2);
    EXPECT_EQ(out[2], 0x123456789LL);
    EXPECT_EQ(g_exception, 0u);
}

TEST_F(JObjects, ObjectArrayElements) {
    uint32_t arr = jni("NewObjectArray", 3, class_handle("java/lang/String"), 0);
    // The class name is the same for object arrays whatever element class was requested, here
    // String.
    EXPECT_STREQ(cls_of(arr), "[Ljava/lang/Object;");
    EXPECT_EQ(jni("GetArrayLength", arr), 3u);
    EXPECT_EQ(jni("GetObjectArrayElement", arr, 2), 0u);
    uint32_t s = new_string("e");
    EXPECT_EQ(jni("SetObjectArrayElement", arr, 2, s), 0u);
    EXPECT_EQ(jni("GetObjectArrayElement", arr, 2), s);
    EXPECT_EQ(g_exception, 0u);

    // Out of range: the pending exception, nothing read or written.
    EXPECT_EQ(jni("GetObjectArrayElement", arr, 3), 0u);
    EXPECT_EQ(g_exception, 1u);
    g_exception = 0;
    jni("SetObjectArrayElement", arr, 3, s);
    EXPECT_EQ(g_exception, 1u);
    EXPECT_EQ(static_cast<uint32_t*>(obj_at(arr)->p)[3], 0u);
}

// Index 1 is within the byte array's length of 8, so a range check alone would let it through, and
// a handle-sized access would then touch bytes 4 to 7. The record's kind has to be checked as
// well.
TEST_F(JObjects, ObjectArrayCallsRefusePrimitiveArrays) {
    uint32_t bytes = jni("NewByteArray", 8);
    std::memcpy(obj_at(bytes)->p, "ABCDEFGH", 8);
    const struct {
        const char* fn;
        uint32_t array, index;
    } cases[] = {
        {"GetObjectArrayElement", bytes, 1},
        {"SetObjectArrayElement", bytes, 1},
        {"GetObjectArrayElement", new_string("abcdefgh"), 0},
        {"SetObjectArrayElement", 0, 0},
    };
    for (const auto& c : cases) {
        g_exception = 0;
        // The value is what the set calls would store; the get calls have no use for it.
        EXPECT_EQ(jni(c.fn, c.array, c.index, 0x12345678), 0u) << c.fn;
        EXPECT_EQ(g_exception, 1u) << c.fn;
    }
    EXPECT_EQ(std::memcmp(obj_at(bytes)->p, "ABCDEFGH", 8), 0);
}

// The critical functions name no element type, so there is no size to compare. They require an
// array handle, and the release must hand back the start of its payload.
TEST_F(JObjects, CriticalArrayAccess) {
    uint32_t a = jni("NewFloatArray", 2);
    uint8_t flag = 9;
    uint32_t p = jni("GetPrimitiveArrayCritical", a, gaddr(&flag));
    EXPECT_EQ(p, gaddr(obj_at(a)->p));
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(jni("ReleasePrimitiveArrayCritical", a, p, 0), 0u);
    EXPECT_EQ(g_exception, 0u);

    uint32_t s = new_string("x");
    testing::internal::CaptureStderr();
    EXPECT_EQ(jni("GetPrimitiveArrayCritical", s, 0), 0u);
    EXPECT_EQ(g_exception, 1u);
    g_exception = 0;
    // p + 4 lies inside the array's storage but is not its start, so the release is refused.
    jni("ReleasePrimitiveArrayCritical", a, p + 4, 0);
    EXPECT_EQ(g_exception, 1u);
    std::string err = testing::internal::GetCapturedStderr();
    char want[200];
    std::snprintf(
        want, sizeof want,
        "[JNI_CRITICAL_ARRAY_BAD] handle=%08x\n[JNI_CRITICAL_ARRAY_RELEASE_BAD] handle=%08x bytes=%08x\n", s,
        a, p + 4);
    EXPECT_EQ(err, want);
}

TEST_F(JObjects, ArrayTraceLines) {
    uint32_t a = jni("NewByteArray", 600);
    uint8_t* p = static_cast<uint8_t*>(obj_at(a)->p);
    // Values wrap at 256, giving a pattern that is easy to follow in the dumps: element 3 is 21,
    // or 15 in hex, and element 12 is 84, or 54.
    for (int i = 0; i < 600; i++) p[i] = uint8_t(i * 7);
    p[0] = 0xAB, p[1] = 0x49, p[2] = 0x4D;
    std::vector<uint8_t> buf(600);
    char want[400];

    {
        ScopedEnv io("CV_IO_AUDIT", "1");
        testing::internal::CaptureStderr();
        jni("GetByteArrayRegion", a, 0, 512, stack_words({gaddr(buf.data())}));
        std::string err = testing::internal::GetCapturedStderr();
        std::snprintf(want, sizeof want, "array=%08x offset=0 length=512 dest=%08x hash=%08x\n", a,
                      gaddr(buf.data()), fnv1a(p, 512));
        // The thread id varies between runs, so the prefix and the part after the id are matched
        // separately.
        EXPECT_EQ(err.rfind("[JNI_IO_COPY] tid=", 0), 0u) << err;
        EXPECT_NE(err.find(want), std::string::npos) << err;
    }
    {
        ScopedEnv trace("CV_ASSET_TRACE", "1");
        testing::internal::CaptureStderr();
        // This call must precede the set below, which overwrites the start of the array. The
        // expected head still begins with ab, while after the set it would begin with 49.
        jni("GetByteArrayElements", a, 0);
        // Besides producing its own trace line, this fills buf with elements 1 to 12. The set that
        // follows therefore logs the same bytes, but at offset 0.
        jni("GetByteArrayRegion", a, 1, 12, stack_words({gaddr(buf.data())}));
        jni("SetByteArrayRegion", a, 0, 12, stack_words({gaddr(buf.data())}));
        // Offset 1 and length 2 are within the array, so this call is refused for its element
        // size. The next one has a null buffer too.
        jni("GetIntArrayRegion", a, 1, 2, stack_words({gaddr(buf.data())}));
        jni("SetIntArrayRegion", a, 1, 2, stack_words({0}));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("off=1 bytes=49 4d 15 1c 23 2a 31 38 3f 46 4d 54 \n"), std::string::npos) << err;
        EXPECT_NE(err.find("off=0 bytes=49 4d 15 1c 23 2a 31 38 3f 46 4d 54 \n"), std::string::npos) << err;
        EXPECT_NE(err.find("[JNI_12_BYTE_SET] tid="), std::string::npos) << err;
        EXPECT_NE(err.find("[JNI_M3G_ARRAY_ELEMENTS] tid="), std::string::npos) << err;
        EXPECT_NE(err.find("size=600 head=ab 49 4d 15 1c 23 2a 31 38 3f 46 4d \n"), std::string::npos) << err;
        std::snprintf(
            want, sizeof want,
            "[JNI_ARRAY_REGION_BAD] method=JNI:GetIntArrayRegion handle=%08x offset=1 len=2 buffer=%08x\n"
            "[JNI_ARRAY_REGION_SET_BAD] method=JNI:SetIntArrayRegion handle=%08x offset=1 len=2 "
            "arraylen=600 buffer=00000000\n",
            a, gaddr(buf.data()), a);
        // Both refusals are searched for as one string, so their lines must be adjacent and in
        // call order.
        EXPECT_NE(err.find(want), std::string::npos) << err;
    }
    // The two refused calls left the exception pending.
    g_exception = 0;
}

// ---- monitors ----

TEST_F(JObjects, MonitorsAreRecursiveAndExclusive) {
    uint32_t o = new_obj(K_OBJECT, "x/Lockable", nullptr, 0);
    EXPECT_EQ(jint(jni("MonitorEnter", o)), 0);
    // Entering again on the owning thread must return at once, and each enter needs its own exit
    // before another thread gets in.
    EXPECT_EQ(jint(jni("MonitorEnter", o)), 0);

    std::atomic<bool> entered{false};
    std::thread other([&] {
        jni("MonitorEnter", o);
        entered = true;
        jni("MonitorExit", o);
    });
    EXPECT_EQ(jint(jni("MonitorExit", o)), 0);
    // The pause gives the other thread time to enter wrongly. If that thread starts late the check
    // still holds, so a slow machine cannot cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered);  // still held once
    EXPECT_EQ(jint(jni("MonitorExit", o)), 0);
    // The join returns once the second exit has let the other thread through; a monitor still held
    // would hang the test here.
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(g_exception, 0u);
}

// Misuse is reported twice over, by the result -1 and by the exception flag of the calling thread.
// It covers an exit without any enter, an enter on a bad handle, and an exit by a thread that is
// not the owner.
TEST_F(JObjects, MonitorMisuseFails) {
    uint32_t never = new_obj(K_OBJECT, "x/Never", nullptr, 0);
    EXPECT_EQ(jint(jni("MonitorExit", never)), -1);
    EXPECT_EQ(g_exception, 1u);
    g_exception = 0;
    EXPECT_EQ(jint(jni("MonitorEnter", 0x10004)), -1);
    EXPECT_EQ(g_exception, 1u);

    // Exit on a thread that does not hold the monitor.
    uint32_t o = new_obj(K_OBJECT, "x/Held", nullptr, 0);
    jni("MonitorEnter", o);
    int32_t r = 0;
    uint32_t exc = 0;
    std::thread([&] {
        r = jint(jni("MonitorExit", o));
        // The flag belongs to the thread that made the call, so it is copied out here; the main
        // thread's own flag would say nothing about this exit.
        exc = g_exception;
    }).join();
    EXPECT_EQ(r, -1);
    EXPECT_EQ(exc, 1u);
    // The refused exit did not disturb the owner's hold, which is released here.
    jni("MonitorExit", o);
}

TEST_F(JObjects, MonitorAuditLines) {
    ScopedEnv io("CV_IO_AUDIT", "1");
    uint32_t o = new_obj(K_OBJECT, "x/Audited", nullptr, 0);
    std::string err;
    // The line limit is counted per thread, and a new thread starts with the full allowance
    // however many lines earlier tests have logged.
    std::thread([&] {
        testing::internal::CaptureStderr();
        jni("MonitorEnter", o);
        jni("MonitorExit", o);
        jni("MonitorExit", new_obj(K_OBJECT, "x/NoMonitor", nullptr, 0));
        // These 400 calls and the three before them would make 403 lines, well over the limit.
        for (int i = 0; i < 200; i++) jni("MonitorEnter", o), jni("MonitorExit", o);
        err = testing::internal::GetCapturedStderr();
    }).join();
    char want[200];
    std::snprintf(want, sizeof want, "method=JNI:MonitorEnter object=%08x result=0\n", o);
    EXPECT_NE(err.find(want), std::string::npos) << err;
    EXPECT_NE(err.find("method=JNI:MonitorExit object="), std::string::npos);
    // The audit line shows 1 for this failure, while the caller of MonitorExit gets -1.
    EXPECT_NE(err.find("result=1\n"), std::string::npos);  // exit without a monitor
    size_t lines = 0;
    for (char ch : err) lines += ch == '\n';
    EXPECT_EQ(lines, 128u);  // per thread
}

}  // namespace

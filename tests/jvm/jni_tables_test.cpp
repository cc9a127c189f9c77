// The JNIEnv and JavaVM function tables: which handler each slot reaches, and the handlers that
// need no object model.
#include <map>
#include <thread>

#include "jvm_test_util.h"

namespace {

using namespace jvmtest;

// Stubs sit four bytes apart, so a stub's distance from the region start divided by 4 indexes the
// parallel function and name arrays: an address 12 bytes in gives entry 3. The argument must be a
// stub address, as nothing checks the range.
fn_t slot_fn(uint32_t stub) { return g_stub_fns[(stub - g_stub_region) / 4]; }
const char* slot_name(uint32_t stub) { return g_stub_names[(stub - g_stub_region) / 4]; }

class JniTables : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_loaded();
        // An earlier test on this thread may have left an exception pending, so the flag starts at
        // zero.
        g_exception = 0;
    }
};

TEST_F(JniTables, SlotsByIndexReachTheirHandlers) {
    // The samples sit mostly at the ends of runs that share a handler, so a run shifted by one
    // slot shows up: 63 still reaches jni_call while 64 falls to jni_default.
    const struct {
        uint32_t index;
        fn_t fn;
    } cases[] = {
        {0, jni_default},
        {4, jni_GetVersion},
        {6, jni_FindClass},
        {15, jni_exc_check},
        {17, jni_exc_clear},
        {19, jni_noop},
        {20, jni_PopLocalFrame},
        {21, jni_ref},
        {28, jni_NewObject},
        {30, jni_NewObject},
        {31, jni_GetObjectClass},
        {33, jni_id},
        {34, jni_call},
        {61, jni_call},
        {63, jni_call},
        {64, jni_default},
        {93, jni_default},
        {94, jni_id},
        {100, jni_default},
        {143, jni_call},
        {163, jni_NewString},
        {170, jni_noop},
        {172, jni_NewObjectArray},
        {173, jni_GetObjectArrayElement},
        {175, jni_NewArray},
        {182, jni_NewArray},
        {183, jni_ArrayElements},
        {191, jni_noop},
        {198, jni_noop},
        {199, jni_ArrayRegionGet},
        {207, jni_ArrayRegionSet},
        {215, jni_RegisterNatives},
        {216, jni_default},
        {217, jni_monitor},
        {218, jni_monitor},
        {219, jni_GetJavaVM},
        {222, jni_GetPrimitiveArrayCritical},
        {223, jni_ReleasePrimitiveArrayCritical},
        {226, jni_ref},
        {228, jni_exc_check},
        {232, jni_default},
    };
    for (const auto& c : cases) {
        uint32_t stub = jni_slot(c.index);
        EXPECT_EQ(slot_fn(stub), c.fn) << "slot " << c.index;
        EXPECT_EQ(std::string(slot_name(stub)), std::string("JNI:") + JNI_NAMES[c.index]);
    }
    // The loop compares stub names with JNI_NAMES itself, so a shifted name list would pass there.
    // These two fixed names pin the list to its indices.
    EXPECT_STREQ(JNI_NAMES[4], "GetVersion");
    EXPECT_STREQ(JNI_NAMES[232], "GetObjectRefType");
    EXPECT_EQ(g_env_obj[1], 0u);
    EXPECT_EQ(g_vm_obj[1], 0u);

    // How many functions each handler serves.
    std::map<fn_t, int> served;
    // The tally covers the slots the samples skip. Slots 175 and 182 are checked above as the ends
    // of a run, and a count of 8 means the whole run reaches jni_NewArray.
    for (uint32_t i = 0; i < JNI_N; i++) served[slot_fn(jni_slot(i))]++;
    EXPECT_EQ(served[jni_default], 93);
    EXPECT_EQ(served[jni_call], 60);
    EXPECT_EQ(served[jni_noop], 14);
    EXPECT_EQ(served[jni_NewArray], 8);
    EXPECT_EQ(served[jni_ArrayElements], 8);
    EXPECT_EQ(served[jni_ArrayRegionGet], 8);
    EXPECT_EQ(served[jni_ArrayRegionSet], 8);
    EXPECT_EQ(served[jni_NewObject], 3);
    EXPECT_EQ(served[jni_id], 4);
}

TEST_F(JniTables, CallsThroughTheTableReachTheHandler) {
    // 65542 is 0x10006, the value of JNI_VERSION_1_6.
    EXPECT_EQ(jni("GetVersion"), 65542u);
    uint32_t name = gaddr("com/qx/nimbus/MainActivity");
    uint64_t cls = jni("FindClass", name);
    EXPECT_EQ(cls, class_handle("com/qx/nimbus/MainActivity"));
    // g_stub_idx holds the index of the stub called last, so FindClass has to stay the last call
    // through a table before this check.
    EXPECT_EQ(g_stub_idx, (jni_slot(6) - g_stub_region) / 4);
}

TEST_F(JniTables, JavaVmSlotsGiveTheOneEnvironment) {
    // These slots store the environment's address through the out pointer and return 0 as success.
    // Starting from zero, a handler that wrote nothing would fail the second check.
    for (uint32_t slot : {4u, 6u, 7u}) {
        uint32_t out = 0;
        EXPECT_EQ(call_ind(jvm_slot(slot), gaddr(g_vm_obj), gaddr(&out), 0x10006), 0u) << slot;
        EXPECT_EQ(out, gaddr(g_env_obj)) << slot;
    }
    for (uint32_t slot : {0u, 1u, 2u, 3u, 5u}) {
        // A non-zero pattern shows that these slots leave the out argument alone, which a zero
        // could not distinguish from a cleared pointer.
        uint32_t out = 0x5A5A5A5A;
        EXPECT_EQ(call_ind(jvm_slot(slot), gaddr(g_vm_obj), gaddr(&out)), 0u) << slot;
        EXPECT_EQ(out, 0x5A5A5A5Au) << slot;
    }
    EXPECT_STREQ(slot_name(jvm_slot(5)), "JVM:DetachCurrentThread");
    EXPECT_STREQ(slot_name(jvm_slot(7)), "JVM:AttachCurrentThreadAsDaemon");

    uint32_t vm = 0;
    EXPECT_EQ(jni("GetJavaVM", gaddr(&vm)), 0u);
    EXPECT_EQ(vm, gaddr(g_vm_obj));
}

// Making a reference returns the handle it was given, and deleting one frees nothing. The text is
// read last to show that the string outlives both deletes.
TEST_F(JniTables, ReferencesAreTheHandlesThemselves) {
    uint32_t s = new_string("kept");
    EXPECT_EQ(jni("NewGlobalRef", s), s);
    EXPECT_EQ(jni("NewLocalRef", s), s);
    EXPECT_EQ(jni("NewWeakGlobalRef", s), s);
    EXPECT_EQ(jni("DeleteGlobalRef", s), 0u);
    EXPECT_EQ(jni("DeleteLocalRef", s), 0u);
    EXPECT_EQ(jni("PopLocalFrame", s), s);
    EXPECT_EQ(text_of(s), "kept");
}

TEST_F(JniTables, PendingExceptionIsPerThreadUntilCleared) {
    EXPECT_EQ(jni("ExceptionCheck"), 0u);
    g_exception = 1;
    EXPECT_EQ(jni("ExceptionCheck"), 1u);
    EXPECT_EQ(jni("ExceptionOccurred"), 1u);
    // The start value 7 is neither answer of ExceptionCheck, so the 0 seen after the join must
    // come from the other thread's call.
    uint64_t other = 7;
    std::thread([&] { other = jni("ExceptionCheck"); }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(jni("ExceptionClear"), 0u);
    EXPECT_EQ(jni("ExceptionOccurred"), 0u);
}

TEST_F(JniTables, RegisterNativesCountsTheMethods) {
    // g_natives is a running total that other tests may have raised, so the check is on the
    // difference. The method table pointer is 0, so the 5 comes from the count argument alone.
    uint32_t before = g_natives;
    EXPECT_EQ(jni("RegisterNatives", class_handle("a/B"), 0, 5), 0u);
    EXPECT_EQ(g_natives, before + 5);
}

// The second call has different arguments yet adds no line, so the report does not depend on them.
// An earlier GetIntField call in the same process could use up the report and break this test.
TEST_F(JniTables, UnimplementedFunctionIsReportedOnce) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(jni("GetIntField", 0x10000, 0x1234, 7), 0u);
    EXPECT_EQ(jni("GetIntField", 0x10008, 0x5678, 9), 0u);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[JNI_UNIMPLEMENTED_REAL] method=JNI:GetIntField arg1=00010000 arg2=00001234 arg3=00000007\n");
}

TEST_F(JniTables, EveryCallIsTracedUnderItsJniName) {
    cvtest::TempDir dir;
    std::string path = dir.file("trace");
    trace_open(path.c_str());
    jni("GetVersion");
    jni("ExceptionCheck");
    uint32_t env = 0;
    call_ind(jvm_slot(6), gaddr(g_vm_obj), gaddr(&env));
    // Closing flushes the buffered lines before the file is read. Clearing trace_f afterwards
    // keeps later calls from writing to a closed stream.
    std::fclose(trace_f);
    trace_f = nullptr;
    EXPECT_EQ(cvtest::read_text(path), "JNI:GetVersion\nJNI:ExceptionCheck\nJVM:GetEnv\n");
}

}  // namespace

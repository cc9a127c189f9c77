// Guest data declared by translated code: host-resident tables, data at fixed guest addresses,
// exports and initialisers, as they reach the guest image through the stand-in library.
#include "guest_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "protos.h"
#include "standin.h"
#include "test_support.h"

namespace {

GUEST_TABLE(test_vtable, f_00035f28, 7, f_000360e0);
GUEST_WORDS_AT(0x00500000, f_000360e0, 0x12345678, f_00036920);
GUEST_BYTES_AT(0x00500010, "fixed text");
GUEST_EXPORT("Java_test_Guest_native", f_00036944);
GUEST_INIT(f_0003696c);

TEST(GuestData, HostTablesHoldCodeAddressesOnceTheImageIsMapped) {
    testing::internal::CaptureStdout();
    cvtest::load_standin();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(test_vtable[0], g_base + 0x35f28);
    EXPECT_EQ(test_vtable[1], 7u);
    EXPECT_EQ(test_vtable[2], g_base + 0x360e0);

    // An object whose first word is the table: virtual calls reach the listed functions.
    uint32_t object[2] = {gaddr(test_vtable), 0};
    EXPECT_EQ(vcall(gaddr(object), 0, 3), gaddr(object) / 3);
    EXPECT_EQ(vcall(gaddr(object), 2, 10), gaddr(object) % 10);
}

TEST(GuestData, DeclaredDataExportsAndInitialisersReachTheImage) {
    cvtest::TempDir dir;
    std::string lib = dir.file("lib.so");
    cvtest::write_bytes(lib, build_standin_image());
    testing::internal::CaptureStdout();
    cvtest::load_file(lib);
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(ref<uint32_t>(img(0x500000)), g_base + 0x360e0);
    EXPECT_EQ(ref<uint32_t>(img(0x500004)), 0x12345678u);
    EXPECT_EQ(ref<uint32_t>(img(0x500008)), g_base + 0x36920);
    EXPECT_STREQ(ptr<char>(img(0x500010)), "fixed text");
    EXPECT_EQ(call_ind(ref<uint32_t>(img(0x500000)), 10, 4), 2u);

    EXPECT_EQ(find_export("Java_test_Guest_native"), g_base + 0x36944);
    bool found = false;
    for (uint32_t i = 0; i < n_init; i++) found |= init_fns[i] == g_base + 0x3696c;
    EXPECT_TRUE(found);
}

TEST(GuestData, StandInBindsEveryImportToItsOwnSlot) {
    testing::internal::CaptureStdout();
    cvtest::load_standin();
    testing::internal::GetCapturedStdout();
    ASSERT_GE(nstubs, IMPTAB_N);  // the imports come first, in relocation order
    for (uint32_t i = 0; i < IMPTAB_N; i++) {
        EXPECT_STREQ(g_stub_names[i], IMPTAB[i].name);
        EXPECT_EQ(g_stub_fns[i], IMPTAB[i].fn);
    }
    EXPECT_EQ(onload_addr, g_base + 0x27ec78);
}

// A run that stops exits while other guest threads may still run translated code, which looks up
// function addresses: the lookup still answers in exit handlers that run after the static objects
// made before them are gone. (The handler is registered before the lookup's first use.)
TEST(GuestData, FunctionAddressesAreStillFoundDuringExit) {
    const cvtest::RunResult r = cvtest::run_in_child([] {
        std::atexit([] {
            std::printf("address=%#x\n", guest_addr_of(f_000360e0));
            std::fflush(stdout);
        });
        if (guest_addr_of(f_00035f28) != 0x35f28) std::printf("wrong address\n");
        std::exit(0);
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "address=0x360e0\n") << r.err;
}

}  // namespace

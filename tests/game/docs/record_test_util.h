// Helpers of the record package tests: guest strings, loading a package written by the package
// writer through the chunk-file loader, and running a check in a child process that is skipped
// while a function it needs from elsewhere is not translated yet.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "../render/memory_file_provider.h"
#include "../system/platform_test_util.h"
#include "game/docs/record_types.h"
#include "test_support.h"
#include "tools/record_package_writer.h"

namespace rectest {

using ptest::sp;

// Guest WStrings over host texts; each lives as long as the holder.
struct Keys {
    std::deque<std::u16string> texts;
    std::deque<WString> strings;
    u32 operator()(const std::u16string& t) {
        texts.push_back(t);
        const u32 b = gaddr(texts.back().data());
        strings.push_back({b, b + 2 * u32(t.size()), b + 2 * u32(t.size()) + 2, {0, 0}});
        return gaddr(&strings.back());
    }
};

inline std::u16string wide(const WString& s) {
    return std::u16string(ptr<char16_t>(s.begin), wstring_length(s));
}

// Loads package bytes: the file, by its path in the file-system service, through the chunk-file
// loader, then the package from its root.
inline SharedPtr load(const cvtest::TempDir& dir, const recpack::Bytes& bytes) {
    cvtest::write_bytes(dir.file("package.rpk"), bytes);
    const std::string path = memfiles::mount(dir.path(), sp()) + "/package.rpk";
    std::u16string wpath(path.begin(), path.end());
    WString p{};
    f_00348210(gaddr(&p.alloc), 0, 0, 0, sp());
    f_0003dbb0(gaddr(&p), gaddr(wpath.data()), gaddr(wpath.data() + wpath.size()), 0, sp());
    SharedPtr root{0, 0}, package{0, 0};
    f_0034d240(gaddr(&root), gaddr(&p), 0, 0, sp());
    f_00048dc4(gaddr(&p), 0, 0, 0, sp());
    if (root.obj) f_00343394(gaddr(&package), gaddr(&root), 0, 0, sp());
    shared_release(root, sp());
    return package;
}

// Runs `body` in a child, which must end normally and print `expected`.
// The arguments after `expected` are those of cvtest::run_in_child (the body, a timeout).
#define REC_CHILD(expected, ...)                                        \
    do {                                                                \
        const cvtest::RunResult r_ = cvtest::run_in_child(__VA_ARGS__); \
        EXPECT_EQ(cvtest::untranslated_stop(r_), "");                   \
        ASSERT_EQ(r_.status, 0) << r_.err;                              \
        EXPECT_EQ(r_.out, expected);                                    \
    } while (0)

}  // namespace rectest

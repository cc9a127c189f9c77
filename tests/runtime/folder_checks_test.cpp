// The start's check of the save folder's path: the game never sees the path (it names the folder
// by a name of its own), so any bytes serve: UTF-8 sequences of each length up to the bounds of
// their ranges, and bytes that are no UTF-8 text alike (an overlong form, a surrogate, a value past
// U+10FFFF, a stray or a missing continuation byte, a byte no sequence begins with).
#include "folder_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

TEST(FolderChecks, ASaveFolderPathOfAnyBytesIsTaken) {
    cvtest::TempDir dir;
    const struct {
        const char* name;
        const char* text;  // the end of the folder's name
    } cases[] = {
        {"U+0080, the first of two bytes", "\xC2\x80"},
        {"U+07FF, the last of two bytes", "\xDF\xBF"},
        {"U+0800, the first of three bytes", "\xE0\xA0\x80"},
        {"U+D7FF, below the surrogates", "\xED\x9F\xBF"},
        {"U+E000, above the surrogates", "\xEE\x80\x80"},
        {"U+FFFF, the last of three bytes", "\xEF\xBF\xBF"},
        {"U+10000, the first of four bytes", "\xF0\x90\x80\x80"},
        {"U+10FFFF, the last of all", "\xF4\x8F\xBF\xBF"},
        {
            "text of every length",
            "Sauvegardes \xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
        },
        {"U+007F in two bytes", "a\xC1\xBF"},
        {"U+07FF in three bytes", "ab\xE0\x9F\xBF"},
        {"U+FFFF in four bytes", "\xF0\x8F\xBF\xBF"},
        {"the first surrogate", "x\xED\xA0\x80"},
        {"the last surrogate", "\xED\xBF\xBF"},
        {"U+110000", "\xF4\x90\x80\x80"},
        {"a stray continuation byte", "\xC3\xA9\x80"},
        {"a sequence cut short", "z\xE2\x82"},
        {"a sequence cut by another", "\xE2\x82\xC3\xA9"},
        {"a byte no sequence begins with", "\xF8\x88\x80\x80\x80"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::to_string(n++) + "-") + c.text;
        EXPECT_EQ(save_folder_error(path.c_str()), "");
    }
}

}  // namespace

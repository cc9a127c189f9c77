// The start's check of the save folder's path as text: every UTF-8 sequence of each length is
// taken, up to the bounds of its range, and a path whose bytes are not UTF-8 text (an overlong
// form, a surrogate, a value past U+10FFFF, a stray or a missing continuation byte, a byte no
// sequence begins with) is refused with the byte and its offset.
#include "folder_checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "test_support.h"

namespace {

TEST(FolderChecks, ASaveFolderPathIsTakenAsUtf8TextAndRefusedOtherwise) {
    cvtest::TempDir dir;
    const struct {
        const char* name;
        const char* text;  // the end of the folder's name
        int bad_at;        // the offset of the refused byte in `text`, -1 when it is taken
    } cases[] = {
        {"U+0080, the first of two bytes", "\xC2\x80", -1},
        {"U+07FF, the last of two bytes", "\xDF\xBF", -1},
        {"U+0800, the first of three bytes", "\xE0\xA0\x80", -1},
        {"U+D7FF, below the surrogates", "\xED\x9F\xBF", -1},
        {"U+E000, above the surrogates", "\xEE\x80\x80", -1},
        {"U+FFFF, the last of three bytes", "\xEF\xBF\xBF", -1},
        {"U+10000, the first of four bytes", "\xF0\x90\x80\x80", -1},
        {"U+10FFFF, the last of all", "\xF4\x8F\xBF\xBF", -1},
        {"text of every length", "Sauvegardes \xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
         -1},
        {"U+007F in two bytes", "a\xC1\xBF", 1},
        {"U+07FF in three bytes", "ab\xE0\x9F\xBF", 2},
        {"U+FFFF in four bytes", "\xF0\x8F\xBF\xBF", 0},
        {"the first surrogate", "x\xED\xA0\x80", 1},
        {"the last surrogate", "\xED\xBF\xBF", 0},
        {"U+110000", "\xF4\x90\x80\x80", 0},
        {"a stray continuation byte", "\xC3\xA9\x80", 2},
        {"a sequence cut short", "z\xE2\x82", 1},
        {"a sequence cut by another", "\xE2\x82\xC3\xA9", 0},
        {"a byte no sequence begins with", "\xF8\x88\x80\x80\x80", 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string head = dir.file(std::to_string(n++) + "-");
        const std::string path = head + c.text;
        std::string want;
        if (c.bad_at >= 0) {
            char at[80];
            std::snprintf(at, sizeof at, "byte 0x%02x at offset %zu",
                          unsigned(static_cast<unsigned char>(c.text[c.bad_at])), head.size() + c.bad_at);
            want = "save folder (CV_DATA) " + path + ": its path is not UTF-8 text (" + at +
                   "): the game would keep its files elsewhere";
        }
        EXPECT_EQ(save_folder_error(path.c_str()), want);
    }
}

}  // namespace

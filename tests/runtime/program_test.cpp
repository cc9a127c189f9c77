// cvpc_native as a whole process: start-up lines, statuses and the loader's fatal reports.
#include <gtest/gtest.h>

#include <regex>

#include "test_support.h"

namespace {

TEST(Program, RunsTheStandInLibrary) {
    cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH, "ignored-extra-argument"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::regex loaded(std::string("^loaded ") + CV_STANDIN_PATH +
                      " at 0x[0-9a-f]+ \\([0-9]+ KB\\), [0-9]+ translated functions, 390 imports\n");
    EXPECT_TRUE(std::regex_search(r.out, loaded)) << r.out;
    EXPECT_NE(r.out.find("initializers completed\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("JNI_OnLoad returned 0x10004\n"), std::string::npos) << r.out;
}

TEST(Program, StartUpFailures) {
    cvtest::TempDir dir;
    std::string text = dir.file("text.so"), unknown = dir.file("unknown.so"), noload = dir.file("noload.so");
    {
        std::FILE* f = std::fopen(text.c_str(), "w");
        std::fputs("this is not a library\n", f);
        std::fclose(f);
        elfw::ElfBuilder b;
        b.add_rel(0x414000, elfw::R_ARM_JUMP_SLOT, b.undefined_symbol("dlopen"), true);
        cvtest::write_bytes(unknown, b.build());
        elfw::ElfBuilder c;
        c.put32(0x414000, 0);
        cvtest::write_bytes(noload, c.build());
    }
    struct {
        std::string lib;
        int status;
        std::string err;
    } cases[] = {
        {dir.file("missing.so"), 2, dir.file("missing.so") + ": No such file or directory\n"},
        {text, 2, "not an ARM ELF\n"},
        {unknown, 2, "!! no shim entry for import dlopen\n"},
        {noload, 3, "!! call_ind: bad target 0\n"},  // no JNI_OnLoad
    };
    for (auto& c : cases) {
        cvtest::RunResult r = cvtest::run_program({c.lib});
        EXPECT_EQ(r.status, c.status) << c.lib;
        EXPECT_EQ(r.err, c.err) << c.lib;
    }
}

TEST(Program, DefaultLibraryPathIsInTheWorkingDirectory) {
    std::string standin = CV_STANDIN_PATH;
    std::string build_dir = standin.substr(0, standin.rfind('/'));
    cvtest::RunResult r = cvtest::run_program({}, {}, 60, build_dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("loaded libCorvane.so at "), std::string::npos) << r.out;
}

}  // namespace

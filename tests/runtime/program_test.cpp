// cvpc_native as a whole process: start-up lines, statuses and the loader's fatal reports.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>

#include "background.h"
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
    // The last line says how the run ended.
    const std::string last = "run ended normally after 0 frames (exit status 0)\n";
    EXPECT_EQ(r.out.size() >= last.size() ? r.out.substr(r.out.size() - last.size()) : r.out, last);
}

// The library path goes on the first line of a load failure, the loader's own text on the next.
TEST(Program, StartUpFailures) {
    cvtest::TempDir dir;
    std::string text = dir.file("text.so"), unknown = dir.file("unknown.so");
    {
        std::FILE* f = std::fopen(text.c_str(), "w");
        std::fputs("this is not a library\n", f);
        std::fclose(f);
        elfw::ElfBuilder b;
        b.add_rel(0x414000, elfw::R_ARM_JUMP_SLOT, b.undefined_symbol("dlopen"), true);
        cvtest::write_bytes(unknown, b.build());
    }
    const std::string missing = dir.file("missing.so");
    struct {
        std::string lib, err;
    } cases[] = {
        {missing, missing + ": No such file or directory\n"},
        {text, "not an ARM ELF\n"},
        {unknown, "!! no shim entry for import dlopen\n"},
    };
    for (auto& c : cases) {
        cvtest::RunResult r = cvtest::run_program({c.lib});
        EXPECT_EQ(r.status, 2) << c.lib;
        EXPECT_EQ(r.err, "!! " + c.lib + ": cannot be loaded\n" + c.err) << c.lib;
    }
}

// Libraries that load but whose start-up reaches no function where the library says one is (no
// JNI_OnLoad, an initialiser or JNI_OnLoad at an address that starts none) end the run at that
// call with the bad-target report and status 3; a library without initialisers says so on it.
// A native nobody calls may be anywhere; relocations of unhandled types leave their words and the
// start-up runs.
TEST(Program, LibrariesWhoseStartUpCallsNoFunctionEndAtThatCall) {
    constexpr uint32_t DATA = 0x414000, NOT_A_FUNCTION = 0x414100;
    constexpr uint32_t A_FUNCTION = 0x36920;  // a run-time routine every build has
    cvtest::TempDir dir;
    auto library = [&](const std::string& name, const std::function<void(elfw::ElfBuilder&)>& edit) {
        elfw::ElfBuilder b(DATA);
        b.put32(DATA, 0);
        b.set_mem_end(NOT_A_FUNCTION + 0x100);
        edit(b);
        std::string path = dir.file(name);
        cvtest::write_bytes(path, b.build());
        return path;
    };
    const std::string note = " (no initialisers were run: the library has none)";
    struct {
        std::string lib;
        int status;
        std::string out, err;  // a line of the output; the error's end
    } cases[] = {
        {library("no-onload.so", [](auto&) {}), 3, "no export JNI_OnLoad\n",
         "!! call_ind: bad target 0" + note + "\n"},
        {library("no-onload-with-init.so", [](auto& b) { b.add_init(A_FUNCTION); }), 3,
         "1/1 initializers completed\nno export JNI_OnLoad\n", "!! call_ind: bad target 0\n"},
        {library("onload.so", [](auto& b) { b.define_symbol("JNI_OnLoad", NOT_A_FUNCTION); }), 3,
         "0/0 initializers completed\n", note + "\n"},
        {library("init.so",
                 [](auto& b) {
                     b.define_symbol("JNI_OnLoad", A_FUNCTION);
                     b.add_init(A_FUNCTION);
                     b.add_init(NOT_A_FUNCTION);
                 }),
         3, "loaded ", "!! call_ind: bad target 0x"},
        {library("native.so",
                 [](auto& b) {
                     b.define_symbol("JNI_OnLoad", A_FUNCTION);
                     b.define_symbol("Java_com_qx_nimbus_Example_NativeAtZero", 0);
                 }),
         0, "JNI_OnLoad returned ", ""},
        {library("reloc.so",
                 [](auto& b) {
                     b.define_symbol("JNI_OnLoad", A_FUNCTION);
                     b.add_init(A_FUNCTION);
                     b.add_rel(DATA, 20, b.undefined_symbol("free"));
                     b.add_rel(DATA + 4, 3, b.undefined_symbol("free"), true);
                 }),
         0, "1/1 initializers completed\nJNI_OnLoad returned ",
         "!! unhandled reloc 20\n!! unhandled reloc 3\n"},
    };
    for (auto& c : cases) {
        cvtest::RunResult r = cvtest::run_program({c.lib}, {}, 30);
        EXPECT_EQ(r.status, c.status) << c.lib << "\n" << r.err;
        EXPECT_NE(r.out.find("loaded " + c.lib + " at "), std::string::npos) << c.lib << "\n" << r.out;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << c.lib << "\n" << r.out;
        EXPECT_GE(r.err.size(), c.err.size()) << c.lib << "\n" << r.err;
        if (c.status == 3) {
            // The fault's line is the last one.
            const size_t last = r.err.rfind('\n', r.err.size() - 2);
            const std::string line = r.err.substr(last == std::string::npos ? 0 : last + 1);
            EXPECT_NE(line.find(c.err), std::string::npos) << c.lib << "\n" << r.err;
            EXPECT_EQ(line.rfind("!! call_ind: bad target ", 0), 0u) << c.lib << "\n" << r.err;
        } else {
            EXPECT_EQ(r.err, c.err) << c.lib;
        }
    }
}

// Library files the loader cannot read: the file, then why, before anything of the library runs.
TEST(Program, DamagedLibraryFilesAreNamedWithTheirFault) {
    cvtest::TempDir dir;
    const std::string empty = dir.file("empty.so"), folder = dir.file("folder.so"),
                      pipe = dir.file("pipe.so");
    cvtest::write_bytes(empty, {});
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    struct {
        std::string lib, fault;
    } cases[] = {
        {folder, "!! it is a directory, not a library file"},
        {pipe, "!! it is a named pipe, not a library file"},
        {empty, "not an ARM ELF"},
    };
    for (auto& c : cases) {
        cvtest::RunResult r = cvtest::run_program({c.lib}, {}, 30);
        EXPECT_EQ(r.status, 2) << c.lib << "\n" << r.err;
        EXPECT_EQ(r.err, "!! " + c.lib + ": cannot be loaded\n" + c.fault + "\n") << c.lib;
        EXPECT_EQ(r.out.find("initializers completed"), std::string::npos) << c.lib << ": an initialiser ran";
    }
}

// No argument: the library of the working directory, or when there is none the usage text;
// --help gives the usage text and ends well.
TEST(Program, UsageTextNamesTheLibraryAndTheMainVariables) {
    cvtest::TempDir empty;
    cvtest::RunResult none = cvtest::run_program({}, {}, 30, empty.path());
    EXPECT_EQ(none.status, 2);
    cvtest::RunResult help = cvtest::run_program({"--help"}, {}, 30, empty.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const std::string& text : {none.err, help.out}) {
        EXPECT_EQ(text.rfind("usage: cvpc_native [--help | --version] [LIBRARY]\n", 0), 0u) << text;
        for (const char* var : {"CV_STEPS", "CV_FRAMES", "CV_ASSETS", "CV_DATA", "CV_WINDOW", "CV_CLICKS"})
            EXPECT_NE(text.find(var), std::string::npos) << var;
    }
    EXPECT_NE(none.err.find("\n!! no library given, and no libCorvane.so in the working directory\n"),
              std::string::npos)
        << none.err;
    EXPECT_EQ(none.out.find("loaded "), std::string::npos);
}

// Options anywhere on the line are options: --help and --version answer and end well, any other
// is refused with the usage; "--" ends the options.
TEST(Program, OptionsAreAnsweredOrRefused) {
    struct {
        std::vector<std::string> args;
        int status;
        std::string out, err_last;  // the beginning of standard output; the last line of standard error
    } cases[] = {
        {{"--version"}, 0, "cvpc_native 0.1.0\n", ""},
        {{CV_STANDIN_PATH, "--help"}, 0, "usage: cvpc_native", ""},
        {{"--foo"}, 2, "", "!! --foo: unknown option (the options are --help and --version)\n"},
        {{CV_STANDIN_PATH, "-x"}, 2, "", "!! -x: unknown option (the options are --help and --version)\n"},
        {{"--", "--odd.so"}, 2, "", "--odd.so: No such file or directory\n"},
    };
    for (auto& c : cases) {
        cvtest::RunResult r = cvtest::run_program(c.args, {}, 30);
        const std::string line = c.args.back();
        EXPECT_EQ(r.status, c.status) << line << "\n" << r.err;
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << line << "\n" << r.out;
        EXPECT_EQ(r.out.find("loaded "), std::string::npos) << line;
        if (c.err_last.empty()) {
            EXPECT_EQ(r.err, "") << line;
        } else {
            EXPECT_EQ(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1), c.err_last) << r.err;
        }
    }
    // An unknown option comes with the usage.
    cvtest::RunResult r = cvtest::run_program({"--foo"}, {}, 30);
    EXPECT_EQ(r.err.rfind("usage: cvpc_native", 0), 0u) << r.err;
}

// A library that lacks a native the host calls on the way the steps go (the activity's create, its
// per-frame update, the touch screen's pointer event) is refused at the start, naming it.
TEST(Program, ALibraryWithoutANativeTheHostCallsIsRefused) {
    cvtest::TempDir dir;
    const std::string good = cvtest::read_text(CV_STANDIN_PATH);
    for (const std::string name : {"MainActivity_NativeOnCreate", "MainActivity_NativeOnUpdate",
                                   "TouchSurfaceAndroid_NativeOnPointerEvent"}) {
        std::string bytes = good;
        const std::string full = "Java_com_qx_nimbus_" + name;
        const size_t at = bytes.find(full + '\0');
        ASSERT_NE(at, std::string::npos) << full;
        bytes[at + full.size() - 1] = 'X';  // renamed
        const std::string lib = dir.file("renamed.so");
        cvtest::write_bytes(lib, std::vector<uint8_t>(bytes.begin(), bytes.end()));
        cvtest::RunResult r =
            cvtest::run_program({lib}, {"CV_STEPS=create,surface,frame", "CV_FRAMES=600"}, 60);
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.err, "!! " + lib + ": cannot be loaded\n!! no export " + full + "\n") << name;
        EXPECT_EQ(r.out.find(">> "), std::string::npos) << "a native ran: " << r.out;
    }
}

// A script variable that does not read ends the start-up, naming the variable and the entry.
TEST(Program, AScriptThatDoesNotReadEndsTheStartUp) {
    cvtest::RunResult r = cvtest::run_program({CV_STANDIN_PATH}, {"CV_CLICKS=7:640:360,9:abc:1"}, 30);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(
        r.err,
        "!! CV_CLICKS: cannot read the entry \"9:abc:1\" (each entry is frame:x:y, entries separated by "
        "',')\n");
    EXPECT_EQ(r.err.find("!! "), r.err.rfind("!! ")) << "one fatal line: " << r.err;
}

// Asset and save folders the game cannot use end a run with the create step before it starts,
// with one line naming the folder and what is wrong with it; a folder that is not the game's pack
// (one level too deep, another program's folder) is refused before any of its entries is linked
// into the save folder.
TEST(Program, UnusableAssetAndSaveFoldersEndTheStartUp) {
    cvtest::TempDir dir;
    const std::string assets = dir.file("assets"), data = dir.file("data"), file = dir.file("file"),
                      empty = dir.file("empty"), other = dir.file("other"), half = dir.file("half");
    cvtest::make_asset_folder(assets);
    cvtest::make_asset_folder(half);
    std::filesystem::remove_all(half + "/text_en");
    ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    cvtest::write_bytes(other + "/strings.doc", {1, 2, 3});
    cvtest::write_bytes(file, {1});
    const std::string not_a_pack =
        ": is not the game's asset pack: it has no level registry (data/levels.doc) and "
        "no text table (text_en/strings.doc)\n";
    struct {
        std::string assets, data, line;
    } cases[] = {
        {dir.file("missing"), data,
         "!! asset folder (CV_ASSETS) " + dir.file("missing") + ": does not exist\n"},
        {empty, data,
         "!! asset folder (CV_ASSETS) " + empty + ": is empty: it holds none of the game's files\n"},
        {file, data, "!! asset folder (CV_ASSETS) " + file + ": is not a folder\n"},
        {assets + "/data", data, "!! asset folder (CV_ASSETS) " + assets + "/data" + not_a_pack},
        {other, data, "!! asset folder (CV_ASSETS) " + other + not_a_pack},
        {"/etc", data, "!! asset folder (CV_ASSETS) /etc" + not_a_pack},
        {half, data,
         "!! asset folder (CV_ASSETS) " + half +
             ": is not the game's asset pack: it has no text table (text_en/strings.doc)\n"},
        {assets, file + "/saves",
         "!! save folder (CV_DATA) " + file + "/saves: cannot be made: a part of its path is a file\n"},
        {assets, dir.file("no/saves"),
         "!! save folder (CV_DATA) " + dir.file("no/saves") +
             ": cannot be made: its parent folder does not exist\n"},
        {assets, file, "!! save folder (CV_DATA) " + file + ": is not a folder\n"},
    };
    for (auto& c : cases) {
        cvtest::RunResult r = cvtest::run_program(
            {CV_STANDIN_PATH},
            {"CV_STEPS=create,surface,frame", "CV_ASSETS=" + c.assets, "CV_DATA=" + c.data}, 30);
        EXPECT_EQ(r.status, 2) << c.line;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find(">> Java_"), std::string::npos) << "the game was started: " << r.out;
        EXPECT_FALSE(std::filesystem::exists(data + "/files")) << "content was placed: " << c.line;
    }
}

// What a folder holds: each entry below it (links not followed) with its kind and a hash of its
// bytes or the text of its link.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    std::error_code e;
    for (auto it = fs::recursive_directory_iterator(dir, e); !e && it != fs::recursive_directory_iterator();
         it.increment(e)) {
        const fs::path& p = it->path();
        const fs::file_status st = fs::symlink_status(p);
        std::string what;
        if (fs::is_symlink(st)) {
            what = "link " + fs::read_symlink(p).string();
        } else if (fs::is_regular_file(st)) {
            uint32_t h = 2166136261u;
            for (char c : cvtest::read_text(p.string())) h = (h ^ uint8_t(c)) * 16777619u;
            what = "file " + std::to_string(h);
        } else {
            what = fs::is_directory(st) ? "folder" : "other";
        }
        out[p.string()] = what;
    }
    return out;
}

std::string parent_of(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// Save folders and packs the game cannot work with are refused at the start, before anything is
// written: status 2, one line naming the folder, the entry and why, and every file below the
// test's folder as it was (a refused path is not made either, nor one beside it).
TEST(Program, FoldersTheGameCannotUseAreRefusedAndLeftAsTheyWere) {
    cvtest::TempDir dir;
    const std::string assets = dir.file("assets"), data = dir.file("data"), other = dir.file("other");
    // Save folders whose paths the host's system calls cannot take with the files' names added
    // (they take paths under 4,096 bytes, the names add up to 64): one of 4,032 bytes, and one
    // longer than any, each in a folder that is there. (The game never sees the path: any shorter
    // one, of any bytes, serves.)
    std::string deep = dir.path(), deeper;
    while (deep.size() < 4032) deep += "/" + std::string(100, 'd');
    deep.resize(4032);
    deeper = deep + "/" + std::string(200, 'd');
    struct Case {
        const char* label;
        std::string data;
        std::function<void()> make;  // after the folders are made
        std::string line;
        const char* steps = "CV_STEPS=create,surface,frame";
    };
    const std::string save_line = "!! save folder (CV_DATA) " + data + ": ";
    const std::string pack_line = "!! asset folder (CV_ASSETS) " + assets + ": ";
    const std::vector<Case> cases = {
        {"files is a file", data, [&] { cvtest::write_bytes(data + "/files", {7}); },
         save_line + "its entry files is a file: the game keeps its saves in a folder of that name\n"},
        {"files is a named pipe", data, [&] { ASSERT_EQ(mkfifo((data + "/files").c_str(), 0644), 0); },
         save_line + "its entry files is a named pipe: the game keeps its saves in a folder of that name\n"},
        {"files is a link loop", data, [&] { ASSERT_EQ(symlink("files", (data + "/files").c_str()), 0); },
         save_line +
             "its entry files is a loop of symbolic links: the game keeps its saves in a folder of that "
             "name\n"},
        {"files leads nowhere", data, [&] { ASSERT_EQ(symlink("gone", (data + "/files").c_str()), 0); },
         save_line +
             "its entry files is a link to nothing (it names gone): the game keeps its saves in a folder "
             "of that name\n"},
        {"content is a file", data, [&] { cvtest::write_bytes(data + "/content", {7}); },
         save_line + "its entry content is a file: the program keeps its link to the asset folder under that "
                     "name, and replaces only its own link\n"},
        {"content is another folder", data, [&] { std::filesystem::create_directory(data + "/content"); },
         save_line +
             "its entry content is a folder: the program keeps its link to the asset folder under that "
             "name, and replaces only its own link\n"},
        {"content is a player's link to another folder", data,
         [&] {
             std::filesystem::create_directory(other);
             ASSERT_EQ(symlink(other.c_str(), (data + "/content").c_str()), 0);
         },
         save_line + "its entry content is a link to " + other +
             ", no asset folder of the game: the program keeps its link to the asset folder under that name, "
             "and replaces only its own link\n"},
        {"content is a player's relative link", data,
         [&] { ASSERT_EQ(symlink("mine", (data + "/content").c_str()), 0); },
         save_line + "its entry content is a link to mine, no asset folder of the game: the program keeps "
                     "its link to "
                     "the asset folder under that name, and replaces only its own link\n"},
        {"the save folder leads nowhere", other, [&] { ASSERT_EQ(symlink("gone", other.c_str()), 0); },
         "!! save folder (CV_DATA) " + other + ": is a link to nothing (it names gone)\n"},
        {"a path of 4,032 bytes", deep, [&] { std::filesystem::create_directories(parent_of(deep)); },
         "!! save folder (CV_DATA) " + deep +
             ": its path is too long: 4032 bytes, and the paths of the game's files in it must stay under "
             "4096 bytes\n"},
        {"a path longer than the host's", deeper,
         [&] { std::filesystem::create_directories(parent_of(deeper)); },
         "!! save folder (CV_DATA) " + deeper + ": its path is too long: " + std::to_string(deeper.size()) +
             " bytes, and the paths of the game's files in it must stay under 4096 bytes\n"},
        {"the level registry is a folder", data,
         [&] {
             std::filesystem::remove(assets + "/data/levels.doc");
             std::filesystem::create_directory(assets + "/data/levels.doc");
         },
         pack_line + "its level registry data/levels.doc is a folder, not a file\n"},
        {"the text table is a named pipe", data,
         [&] {
             std::filesystem::remove(assets + "/text_en/strings.doc");
             ASSERT_EQ(mkfifo((assets + "/text_en/strings.doc").c_str(), 0644), 0);
         },
         pack_line + "its text table text_en/strings.doc is a named pipe, not a file\n"},
        {"a step that is not one", data, [] {},
         "!! CV_STEPS: cannot read \"create,\\xffsurface\" (the start-up steps",
         "CV_STEPS=create,\xffsurface"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(assets);
        std::filesystem::remove_all(data);
        std::filesystem::remove_all(other);
        cvtest::make_asset_folder(assets);
        std::filesystem::create_directories(data);
        cvtest::write_bytes(data + "/notes.txt", {1, 2, 3});  // a player's own file
        c.make();
        const auto before = snapshot(dir.path());
        const cvtest::RunResult r = cvtest::run_program(
            {CV_STANDIN_PATH}, {c.steps, "CV_ASSETS=" + assets, "CV_DATA=" + c.data, "CV_GLLOG=0"}, 30);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("!! "), r.err.rfind("!! ")) << "one fatal line: " << r.err;
        EXPECT_EQ(r.out.find(">> Java_"), std::string::npos) << "the game was started: " << r.out;
        EXPECT_EQ(snapshot(dir.path()), before) << "the folders changed";
    }
}

// A refused asset folder that is the build's stand-in pack (the build's stamp beside it names it,
// whichever way the folder is given) says how to have the build write it again: its scripts for a
// build in the sources' "build", else its cmake command. A copy of the pack with its stamp, a stamp
// that is not the build's, and a folder without one get the refusal alone.
TEST(Program, ARefusedStartOnTheBuildsOwnPackSaysHowToHaveItWrittenAgain) {
    cvtest::TempDir dir;
    const std::string src = dir.file("src"), build = src + "/build", pack = build + "/assets";
    const std::string scripts = "; it is the stand-in pack of the build in " + build + ": run " + src +
                                "/scripts/run.sh (or " + src +
                                "/scripts/build.sh standin_assets) to write it again";
    const std::string elsewhere = "; it is the stand-in pack of the build in " + dir.file("out") +
                                  ": run cmake --build " + dir.file("out") +
                                  " --target standin_assets to write it again";
    auto stamp = [&](const std::string& at, const std::string& first, const std::string& named,
                     const std::string& build_dir) {
        const std::string text = first + "\npack " + named + "\nsource " + src + "\nbuild " + build_dir +
                                 "\nfile 4 0000000000000000 data/levels.doc\n";
        cvtest::write_bytes(at, std::vector<uint8_t>(text.begin(), text.end()));
    };
    const std::string header = "cvpc_native stand-in asset pack";
    struct Case {
        const char* label;
        std::function<void()> make;  // the folders and the stamp
        std::string assets;          // CV_ASSETS
        std::string line;            // the whole fault line
    };
    const std::vector<Case> cases = {
        {"the pack removed, given as a relative path", [&] { stamp(pack + ".stamp", header, pack, build); },
         "build/assets", "!! asset folder (CV_ASSETS) build/assets: does not exist" + scripts},
        {"the pack emptied, given as a relative path with a slash",
         [&] {
             std::filesystem::create_directories(pack);
             stamp(pack + ".stamp", header, pack, build);
         },
         "build/assets/",
         "!! asset folder (CV_ASSETS) build/assets/: is empty: it holds none of the game's files" + scripts},
        {"the pack without its text table, through a link, of a build elsewhere",
         [&] {
             cvtest::make_asset_folder(pack);
             std::filesystem::remove_all(pack + "/text_en");
             stamp(pack + ".stamp", header, pack, dir.file("out"));
             std::filesystem::create_directory_symlink(pack, dir.file("link"));
         },
         dir.file("link"),
         "!! asset folder (CV_ASSETS) " + dir.file("link") +
             ": is not the game's asset pack: it has no text table (text_en/strings.doc)" + elsewhere},
        {"a copy of the pack with its stamp",
         [&] {
             std::filesystem::create_directories(src + "/copy");
             stamp(src + "/copy.stamp", header, pack, build);
         },
         src + "/copy",
         "!! asset folder (CV_ASSETS) " + src + "/copy: is empty: it holds none of the game's files"},
        {"a stamp that is not the build's",
         [&] { stamp(pack + ".stamp", "another program's stamp", pack, build); }, pack,
         "!! asset folder (CV_ASSETS) " + pack + ": does not exist"},
        {"no stamp", [] {}, pack, "!! asset folder (CV_ASSETS) " + pack + ": does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(src);
        std::filesystem::remove(dir.file("link"));
        std::filesystem::create_directories(build);
        c.make();
        const cvtest::RunResult r =
            cvtest::run_program({CV_STANDIN_PATH},
                                {"CV_STEPS=create,surface,frame", "CV_ASSETS=" + c.assets,
                                 "CV_DATA=" + dir.file("data"), "CV_GLLOG=0"},
                                30, src);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err, c.line + "\n");
    }
}

// A files folder where the game cannot store ends the start as a save folder that cannot be written
// does, before the game starts (else the first store, perhaps long after the start, would be the
// first to fail): read-only by a mount of its own where the test may mount one (a root's run
// writes past its folders' modes), else by its mode.
TEST(Program, AFilesFolderThatCannotBeWrittenEndsTheStartUp) {
    cvtest::TempDir dir;
    const std::string assets = dir.file("assets"), data = dir.file("data"), files = data + "/files";
    cvtest::make_asset_folder(assets);
    std::filesystem::create_directories(files);
    bool mounted = false;
    if (geteuid() == 0) {
        mounted = mount("tmpfs", files.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
        if (!mounted)
            GTEST_SKIP() << "a root's run writes past the folder's mode, and no read-only mount: "
                         << std::strerror(errno);
    } else {
        ASSERT_EQ(chmod(files.c_str(), 0555), 0);
    }
    const cvtest::RunResult r = cvtest::run_program(
        {CV_STANDIN_PATH},
        {"CV_STEPS=create,surface,frame", "CV_ASSETS=" + assets, "CV_DATA=" + data, "CV_GLLOG=0"}, 30);
    if (mounted) umount2(files.c_str(), MNT_DETACH);
    chmod(files.c_str(), 0755);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("!! save folder (CV_DATA) " + data +
                         ": its folder files, where the game keeps its saves, cannot be written: " +
                         std::strerror(mounted ? EROFS : EACCES) + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out.find(">> Java_"), std::string::npos) << "the game was started: " << r.out;
}

// Without CV_DATA the saves go to the user's data folder: below the home's when the data home is
// no absolute path (made with its parents in a fresh home, as SDL makes its own), and to
// "userdata" in the folder the program starts in when there is no home.
TEST(Program, TheDefaultSaveFolderIsMadeWhereTheHomeSays) {
    cvtest::TempDir dir;
    const std::string assets = dir.file("assets"), home = dir.file("home"), start = dir.file("start");
    cvtest::make_asset_folder(assets);
    const struct {
        const char* name;
        std::vector<std::string> env;
        std::string saves;  // where the start makes the save folder
    } cases[] = {
        {"a relative data home in a fresh home",
         {"HOME=" + home, "XDG_DATA_HOME=relative/data"},
         home + "/.local/share/cvpc_native/saves"},
        {"no home", {"HOME", "XDG_DATA_HOME"}, start + "/userdata"},
        {"no home, a relative data home", {"HOME", "XDG_DATA_HOME=relative/data"}, start + "/userdata"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home);
        std::filesystem::remove_all(start);
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(start);
        // The start's steps up to the game's own start-up, which the empty pack would refuse.
        std::vector<std::string> env = {"CV_STEPS=create,surface", "CV_ASSETS=" + assets, "CV_DATA",
                                        "CV_OLD_DATA", "CV_GLLOG=0"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        cvtest::Background b({CV_PROGRAM_PATH, CV_STANDIN_PATH}, env, start);
        ASSERT_TRUE(b.wait_end(60));
        EXPECT_EQ(b.status(), 0) << b.err();
        EXPECT_TRUE(std::filesystem::is_regular_file(c.saves + "/cvpc_native.lock")) << b.err();
        EXPECT_FALSE(std::filesystem::exists(start + "/relative")) << "a relative data home was used";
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

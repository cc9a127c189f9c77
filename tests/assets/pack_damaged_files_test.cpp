// The stand-in pack with one file damaged (or a document without the list its reader needs, or
// a file of gigabytes that a reader would take whole into memory), or with a folder, a named pipe
// or a loop of symbolic links in its place: the run into the first level ends as usual, and one
// line names the file and says what is wrong with it (a damaged file by its path in the pack, a
// folder, pipe or link loop by the path it was refused at). A model or image that is there but
// damaged is not reported as missing. A file the start-up reads first (the level registry, the
// text table) that is no file refuses the start instead, with its line; so does a level registry
// that holds no level once read (damaged, empty, without a level list or with an empty one).
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "pack_files.h"
#include "test_support.h"

namespace {

enum class Damage { Flip, Cut, EmptyDocument, NoLevels, Huge, Folder, Pipe, LinkLoop };

// A file of gigabytes (sparse: it takes no room on the disk).
constexpr uintmax_t HUGE_SIZE = uintmax_t(3) << 30;

struct Case {
    const char* name;  // the test's name
    const char* file;  // the file's path in the pack
    Damage damage;
    size_t at;                   // Flip: the byte flipped; Cut: the length kept
    const char* reason;          // what the line says is wrong (Folder, Pipe, LinkLoop: the refusal's reason)
    const char* missing_line;    // a "missing" line the damaged file must not give, or null
    const char* also = nullptr;  // another line the run must give, or null
    // A file the start-up reads first that is no file, or a level registry without a level: the
    // start is refused, and its line says this of the file (null for the others).
    const char* at_start = nullptr;
};

// What the start's line says of a level registry without a level.
constexpr char kNoLevel[] = "its level registry data/levels.doc holds no level to start";

// A single byte flipped far into a file lands inside a chunk, a record or a sample.
const Case kCases[] = {
    {"UiDocumentFlipped", "data/elements", Damage::Flip, 40000, "chunk-hash-mismatch", nullptr},
    {"TextTableFlipped", "text_en/strings.doc", Damage::Flip, 1000, "chunk-hash-mismatch", nullptr},
    {"LevelRegistryCut", "data/levels.doc", Damage::Cut, 700, "chunk-longer-than-file", nullptr, nullptr,
     kNoLevel},
    {"LevelRegistryCutTo100", "data/levels.doc", Damage::Cut, 100, "chunk-longer-than-file", nullptr, nullptr,
     kNoLevel},
    {"LevelRegistryEmpty", "data/levels.doc", Damage::Cut, 0, "empty", nullptr, nullptr, kNoLevel},
    {"LevelRegistryWithoutLevels", "data/levels.doc", Damage::EmptyDocument, 0, "no-level-list", nullptr,
     nullptr, kNoLevel},
    {"LevelRegistryWithAnEmptyLevelList", "data/levels.doc", Damage::NoLevels, 0, nullptr, nullptr, nullptr,
     kNoLevel},
    {"TextTableWithoutTable", "text_en/strings.doc", Damage::EmptyDocument, 0, "no-text-table", nullptr},
    {"SoundBankEmpty", "sounds.bank", Damage::Cut, 0, "empty", nullptr},
    {"SoundBankCutTo1", "sounds.bank", Damage::Cut, 1, "cut-short", nullptr},
    {"SoundBankCutTo7", "sounds.bank", Damage::Cut, 7, "cut-short", nullptr},
    {"SampleCut", "sounds/forest_theme.aiff", Damage::Cut, 3000, "cut-short", nullptr},
    {"SampleHeaderCut", "sounds/forest_theme.aiff", Damage::Cut, 20, "aiff-header-refused", nullptr},
    {"ImageCut", "data/badge.png", Damage::Cut, 200, "cut-short", "missing_image=badge.png"},
    {"ImageNotM3g", "data/badge.png", Damage::Flip, 1, "not-an-m3g-file", "missing_image=badge.png"},
    {"ModelCut", "data/barrel.m3g", Damage::Cut, 300, "cut-short", "missing_model=models/barrel.m3g"},
    {"ModelEmpty", "data/barrel.m3g", Damage::Cut, 0, "empty", "missing_model=models/barrel.m3g"},
    {"UiDocumentFolder", "data/elements", Damage::Folder, 0, "directory", nullptr},
    {"TextTableFolder", "text_en/strings.doc", Damage::Folder, 0, "directory", nullptr, nullptr,
     "its text table text_en/strings.doc is a folder, not a file"},
    {"LevelRegistryFolder", "data/levels.doc", Damage::Folder, 0, "directory", nullptr, nullptr,
     "its level registry data/levels.doc is a folder, not a file"},
    {"SoundBankFolder", "sounds.bank", Damage::Folder, 0, "directory", nullptr},
    {"SampleFolder", "sounds/forest_theme.aiff", Damage::Folder, 0, "directory", nullptr},
    {"ImageFolder", "data/badge.png", Damage::Folder, 0, "directory", "missing_image=badge.png"},
    {"ModelFolder", "data/barrel.m3g", Damage::Folder, 0, "directory", "missing_model=models/barrel.m3g"},
    {"UiDocumentPipe", "data/elements", Damage::Pipe, 0, "not-a-regular-file", nullptr},
    {"TextTablePipe", "text_en/strings.doc", Damage::Pipe, 0, "not-a-regular-file", nullptr, nullptr,
     "its text table text_en/strings.doc is a named pipe, not a file"},
    {"LevelRegistryPipe", "data/levels.doc", Damage::Pipe, 0, "not-a-regular-file", nullptr, nullptr,
     "its level registry data/levels.doc is a named pipe, not a file"},
    {"LevelDocumentPipe", "data/level01.doc", Damage::Pipe, 0, "not-a-regular-file", nullptr},
    {"SoundBankPipe", "sounds.bank", Damage::Pipe, 0, "not-a-regular-file", nullptr},
    {"SamplePipe", "sounds/forest_theme.aiff", Damage::Pipe, 0, "not-a-regular-file", nullptr},
    {"ImagePipe", "data/badge.png", Damage::Pipe, 0, "not-a-regular-file", "missing_image=badge.png"},
    {"ModelPipe", "data/barrel.m3g", Damage::Pipe, 0, "not-a-regular-file",
     "missing_model=models/barrel.m3g"},
    {"UiDocumentLinkLoop", "data/elements", Damage::LinkLoop, 0, "link-loop", nullptr},
    {"LevelRegistryLinkLoop", "data/levels.doc", Damage::LinkLoop, 0, "link-loop", nullptr, nullptr,
     "its level registry data/levels.doc is a loop of symbolic links, not a file"},
    {"SoundBankLinkLoop", "sounds.bank", Damage::LinkLoop, 0, "link-loop", nullptr},
    {"SampleLinkLoop", "sounds/forest_theme.aiff", Damage::LinkLoop, 0, "link-loop", nullptr},
    {"ModelLinkLoop", "data/barrel.m3g", Damage::LinkLoop, 0, "link-loop", nullptr},
    {"FontLinkLoop", "fonts/standin_sans.ttf", Damage::LinkLoop, 0, "link-loop", nullptr},
    // Fonts the text engine opens and cannot use: the texts are drawn by another font, silently
    // but for the line.
    {"FontEmpty", "fonts/standin_sans.ttf", Damage::Cut, 0, "empty", nullptr},
    {"FontCut", "fonts/standin_sans.ttf", Damage::Cut, 200, "not-a-usable-font", nullptr},
    {"FontCollectionNotAFont", "fonts/standin_sans.ttc", Damage::Flip, 0, "not-a-usable-font", nullptr},
    // Files a reader takes whole into memory.
    {"UiDocumentHuge", "data/elements", Damage::Huge, 0, "too-large", nullptr},
    {"LevelDocumentHuge", "data/level01.doc", Damage::Huge, 0, "too-large", nullptr},
    {"SampleHuge", "sounds/forest_theme.aiff", Damage::Huge, 0, "too-large", nullptr},
    {"FontHuge", "fonts/standin_sans.ttf", Damage::Huge, 0, "too-large", nullptr},
};

// A copy of the pack in `dir` with the case's damage done to its file.
std::string damaged_pack(const cvtest::TempDir& dir, const Case& c) {
    const std::string pack = dir.file("pack");
    std::filesystem::copy(CV_ASSET_PACK, pack, std::filesystem::copy_options::recursive);
    const std::string file = pack + "/" + c.file;
    std::vector<uint8_t> bytes = packtest::pack_file(c.file);
    switch (c.damage) {
        case Damage::Flip:
            EXPECT_LT(c.at, bytes.size());
            if (c.at < bytes.size()) bytes[c.at] ^= 0xFF;
            cvtest::write_bytes(file, bytes);
            break;
        case Damage::Cut:
            EXPECT_LT(c.at, bytes.size());
            bytes.resize(std::min(bytes.size(), c.at));
            cvtest::write_bytes(file, bytes);
            break;
        case Damage::EmptyDocument:
            cvtest::write_bytes(file, standin_assets::empty_document());
            break;
        case Damage::NoLevels:
            cvtest::write_bytes(file, leveldocs::registry_document({}));
            break;
        case Damage::Folder:
            std::filesystem::remove(file);
            std::filesystem::create_directory(file);
            break;
        case Damage::Huge:
            std::filesystem::resize_file(file, HUGE_SIZE);
            break;
        case Damage::Pipe:
            std::filesystem::remove(file);
            EXPECT_EQ(mkfifo(file.c_str(), 0644), 0);
            break;
        case Damage::LinkLoop:
            std::filesystem::remove(file);
            std::filesystem::create_symlink(std::filesystem::path(file).filename(), file);
            break;
    }
    return pack;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DamagedPackFile : public ::testing::TestWithParam<Case> {};

// Into the first level by taps (the level's music sample is loaded a while after it starts) and
// on for a while: the run ends with status 0, and its standard error names the file once with what is
// wrong; or, for a file the start-up reads first, the start ends with status 2 and its line, the
// only fault line and the last, and nothing is saved.
TEST_P(DamagedPackFile, IsNamedOnceAndTheRunEnds) {
    const Case& c = GetParam();
    cvtest::TempDir dir;
    const std::string pack = damaged_pack(dir, c);
    std::string taps;
    for (int f = 500; f <= 6000; f += 500) taps += (taps.empty() ? "" : ",") + std::to_string(f) + ":400:240";
    const std::vector<std::string> env = {
        "CV_STEPS=create,surface,frame",   "CV_FRAMES=10000",       "CV_ASSETS=" + pack,
        "CV_DATA=" + dir.file("userdata"), "SDL_AUDIODRIVER=dummy", "CV_CLICKS=" + taps,
        "CV_GLLOG=" + dir.file("gl.log"),
    };
    const cvtest::RunResult r = packtest::run_scripted(env, 120, dir.path());
    // A refused path is named by the call that met it first (a link loop by a look at the file as
    // much as by an open).
    const bool refused =
        c.damage == Damage::Folder || c.damage == Damage::Pipe || c.damage == Damage::LinkLoop;
    if (c.at_start) {
        EXPECT_EQ(r.status, 2) << r.err;
        const std::string fault = "!! asset folder (CV_ASSETS) " + pack + ": " + c.at_start + "\n";
        EXPECT_TRUE(r.err.size() >= fault.size() &&
                    r.err.compare(r.err.size() - fault.size(), fault.size(), fault) == 0)
            << r.err;
        EXPECT_EQ(r.err.rfind("!! "), r.err.size() - fault.size()) << "more than one fault line\n" << r.err;
        if (refused) {
            // Refused before the game read anything.
            EXPECT_FALSE(std::filesystem::exists(dir.file("userdata/files"))) << "the save folder was filled";
            return;
        }
        // The game read the registry: its reader named a damaged one once, and the save folder
        // holds no file (the program's links to the pack's content only).
        if (c.reason) {
            const std::string line =
                std::string("[RESOURCE] damaged_file=") + c.file + " reason=" + c.reason + "\n";
            const size_t at = r.err.find(line);
            EXPECT_NE(at, std::string::npos) << r.err;
            EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "named twice\n" << r.err;
        }
        EXPECT_EQ(r.err.find("[RESOURCE]", r.err.find("[RESOURCE]") + 1), std::string::npos) << r.err;
        std::string saved;
        if (std::filesystem::exists(dir.file("userdata/files")))
            for (const auto& e : std::filesystem::recursive_directory_iterator(dir.file("userdata/files")))
                if (!e.is_symlink() && !e.is_directory()) saved += e.path().string() + "\n";
        EXPECT_EQ(saved, "") << "saved at a refused start";
        return;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string line =
        refused ? " path=" + dir.file("userdata") + "/files/" + c.file + " reason=" + c.reason + "\n"
                : std::string("[RESOURCE] damaged_file=") + c.file + " reason=" + c.reason + "\n";
    const size_t at = r.err.find(line);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line, at + 1), std::string::npos) << "named twice\n" << r.err;
    if (refused) {
        const size_t begin = r.err.rfind('\n', at) + 1;
        const std::string prefix = r.err.substr(begin, at - begin);
        EXPECT_TRUE(prefix == "[GUEST_RESOURCE_REFUSED] op=open" ||
                    (c.damage == Damage::LinkLoop && prefix == "[GUEST_RESOURCE_REFUSED] op=stat"))
            << prefix;
    }
    if (c.missing_line) EXPECT_EQ(r.err.find(c.missing_line), std::string::npos) << r.err;
    if (c.also) EXPECT_NE(r.err.find(c.also), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Pack, DamagedPackFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

// The README's claims that a test can show: every file and folder it names is in the source tree,
// the stand-in pack or the build; every variable it names is one the program reads (and so is
// every variable the program's --help lists); every log line it quotes is one the program prints;
// every test it cites exists; every command it quotes names a script of the tree or a program of
// the build, with paths that exist.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kTree = CV_SOURCE_DIR, kBuild = CV_BUILD_DIR, kPack = CV_ASSET_PACK;

// Files that a run or a test writes, which neither the tree nor the pack holds.
const std::set<std::string> kWritten = {
    "build/gl.log",
    "build/userdata",
    "build/artefacts/menu.png",
    "build/artefacts/level.png",
    "build-san/",
    "sdlaudio.raw",
    "slot0.progress.sav",
    "files/",
    "cvpc_native.lock",  // the save folder's lock
    // the names the save store gives the copies it keeps aside
    "slot0.start.sav.replaced",
    "slot0.progress.sav.replaced",
    ".replaced.1",
    ".damaged",
    ".bak",
};

// The texts of the files under `dir` whose names end in one of `endings`.
std::vector<std::string> texts_under(const fs::path& dir, const std::vector<std::string>& endings) {
    std::vector<std::string> out;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const std::string name = e.path().filename().string();
        for (const std::string& end : endings)
            if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) {
                out.push_back(cvtest::read_text(e.path().string()));
                break;
            }
    }
    return out;
}

bool any_holds(const std::vector<std::string>& texts, const std::string& what) {
    for (const std::string& t : texts)
        if (t.find(what) != std::string::npos) return true;
    return false;
}

// True when a file of that name lies anywhere under `dir` (the build folders and .git left out).
bool found_under(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string n = it->path().filename().string();
        if (it->is_directory() && (n == ".git" || n.rfind("build", 0) == 0)) {
            it.disable_recursion_pending();
            continue;
        }
        if (n == name) return true;
    }
    return false;
}

struct Readme {
    std::string text = cvtest::read_text((kTree / "README.md").string());
    std::vector<std::string> program = texts_under(kTree / "runtime", {".cpp", ".h"});
    std::vector<std::string> tests = texts_under(kTree / "tests", {".cpp", ".h"});
    std::string cmake = cvtest::read_text((kTree / "CMakeLists.txt").string());

    Readme() {
        const std::vector<std::string> game = texts_under(kTree / "game", {".cpp", ".h"});
        program.insert(program.end(), game.begin(), game.end());
    }

    // The spans of code (`...`, a line end inside read as a space).
    std::vector<std::string> spans() const {
        std::vector<std::string> out;
        const std::regex span("`([^`]+)`");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), span); it != std::sregex_iterator();
             ++it)
            out.push_back(std::regex_replace(it->str(1), std::regex("\\s*\\n\\s*"), " "));
        return out;
    }
    // The lines of the indented blocks (commands to type).
    std::vector<std::string> block_lines() const {
        std::vector<std::string> out;
        const std::regex line("(^|\\n)\\n    ([^\\n]+)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator();
             ++it)
            out.push_back(it->str(2));
        return out;
    }
    // Where its links and pictures point.
    std::vector<std::string> link_targets() const {
        std::vector<std::string> out;
        const std::regex link("\\]\\(([^)]+)\\)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator();
             ++it)
            out.push_back(it->str(1));
        return out;
    }

    bool is_program_target(const std::string& name) const {
        return cmake.find("add_executable(" + name + " ") != std::string::npos;
    }
    // A path the README names: in the build, the tree or the pack; a bare name anywhere in the
    // tree or the pack, at the build's top or among its generated files.
    bool exists(std::string path) const {
        if (path.rfind("build/", 0) == 0) {
            const std::string rest = path.substr(6);
            return fs::exists(kBuild / rest) || is_program_target(rest);
        }
        if (path.back() == '/') path.pop_back();
        if (path.find('/') != std::string::npos) return fs::exists(kTree / path) || fs::exists(kPack / path);
        return found_under(kTree, path) || found_under(kPack, path) || fs::exists(kBuild / path) ||
               fs::exists(kBuild / "gen" / path);
    }
    // A program a command runs: a script of the tree that can be run, or a program of the build.
    bool runs(const std::string& word) const {
        struct stat st;
        if (word.rfind("scripts/", 0) == 0)
            return stat((kTree / word).c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
        const std::string name = word.rfind("build/", 0) == 0 ? word.substr(6) : word;
        return is_program_target(name);
    }
    // True when the program reads the variable (a name ending in '_' stands for every name it begins).
    bool read_by_program(const std::string& name) const {
        return any_holds(program, "\"" + name + (name.back() == '_' ? "" : "\""));
    }
};

const Readme& readme() {
    static const Readme r;
    return r;
}

bool path_like(const std::string& s) {
    if (s.find_first_of(" <>*=()[]") != std::string::npos || s.find("://") != std::string::npos ||
        s[0] == '/' || s.find("path/to") != std::string::npos)
        return false;
    return s.find('/') != std::string::npos || std::regex_search(s, std::regex("\\.[a-z0-9]+$"));
}

// The part of a quoted log line that the program prints as it stands: up to the first "..." and
// to the first value (`slot=0`, `file=NAME`: the program prints a value it formats there).
std::string printed_part(const std::string& line) {
    std::string part = line.substr(0, line.find("..."));
    if (const size_t eq = part.find('='); eq != std::string::npos) part.resize(eq + 1);
    while (!part.empty() && part.back() == ' ') part.pop_back();
    return part;
}

// The variable names of a text: CV_ names ("CV_X_*" as the prefix "CV_X_") and TRACE.
std::vector<std::string> variables_in(const std::string& s) {
    std::vector<std::string> out;
    const std::regex name("\\bCV_[A-Z0-9_]+\\*?");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), name); it != std::sregex_iterator(); ++it) {
        std::string n = it->str();
        if (n.back() == '*') n.pop_back();
        out.push_back(n);
    }
    if (s == "TRACE" || s.rfind("TRACE=", 0) == 0) out.push_back("TRACE");
    return out;
}

}  // namespace

TEST(ReadmeClaims, EveryFileAndFolderItNamesIsInTheTreeThePackOrTheBuild) {
    const Readme& r = readme();
    std::vector<std::string> named = r.link_targets();
    for (const std::string& s : r.spans())
        if (path_like(s)) named.push_back(s);
    ASSERT_GT(named.size(), 20u) << "the README names files";
    for (const std::string& path : named)
        if (!kWritten.count(path)) EXPECT_TRUE(r.exists(path)) << "`" << path << "`";
}

TEST(ReadmeClaims, EveryVariableItNamesIsReadByTheProgram) {
    const Readme& r = readme();
    std::set<std::string> names;
    for (const std::string& s : r.spans())
        for (const std::string& n : variables_in(s)) names.insert(n);
    ASSERT_TRUE(names.count("CV_STEPS") && names.count("TRACE")) << "the README names its variables";
    // The program's own list of its main variables.
    const cvtest::RunResult help = cvtest::run_program({"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    for (const std::string& n : variables_in(help.out + help.err)) names.insert(n);
    for (const std::string& n : names) EXPECT_TRUE(r.read_by_program(n)) << n << " is read by nothing";
}

TEST(ReadmeClaims, EveryLogLineAndTestItQuotesExists) {
    const Readme& r = readme();
    int lines = 0, tests = 0;
    const std::regex tag("^\\[[A-Z_]+\\]"), test("^([A-Z][A-Za-z0-9]+)\\.([A-Z][A-Za-z0-9]+)$");
    for (const std::string& s : r.spans()) {
        std::smatch m;
        if (std::regex_search(s, tag)) {
            lines++;
            const std::string printed = printed_part(s);
            EXPECT_TRUE(any_holds(r.program, printed)) << "`" << s << "` is printed by nothing";
        } else if (std::regex_match(s, m, test)) {
            tests++;
            EXPECT_TRUE(std::any_of(r.tests.begin(), r.tests.end(),
                                    [&](const std::string& t) {
                                        return std::regex_search(t, std::regex("TEST(_F|_P)?\\(" + m.str(1) +
                                                                               ",\\s*" + m.str(2) + "\\)"));
                                    }))
                << "no test " << s;
        }
    }
    EXPECT_GT(lines, 2);
    EXPECT_GT(tests, 2);
}

TEST(ReadmeClaims, EveryCommandItQuotesRunsAScriptOrAProgramOfTheBuild) {
    const Readme& r = readme();
    std::vector<std::string> commands = r.block_lines();
    for (const std::string& s : r.spans())
        if (s.find(' ') != std::string::npos && s.find_first_of("[(") != 0) commands.push_back(s);
    int programs = 0;
    for (const std::string& c : commands) {
        std::vector<std::string> words;
        std::istringstream in(c);
        for (std::string w; in >> w;) words.push_back(w);
        size_t i = 0;
        const std::regex assignment("[A-Z_]+=.*");
        while (i < words.size() && std::regex_match(words[i], assignment)) i++;
        if (i == words.size()) continue;
        const std::string& program = words[i];
        if (program.rfind("scripts/", 0) != 0 && program.rfind("build/", 0) != 0 &&
            !r.is_program_target(program))
            continue;  // prose in code, not a command
        programs++;
        EXPECT_TRUE(r.runs(program)) << "`" << c << "`: " << program << " is no script or program";
        for (size_t k = i + 1; k < words.size(); k++)
            if (path_like(words[k]) && !kWritten.count(words[k]))
                EXPECT_TRUE(r.exists(words[k])) << "`" << c << "`: " << words[k];
    }
    EXPECT_GT(programs, 4) << "the README quotes its commands";
}

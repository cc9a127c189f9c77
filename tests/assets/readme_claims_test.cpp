// The claims of the user documentation (README.md and the pages of docs/) that a test can show:
// every file and folder a page names is in the source tree, the stand-in pack or the build; every
// link goes to a page or picture of the tree, and to a heading of that page; every variable a page
// names is one the program reads (and so is every variable the program's --help lists); every log
// line it quotes is one the program prints; every test it cites exists; every command it quotes
// names a script of the tree or a program of the build, with paths that exist. The README links
// every page of docs/. Its sections: the quick start comes first, with the two commands and what
// the run command shows as the script does it; how to play names keys the program answers; each
// troubleshooting entry quotes what the program says when run in its case. The settings page is
// the program's own table of settings, the building page's CMake options are the build's, and the
// stopping page's exit statuses are the program's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame_loop.h"
#include "front/pc_input.h"
#include "settings.h"
#include "test_support.h"
#include "xvfb.h"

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
    "build-san/cv_bench.log",
    // what `cmake --install` writes under its prefix
    "bin/cvpc_native",
    "lib/cvpc_native/",
    "share/cvpc_native/assets",
    "sdlaudio.raw",
    "slot0.progress.sav",
    "files/",
    "cvpc_native.lock",  // the save folder's lock
    // the names the save store gives the copies it keeps aside
    ".replaced",
    "slot0.start.sav.replaced",
    "slot0.progress.sav.replaced",
    ".replaced.1",
    ".damaged",
    ".bak",
    // the temporary names of those copies, which a killed start leaves
    "slot0.progress.sav.replaced.saving",
    ".replaced.N.saving",
    ".damaged.saving",
    // the device properties file the game reads from the save folder when one is put there
    "var/platform.cfg",
    "platform.cfg",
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

// The code spans of a text (`...`, a line end inside read as a space).
std::vector<std::string> spans_of(const std::string& text) {
    std::vector<std::string> out;
    const std::regex span("`([^`]+)`");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), span); it != std::sregex_iterator(); ++it)
        out.push_back(std::regex_replace(it->str(1), std::regex("\\s*\\n\\s*"), " "));
    return out;
}

// The lines of the indented blocks of a text (commands to type).
std::vector<std::string> block_lines_of(const std::string& text) {
    std::vector<std::string> out;
    const std::regex line("(^|\\n)\\n    ([^\\n]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back(it->str(2));
    return out;
}

// The slug GitHub gives a heading, which a link's "#anchor" names: lower case, the punctuation
// but '-' and '_' left out, each space a '-'.
std::string slug_of(const std::string& heading) {
    std::string out;
    for (const char c : heading) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
            out += char(std::tolower(static_cast<unsigned char>(c)));
        else if (c == ' ')
            out += '-';
    }
    return out;
}

// One page of the documentation: its path in the tree and its text.
struct Page {
    std::string path, text;

    // The part under the heading "title" (any level), up to the next heading of its level or a
    // higher one ("" when there is none).
    std::string section(const std::string& title) const {
        std::istringstream in(text);
        std::string out;
        size_t level = 0;  // of the heading found, 0 before it
        for (std::string line; std::getline(in, line);) {
            const size_t hashes = line.find_first_not_of('#');
            const bool heading = hashes > 0 && hashes != std::string::npos && line[hashes] == ' ';
            if (level == 0) {
                if (heading && line.substr(hashes + 1) == title) level = hashes;
                continue;
            }
            if (heading && hashes <= level) break;
            out += line + "\n";
        }
        return out;
    }
    // The slugs of its headings.
    std::set<std::string> anchors() const {
        std::set<std::string> out;
        const std::regex head("(^|\\n)#+ ([^\\n]+)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), head); it != std::sregex_iterator();
             ++it)
            out.insert(slug_of(it->str(2)));
        return out;
    }
    // Where its links and pictures point, as written.
    std::vector<std::string> link_targets() const {
        std::vector<std::string> out;
        const std::regex link("\\]\\(([^)]+)\\)");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), link); it != std::sregex_iterator();
             ++it)
            out.push_back(it->str(1));
        return out;
    }
    // A link's target as a path in the tree (relative to the page's folder; its anchor left off).
    std::string tree_path_of(const std::string& target) const {
        const std::string file = target.substr(0, target.find('#'));
        if (file.empty()) return path;
        return (fs::path(path).parent_path() / file).lexically_normal().string();
    }
};

struct Docs {
    std::vector<Page> pages;  // README.md first, then docs/*.md by name
    std::vector<std::string> program = texts_under(kTree / "runtime", {".cpp", ".h"});
    std::vector<std::string> tests = texts_under(kTree / "tests", {".cpp", ".h"});
    std::string cmake = cvtest::read_text((kTree / "CMakeLists.txt").string());

    Docs() {
        const std::vector<std::string> game = texts_under(kTree / "game", {".cpp", ".h"});
        program.insert(program.end(), game.begin(), game.end());
        pages.push_back({"README.md", cvtest::read_text((kTree / "README.md").string())});
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(kTree / "docs"))
            if (e.path().extension() == ".md") names.push_back("docs/" + e.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) pages.push_back({n, cvtest::read_text((kTree / n).string())});
    }

    const Page& readme() const { return pages.front(); }
    const Page* page(const std::string& path) const {
        for (const Page& p : pages)
            if (p.path == path) return &p;
        return nullptr;
    }
    // The code spans of every page (`...`, a line end inside read as a space).
    std::vector<std::string> spans() const {
        std::vector<std::string> out;
        for (const Page& p : pages) {
            const std::vector<std::string> s = spans_of(p.text);
            out.insert(out.end(), s.begin(), s.end());
        }
        return out;
    }
    // The lines of the indented blocks of every page (commands to type).
    std::vector<std::string> block_lines() const {
        std::vector<std::string> out;
        for (const Page& p : pages) {
            const std::vector<std::string> s = block_lines_of(p.text);
            out.insert(out.end(), s.begin(), s.end());
        }
        return out;
    }

    // A program of the build: one of its own executables, or a test program, which the build makes
    // for each area of tests/ (a folder of *_test.cpp files, its name mapped as the build maps it).
    bool is_program_target(const std::string& name) const {
        if (cmake.find("add_executable(" + name + " ") != std::string::npos) return true;
        std::smatch m;
        if (!std::regex_search(cmake, m, std::regex("string\\(REGEX REPLACE \"([^\"]+)\" \"([^\"]+)\" rel ")))
            return false;
        const std::regex room(m.str(1));
        const std::string area = std::regex_replace(m.str(2), std::regex("\\\\\\\\([0-9])"), "$$$1");
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(kTree / "tests")) {
            const std::string file = e.path().filename().string();
            if (file.size() < 9 || file.compare(file.size() - 9, 9, "_test.cpp") != 0) continue;
            const std::string rel = fs::relative(e.path().parent_path(), kTree / "tests").string();
            std::string program = "test_" + std::regex_replace(rel, room, area);
            std::replace(program.begin(), program.end(), '/', '_');
            if (program == name) return true;
        }
        return false;
    }
    // A path a page names: in the build, the tree or the pack; a bare name anywhere in the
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

// The rows of the tables of a text (each table's header and rule rows left out), each as its
// cells, trimmed.
std::vector<std::vector<std::string>> table_rows(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string& line = lines[i];
        const bool header = i + 1 < lines.size() && lines[i + 1].rfind("|---", 0) == 0;
        if (line.rfind("| ", 0) != 0 || header) continue;
        std::vector<std::string> cells;
        std::istringstream cols(line.substr(1));
        for (std::string cell; std::getline(cols, cell, '|');)
            cells.push_back(std::regex_replace(cell, std::regex("^\\s+|\\s+$"), ""));
        rows.push_back(cells);
    }
    return rows;
}

// A cell as it reads with the code marks taken out.
std::string plain(const std::string& cell) { return std::regex_replace(cell, std::regex("`"), ""); }

// The entries of a list ("- **Title**: ...", up to the next entry or a blank line), by title.
std::map<std::string, std::string> entries_of(const std::string& text) {
    std::map<std::string, std::string> out;
    for (size_t at = text.find("- **"); at != std::string::npos; at = text.find("\n- **", at + 1)) {
        const size_t title = text.find("**", at) + 2, title_end = text.find("**", title);
        if (title_end == std::string::npos) break;
        const size_t end = std::min(text.find("\n- **", title_end), text.find("\n\n", title_end));
        out[text.substr(title, title_end - title)] =
            text.substr(title_end + 2, end == std::string::npos ? std::string::npos : end - title_end - 2);
    }
    return out;
}

// A quoted line as a pattern: "..." stands for any text.
bool quote_matches(const std::string& quote, const std::string& output) {
    std::string pattern;
    for (size_t i = 0; i < quote.size(); i++) {
        if (quote.compare(i, 3, "...") == 0) {
            pattern += ".*";
            i += 2;
        } else if (std::strchr("\\^$.|?*+()[]{}", quote[i])) {
            pattern += std::string("\\") + quote[i];
        } else {
            pattern += quote[i];
        }
    }
    return std::regex_search(output, std::regex(pattern));
}

const Docs& docs() {
    static const Docs d;
    return d;
}

// The page at `path`, which the test needs.
const Page& page(const std::string& path) {
    const Page* p = docs().page(path);
    if (!p) throw std::runtime_error("no page " + path);
    return *p;
}

// A test's name as ctest names it: Suite.Name, a parameterised one with its instantiation's prefix
// before and its parameter's name after (Prefix/Suite.Name/Param).
const std::regex kTestName(
    "^(?:([A-Za-z0-9_]+)/)?([A-Z][A-Za-z0-9]+)\\.([A-Z][A-Za-z0-9]+)(?:/([A-Za-z0-9_]+))?$");

bool path_like(const std::string& s) {
    if (std::regex_match(s, kTestName)) return false;
    if (s.find_first_of(" <>*=()[]") != std::string::npos || s.find("://") != std::string::npos ||
        s[0] == '/' || s[0] == '~' || s[0] == '$' || s.find("path/to") != std::string::npos)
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
    const Docs& d = docs();
    int named = 0;
    for (const Page& p : d.pages)
        for (const std::string& s : spans_of(p.text))
            if (path_like(s) && !kWritten.count(s)) {
                named++;
                EXPECT_TRUE(d.exists(s)) << p.path << ": `" << s << "`";
            }
    EXPECT_GT(named, 20) << "the pages name files";
}

// A link goes to a file of the tree, relative to the page's folder, and its anchor to a heading
// of the page it names.
TEST(ReadmeClaims, EveryLinkGoesToAFileOfTheTreeAndToAHeadingOfIt) {
    const Docs& d = docs();
    int links = 0, anchors = 0;
    for (const Page& p : d.pages)
        for (const std::string& target : p.link_targets()) {
            links++;
            const std::string path = p.tree_path_of(target);
            EXPECT_TRUE(path.rfind("..", 0) != 0 && fs::is_regular_file(kTree / path))
                << p.path << ": the link " << target << " goes to no file of the tree";
            const size_t hash = target.find('#');
            if (hash == std::string::npos) continue;
            anchors++;
            const Page* to = d.page(path);
            EXPECT_TRUE(to && to->anchors().count(target.substr(hash + 1)))
                << p.path << ": the link " << target << " names no heading of " << path;
        }
    EXPECT_GT(links, 10);
    EXPECT_GT(anchors, 5);
}

// The README is the way in: it links every page of docs/, and each page it links is there.
TEST(ReadmeClaims, TheReadmeLinksEveryPageOfTheDocs) {
    const Docs& d = docs();
    std::set<std::string> linked, pages;
    for (const std::string& target : d.readme().link_targets()) {
        const std::string path = d.readme().tree_path_of(target);
        if (fs::path(path).extension() == ".md") linked.insert(path);
    }
    for (const Page& p : d.pages)
        if (p.path != "README.md") pages.insert(p.path);
    ASSERT_GE(pages.size(), 5u) << "the docs' pages";
    EXPECT_EQ(linked, pages) << "the pages the README links, and the pages of docs/";
}

TEST(ReadmeClaims, EveryVariableItNamesIsReadByTheProgram) {
    const Docs& r = docs();
    std::set<std::string> names;
    for (const std::string& s : r.spans())
        for (const std::string& n : variables_in(s))
            if (s.find(n + ": not a setting of this program") == std::string::npos)
                names.insert(n);  // refused
    ASSERT_TRUE(names.count("CV_STEPS") && names.count("TRACE")) << "the pages name their variables";
    // The program's own list of its main variables.
    const cvtest::RunResult help = cvtest::run_program({"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    for (const std::string& n : variables_in(help.out + help.err)) names.insert(n);
    for (const std::string& n : names)
        EXPECT_TRUE(r.read_by_program(n) || r.cmake.find("option(" + n + " ") != std::string::npos)
            << n << " is read by nothing";
}

TEST(ReadmeClaims, EveryLogLineAndTestItQuotesExists) {
    const Docs& r = docs();
    int lines = 0, tests = 0;
    const std::regex tag("^\\[[A-Z_]+\\]");
    for (const std::string& s : r.spans()) {
        std::smatch m;
        if (std::regex_search(s, tag)) {
            lines++;
            const std::string printed = printed_part(s);
            EXPECT_TRUE(any_holds(r.program, printed)) << "`" << s << "` is printed by nothing";
        } else if (std::regex_match(s, m, kTestName)) {
            tests++;
            const std::string prefix = m.str(1), suite = m.str(2), name = m.str(3), param = m.str(4);
            EXPECT_TRUE(std::any_of(r.tests.begin(), r.tests.end(),
                                    [&](const std::string& t) {
                                        return std::regex_search(t, std::regex("TEST(_F|_P)?\\(" + suite +
                                                                               ",\\s*" + name + "\\)"));
                                    }))
                << "no test " << s;
            // A parameterised name: its suite is instantiated under the prefix, in a file that
            // names the parameter.
            if (!prefix.empty() || !param.empty())
                EXPECT_TRUE(std::any_of(
                    r.tests.begin(), r.tests.end(),
                    [&](const std::string& t) {
                        return std::regex_search(t, std::regex("INSTANTIATE_TEST_SUITE_P\\(" +
                                                               (prefix.empty() ? "\\w*" : prefix) + ",\\s*" +
                                                               suite + "\\b")) &&
                               (param.empty() || t.find('"' + param + '"') != std::string::npos);
                    }))
                    << "no instantiation of " << s;
        }
    }
    EXPECT_GT(lines, 2);
    EXPECT_GT(tests, 2);
}

TEST(ReadmeClaims, EveryCommandItQuotesRunsAScriptOrAProgramOfTheBuild) {
    const Docs& r = docs();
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
    EXPECT_GT(programs, 4) << "the pages quote their commands";
}

// The settings page is the program's own table: every setting, with its values, its default and
// what it does, and nothing else.
TEST(ReadmeClaims, TheSettingsPageIsTheProgramsOwnTable) {
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::vector<std::string>& row : table_rows(page("docs/settings.md").text)) {
        std::vector<std::string> cells;
        for (const std::string& c : row) cells.push_back(plain(c));
        EXPECT_FALSE(rows.count(cells[0])) << cells[0] << " has two rows";
        rows[cells[0]] = cells;
    }
    std::string wanted;
    for (const SettingDoc& d : setting_docs()) {
        const std::vector<std::string> row = {d.name, d.values, d.fallback, d.what};
        const auto it = rows.find(d.name);
        if (it == rows.end() || it->second != row)
            wanted += "| `" + d.name + "` | " + d.values + " | " + d.fallback + " | " + d.what + " |\n";
        rows.erase(d.name);
    }
    EXPECT_EQ(wanted, "") << "rows the page lacks or gives otherwise (code marks aside)";
    for (const auto& [name, row] : rows) ADD_FAILURE() << name << " is in the page and is no setting";
}

// The quick start comes first: the two commands, and what the run command shows as the script
// does it (its save folder, its log, its headless frames); how to play names keys the program
// answers.
TEST(ReadmeClaims, TheQuickStartComesFirstWithTheCommandsAndHowToPlayNamesTheKeys) {
    const Page& r = docs().readme();
    ASSERT_EQ(r.text.find("\n## "), r.text.find("\n## Quick start\n")) << "the first section";
    const std::string quick = r.section("Quick start");
    const std::vector<std::string> commands = block_lines_of(quick);
    EXPECT_EQ(commands, (std::vector<std::string>{"scripts/run.sh", "scripts/test.sh"}));

    const std::string script = cvtest::read_text((kTree / "scripts/run.sh").string());
    // The saves in the program's default folder (the script sets none for the menu), the saves of
    // the script's former folder taken over, the headless run's log in the build.
    EXPECT_NE(quick.find("`~/.local/share/cvpc_native/saves`"), std::string::npos);
    for (const char* file : {"userdata", "gl.log"}) {
        EXPECT_NE(quick.find(std::string("`build/") + file + "`"), std::string::npos) << file;
        EXPECT_NE(script.find(std::string("$build/") + file), std::string::npos) << file;
    }
    EXPECT_NE(script.find("export CV_OLD_DATA=\"${CV_OLD_DATA-$build/userdata}\""), std::string::npos);
    std::smatch said, done;
    ASSERT_TRUE(std::regex_search(quick, said, std::regex("([0-9]+) frames")));
    ASSERT_TRUE(
        std::regex_search(script, done, std::regex("export CV_FRAMES=\"\\$\\{CV_FRAMES-([1-9][0-9]*)\\}\"")));
    EXPECT_EQ(said.str(1), done.str(1)) << "the headless run's frames";

    // Each key of the table of keys is one the program answers in a window.
    int keys = 0;
    for (const std::vector<std::string>& row : table_rows(r.section("How to play")))
        for (const std::string& key : spans_of(row[0])) {
            keys++;
            const cvtest::RunResult answered = cvtest::run_in_child([&] {
                const int code = SDL_GetScancodeFromName(key.c_str());
                int android = 0, extra = 0;
                std::printf("%d", code != 0 && (key_table_lookup(code, &android, &extra) ||
                                                pc_key_event(code, false)));
            });
            EXPECT_EQ(answered.out, "1") << key << " is no key of the program";
        }
    EXPECT_GE(keys, 6) << "how to play names the keys";
}

// Each troubleshooting entry quotes what the program says in its case; run there, it says it.
TEST(ReadmeClaims, TheTroubleshootingEntriesQuoteWhatTheProgramSays) {
    const std::map<std::string, std::string> entries = entries_of(docs().readme().section("Troubleshooting"));
    cvtest::TempDir dir;
    const struct {
        const char* entry;
        std::vector<std::string> env;  // empty: nothing to run
    } cases[] = {
        {"No display", {"CV_WINDOW=1", "DISPLAY=", "WAYLAND_DISPLAY="}},
        {"No display",
         {"CV_WINDOW=1", "DISPLAY=" + cvtest::unused_x_display(), "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}},
        {"No sound",
         {"CV_STEPS=create", "CV_ASSETS=" CV_ASSET_PACK, "CV_DATA=" + dir.file("saves"),
          "SDL_AUDIODRIVER=no-such-driver"}},
        {"A setting refused", {"CV_WIDTH=-1"}},
        {"A wrong folder", {"CV_STEPS=create", "CV_ASSETS=" + dir.file("no-such-folder")}},
        {"A run that stopped", {}},
        {"A red test on a busy machine", {}},
    };
    for (const auto& c : cases) {
        const auto entry = entries.find(c.entry);
        ASSERT_NE(entry, entries.end()) << "no entry " << c.entry;
        if (c.env.empty()) continue;
        std::vector<std::string> quotes;
        for (const std::string& s : spans_of(entry->second))
            if (s[0] == '[' || s.rfind("!! ", 0) == 0) quotes.push_back(s);
        ASSERT_FALSE(quotes.empty()) << c.entry << " quotes no line of the program";
        const cvtest::RunResult run = cvtest::run_program({CV_STANDIN_PATH}, c.env, 120, dir.path());
        EXPECT_TRUE(std::any_of(quotes.begin(), quotes.end(),
                                [&](const std::string& q) { return quote_matches(q, run.err); }))
            << c.entry << ": the program said\n"
            << run.err;
    }
}

// The building page's table of CMake options names every option of the build with its default.
TEST(ReadmeClaims, TheCMakeOptionsAreTheBuildsOwn) {
    const std::string cmake = docs().cmake;
    std::map<std::string, std::string> options;
    // option(NAME "..." ON) and cmake_dependent_option(NAME "..." ON "CONDITION" OFF)
    const std::regex option("option\\((CV_[A-Z_]+) \"[^\"]*\" (ON|OFF)[ )]");
    for (auto it = std::sregex_iterator(cmake.begin(), cmake.end(), option); it != std::sregex_iterator();
         ++it)
        options[it->str(1)] = it->str(2);
    ASSERT_GE(options.size(), 3u);
    for (const std::vector<std::string>& row :
         table_rows(page("docs/building.md").section("CMake options"))) {
        const std::string name = plain(row[0]);
        if (name == "CMAKE_BUILD_TYPE") continue;
        const auto it = options.find(name);
        if (it == options.end()) {
            ADD_FAILURE() << name << " is no option of the build";
            continue;
        }
        EXPECT_EQ(plain(row[1]), it->second) << name;
        options.erase(it);
    }
    for (const auto& [name, fallback] : options) ADD_FAILURE() << "the table lacks " << name;
}

// The stopping page's table of exit statuses names every status the program ends with, and no other: those
// its code passes to exit(), the main function's returns, the status of failed saves and logs, and 128 plus a
// signal's number.
TEST(ReadmeClaims, TheExitStatusTableIsTheProgramsOwn) {
    const Docs& r = docs();
    std::set<std::string> table;
    for (const std::vector<std::string>& row : table_rows(page("docs/stopping.md").section("Exit status")))
        table.insert(row[0]);
    std::set<std::string> code;
    const std::regex ended("\\b_?[Ee]xit\\(([0-9]+)\\)|FAILED_OUTPUT_STATUS = ([0-9]+);");
    for (const std::string& t : r.program)
        for (auto it = std::sregex_iterator(t.begin(), t.end(), ended); it != std::sregex_iterator(); ++it)
            code.insert(it->str((*it)[1].matched ? 1 : 2));
    const std::string main_text = cvtest::read_text((kTree / "runtime/main.cpp").string());
    const std::regex returned("\\breturn ([0-9]+);");
    for (auto it = std::sregex_iterator(main_text.begin(), main_text.end(), returned);
         it != std::sregex_iterator(); ++it)
        code.insert(it->str(1));
    if (main_text.find("status = 128 + sig;") != std::string::npos) code.insert("128+N");
    ASSERT_TRUE(code.count("0") && code.count("2") && code.count("128+N")) << "the program's statuses";
    EXPECT_EQ(table, code) << "the table's statuses, and the program's";
}

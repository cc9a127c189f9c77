// The stamp the build leaves beside the stand-in asset pack it writes (DIR.stamp beside the folder
// DIR): a first line that says what it is, the pack's, the sources' and the build's folders, then
// one line per file written, with its size and hash. The build checks the pack against it at every
// build and writes again what is missing or changed (tools/make_standin_assets.cpp); the start-up,
// when it refuses the build's own pack, reads its folders to say how to have the pack written
// again (runtime/folder_checks.cpp).
#pragma once

#include <string>

namespace packstamp {

constexpr char kHeader[] = "cvpc_native stand-in asset pack";

// Where the stamp of the pack in folder `pack` lies.
inline std::string path_for(const std::string& pack) { return pack + ".stamp"; }

// The folders a stamp names: the pack's (as the build resolved it), the sources' and the build's.
struct Folders {
    std::string pack, source, build;
};

// The stamp's first lines, before its file lines.
inline std::string head(const Folders& f) {
    return std::string(kHeader) + "\npack " + f.pack + "\nsource " + f.source + "\nbuild " + f.build + "\n";
}

// Reads the first lines of a stamp's text into `out`; false when the text is not a stamp's (another
// first line, a folder line missing or empty).
inline bool parse_head(const std::string& text, Folders& out) {
    size_t at = 0;
    auto line = [&](std::string& into) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) return false;
        into = text.substr(at, end - at);
        at = end + 1;
        return true;
    };
    auto value = [&](const char* key, std::string& into) {
        std::string l;
        const std::string prefix = std::string(key) + " ";
        if (!line(l) || l.compare(0, prefix.size(), prefix) != 0 || l.size() == prefix.size()) return false;
        into = l.substr(prefix.size());
        return true;
    };
    std::string first;
    return line(first) && first == kHeader && value("pack", out.pack) && value("source", out.source) &&
           value("build", out.build);
}

}  // namespace packstamp

// Writes the stand-in asset pack into a folder: `make_standin_assets OUT_DIR FONT_DIR`. Every file
// is written to a temporary name and renamed into place, and the run fails loudly on any error.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/standin_assets.h"

namespace {

bool make_dirs(const std::string& path) {
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "make_standin_assets: cannot create %s: %s\n", part.c_str(),
                         std::strerror(errno));
            return false;
        }
    }
    return true;
}

bool write_file(const std::string& path, const standin_assets::Bytes& bytes) {
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && !make_dirs(path.substr(0, slash))) return false;
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "make_standin_assets: cannot write %s: %s\n", path.c_str(),
                     std::strerror(errno));
        std::remove(temp.c_str());
    }
    return ok;
}

bool read_file(const std::string& path, standin_assets::Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_standin_assets: cannot read %s\n", path.c_str());
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_standin_assets OUT_DIR FONT_DIR\n");
        return 2;
    }
    const std::string out = argv[1], fonts = argv[2];
    if (!make_dirs(out)) return 1;
    size_t count = 0;
    for (const auto& [name, bytes] : standin_assets::files()) {
        if (!write_file(out + "/" + name, bytes)) return 1;
        count++;
    }
    const std::string font_dir = standin_assets::narrow(assetnames::kFontDir);
    for (const std::string& font : standin_assets::font_files()) {
        standin_assets::Bytes bytes;
        if (!read_file(fonts + "/" + font, bytes) || !write_file(out + "/" + font_dir + "/" + font, bytes))
            return 1;
        count++;
    }
    std::printf("stand-in asset pack: %zu files in %s\n", count, out.c_str());
    return 0;
}

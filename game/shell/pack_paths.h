// Where the files that the game's start-up names under its roots lie in an asset pack's folder,
// for host code: the stand-in pack's writer places them there, and the start-up's check of the
// asset folder looks there for the files the game reads first.
#pragma once

#include <iterator>
#include <string>
#include <vector>

#include "game/shell/asset_names.h"

namespace assetnames {

// An 8-bit copy of an ASCII UTF-16 name.
inline std::string narrow(const char16_t* s) {
    std::string out;
    while (*s) out.push_back(char(*s++));
    return out;
}

// Where a file that the game names under one of the start-up's roots lies in the pack: the
// first root is the pack's folder itself, every other one its data folder. A name under no root
// stays as it is.
inline std::string stored_at(const std::string& name) {
    const size_t slash = name.find('/');
    if (slash == std::string::npos) return name;
    const std::string root = name.substr(0, slash), rest = name.substr(slash + 1);
    for (size_t i = 0; i < std::size(kStartupRootNames); i++)
        if (root == narrow(kStartupRootNames[i])) return i == 0 ? rest : narrow(kStartupDataSuffix) + rest;
    return name;
}
inline std::string stored_at(const char16_t* name) { return stored_at(narrow(name)); }

// The files the start-up reads first, by what they are and where they lie in the pack.
struct PackFile {
    const char* what;
    std::string path;
};
inline std::vector<PackFile> first_read_files() {
    return {{"level registry", stored_at(kLevelRegistryDocument)},
            {"text table", narrow(kTextFolder) + "/" + narrow(kTextFile)}};
}

}  // namespace assetnames

// Fuzz target of the formatted input imports (sscanf, vsscanf), which read the values of the
// game's configuration files: the input is a value text read with each of a set of formats of
// the kinds the game uses; an input holding a zero byte is a format (before it) and a text (after
// it) instead. Every destination is a buffer that holds whatever the text could put there, so only
// the engine's own reads and writes are on trial.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "protos.h"

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

const char* const kFormats[] = {
    "%d",     "%d %d",   "%i%n",       "%x,%X",          "%u %o",       "%hhd %hd %lld", "%f",
    "%lf %e", "%g%%%a",  "%s",         "%s %d",          "%15s=%d",     "%[^,],%d",      "%[a-z0-9_]",
    "%3c%n",  "%*d %ls", "%l[^=]=%lc", "key = %d ; %*s", " %[]a-]%n%p", "%Lf %jd %zu",   "%5d%3s%2lf",
};

// Reads `text` with `format` through both imports, into destinations for every conversion the
// format could hold.
void scan(const std::string& format, const std::string& text) {
    size_t conversions = 1;
    for (char c : format) conversions += c == '%';
    // 32-bit wide characters of the whole text and its terminator, aligned for any field.
    const size_t room = 4 * (text.size() + 2) + 8;
    std::vector<std::vector<uint64_t>> dests(conversions, std::vector<uint64_t>(room / 8 + 1));
    std::vector<uint32_t> words;
    for (auto& d : dests) words.push_back(gaddr(d.data()));
    words.resize(std::max<size_t>(words.size(), 2), 0);
    const u32 t = gaddr(text.c_str()), f = gaddr(format.c_str());
    imp_vsscanf(t, f, gaddr(words.data()), 0, g_sp0);
    imp_sscanf(t, f, words[0], words[1], gaddr(words.data() + 2));
}

}  // namespace

std::vector<std::vector<uint8_t>> fuzz_seeds() {
    return {bytes("640 480"),
            bytes("-0x1F,ff"),
            bytes("1.5e3 -inf nan 0x1p-3"),
            bytes("  name=wide screen ; 7"),
            bytes("key = 42 ; rest"),
            bytes("abc]-a,12 99999999999999999999"),
            bytes(std::string("%d %s %[a-c]%n\0 12 abc", 21)),
            bytes(std::string("%lf%%%3c%*s%ls\0-.5% xyz w", 26))};
}

void fuzz_one(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    if (zero != std::string::npos) {
        scan(input.substr(0, zero), input.substr(zero + 1));
        return;
    }
    for (const char* format : kFormats) scan(format, input);
}

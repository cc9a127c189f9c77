// Writes the stand-in game library.
//
//   build_standin OUTPUT
#include <cstdio>

#include "elf_writer.h"
#include "host.h"
#include "standin.h"

// Builds the whole image in memory before the output is opened, then writes it and prints a
// summary; a wrong argument count or a failed write ends with status 1 and a message on standard
// error.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: build_standin OUTPUT\n", stderr);
        return 1;
    }
    StandinSummary s;
    std::vector<uint8_t> bytes = build_standin_image(&s);
    if (!elfw::write_file(argv[1], bytes)) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("build_standin: %s: %zu bytes, %zu data blocks, %zu exports, %zu initialisers, %u imports\n",
                argv[1], bytes.size(), s.blobs, s.exports, s.initialisers, IMPTAB_N);
    return 0;
}

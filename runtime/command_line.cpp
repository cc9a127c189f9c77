// The program's command line (see command_line.h).
#include "command_line.h"

#include <cstring>

// Reads from left to right and returns at the first --help, --version or unknown option, so that
// one decides even after a library path: "game.so --help" gives Help.
CommandLine read_command_line(int argc, char** argv) {
    CommandLine cl;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (options && std::strcmp(a, "--") == 0) {
            options = false;
        } else if (options && (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)) {
            cl.action = CommandLine::Help;
            return cl;
        } else if (options && std::strcmp(a, "--version") == 0) {
            cl.action = CommandLine::Version;
            return cl;
        } else if (options && a[0] == '-' && a[1] != '\0') {
            // A lone "-" is not taken as an option: it falls through and can become the library
            // path.
            cl.action = CommandLine::Refuse;
            cl.error = std::string(a) + ": unknown option (the options are --help and --version)";
            return cl;
        } else if (!cl.library) {
            cl.library = a;
        }
    }
    return cl;
}

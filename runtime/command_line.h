// The program's command line: the options --help and --version, and the library path (the first
// argument that is not an option; "--" ends the options). Further arguments are ignored.
#pragma once

#include <string>

// The program's version, raised with each release.
inline constexpr char kProgramVersion[] = "0.1.0";

struct CommandLine {
    enum Action { Run, Help, Version, Refuse } action = Run;
    const char* library = nullptr;  // Run: the path given, or null when none was
    std::string error;              // Refuse: what is wrong, for a "!! " line
};

CommandLine read_command_line(int argc, char** argv);

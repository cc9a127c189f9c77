// An Xvfb server for windowed tests: started on a display number it picks itself (-displayfd),
// stopped on destruction, and also when the process that started it dies first (start it from a
// thread that lives as long as the server: the main thread). Its start also bounds the software
// rasteriser's threads of the window runs the test starts after it.
#pragma once

#include <sys/types.h>

#include <string>

namespace cvtest {

// The software rasteriser's threads of a window run started on a server of this helper (the
// sanitized build draws in the calling thread).
constexpr int kWindowRasterThreads = 3;

class Xvfb {
public:
    Xvfb() = default;
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    ~Xvfb();
    // Starts the server (with one further option of Xvfb's, `option`, when given); false when it
    // could not be started.
    bool start(const char* screen = "1280x800x24", const char* option = nullptr);
    const std::string& display() const { return display_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// True when an Xvfb executable is on the PATH.
bool xvfb_installed();

// A display name (":N") that no local X server serves: one that cannot be reached.
std::string unused_x_display();

}  // namespace cvtest

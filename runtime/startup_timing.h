// Start-up time on request (`CV_TIMING=1`): from the process start to the first drawn frame of the
// front-end menu, with the share of the library load and of the time spent reading documents,
// loading fonts and uploading textures on the game's thread. Printed once, as one line:
//   [TIMING] first_menu_frame total_ms=T library_ms=L documents_ms=D fonts_ms=F textures_ms=X frames_ms=R
// where R is the rest (the start-up natives, the splash screens and the frames up to the menu),
// so that L + D + F + X + R = T.
#pragma once

namespace startup_timing {

enum Phase { Library, Documents, Fonts, Textures, PHASES };

// The thread whose time counts: the game's (the one that loads the library and runs the frames).
void claim_thread();
// The library load (from the process start) ends.
void library_loaded();
// The first frame of the front-end menu with its main page shown has been drawn: the report.
void first_menu_frame();

// The time of one call, counted towards its phase on the game's thread (nested calls once).
class Scope {
public:
    explicit Scope(Phase p);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Phase phase_;
    bool entered_, counting_;
    long long start_ns_ = 0;
};

}  // namespace startup_timing

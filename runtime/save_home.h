// Where the saves live: CV_DATA, or by default the user's data folder for this program as SDL
// keeps it ($XDG_DATA_HOME/cvpc_native/saves, else ~/.local/share/cvpc_native/saves), so that
// the saves outlive the build folder and the folder the program is started in.
#pragma once

#include <string>

// The save folder of the run: CV_DATA when set, else the default one.
const char* save_folder();
// The default save folder, made when missing; "userdata" in the working folder when the user has
// no home (neither XDG_DATA_HOME nor HOME set).
const std::string& default_save_folder();

// Takes over a save folder from its former place `from` into `to`, once: moved when `from` holds
// saves and `to` holds none (only what a start makes: empty folders, the program's links and its
// lock), left as it is otherwise. Returns the line that says what was done ("" when there was
// nothing to take over): "[SAVE] save folder taken over from=... to=..." or "[SAVE] former save
// folder left as it is: from=... to=... reason=...".
std::string take_over_save_folder(const std::string& from, const std::string& to);

// With CV_DATA unset: takes over the former default (CV_OLD_DATA, else "userdata" in the working
// folder) into the default save folder, and prints the line on standard error.
void take_over_former_save_folder();

// The game's own names for its folders, and the host paths they stand for.
//
// The game keeps its files in one folder, its data folder, whose name it asks the Java side for,
// and names a few files relative to the folder it runs in. On the device those folders have fixed
// names of plain letters; here the data folder is the save folder the user chose, whose path may
// hold any character, and the game's own text handling must not depend on it (it splits some texts
// at characters such as ',' and ';', and keeps paths in strings of its own). So the game is given a
// name of its own for the save folder, GUEST_DATA_FOLDER, runs in it, and every path it hands the
// host is mapped here: that name and the names under it, and relative names, lead into the save
// folder; any other absolute path (a system file such as /proc/cpuinfo) is the host's own and
// passes unchanged. The host keeps host paths: in its lines, its bookkeeping and its system calls.
#pragma once

#include <string>

inline constexpr char GUEST_DATA_FOLDER[] = "/userdata";

// The save folder as the host names it: made absolute, and with its links resolved once it exists.
std::string guest_data_folder_on_host();

// The host path for a path the game hands the host ("" stays "").
std::string host_path_of(const char* guest);
inline std::string host_path_of(const std::string& guest) { return host_path_of(guest.c_str()); }

// How a line names a file the game named: a path under GUEST_DATA_FOLDER by its host path, any
// other text as given (a relative text there is a name of the game's own file system, no path).
std::string host_name_of(const char* guest);
inline std::string host_name_of(const std::string& guest) { return host_name_of(guest.c_str()); }

// The folder the game runs in, as it names it (GUEST_DATA_FOLDER until it changes it), and its
// change to `guest`: 0, or the errno of a folder that cannot be entered. The host's own working
// folder never changes: the host's relative paths (its settings) keep their meaning.
std::string guest_working_folder();
int change_guest_working_folder(const char* guest);

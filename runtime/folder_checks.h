// Start-up checks of the asset and save folders, so that a run whose folders are unusable ends
// with a line naming the folder instead of a black, silent window.
#pragma once

#include <string>

// What is wrong with the asset folder: missing, not a folder, unreadable, holding nothing,
// lacking the files the game reads first (another folder than the pack's) or holding something
// else than a file in their place; empty when it can serve the game.
std::string asset_folder_error(const char* dir);

// What to do about an asset folder that is the build's stand-in pack (the build's stamp beside it
// names it), for a line about a fault in it: "; it is the stand-in pack of the build in BUILD: run
// COMMAND to write it again"; empty for any other folder.
std::string standin_pack_remedy(const char* dir);

// What keeps the save folder from taking the game's saves: its path is too long for the files
// in it, it cannot be made (made here when missing, as the game's storage
// set-up would), is not a folder (a link to nothing, a loop of links), cannot be written, an
// entry the program makes in it is something else (its "files" no folder, its "content" not the
// program's link), or its "files" folder cannot be written; empty when it is usable. Nothing is made or
// changed in a folder it refuses.
std::string save_folder_error(const char* dir);

// True when the link at `path` is one the program makes for a save folder's "content": its text is
// an absolute path that names nothing now (the asset folder moved or went) or a folder holding one
// of the files of the game's asset pack that the game reads first. A player's own link is none of these, and
// the program leaves it as it is.
bool is_program_content_link(const char* path);

// Ends the start-up when a file the game reads first holds nothing it can start with (the game
// found it so as it read it: a level registry without a level): "!! asset folder (CV_ASSETS) DIR:
// FAULT", after the stores in flight, with status 2.
[[noreturn]] void refuse_asset_folder(const std::string& fault);

// Start-up checks of the asset and save folders, so that a run whose folders are unusable ends
// with a line naming the folder instead of a black, silent window.
#pragma once

#include <string>

// What is wrong with the asset folder: missing, not a folder, unreadable, holding nothing or
// lacking the files the game reads first (another folder than the pack's); empty when it can
// serve the game.
std::string asset_folder_error(const char* dir);

// What keeps the save folder from taking the game's saves: it cannot be made (made here when
// missing, as the game's storage set-up would), is not a folder or cannot be written; empty
// when it is usable.
std::string save_folder_error(const char* dir);

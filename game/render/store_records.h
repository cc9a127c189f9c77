// The record a store keeps of its temporary file while it is under way, so that the next start
// can tell a temporary file this program made for a save file (a store a run could not finish)
// from anything else found under that name: a file copied there, a file restored without its
// times, the save's own backup. The record is a second name of the temporary file itself (a hard
// link: no room on the disk is taken), made once the file is whole, before its flushes and its
// rename, and removed once the file is renamed or dropped. Its name says what the file then held
// and what the store found under the save file's name:
//
//   slot0.progress.sav.saving.store-2264-0123456789abcdef-2176-fedcba9876543210
//   (the temporary file's name) .store- LENGTH-CHECKSUM-(the save file's) LENGTH-CHECKSUM
//
// where the save file's part is "none" when nothing was there and "other" for anything but a
// regular file. Nothing here follows a symbolic link. Where the file system gives no second names
// the store goes on without a record (its temporary file, should the run end before its rename,
// is then set aside by the next start).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace storerecord {

// What follows the temporary file's name in its record's name.
inline constexpr char RECORD_INFIX[] = ".store-";

// The checksum a record holds (64-bit FNV-1a).
uint64_t check_of(const std::vector<uint8_t>& bytes);
// What the file at `path` holds, as a record names it: "LENGTH-CHECKSUM" for a regular file no
// larger than any save file, "none" when nothing is there, "other" for anything else.
std::string state_of(const std::string& path);
// Makes the record of the store whose temporary file `temp` (whole, open as `fd`) replaces
// `target`. False when none could be made (the store goes on without one).
bool make(int fd, const std::string& temp, const std::string& target);
// Removes the record this run made of the temporary file `temp`.
void remove(const std::string& temp);

// The record of the temporary file at `temp` found on the disk (a second name of that very file).
struct Record {
    bool there = false;
    uint64_t size = 0, check = 0;
    std::string replaced;  // the save file as the store found it, as state_of names it
};
Record find(const std::string& temp);
// Removes every record name of the temporary file `temp` in its folder (of that file, or left by
// stores finished since).
void remove_all(const std::string& temp);
// Whether a file's name (without its folder) is a record's.
bool is_record_name(const std::string& name);

}  // namespace storerecord

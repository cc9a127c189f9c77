// The record a store keeps of its temporary file while it is under way, so that the next start
// can tell a temporary file this program made for a save file (a store a run could not finish)
// from anything else found under that name: a file copied there, a file restored without its
// times, the save's own backup. The record is a small file beside the temporary file, made once
// that file is whole, before its flushes and its rename, and removed once the file is renamed or
// dropped. Its name says what the temporary file then held and what the store found under the
// save file's name:
//
//   slot0.progress.sav.saving.store-2264-0123456789abcdef-2176-fedcba9876543210
//   (the temporary file's name) .store- LENGTH-CHECKSUM-(the save file's) LENGTH-CHECKSUM
//
// where the save file's part is "none" when nothing was there and "other" for anything but a
// regular file. A record is known by its name alone, which names the very bytes it records: it
// needs no second name of the file (which some file systems do not give, and which a copy of the
// folder to another file system turns into a file of its own), and a record made by runs before
// as a second name of the temporary file (a hard link) is read alike. Nothing here follows a
// symbolic link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace storerecord {

// What follows the temporary file's name in its record's name.
inline constexpr char RECORD_INFIX[] = ".store-";
// The room a record's name takes past the temporary file's name (and its final zero).
inline constexpr size_t NAME_ROOM = sizeof(RECORD_INFIX) + 2 * (20 + 1 + 16) + 1;

// The checksum a record holds (64-bit FNV-1a).
uint64_t check_of(const std::vector<uint8_t>& bytes);
// What the file at `path` holds, as a record names it: "LENGTH-CHECKSUM" for a regular file no
// larger than any save file, "none" when nothing is there, "other" for anything else.
std::string state_of(const std::string& path);

// Makes the record of the store whose temporary file `temp` (whole, open as `fd`) replaces
// `target`; `name` (of `room` bytes) takes the record's path. False when none could be made (the
// store goes on without one). Takes no lock and allocates nothing: safe in a signal handler.
bool make_record(int fd, const char* temp, const char* target, char* name, size_t room);
// make_record for a store of this run made off the storing thread: the record is kept in mind
// until remove(temp).
bool make(int fd, const std::string& temp, const std::string& target);
// Removes the record this run made of the temporary file `temp` by make().
void remove(const std::string& temp);

// A record of the temporary file at `temp` found on the disk.
struct Record {
    bool there = false;
    uint64_t size = 0, check = 0;
    std::string replaced;  // the save file as the store found it, as state_of names it
};
// Every record found of the temporary file at `temp` (none when no regular file is there).
std::vector<Record> find_all(const std::string& temp);
// The first of them, or one that is not there.
Record find(const std::string& temp);
// Removes every record name of the temporary file `temp` in its folder (of that file, or left by
// stores finished since).
void remove_all(const std::string& temp);
// Whether a file's name (without its folder) is a record's.
bool is_record_name(const std::string& name);

}  // namespace storerecord

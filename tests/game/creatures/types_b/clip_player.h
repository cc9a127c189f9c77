// A clip player for the classes' tests that look at what their model plays: bound to a small
// animated model and a definition of the given clips, behind a plain interface, for the physics
// library's headers and the animation layouts cannot share a translation unit (only
// clip_player_test.cpp includes the animation layouts).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "guest.h"

namespace crtest {

class ClipPlayer {
public:
    explicit ClipPlayer(const std::vector<std::string>& clips);
    ~ClipPlayer();
    ClipPlayer(const ClipPlayer&) = delete;
    ClipPlayer& operator=(const ClipPlayer&) = delete;
    // The player, for a model holder's player handle.
    u32 addr() const;
    void play(const std::u16string& clip);
    // The clip it plays.
    std::u16string current() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A model holder (its storage and address) whose player handle names a clip player.
class HolderOf {
public:
    explicit HolderOf(const ClipPlayer& player);
    u32 addr() const { return gaddr(bytes_.data()); }

private:
    std::vector<u8> bytes_;
};

}  // namespace crtest

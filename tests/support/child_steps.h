// The page a test's child shares with its parent (the support library's own): the step the child
// last named and, once its guard has struck, the frame it was at, so that the parent can say
// where the child was when the limit ended it.
#pragma once

#include <cstdint>
#include <string>

namespace cvtest {

struct ChildSteps {
    char step[256];
    uint32_t frame;
    int struck;  // set when the child's guard ended it
};

// A page for the next child, holding the step named so far (null when none could be mapped).
ChildSteps* child_steps_new();
void child_steps_free(ChildSteps* page);
// In the child: its steps go to `page`, and its guard's signal notes the frame there first.
void child_steps_attach(ChildSteps* page);
// Where the child was: its step and its frame.
std::string child_steps_where(const ChildSteps* page);

}  // namespace cvtest

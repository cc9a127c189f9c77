// Rigs of the widget tests that use the game's own files: a UI document written with the UI
// writer and loaded into the UI manager from a folder of the test, and the profile store saving
// to a folder of the test. (Defined in widget_document_layouts_test.cpp.)
#pragma once

#include <string>
#include <vector>

#include "game/core/types.h"
#include "test_support.h"

namespace uidocw {
struct Document;
}

namespace wtest {

// The document is loaded on construction (the test fails when it does not load); the manager's
// tables are emptied again on destruction.
struct LoadedDocument {
    cvtest::TempDir dir;
    explicit LoadedDocument(const uidocw::Document& d);
    ~LoadedDocument();
    LoadedDocument(const LoadedDocument&) = delete;
    LoadedDocument& operator=(const LoadedDocument&) = delete;
    // The elements of the layout stored under `name`, in order.
    static std::vector<u32> elements(const std::u16string& name);
    // The pointer slot of the first element of that layout (its pointer is counted).
    static SharedPtr& first_of(const std::u16string& name);
};

// The profile store with an empty profile of its own, its saves going to a folder of the test
// mounted where the game keeps its files.
struct Profile {
    cvtest::TempDir save;
    u32 store = 0;
    Profile();
    float look_speed();
    // The store forgets its document and loads the profile file again, as at start-up.
    void reload();
};

}  // namespace wtest

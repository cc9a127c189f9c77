// cvpc_native on the stand-in library, headless with the GL call log: how far the game's start-up
// chain gets through the natives the host calls. The create native starts the platform, whose
// module manager creates the kernel module; the kernel fetches the display module (which reads the
// Java display delegate) and registers its start-up gate. The resume native posts the framework's
// update event, which the first frame's queue run delivers to the gate: the gate asks the Java
// side whether the content is ready and then runs the rendering layer's start-up sequence. The
// application object comes next with its render object, the registrations of the named bindings
// and the first state, the splash, which the first frame draws before the direct start takes the
// registry's level; the first frame also starts the loader, whose thread names the game's objects. Nothing on
// either path is unwritten any more: the run goes through its frames and ends normally.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "tools/level_docs_writer.h"

namespace {

size_t find(const std::string& text, const std::string& what) { return text.find(what); }

TEST(StartupChain, RunsFromCreateThroughTheSplashFrames) {
    cvtest::TempDir dir;
    const std::string log = dir.file("gl.log");
    // An asset folder whose files are all empty but for a level registry of one level (one without
    // a level ends the start-up): the chain runs on what the game does without them.
    const std::string assets = dir.file("assets");
    cvtest::make_asset_folder(assets);
    leveldocs::Registry registry;
    leveldocs::Level level01;
    level01.texts[0] = "level01";
    registry.levels.push_back(level01);
    cvtest::write_bytes(assets + "/" + assetnames::stored_at(assetnames::kLevelRegistryDocument),
                        leveldocs::registry_document(registry));
    cvtest::RunResult r =
        cvtest::run_program({CV_STANDIN_PATH},
                            {"CV_STEPS=create,surface,frame", "CV_FRAMES=3", "CV_GLLOG=" + log,
                             "SDL_AUDIODRIVER=dummy", "CV_ASSETS=" + assets, "CV_VERBOSE=1"},
                            120, dir.path());

    // The start-up natives ran to their end, in order, before the first frame.
    const char* const natives[] = {"Java_com_qx_nimbus_MainActivity_NativeOnCreate",
                                   "Java_com_qx_nimbus_AndroidRenderer_NativeOnSurfaceCreated",
                                   "Java_com_qx_nimbus_AndroidRenderer_NativeOnSurfaceChanged"};
    size_t at = 0;
    for (const char* n : natives) {
        const size_t returned = find(r.out, std::string("<< ") + n + " returned 0\n");
        ASSERT_NE(returned, std::string::npos) << n << "\n" << r.out;
        EXPECT_GT(returned, at) << n;
        at = returned;
    }
    EXPECT_NE(find(r.err, "[APP_LIFECYCLE] resume\n"), std::string::npos) << r.err;

    // The kernel, created while the platform started, fetched the display module: the display
    // read its four values from the Java delegate inside the create native.
    const size_t create_returned = find(r.out, std::string("<< ") + natives[0]);
    const size_t display = find(r.out, "com/qx/nimbus/DisplayAndroidDelegate.GetDefaultWidth");
    ASSERT_NE(display, std::string::npos) << r.out;
    EXPECT_LT(display, create_returned);
    EXPECT_NE(find(r.out, "com/qx/nimbus/DisplayAndroidDelegate.GetDpiY"), std::string::npos);

    // The first frame delivered the update event to the start-up gate, which asked the Java side
    // after the surface step and only then started the rendering layer.
    const size_t gate = find(r.out, "com/qxmobile/Query.isContentReady");
    ASSERT_NE(gate, std::string::npos) << r.out;
    EXPECT_GT(gate, at);

    // After the rendering layer's start-up sequence the application object is made with its
    // render object and the game's start-up goes on through the registrations of the named bindings
    // to its first state, the splash, for which the first frame clears the display; the direct
    // start then takes the registry's level (the two frames after draw without a clear). The
    // frame task's first-frame block loads the fonts and the UI document and starts the loader.
    // No unwritten function is reached: the frames run out, the pause is delivered and the program
    // ends normally.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("!! "), std::string::npos) << r.err;
    const size_t ran = find(r.out, "ran frames\n");
    ASSERT_NE(ran, std::string::npos) << r.out;
    EXPECT_GT(ran, gate);
    EXPECT_NE(find(r.err, "[APP_LIFECYCLE] pause\n"), std::string::npos) << r.err;
    EXPECT_NE(find(r.err, "fonts/standin_sans.ttf"), std::string::npos) << "the first frame's font load";
    const std::string calls = cvtest::read_text(log);
    std::vector<std::string> frames;  // each from the binding of the window's framebuffer
    for (size_t p = calls.find("glBindFramebufferEXT(36160, 0)\n"); p != std::string::npos;) {
        const size_t next = calls.find("glBindFramebufferEXT(36160, 0)\n", p + 1);
        frames.push_back(calls.substr(p, next == std::string::npos ? std::string::npos : next - p));
        p = next;
    }
    ASSERT_EQ(frames.size(), 3u) << calls;
    EXPECT_NE(frames[0].find("glClear("), std::string::npos) << frames[0];
    for (size_t k = 1; k < frames.size(); k++) {
        EXPECT_EQ(frames[k].find("glClear("), std::string::npos) << "frame " << k + 1 << "\n" << frames[k];
        EXPECT_NE(frames[k].find("glDrawElements("), std::string::npos) << "frame " << k + 1 << "\n"
                                                                        << frames[k];
    }
}

}  // namespace

// cvpc_native on the stand-in library, headless with the GL call log: how far the game's start-up
// chain gets through the natives the host calls. The create native starts the platform, whose
// module manager creates the kernel module; the kernel fetches the display module (which reads the
// Java display delegate) and registers its start-up gate. The resume native posts the framework's
// update event, which the first frame's queue run delivers to the gate: the gate asks the Java
// side whether the content is ready and then runs the rendering layer's start-up sequence (the
// binding registry, the log channels, the record tracker and its bindings). The application
// object comes next: its first step installs the physics library's memory hook, which is not
// written yet, so the run stops there with the loud report.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// Where the chain ends: after the registrations of the named bindings the first state goes onto
// the stack, and its first notification finds no operation in the state's table.
// The run ends at the first function it reaches that is not written yet (the game thread and the
// loader's thread each reach one in the first frames; whichever comes first is reported first).
const std::string FIRST_MISSING = "!! call into untranslated function ";

size_t find(const std::string& text, const std::string& what) { return text.find(what); }

TEST(StartupChain, RunsFromCreateToTheFirstUnwrittenFunction) {
    cvtest::TempDir dir;
    const std::string log = dir.file("gl.log");
    cvtest::RunResult r = cvtest::run_program(
        {CV_STANDIN_PATH},
        {"CV_STEPS=create,surface,frame", "CV_FRAMES=3", "CV_GLLOG=" + log, "SDL_AUDIODRIVER=dummy"}, 120,
        dir.path());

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
    // to its first state, the splash, which the first frame draws: its background clears the
    // frame. The frame task's first-frame block loads the fonts and the UI document and starts the
    // loader, whose thread names the game's objects; the run stops at the first unwritten function
    // either of them reaches, during the frames or after them.
    EXPECT_EQ(r.status, 3) << r.err;
    const size_t stop = r.err.find("!! ");
    ASSERT_NE(stop, std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(stop, FIRST_MISSING.size()), FIRST_MISSING);
    const std::string calls = cvtest::read_text(log);
    EXPECT_NE(find(calls, "glClear"), std::string::npos) << calls;
}

}  // namespace

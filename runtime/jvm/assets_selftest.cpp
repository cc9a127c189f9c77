// The stream self-test: two streams of one asset file descriptor keep their own positions,
// survive each other's close and the descriptor's close, and report the end of the asset.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../guest.h"
#include "assets.h"

namespace {

// Calls the emulated classes through java_invoke, by class, method and signature, instead of
// calling their functions directly. run expects the probe file to hold "abcdefgh", so the file and
// the asset root must be in place before it.
struct SelfTest {
    uint32_t stack[64];  // room below the sp handed on with each call
    uint32_t invoke(const char* cls, const char* name, const char* sig, uint32_t self,
                    const char* letters = "", int nargs = 0, const JArg* args = nullptr) {
        Mid m{};
        std::snprintf(m.cls, sizeof m.cls, "%s", cls);
        std::snprintf(m.name, sizeof m.name, "%s", name);
        std::snprintf(m.sig, sizeof m.sig, "%s", sig);
        int handled = 0;
        return uint32_t(java_invoke(&m, self, letters, nargs, args, gaddr(stack + 64), &handled));
    }
    uint32_t stream(uint32_t afd) {
        return invoke("android/content/res/AssetFileDescriptor", "createInputStream",
                      "()Ljava/io/InputStream;", afd);
    }
    int32_t read(uint32_t s, uint32_t array, uint32_t offset, uint32_t length) {
        JArg a[3];
        a[0].i = array;
        a[1].i = offset;
        a[2].i = length;
        return int32_t(invoke("java/io/InputStream", "read", "([BII)I", s, "LII", 3, a));
    }
    // Compares only as many bytes as `text` has; the array must exist and be at least that long.
    bool begins(uint32_t array, const char* text) {
        return std::memcmp(obj_at(array)->p, text, std::strlen(text)) == 0;
    }
    void close(const char* cls, uint32_t self) { invoke(cls, "close", "()V", self); }

    bool run() {
        JArg name;
        name.i = new_string("probe.dat");
        uint32_t afd =
            invoke("android/content/res/AssetManager", "openFd",
                   "(Ljava/lang/String;)Landroid/content/res/AssetFileDescriptor;", 0, "L", 1, &name);
        uint32_t a = stream(afd), b = stream(afd);
        if (!a || !b || a == b) return false;
        uint32_t ba = new_prim_array(8, 1), bb = new_prim_array(8, 1);
        // Both streams must read "abc": with one shared position the second would get "def".
        if (read(a, ba, 0, 3) != 3 || read(b, bb, 0, 3) != 3 || !begins(ba, "abc") || !begins(bb, "abc"))
            return false;
        if (read(a, ba, 3, 3) != 3 || !begins(ba, "abcdef")) return false;
        close("java/io/InputStream", a);
        if (read(b, bb, 3, 3) != 3 || !begins(bb, "abcdef")) return false;
        // Frees the descriptor's path; b still reads, as it holds its own open file.
        close("android/content/res/AssetFileDescriptor", afd);
        if (read(b, bb, 6, 2) != 2 || !begins(bb, "abcdefgh")) return false;
        // At the end a length of 0 still gives 0, and only a request for bytes gives -1.
        if (read(b, bb, 0, 0) != 0 || read(b, bb, 0, 1) != -1) return false;
        if (invoke("java/io/InputStream", "available", "()I", b) != 0) return false;
        JArg n;
        // b stands at 8 of 8 bytes, so the skip is cut from 99 to 0.
        n.j = 99;
        if (invoke("java/io/InputStream", "skip", "(J)J", b, "J", 1, &n) != 0) return false;
        close("java/io/InputStream", b);
        return true;
    }
};

}  // namespace

// Swaps the global asset root for the run, so no other thread may open assets meanwhile, and puts
// it back before the folder is removed. When the folder or file cannot be made, the root is not
// touched.
int cv_test_asset_streams() {
    // A writable array, as mkdtemp fills in the X's in place.
    char dir[] = "/tmp/cvpc-jni-stream-XXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("mkdtemp");
        return 2;
    }
    char file[sizeof dir + 16];
    std::snprintf(file, sizeof file, "%s/probe.dat", dir);
    FILE* f = std::fopen(file, "wb");
    if (!f) {
        std::perror("fopen");
        rmdir(dir);
        return 2;
    }
    std::fwrite("abcdefgh", 1, 8, f);
    std::fclose(f);

    const char* saved = g_assets_root;
    g_assets_root = dir;
    bool pass = SelfTest{}.run();
    g_assets_root = saved;
    unlink(file);
    rmdir(dir);
    std::fprintf(stderr, "[JNI_STREAM_SELFTEST] %s independent cursor/close/EOF semantics\n",
                 pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}

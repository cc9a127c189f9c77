// AIFF capture writer: the header rewritten on close, checked field by field and read back by an
// independent AIFF reader (Python's aifc); closing twice; failed writes reported; the destroy
// callback; the registration removal reached when the callback is registered.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "../aiff_test_util.h"
#include "../audio_test_util.h"

using namespace audiotest;

namespace {

// Builds a capture instance by hand, runs the close and destroy callbacks on it and compares the
// resulting file with the expected bytes. open_capture writes 82 zero bytes and the samples, then
// stores the stream, channel count, frame count and rate in the instance; close has to turn those
// 82 bytes into a header. The callbacks find their state at fixed offsets: the engine at 12, the
// stream at 80, the buffer at 84. A zero stream word means closed, so open_capture must run before
// a close that is meant to write.
class AiffWriter : public testing::Test {
protected:
    void SetUp() override {
        ensure_environment();
        engine_.assign(64, 0);
        engine_[7] = alloc_.addr();
        inst_.assign(128, 0);
        store32(inst() + 12, gaddr(engine_.data()));
    }
    u32 inst() { return gaddr(inst_.data()); }
    // Opens a capture file with its 82 reserved bytes and the given big-endian samples.
    void open_capture(const std::string& path, u8 channels, u32 rate, const std::vector<u8>& samples,
                      const char* mode = "wb+") {
        const u32 f = lo32(imp_fopen(gaddr(path.c_str()), gaddr(mode), 0, 0, sp()));
        ASSERT_NE(f, 0u);
        // A write mode lays down the reserved bytes and the samples. With "rb" the file keeps its
        // contents, and samples merely sets the frame count.
        if (mode[0] == 'w') {
            std::vector<u8> bytes(82, 0);
            bytes.insert(bytes.end(), samples.begin(), samples.end());
            imp_fwrite(gaddr(bytes.data()), 1, u32(bytes.size()), f, sp());
        }
        store32(inst() + 80, f);
        inst_[49] = channels;
        // Samples are 16-bit, so a frame is 2 * channels bytes; 16 bytes of stereo are 4 frames.
        store32(inst() + 88, u32(samples.size() / (2 * channels)));
        store32(inst() + 92, rate);
    }
    u32 close() {
        // The callback gets a two-word record with the instance address in the second word.
        const u32 record[2] = {0xC105E, inst()};
        return lo32(f_002d3928(gaddr(record), 0, 0, 0, sp()));
    }
    static std::vector<u8> file_bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
    }
    RecordingAllocator alloc_;
    std::vector<u32> engine_;
    std::vector<u8> inst_;
    cvtest::TempDir dir_;
};

u32 be32(const std::vector<u8>& b, size_t at) {
    return (u32(b[at]) << 24) | (u32(b[at + 1]) << 16) | (u32(b[at + 2]) << 8) | b[at + 3];
}

TEST_F(AiffWriter, CloseWritesACompleteHeader) {
    const struct {
        u8 channels;
        u32 frames, rate;
    } table[] = {{2, 44100, 44100}, {1, 0, 8000}, {1, 3, 1}, {6, 10, 48000}};
    for (const auto& row : table) {
        const std::string path = dir_.file("capture.aiff");
        std::vector<u8> samples(row.frames * 2 * row.channels);
        for (size_t i = 0; i < samples.size(); i++) samples[i] = u8(i * 7 + 3);
        open_capture(path, row.channels, row.rate, samples);
        EXPECT_EQ(close(), 8u);
        EXPECT_EQ(load32(inst() + 80), 0u);
        const auto b = file_bytes(path);
        const u32 d = row.frames * 2 * row.channels;
        ASSERT_EQ(b.size(), 82u + d);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "FORM");
        // A chunk size leaves out its own 8-byte head, and 82 + d - 8 = d + 74. Three mono frames
        // have d = 6 and give 80.
        EXPECT_EQ(be32(b, 4), d + 74);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "AIFFCOMM");
        EXPECT_EQ(be32(b, 16), 18u);
        EXPECT_EQ(be32(b, 22), row.frames);
        const aifftest::Bytes one_hz = {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(aifftest::Bytes(b.begin() + 28, b.begin() + 38),
                  row.rate >= 2 ? aifftest::extended(row.rate) : one_hz);
        // 8 bytes of head and 20 of body fill the space from the end of the common chunk at 38 to
        // the sound data chunk at 66.
        const std::vector<u8> inst_chunk = {'I', 'N', 'S', 'T', 0, 0, 0, 20, 60, 0, 0, 127, 0, 127,
                                            0,   0,   0,   0,   0, 0, 0, 0,  0,  0, 0, 0,   0, 0};
        EXPECT_EQ(std::vector<u8>(b.begin() + 38, b.begin() + 66), inst_chunk);
        EXPECT_EQ(std::string(b.begin() + 66, b.begin() + 70), "SSND");
        // The extra 8 are the two zero words that lie between this size and the samples.
        EXPECT_EQ(be32(b, 70), d + 8);
        EXPECT_EQ(be32(b, 74), 0u);
        EXPECT_EQ(be32(b, 78), 0u);
        EXPECT_EQ(std::vector<u8>(b.begin() + 82, b.end()), samples);
        // Literal bytes for one rate, so that the check does not rest on the helper alone.
        if (row.rate == 44100)
            EXPECT_EQ(aifftest::Bytes(b.begin() + 28, b.begin() + 32),
                      (aifftest::Bytes{0x40, 0x0E, 0xAC, 0x44}));
        // An independent reader agrees on the format and the samples.
        if (row.rate >= 2) {
            const std::string cmd =
                "python3 -W ignore -c \"import aifc,sys; f=aifc.open(sys.argv[1]); "
                "d=f.readframes(f.getnframes()); "
                "print(f.getnchannels(), f.getsampwidth(), f.getframerate(), f.getnframes(), len(d), "
                "d[:24].hex(), d[-24:].hex())\" " +
                path;
            FILE* p = popen(cmd.c_str(), "r");
            ASSERT_NE(p, nullptr);
            char line[512] = {};
            // The exit status from pclose is not looked at, so missing output is the sign that the
            // script failed.
            const bool got = std::fgets(line, sizeof line, p) != nullptr;
            pclose(p);
            ASSERT_TRUE(got) << "the reference reader refused the file";
            auto hex = [](auto first, auto last) {
                std::string h;
                for (; first != last; ++first) {
                    char two[3];
                    std::snprintf(two, sizeof two, "%02x", *first);
                    h += two;
                }
                return h;
            };
            // A sound can be shorter than 24 bytes: three mono frames are 6, and stepping 24 would
            // leave the vector. The Python slices clip in the same way, so both sides print the
            // same bytes, or none when there are no frames.
            const size_t edge = std::min<size_t>(24, samples.size());
            const std::string expected = std::to_string(row.channels) + " 2 " + std::to_string(row.rate) +
                                         " " + std::to_string(row.frames) + " " +
                                         std::to_string(samples.size()) + " " +
                                         hex(samples.begin(), samples.begin() + edge) + " " +
                                         hex(samples.end() - edge, samples.end()) + "\n";
            EXPECT_EQ(std::string(line), expected);
        }
        // Closing again does nothing.
        EXPECT_EQ(close(), 8u);
        EXPECT_EQ(file_bytes(path), b);
    }
}

TEST_F(AiffWriter, FailedWritesAreReported) {
    const std::string path = dir_.file("readonly.aiff");
    cvtest::write_bytes(path, std::vector<u8>(82 + 8, 0xAB));
    open_capture(path, 2, 22050, std::vector<u8>(8), "rb");  // a stream that cannot be written
    testing::internal::CaptureStderr();
    // The result is 8 here as well, so it does not tell a failed write from a good one; the report
    // goes to stderr.
    EXPECT_EQ(close(), 8u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[AIFF_CAPTURE]"), std::string::npos) << err;
    EXPECT_EQ(load32(inst() + 80), 0u);  // still ends closed
    EXPECT_EQ(file_bytes(path), std::vector<u8>(90, 0xAB));
    // A good close says nothing.
    open_capture(dir_.file("good.aiff"), 1, 8000, std::vector<u8>(4));
    testing::internal::CaptureStderr();
    close();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(AiffWriter, DestroyClosesAndFreesTheBuffer) {
    const std::string path = dir_.file("destroyed.aiff");
    open_capture(path, 1, 16000, std::vector<u8>(6, 1));
    void* buffer = std::malloc(512);
    store32(inst() + 84, gaddr(buffer));
    f_002d3df0(inst(), 0, 0, 0, sp());
    EXPECT_EQ(load32(inst() + 80), 0u);
    EXPECT_EQ(alloc_.frees, std::vector<u32>{gaddr(buffer)});
    // The address stays in the instance after the buffer is freed, so the word has to be cleared
    // before the next destroy or the same address would be freed again.
    EXPECT_EQ(load32(inst() + 84), gaddr(buffer));
    // Destroying completes the header too: 6 bytes of mono are 3 frames.
    EXPECT_EQ(be32(file_bytes(path), 22), 3u);
    // Without a buffer nothing is freed.
    store32(inst() + 84, 0);
    f_002d3df0(inst(), 0, 0, 0, sp());
    EXPECT_EQ(alloc_.frees.size(), 1u);
}

TEST_F(AiffWriter, ARegisteredCallbackIsRemovedAfterTheFileIsComplete) {
    const std::string path = dir_.file("registered.aiff");
    open_capture(path, 2, 44100, std::vector<u8>(16, 2));
    inst_[97] = 1;
    inst_[51] = 1;
    store32(inst() + 32, 0x55);
    const auto r = cvtest::run_in_child([&] {
        close();
        std::printf("word32=%u byte51=%u registered=%u\n", load32(inst() + 32), inst_[51], inst_[97]);
    });
    // The removal goes through the engine's callback lists, with the file already complete.
    EXPECT_EQ(cvtest::untranslated_stop(r), "");
    EXPECT_EQ(r.status, 0) << r.err;
    const auto b = file_bytes(path);
    ASSERT_EQ(b.size(), 82u + 16);
    // 98 bytes less the 8 of the head are 90, so the header was finished even in the run that went
    // on to the removal.
    EXPECT_EQ(be32(b, 4), 16u + 74);
    // Closing without a registration never reaches the lists.
    open_capture(dir_.file("plain.aiff"), 2, 44100, std::vector<u8>(16, 2));
    // open_capture does not touch this byte, so the flag set above must be cleared here or this
    // close would go for the lists too.
    inst_[97] = 0;
    EXPECT_EQ(close(), 8u);
}

}  // namespace

// The MP3 frame decoder against an independent decoder: short signals encoded at test time by
// an MP3 encoder in every MPEG version, channel mode and protection setting, decoded frame by
// frame here and by the reference decoder to floats, compared per channel after alignment.
#include <mpg123.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "audio_test_util.h"

using namespace audiotest;

namespace {

// Measures how closely the frame decoder follows mpg123 on the same MP3 data. Each case writes a
// synthetic WAV to a temporary directory, encodes it with the lame command and reads the result
// back; both decoders then turn the bytes into one float vector per channel. Neither side trims
// the encoder's padding, so sample i of one lines up with sample i of the other. Lengths must
// match exactly and the signal-to-noise ratio must reach a floor. Our decoder's state lives for
// one file and carries over from frame to frame.
class Mp3Decoder : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

// The static string makes the directory once per process and every case reuses it. mkdtemp fills
// in the X characters in place, so the pattern has to be a writable array.
std::string temp_dir() {
    static std::string dir;
    if (dir.empty()) {
        char pattern[] = "/tmp/cv_mp3_XXXXXX";
        dir = mkdtemp(pattern);
    }
    return dir;
}

// Little-endian, as WAV requires. Bits above 16 are dropped by the char casts, so a sign-extended
// negative sample is written correctly: -2 arrives as 0xFFFFFFFE and leaves as FE FF.
void put16(std::ofstream& f, u32 v) { f.put(char(v & 255)).put(char(v >> 8)); }
void put32(std::ofstream& f, u32 v) { put16(f, v & 0xFFFF), put16(f, v >> 16); }

// 1.2 s of tones, a noise band and clicks (the clicks bring short blocks).
void write_wav(const std::string& path, u32 rate, u32 channels) {
    const u32 n = rate * 6 / 5;
    std::ofstream f(path, std::ios::binary);
    // The RIFF size counts everything after its own field: 36 more header bytes plus the samples.
    f.write("RIFF", 4), put32(f, 36 + n * channels * 2), f.write("WAVEfmt ", 8);
    put32(f, 16), put16(f, 1), put16(f, channels), put32(f, rate), put32(f, rate * channels * 2);
    put16(f, channels * 2), put16(f, 16), f.write("data", 4), put32(f, n * channels * 2);
    // A fixed seed gives the same signal on every run, so the measured ratios are repeatable.
    u32 seed = 12345;
    for (u32 i = 0; i < n; i++) {
        const double t = double(i) / rate;
        for (u32 c = 0; c < channels; c++) {
            seed = seed * 1103515245u + 12345u;
            // Sixteen bits of the seed map to -1 up to just below 1, then shrink to 5 percent. The
            // seed also advances per channel, so left and right get different noise.
            const double noise = (double((seed >> 8) & 0xFFFF) / 32768.0 - 1.0) * 0.05;
            double v = 0.3 * std::sin(2 * M_PI * (220.0 + 110 * c) * t) +
                       0.15 * std::sin(2 * M_PI * 1375.0 * t) +
                       noise * (0.5 + 0.5 * std::sin(2 * M_PI * 3 * t));
            // A burst of 40 samples alternating between +0.5 and -0.5 every quarter second; at
            // 44100 Hz one starts every 11025 samples, five in all.
            if (i % (rate / 4) < 40) v += (i % 2 ? 0.5 : -0.5);
            // Clamping before scaling keeps the sample within 30000 either way, inside the 16-bit
            // range.
            put16(f, u32(s16(std::lround(std::clamp(v, -1.0, 1.0) * 30000))));
        }
    }
}

std::vector<u8> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(f), {});
}

// Planar float output of the reference decoder, without gapless trimming.
std::vector<std::vector<float>> reference_decode(const std::vector<u8>& mp3, u32 channels) {
    mpg123_init();
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    // With gapless on, mpg123 would cut the encoder's delay and padding, and the samples would no
    // longer line up with ours.
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clearing the format table and then allowing only floats at the listed rates keeps mpg123
    // from choosing another encoding.
    mpg123_format_none(mh);
    for (long rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
        mpg123_format(mh, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32);
    mpg123_open_feed(mh);
    std::vector<std::vector<float>> out(channels);
    std::vector<float> buf(8192);
    size_t done = 0;
    // The whole file is fed here; the later calls pass no input and only drain what is buffered.
    int r = mpg123_decode(mh, mp3.data(), mp3.size(), reinterpret_cast<unsigned char*>(buf.data()),
                          buf.size() * 4, &done);
    // Samples are stored before the status is tested, so output that comes with the final status
    // is kept. A format notice with no samples just goes round again. MPG123_NEED_MORE means the
    // end, as nothing more will be fed.
    while (true) {
        for (size_t k = 0; k < done / 4; k++) out[k % channels].push_back(buf[k]);
        if (r == MPG123_ERR || r == MPG123_NEED_MORE) break;
        r = mpg123_decode(mh, nullptr, 0, reinterpret_cast<unsigned char*>(buf.data()), buf.size() * 4,
                          &done);
    }
    mpg123_delete(mh);
    return out;
}

// Reads four bytes unchecked; the caller makes sure that i + 4 does not pass the end.
u32 be32_at(const std::vector<u8>& d, size_t i) {
    return (u32(d[i]) << 24) | (u32(d[i + 1]) << 16) | (u32(d[i + 2]) << 8) | d[i + 3];
}

// The MP3 stream decoder state with its synthesis history.
struct Mp3State {
    u8* raw;
    u32 state;
    std::vector<u8> history = std::vector<u8>(2 * 4608 + 16);
    explicit Mp3State(u32 channels) {
        // aligned_alloc needs a size that is a multiple of the alignment: 2416 is 151 * 16.
        raw = static_cast<u8*>(std::aligned_alloc(16, 2416));
        std::memset(raw, 0, 2416);
        state = gaddr(raw);
        ref<u8>(state + 56 + 248) = u8(channels);
        // The 16 spare bytes of the history leave room for rounding its start up to 16. The state
        // now points into this vector, which must not be resized or moved while decoding.
        store32(state + 56 + 260, (gaddr(history.data()) + 15) & ~15u);
    }
    ~Mp3State() { std::free(raw); }
};

// Our planar output of every frame from the first one; the Info/Xing frame is left out.
std::vector<std::vector<float>> our_decode(const std::vector<u8>& mp3, u32 channels, u32* failures) {
    size_t pos = 0;
    // An ID3v2 tag is a 10-byte header plus a body whose size is stored with 7 bits per byte: size
    // bytes 0, 0, 2, 1 mean 257, so audio starts at 267.
    if (mp3.size() > 10 && std::memcmp(mp3.data(), "ID3", 3) == 0)
        pos = 10 + ((mp3[6] << 21) | (mp3[7] << 14) | (mp3[8] << 7) | mp3[9]);
    Mp3State s(channels);
    std::vector<std::vector<float>> out(channels);
    bool started = false;
    *failures = 0;
    while (pos + 4 <= mp3.size()) {
        const u32 h = be32_at(mp3, pos);
        // Parses the frame header into the state and returns the samples per channel, or all ones
        // for a header it rejects. It has to run first, because the frame length read below comes
        // from the state.
        const u32 samples = f_002a744c(s.state, h, 0, 0, sp());
        if (samples == 0xFFFFFFFFu) break;
        const u32 len = ref<u16>(s.state + 60) + 4;
        if (pos + len > mp3.size()) break;
        const bool tag = std::search(mp3.begin() + pos, mp3.begin() + pos + len, "Info", "Info" + 4) !=
                             mp3.begin() + pos + len ||
                         std::search(mp3.begin() + pos, mp3.begin() + pos + len, "Xing", "Xing" + 4) !=
                             mp3.begin() + pos + len;
        // Set-up runs once, on the first frame, after its header was parsed and before anything is
        // decoded.
        if (!started) {
            EXPECT_EQ(lo32(f_002c9f1c(s.state, gaddr(&mp3[pos]), 0, 0, sp())), 0u);
            started = true;
        }
        store32(s.state + 56 + 236, gaddr(&mp3[pos]));
        // 1152 is the largest Layer III frame; the lower sample rates give 576, so only the
        // returned count is copied out. Mono gets a second plane too, so both output addresses are
        // valid.
        std::vector<float> planes[2] = {std::vector<float>(1152), std::vector<float>(1152)};
        u32 outs[2] = {gaddr(planes[0].data()), gaddr(planes[1].data())};
        if (lo32(f_002e31cc(s.state, gaddr(outs), 0, 0, sp())) != 0) ++*failures;
        if (!tag)
            for (u32 c = 0; c < channels; c++)
                out[c].insert(out[c].end(), planes[c].begin(), planes[c].begin() + samples);
        // Decoding must move the input pointer by exactly one frame, whatever part of the frame it
        // used.
        EXPECT_EQ(load32(s.state + 56 + 236), gaddr(&mp3[pos]) + len);
        pos += len;
    }
    return out;
}

// Compares only the common length, so the caller checks sizes separately. Identical signals return
// 200 instead of dividing by zero. An error of 1 percent of the signal's amplitude gives a power
// ratio of 10000, which is 40 dB.
double snr_db(const std::vector<float>& ref, const std::vector<float>& ours) {
    const size_t n = std::min(ref.size(), ours.size());
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; i++) {
        signal += double(ref[i]) * ref[i];
        noise += (double(ref[i]) - ours[i]) * (double(ref[i]) - ours[i]);
    }
    return noise == 0 ? 200.0 : 10 * std::log10(signal / noise);
}

TEST_F(Mp3Decoder, MatchesReferenceDecoder) {
    const struct {
        const char* name;
        u32 rate, channels;
        const char* options;
    } cases[] = {
        {"mpeg1_44k_joint", 44100, 2, "-m j -b 128"},
        {"mpeg1_48k_mono_crc", 48000, 1, "-m m -b 64 -p"},
        {"mpeg1_32k_stereo_crc", 32000, 2, "-m s -b 96 -p"},
        {"mpeg1_44k_joint_nores", 44100, 2, "-m j -b 160 --nores"},
        {"mpeg2_22k_joint", 22050, 2, "-m j -b 64"},
        {"mpeg2_24k_mono_crc", 24000, 1, "-m m -b 32 -p"},
        {"mpeg2_16k_stereo", 16000, 2, "-m s -b 48"},
        {"mpeg25_11k_joint_crc", 11025, 2, "-m j -b 32 -p"},
        {"mpeg25_12k_mono", 12000, 1, "-m m -b 24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wav = temp_dir() + "/" + c.name + ".wav", mp3 = temp_dir() + "/" + c.name + ".mp3";
        write_wav(wav, c.rate, c.channels);
        const std::string cmd =
            std::string("lame --quiet --noreplaygain ") + c.options + " " + wav + " " + mp3;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const auto data = read_file(mp3);
        const auto ref = reference_decode(data, c.channels);
        u32 failures = 0;
        const auto ours = our_decode(data, c.channels, &failures);
        EXPECT_EQ(failures, 0u);
        for (u32 ch = 0; ch < c.channels; ch++) {
            // The signal lasts 1.2 s, so more than one second must come back. This keeps an empty
            // reference from matching an empty output and passing.
            ASSERT_GT(ref[ch].size(), c.rate);
            EXPECT_EQ(ours[ch].size(), ref[ch].size()) << "channel " << ch;
            // The requantisation converts magnitudes of 32 and more with one straight-line fit per
            // octave, which alone keeps the agreement near 41-56 dB on these signals (with an
            // exact power the two outputs agree to float precision).
            EXPECT_GE(snr_db(ref[ch], ours[ch]), 40.0) << "channel " << ch;
        }
        std::remove(wav.c_str());
        std::remove(mp3.c_str());
    }
}

}  // namespace

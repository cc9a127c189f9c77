// The MP3 frame decoder against an independent decoder: short signals encoded at test time by
// an MP3 encoder in every MPEG version, channel mode and protection setting, decoded frame by
// frame here and by the reference decoder to floats, compared per channel after alignment.
#include <mpg123.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "../audio_test_util.h"
#include "../mp3_test_util.h"

using namespace audiotest;
using namespace mp3test;

namespace {

class Mp3Decoder : public testing::Test {
protected:
    void SetUp() override { ensure_environment(); }
};

// Planar float output of the reference decoder, without gapless trimming.
std::vector<std::vector<float>> reference_decode(const std::vector<u8>& mp3, u32 channels) {
    mpg123_init();
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(mh);
    for (long rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
        mpg123_format(mh, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32);
    mpg123_open_feed(mh);
    std::vector<std::vector<float>> out(channels);
    std::vector<float> buf(8192);
    size_t done = 0;
    int r = mpg123_decode(mh, mp3.data(), mp3.size(), reinterpret_cast<unsigned char*>(buf.data()),
                          buf.size() * 4, &done);
    while (true) {
        for (size_t k = 0; k < done / 4; k++) out[k % channels].push_back(buf[k]);
        if (r == MPG123_ERR || r == MPG123_NEED_MORE) break;
        r = mpg123_decode(mh, nullptr, 0, reinterpret_cast<unsigned char*>(buf.data()), buf.size() * 4,
                          &done);
    }
    mpg123_delete(mh);
    return out;
}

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
        // At 8 kHz the first short bands are twice as wide as at the other rates.
        {"mpeg25_8k_mono", 8000, 1, "-m m -b 16"},
        {"mpeg25_8k_joint", 8000, 2, "-m j -b 24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = encode(c.name, c.rate, c.channels, c.options);
        ASSERT_FALSE(data.empty()) << c.options;
        const auto ref = reference_decode(data, c.channels);
        u32 failures = 0;
        const auto ours = our_decode(data, c.channels, &failures);
        EXPECT_EQ(failures, 0u);
        for (u32 ch = 0; ch < c.channels; ch++) {
            ASSERT_GT(ref[ch].size(), c.rate);
            EXPECT_EQ(ours[ch].size(), ref[ch].size()) << "channel " << ch;
            // The requantisation converts magnitudes of 32 and more with one straight-line fit per
            // octave (up to 2.15% from the exact power; no straight line per octave does better
            // than 1.46%), which alone keeps the agreement near 41-65 dB on these signals (with
            // an exact power the two outputs agree to float precision).
            EXPECT_GE(snr_db(ref[ch], ours[ch]), 40.0) << "channel " << ch;
        }
    }
}

}  // namespace

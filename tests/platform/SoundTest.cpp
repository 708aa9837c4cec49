// Sound files and beeps go to the system's sound: a wave file's samples reach the sound device as they
// are, a beep is a tone of its length; nothing plays (and nothing is started) for a missing file, an empty
// path or a file that is no wave file; a machine without sound output plays nothing, says nothing, and a
// beep still takes its time. The sound device here is ALSA's file plugin, which keeps what it is given.
#include "platform/Sound.h"

#include "TempDir.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A wave file of 16-bit mono samples at the rate.
std::string Wave(const std::string& samples, uint32_t rate, uint16_t channels = 1, uint16_t bits = 16,
                 uint16_t format = 1) {
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
    std::string fmt = u16(format) + u16(channels) + u32(rate) + u32(rate * block) + u16(block) + u16(bits);
    std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + "LIST" + u32(4) + "INFO" + "data" +
                       u32(static_cast<uint32_t>(samples.size())) + samples;
    return "RIFF" + u32(static_cast<uint32_t>(body.size())) + body;
}

// The system's sound for the test: ALSA's default device is a file that keeps what is played.
class SoundDevice : public ::testing::Test {
protected:
    void SetUp() override {
        played_ = dir_.File("played.raw");
        Use("pcm.!default {\n  type file\n  slave { pcm { type null } }\n  file \"" + played_ +
            "\"\n  format \"raw\"\n}\n");
    }
    void TearDown() override { unsetenv("ALSA_CONFIG_PATH"); }
    void Use(const std::string& config) {
        dir_.Write("asound" + std::to_string(++configs_) + ".conf", config);
        setenv("ALSA_CONFIG_PATH", dir_.File("asound" + std::to_string(configs_) + ".conf").c_str(), 1);
    }
    std::string Played() {
        std::string s;
        plat::ReadWholeFile(played_, &s);
        return s;
    }

    TempDir dir_;
    std::string played_;
    int configs_ = 0;
};

TEST_F(SoundDevice, AWaveFilesSamplesReachTheDeviceAsTheyAre) {
    std::string samples;
    for (int i = 0; i < 4410; ++i) {
        const auto v = static_cast<int16_t>((i * 37) % 20000 - 10000);
        samples.append(reinterpret_cast<const char*>(&v), 2);
    }
    dir_.Write("chime.wav", Wave(samples, 22050));
    EXPECT_TRUE(plat::PlaySoundFile(dir_.File("chime.wav"), plat::SoundWait::ToEnd));
    EXPECT_EQ(Played(), samples);

    // Stereo 8-bit at another rate, with an odd byte left over at the end of the data.
    std::string eight(2000, '\0');
    for (size_t i = 0; i < eight.size(); ++i)
        eight[i] = static_cast<char>(128 + (i % 50));
    dir_.Write("stereo.wav", Wave(eight + "x", 11025, 2, 8));
    EXPECT_TRUE(plat::PlaySoundFile(dir_.File("stereo.wav"), plat::SoundWait::ToEnd));
    EXPECT_EQ(Played(), eight);
}

TEST_F(SoundDevice, ABeepIsAToneOfItsLength) {
    const auto start = std::chrono::steady_clock::now();
    plat::Beep(880, 100);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    const std::string tone = Played();
    ASSERT_EQ(tone.size(), 22050u / 10 * 2) << "a tenth of a second of 16-bit samples at 22050 Hz";
    int16_t peak = 0;
    for (size_t i = 0; i < tone.size(); i += 2) {
        int16_t v;
        std::memcpy(&v, tone.data() + i, 2);
        peak = std::max<int16_t>(peak, v);
    }
    EXPECT_GT(peak, 8000) << "a sound, not silence";
}

TEST_F(SoundDevice, WhatIsNoWaveFileDoesNotPlay) {
    dir_.Write("text.wav", "not a wave file at all");
    dir_.Write("compressed.wav", Wave(std::string(100, '\x11'), 8000, 1, 4, 2)); // ADPCM
    for (plat::SoundWait wait : {plat::SoundWait::None, plat::SoundWait::ToEnd}) {
        EXPECT_FALSE(plat::PlaySoundFile("", wait));
        EXPECT_FALSE(plat::PlaySoundFile(".\\no such sound.wav", wait));
        EXPECT_FALSE(plat::PlaySoundFile(dir_.File("text.wav"), wait));
        EXPECT_FALSE(plat::PlaySoundFile(dir_.File("compressed.wav"), wait));
    }
    EXPECT_TRUE(Played().empty());
}

// A machine whose sound device is not there: nothing plays, nothing is said on the error output, and the
// beep keeps its time.
TEST_F(SoundDevice, WithoutSoundOutputNothingPlaysAndNothingIsSaid) {
    Use("pcm.!default {\n  type hw\n  card 97\n}\n");
    dir_.Write("chime.wav", Wave(std::string(400, '\x10'), 8000));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(plat::PlaySoundFile(dir_.File("chime.wav"), plat::SoundWait::ToEnd));
    const auto start = std::chrono::steady_clock::now();
    plat::Beep(600, 60);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(Played().empty());
}

} // namespace

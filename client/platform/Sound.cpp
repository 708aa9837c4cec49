// Playing wave files and tones through ALSA's default device.
#include "platform/Sound.h"

#include "platform/Paths.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace plat {
namespace {

// A wave file larger than this is not played (an alarm's or a fill's sound is a few seconds).
constexpr size_t kMaxWaveBytes = 32u << 20;
constexpr unsigned kBeepRate = 22050;

struct Pcm {
    snd_pcm_format_t format = SND_PCM_FORMAT_UNKNOWN;
    unsigned channels = 0;
    unsigned rate = 0;
    std::string samples;
};

uint32_t U32(const std::string& d, size_t at) {
    uint32_t v;
    std::memcpy(&v, d.data() + at, 4);
    return v;
}
uint16_t U16(const std::string& d, size_t at) {
    uint16_t v;
    std::memcpy(&v, d.data() + at, 2);
    return v;
}

// The samples of a RIFF wave file; false for anything else (compressed formats included).
bool ReadWave(const std::string& file, Pcm* pcm) {
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0) return false;
    uint16_t tag = 0, bits = 0;
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= file.size();) {
        const std::string id = file.substr(at, 4);
        const size_t size = U32(file, at + 4);
        const size_t body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= file.size()) {
            tag = U16(file, body);
            pcm->channels = U16(file, body + 2);
            pcm->rate = U32(file, body + 4);
            bits = U16(file, body + 14);
            // WAVE_FORMAT_EXTENSIBLE names the real format in the first two bytes of its sub-format.
            if (tag == 0xFFFE && size >= 26 && body + 26 <= file.size()) tag = U16(file, body + 24);
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            pcm->samples = file.substr(body, std::min(size, file.size() - body));
            break;
        }
        at = body + size + (size & 1);
    }
    if (!haveFormat || pcm->channels == 0 || pcm->channels > 8 || pcm->rate < 1000 || pcm->rate > 384000)
        return false;
    if (tag == 1 && bits == 8)
        pcm->format = SND_PCM_FORMAT_U8;
    else if (tag == 1 && bits == 16)
        pcm->format = SND_PCM_FORMAT_S16_LE;
    else if (tag == 1 && bits == 24)
        pcm->format = SND_PCM_FORMAT_S24_3LE;
    else if (tag == 1 && bits == 32)
        pcm->format = SND_PCM_FORMAT_S32_LE;
    else if (tag == 3 && bits == 32)
        pcm->format = SND_PCM_FORMAT_FLOAT_LE;
    else
        return false;
    const size_t frame = pcm->channels * (bits / 8u);
    pcm->samples.resize(pcm->samples.size() / frame * frame);
    return !pcm->samples.empty();
}

// ALSA reports its own failures on the standard error; a machine without sound is no error here.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

// Plays the samples to the end on the default device; false when there is no device to play them on.
bool Play(const Pcm& pcm) {
    static const bool silenced = [] {
        snd_lib_error_set_handler(Quiet);
        return true;
    }();
    (void)silenced;
    snd_pcm_t* out = nullptr;
    if (snd_pcm_open(&out, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
    bool ok = snd_pcm_set_params(out, pcm.format, SND_PCM_ACCESS_RW_INTERLEAVED, pcm.channels, pcm.rate, 1,
                                 200000) >= 0;
    const ssize_t frameBytes = snd_pcm_frames_to_bytes(out, 1);
    ok = ok && frameBytes > 0;
    const char* at = pcm.samples.data();
    snd_pcm_uframes_t left = ok ? pcm.samples.size() / static_cast<size_t>(frameBytes) : 0;
    while (ok && left > 0) {
        snd_pcm_sframes_t n = snd_pcm_writei(out, at, left);
        if (n < 0) n = snd_pcm_recover(out, static_cast<int>(n), 1);
        if (n < 0) {
            ok = false;
            break;
        }
        at += n * frameBytes;
        left -= static_cast<snd_pcm_uframes_t>(n);
    }
    if (ok) snd_pcm_drain(out);
    snd_pcm_close(out);
    return ok;
}

} // namespace

bool PlaySoundFile(std::string_view path, SoundWait wait) {
    if (path.empty()) return false;
    const std::string file = ResolvePath(path);
    std::string bytes;
    if (!FileExists(file) || !ReadWholeFile(file, &bytes) || bytes.size() > kMaxWaveBytes) return false;
    Pcm pcm;
    if (!ReadWave(bytes, &pcm)) return false;
    if (wait == SoundWait::ToEnd) return Play(pcm);
    try {
        std::thread([pcm = std::move(pcm)] { Play(pcm); }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void Beep(int hz, int ms) {
    const auto start = std::chrono::steady_clock::now();
    if (hz > 0 && ms > 0) {
        Pcm tone;
        tone.format = SND_PCM_FORMAT_S16_LE;
        tone.channels = 1;
        tone.rate = kBeepRate;
        const size_t count = static_cast<size_t>(kBeepRate) * static_cast<size_t>(ms) / 1000;
        tone.samples.resize(count * 2);
        const size_t fade = std::min<size_t>(count / 2, kBeepRate / 200); // 5 ms in and out: no clicks
        for (size_t i = 0; i < count; ++i) {
            double level = 0.4;
            if (i < fade) level *= static_cast<double>(i) / fade;
            if (count - i <= fade) level *= static_cast<double>(count - i) / fade;
            const auto v =
                static_cast<int16_t>(32767 * level * std::sin(2 * std::numbers::pi * hz * i / kBeepRate));
            std::memcpy(&tone.samples[i * 2], &v, 2);
        }
        Play(tone);
    }
    // Without sound output the beep is the pause it takes.
    std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
}

void SetCurrentThreadIdlePriority() {
    sched_param p{};
    p.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &p);
}

} // namespace plat

// Sound files and beeps: a fill's sound, an alarm's. They play through the system's sound (ALSA's default
// device, which a desktop hands on to its sound server). A wave file of PCM samples (8, 16, 24 or 32 bits,
// or 32-bit floats, any rate and channel count) plays as it is; a beep is a tone made here. A machine
// without sound output plays nothing and says nothing: the calls return as they would after the sound.
#pragma once

#include <string_view>

namespace plat {

// How long PlaySoundFile keeps its caller.
enum class SoundWait {
    None,  // returns once the sound is started; it plays on by itself
    ToEnd, // returns when the sound has played (for a thread that plays sounds in turn)
};

// Plays a wave file (a path as the program writes it, ".\x.wav" included); false when it cannot: no such
// file, not a wave file of PCM samples, or no sound output.
bool PlaySoundFile(std::string_view path, SoundWait wait = SoundWait::None);
// A tone of hz for ms milliseconds; returns after ms, whether or not the system has sound output.
void Beep(int hz, int ms);
// The calling thread runs only when nothing else wants the processor.
void SetCurrentThreadIdlePriority();

} // namespace plat

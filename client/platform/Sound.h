// Sound files and beeps: a fill's sound, an alarm's. Linux desktops have no PC speaker and no system sound
// call, so files are handed to the desktop's command-line player (paplay, aplay or pw-play, whichever is
// installed), started with the file as its one argument (never through a shell). Without a player or a
// readable file nothing plays.
#pragma once

#include <string_view>

namespace plat {

// How long PlaySoundFile keeps its caller.
enum class SoundWait {
    None,  // returns once the player is started; it ends by itself
    ToEnd, // returns when the sound has played (for a thread that plays sounds in turn)
};

// Plays a wave file (a path as the program writes it, ".\x.wav" included); false when it cannot.
bool PlaySoundFile(std::string_view path, SoundWait wait = SoundWait::None);
// A tone of hz for ms milliseconds; returns after ms.
void Beep(int hz, int ms);
// The calling thread runs only when nothing else wants the processor.
void SetCurrentThreadIdlePriority();

} // namespace plat

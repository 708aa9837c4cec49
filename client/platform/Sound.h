// Sound files played without waiting: a fill's sound, an alarm's. The desktop's player is started with
// the file as its one argument (never through a shell); without a player or a readable file nothing plays.
#pragma once

#include <string>

namespace plat {

// Starts playing a wave file (a path as the program writes it, ".\x.wav" included); false when it cannot.
bool PlaySoundFile(const std::string& path);

} // namespace plat

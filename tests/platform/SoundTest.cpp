// Sound files: nothing plays (and nothing is started) for a missing file or an empty path, whether the
// caller waits for the end or not.
#include "platform/Sound.h"

#include <gtest/gtest.h>

TEST(Sound, MissingFilesDoNotPlay) {
    for (plat::SoundWait wait : {plat::SoundWait::None, plat::SoundWait::ToEnd}) {
        EXPECT_FALSE(plat::PlaySoundFile("", wait));
        EXPECT_FALSE(plat::PlaySoundFile(".\\no such sound.wav", wait));
    }
}

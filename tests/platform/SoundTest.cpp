// Sound files: nothing plays (and nothing is started) for a missing file or an empty path.
#include "platform/Sound.h"

#include <gtest/gtest.h>

TEST(Sound, MissingFilesDoNotPlay) {
    EXPECT_FALSE(plat::PlaySoundFile(""));
    EXPECT_FALSE(plat::PlaySoundFile(".\\no such sound.wav"));
}

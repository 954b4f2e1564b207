/*
 * Plays the horn clip as a one-shot at volume 0.7 per call.
 */
#include "level/playhorn.hpp"

namespace sky {

void playhorn::playhorn1() { audio->play_one_shot(impact, kVolume); }

}  // namespace sky

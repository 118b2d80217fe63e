// Samples and ornaments shared by the example songs and the test modules.
#pragma once

#include "pt3_module.h"

namespace pt3gen {

Sample leadSample();  // quick attack, decay to a sustain with a gentle vibrato
Sample bassSample();  // plucked bass
Sample kickSample();  // falling pitch with a burst of noise
Sample hatSample();   // short noise tick
Sample padSample();   // soft steady tone for arpeggio chords
Sample buzzSample();  // hardware envelope only, for envelope bass
Ornament arpeggio(std::initializer_list<int> semitones, int framesPerStep);

}  // namespace pt3gen

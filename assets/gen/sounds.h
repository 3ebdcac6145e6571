#pragma once

#include <vector>

// Every sound of the game, synthesised: mono samples in [-1, 1] at kSampleRate.
namespace thump::assetgen {

inline constexpr int kSampleRate = 44100;

using Samples = std::vector<float>;

Samples ButtonShot();  // the Start, Stop and Exit buttons
Samples MissShot();    // a press that hits nothing
// The mole's call when it comes up, variant 1..4.
Samples MoleCall(int variant);
// The mole's cry when it is hit, variant 1..4.
Samples MoleCry(int variant);

}  // namespace thump::assetgen

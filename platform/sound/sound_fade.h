#pragma once
// The cut-off's fade for an output that hands the device frames from the sound in memory: made from the
// frame after the last one the device took, so the old sound runs on into it without a step.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace thump {

/// How long the fade of a sound that is cut off lasts.
inline constexpr int kCutFadeMs = 3;

/// Overwrites the first `leadFrames` frames of `next` (interleaved, `channels` wide) with `old` from
/// frame `from` on, falling to silence at the player's gain; past `oldEnd` frames of `old`, silence.
inline void FadeOldInto(std::vector<std::int16_t>& next, std::size_t leadFrames, const std::vector<std::int16_t>& old,
                        std::size_t from, std::size_t oldEnd, std::size_t channels) {
  for (std::size_t f = 0; f < leadFrames; ++f) {
    const std::size_t at = from + f;
    const float gain = static_cast<float>(leadFrames - f) / static_cast<float>(leadFrames + 1);
    for (std::size_t c = 0; c < channels; ++c) {
      next[f * channels + c] = at < oldEnd ? static_cast<std::int16_t>(static_cast<float>(old[at * channels + c]) * gain) : 0;
    }
  }
}

}  // namespace thump

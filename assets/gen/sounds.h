#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace thump::assets {

inline constexpr int kSampleRate = 44100;

struct Sound {
  std::string fileName;
  std::vector<std::int16_t> samples;  // mono, kSampleRate
};

/// The ten game sounds: two shots, four calls, four cries, by their run-time file names.
std::vector<Sound> MakeSounds();

}  // namespace thump::assets

#pragma once

#include "assets/asset_names.h"

#include <cstdint>
#include <vector>

namespace thump::assets {

inline constexpr int kSampleRate = 44100;

struct Sound {
  Asset role;
  std::vector<std::int16_t> samples;  // mono, kSampleRate
};

/// The ten game sounds: two shots, four calls, four cries, by their roles.
std::vector<Sound> MakeSounds();

}  // namespace thump::assets

#pragma once
// The sound player's decoded waves, kept by path at the rate they were decoded for, and the files it
// refused, kept as they were then. Plain C++ with no lock: the player's worker is its only user.

#include "platform/sound/wave_decoder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace thump {

class WaveCache {
 public:
  static constexpr std::size_t kChannels = 2;  // every wave is decoded to interleaved stereo
  static constexpr std::size_t kMaxCachedSounds = 64;
  static constexpr std::size_t kMaxCachedSamples = 32u * 1024 * 1024;  // 64 MB of decoded sound at most

  // A wave decoded for one rate.
  struct Decoded {
    int rate = 0;
    std::vector<std::int16_t> samples;
  };
  using Samples = std::shared_ptr<const Decoded>;

  /// `beforeDecode` runs each time a file is about to be read and decoded. Past `maxSounds` waves or
  /// `maxSamples` samples the cache is emptied; past `maxSounds` refused files, so is what it refused.
  explicit WaveCache(std::function<void()> beforeDecode = {}, std::size_t maxSounds = kMaxCachedSounds,
                     std::size_t maxSamples = kMaxCachedSamples);

  /// The wave at `path` decoded for `rate`; null when it cannot be played. A wave kept for another
  /// rate is decoded anew; a refused file is decoded again only once it is no longer the same file.
  Samples Load(const std::string& path, int rate);

 private:
  const std::function<void()> beforeDecode_;
  const std::size_t maxSounds_;
  const std::size_t maxSamples_;
  std::unordered_map<std::string, Samples> cache_;
  std::size_t cachedSamples_ = 0;
  std::unordered_map<std::string, wave::FileIdentity> refused_;  // as the file was when refused
};

}  // namespace thump

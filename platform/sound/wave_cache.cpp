/*
 * Serves decoded waves from memory and goes to the disk only when a path is not held at the wanted
 * rate. A hit skips the file check, so a file changed since keeps its old sound while its entry
 * lasts.
 */
#include "platform/sound/wave_cache.h"

#include <optional>
#include <utility>

namespace thump {
namespace {

WaveCache::Samples Decode(const std::string& path, int rate, wave::FileIdentity* identity) {
  std::vector<std::int16_t> out =
      wave::DecodeFile(path, wave::Target{rate, static_cast<int>(WaveCache::kChannels)}, identity);
  if (out.empty()) return nullptr;
  return std::make_shared<const WaveCache::Decoded>(WaveCache::Decoded{rate, std::move(out)});
}

}  // namespace

WaveCache::WaveCache(std::function<void()> beforeDecode, std::size_t maxSounds, std::size_t maxSamples)
    : beforeDecode_(std::move(beforeDecode)), maxSounds_(maxSounds), maxSamples_(maxSamples) {}

WaveCache::Samples WaveCache::Load(const std::string& path, int rate) {
  if (const auto found = cache_.find(path); found != cache_.end() && found->second->rate == rate) {
    return found->second;
  }
  const std::optional<wave::FileIdentity> now = wave::IdentityOf(path);
  if (!now) return nullptr;  // missing, or a pipe or a directory: nothing to decode
  if (const auto refused = refused_.find(path); refused != refused_.end() && refused->second == *now) {
    return nullptr;
  }
  // Keeps the first look's identity if the open fails; otherwise the decoder overwrites it with
  // that of the file it opened, so a file swapped in between is the one refused.
  wave::FileIdentity read = *now;
  if (beforeDecode_) beforeDecode_();
  Samples samples = Decode(path, rate, &read);
  if (!samples) {
    if (refused_.size() >= maxSounds_) refused_.clear();
    refused_[path] = read;
    return nullptr;
  }
  refused_.erase(path);
  // The path's wave at another rate gives way to this one: its samples no longer count.
  if (const auto old = cache_.find(path); old != cache_.end()) {
    cachedSamples_ -= old->second->samples.size();
    cache_.erase(old);
  }
  // Emptied whole: with 64 sounds kept at the default limit, a 65th ends up alone. Waves already
  // handed out live on through their shared pointers.
  if (cache_.size() >= maxSounds_ || cachedSamples_ + samples->samples.size() > maxSamples_) {
    cache_.clear();
    cachedSamples_ = 0;
  }
  cache_.emplace(path, samples);
  cachedSamples_ += samples->samples.size();
  return samples;
}

}  // namespace thump

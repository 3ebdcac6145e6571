#include "platform/sound/sound_playback.h"
#include "platform/sound/sound_fade.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>

namespace thump {
namespace {

constexpr std::size_t kChannels = WaveCache::kChannels;
constexpr int kFirstRate = 44100;  // the rate a wave is checked at before any stream tells its own
constexpr int kLeadInMs = 5;
// With no device at all, every probe may print the audio library's complaints: probe ever less often.
constexpr auto kFirstRetry = std::chrono::seconds(5);
constexpr auto kLongestRetry = std::chrono::seconds(60);

// The exception's type as the code names it.
std::string TypeName(const std::type_info& type) {
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : type.name();
}

}  // namespace

SoundPlayback::SoundPlayback(std::unique_ptr<SoundOutput> output, Events& events)
    : output_(std::move(output)),
      events_(events),
      rate_(kFirstRate),
      retryDelay_(kFirstRetry),
      cache_([this] { events_.Decoding(); }) {}

// The library is opened on the first play, here on the worker, so no start-up waits for it.
bool SoundPlayback::EnsureLoaded() {
  if (loaded_) return true;
  if (loadTried_) return false;
  loadTried_ = true;
  loaded_ = output_->Load();
  if (loaded_) return true;
  events_.OpenFailed();
  return false;
}

// A wave too large for the memory left costs that wave alone. Anything else thrown is a fault of ours:
// said once, with what it was, and the game plays on.
bool SoundPlayback::Play(const std::string& path) {
  try {
    return PlayOrThrow(path);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::exception& error) {
    Report(TypeName(typeid(error)) + ": " + error.what());
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    Report(type != nullptr ? TypeName(*type) : "an unknown exception");
  }
  return false;
}

void SoundPlayback::Report(const std::string& what) {
  if (reported_) return;
  reported_ = true;
  std::fprintf(stderr, "thumpaloo: a fault in the sound player, its sounds may be lost: %s\n", what.c_str());
}

bool SoundPlayback::PlayOrThrow(const std::string& path) {
  if (!EnsureLoaded()) return false;
  WaveCache::Samples samples = cache_.Load(path, rate_);
  if (!samples) return false;  // the sound still playing goes on
  // A stream kept through a rest may have lost its server meanwhile: this play opens a new one.
  if (open_ && output_->Lost()) Close();
  const bool fresh = !open_;
  if (!EnsureOpen()) return false;
  if (output_->Rate() != rate_) {  // a stream at another rate than the last: decoded anew for it
    rate_ = output_->Rate();
    samples = cache_.Load(path, rate_);
    if (!samples) return false;
  }
  const std::size_t rate = static_cast<std::size_t>(rate_);
  // A stream just started may lose its first ms; a little silence ahead keeps the sound whole.
  const SoundOutput::Cut cut = fresh ? SoundOutput::Cut{} : output_->FindCut();
  std::vector<std::int16_t> lead = fresh ? (output_->NeedsLeadIn() ? std::vector<std::int16_t>(rate * kLeadInMs / 1000 * kChannels, 0)
                                                                   : std::vector<std::int16_t>())
                                         : FadeOfCurrent(cut.framesLeft);
  lead.resize(std::max(lead.size(), rate * static_cast<std::size_t>(output_->LeadMs()) / 1000 * kChannels), 0);
  const bool queued = output_->Replace(cut, lead, samples->samples);
  current_ = queued ? samples : nullptr;
  if (!queued) {
    // A stream that refused a sound (its server gone, stuck or failed) is given up: the next play
    // opens one anew, and where there is none, tries again ever less often.
    Close();
    return false;
  }
  const std::size_t frames = (lead.size() + samples->samples.size()) / kChannels;
  events_.Queued(std::chrono::microseconds(static_cast<long long>(frames * 1'000'000 / rate)));
  return true;
}

// The next few ms of the sound being cut off, faded to silence: a cut in mid-wave would click.
std::vector<std::int16_t> SoundPlayback::FadeOfCurrent(std::size_t left) const {
  const std::size_t total = current_ ? current_->samples.size() / kChannels : 0;
  if (left == 0 || left > total) return {};
  const std::size_t frames = std::min(left, static_cast<std::size_t>(rate_) * kCutFadeMs / 1000);
  std::vector<std::int16_t> fade(frames * kChannels);
  FadeOldInto(fade, frames, current_->samples, total - left, total, kChannels);
  return fade;
}

bool SoundPlayback::EnsureOpen() {
  if (open_) return true;
  const Clock::time_point now = Clock::now();
  if (now < retryAt_) return false;  // no device a moment ago: don't pay for the probe on every play
  if (!output_->Open()) {
    events_.OpenFailed();
    retryAt_ = now + retryDelay_;
    retryDelay_ = std::min<Clock::duration>(retryDelay_ * 2, kLongestRetry);
    return false;
  }
  retryDelay_ = kFirstRetry;
  open_ = true;
  events_.Opened();
  return true;
}

void SoundPlayback::Close() {
  output_->Close();
  current_ = nullptr;
  open_ = false;
  events_.Closed();
}

}  // namespace thump

// The stream's part of the output: what the graph plays next, and when the stream joins or leaves the graph.
#include "platform/sound/pipewire_output.h"

#include "platform/sound/sound_fade.h"
#include "platform/sound/sound_length.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace thump {
namespace {

constexpr int kChannels = PipeWireClient::kChannels;

}  // namespace

bool PipeWireOutput::Open() {
  if (client_.Connect(false) && client_.OpenStream()) return true;
  Close();
  return false;
}

bool PipeWireOutput::OpenStreamOrClose() {
  if (client_.OpenStream()) return true;
  Close();
  return false;
}

SoundOutput::Cut PipeWireOutput::FindCut() {
  std::lock_guard lock(mutex_);
  const std::size_t end = leadFrames_ + soundFrames_;
  if (!client_.HasStream() || at_ >= end) return {};
  return {std::min(soundFrames_, end - at_), -1};
}

// The fade is made again here from where the graph is, so the cut's own place is not needed.
bool PipeWireOutput::Replace(const Cut&, const std::vector<std::int16_t>& lead, const std::vector<std::int16_t>& sound) {
  if (!client_.HasStream() || client_.failed()) return false;
  if (sound.size() / kChannels > MaxSoundFrames(client_.rate())) return false;
  // Built before any lock: nothing that can throw runs while the graph's thread may wait.
  std::vector<std::int16_t> all;
  all.reserve(lead.size() + sound.size());
  all.insert(all.end(), lead.begin(), lead.end());
  all.insert(all.end(), sound.begin(), sound.end());
  {
    std::lock_guard lock(mutex_);
    // The graph may have taken a period or more of the old sound since the player made its fade:
    // the fade, the player's length and gain, is made again from the frame after the last one the
    // graph took, so it follows the old sound however late this is.
    const std::size_t leadFrames = lead.size() / kChannels;
    const std::size_t oldEnd = leadFrames_ + soundFrames_;
    FadeOldInto(all, leadFrames, samples_, at_, oldEnd, kChannels);
    samples_.swap(all);
    leadFrames_ = leadFrames;
    soundFrames_ = sound.size() / kChannels;
    at_ = 0;
  }
  if (!client_.active()) client_.SetActive(true);
  return true;
}

// Heard to its end: inactive, the stream is left out of the graph, which may stop.
void PipeWireOutput::Quiet() {
  if (!client_.HasStream() || !client_.active()) return;
  client_.SetActive(false);
  std::lock_guard lock(mutex_);
  at_ = leadFrames_ + soundFrames_;
}

void PipeWireOutput::Close() {
  if (!client_.Close()) return;
  std::lock_guard lock(mutex_);
  samples_.clear();
  samples_.shrink_to_fit();
  at_ = leadFrames_ = soundFrames_ = 0;
}

// On the graph's thread, once a period: the next frames of the sound, then silence.
void PipeWireOutput::Fill(std::int16_t* dst, std::size_t frames) {
  const std::size_t frameBytes = kChannels * 2;
  std::lock_guard lock(mutex_);
  const std::size_t end = leadFrames_ + soundFrames_;
  const std::size_t n = at_ < end ? std::min(frames, end - at_) : 0;
  if (n > 0) std::memcpy(dst, samples_.data() + at_ * kChannels, n * frameBytes);
  std::memset(dst + n * kChannels, 0, (frames - n) * frameBytes);
  at_ += n;
}

std::unique_ptr<SoundOutput> MakePipeWireOutput(const std::string& library, const std::string& remote) {
  return std::make_unique<PipeWireOutput>(library, remote);
}

}  // namespace thump

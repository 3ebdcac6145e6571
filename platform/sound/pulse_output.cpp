// libpulse as the sound output: each sound is written whole to one stream, which is corked once it has
// been heard and flushed when a new sound cuts it off. With the whole sound in the server, the server
// may run its device with long buffers and wake seldom; a write "as soon as possible" after a flush
// makes it rewind and start the new sound at once. PipeWire serves the same calls through pipewire-pulse.
#include "platform/sound/pulse_api.h"
#include "platform/sound/sound_fade.h"
#include "platform/sound/sound_length.h"
#include "platform/sound/sound_output.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace thump {
namespace {

constexpr int kChannels = PulseClient::kChannels;
// Ahead of what is heard: time for the write to reach the server, and for a busy machine to hold the
// worker a few ms between reading the position and its write.
constexpr int kCutMarginMs = 8;

class PulseOutput final : public SoundOutput {
 public:
  PulseOutput(std::string library, std::string server) : client_(std::move(library), std::move(server)) {}
  ~PulseOutput() override { Close(); }

  bool Load() override { return client_.Load(); }

  bool Open() override {
    if (client_.HasStream()) return true;
    if (!client_.Open()) return false;
    currentStart_ = -1;
    currentFrames_ = 0;
    return true;
  }

  int Rate() const override { return client_.rate(); }

  // Where the sound still playing is cut: a few ms past what the server has played (on PulseAudio, which
  // rewinds its device to there), or where it reads next (on PipeWire, which cannot rewind). The fade is
  // written at exactly that place in the stream, so the old sound runs on into it without a jump.
  Cut FindCut() override {
    if (client_.corked() || currentFrames_ == 0 || currentStart_ < 0) return {};
    pa_usec_t played = 0;
    std::int64_t readAt = 0;
    if (!client_.Position(played, readAt)) return {};
    const std::int64_t frameBytes = kChannels * 2;
    // PipeWire takes a whole period at a time and cannot rewind: a cut at the read index itself may
    // already be behind what it took, and the fade would be lost.
    std::int64_t cut = client_.onPipeWire() ? readAt + kPipeWirePeriodFrames * frameBytes : PastPlayed(played);
    cut = std::max(cut - cut % frameBytes, currentStart_);
    const std::int64_t end = currentStart_ + static_cast<std::int64_t>(currentFrames_) * frameBytes;
    if (cut >= end) return {};
    return {static_cast<std::size_t>((end - cut) / frameBytes), cut};
  }

  // The stream byte `cut.at` is where the write goes: a few ms past what is played, found by FindCut.
  bool Replace(const Cut& cut, const std::vector<std::int16_t>& lead, const std::vector<std::int16_t>& sound) override {
    const std::int64_t frameBytes = kChannels * 2;
    const std::int64_t oldEnd = currentStart_ + static_cast<std::int64_t>(currentFrames_) * frameBytes;
    // A longer stream than the server holds would lose its start or its end.
    if (sound.size() / kChannels > MaxSoundFrames(client_.rate()) ||
        (lead.size() + sound.size()) * 2 > PulseClient::kMaxStreamBytes) {
      return false;
    }
    std::int64_t cutAt = currentStart_ >= 0 ? cut.at : -1;
    // Built before the loop is locked: nothing that can throw runs while libpulse's thread waits.
    std::vector<std::int16_t> all;
    all.reserve(lead.size() + sound.size());
    all.insert(all.end(), lead.begin(), lead.end());
    all.insert(all.end(), sound.begin(), sound.end());
    if (cutAt >= 0 && !client_.onPipeWire()) Recut(all, lead.size() / kChannels, cutAt);
    if (cutAt >= 0) {
      // Over the old sound from the cut on; silence over whatever of it would outlast the new one.
      const std::int64_t newEnd = cutAt + static_cast<std::int64_t>(all.size()) * 2;
      if (oldEnd > newEnd) all.resize(all.size() + static_cast<std::size_t>((oldEnd - newEnd) / 2), 0);
    }
    std::optional<std::int64_t> writeEnd;
    const bool ok = client_.Write(all, cutAt, writeEnd);
    // Where the new sound landed, for the next cut.
    currentStart_ = -1;
    if (ok && cutAt >= 0) {
      currentStart_ = cutAt + static_cast<std::int64_t>(lead.size()) * 2;
    } else if (writeEnd) {
      currentStart_ = *writeEnd - static_cast<std::int64_t>(sound.size()) * 2;
    }
    currentFrames_ = ok ? sound.size() / kChannels : 0;
    written_ = ok ? std::move(all) : std::vector<std::int16_t>();
    writtenLeadFrames_ = lead.size() / kChannels;
    return ok;
  }

  // The stream byte, on a frame, a few ms past what the server has played: time for a write to reach it.
  std::int64_t PastPlayed(pa_usec_t played) const {
    const int rate = client_.rate();
    const std::int64_t frameBytes = kChannels * 2;
    const std::int64_t margin = static_cast<std::int64_t>(rate) * kCutMarginMs / 1000 * frameBytes;
    const std::uint64_t playedFrames = played * static_cast<std::uint64_t>(rate) / 1'000'000;
    const std::int64_t past = static_cast<std::int64_t>(playedFrames) * frameBytes + margin;
    return past - past % frameBytes;
  }

  // The sound last written is over or gone from the server: nothing will fade from it again.
  void Forget() {
    written_.clear();
    written_.shrink_to_fit();
  }

  // A busy machine may have kept the worker from the write past the place FindCut chose, and a write
  // that lands behind what the server plays loses its start: the fade's first frames, heard as a step.
  // Just before the write, the cut moves to a few ms past what is played by now, and the fade is made
  // again from the old sound there.
  void Recut(std::vector<std::int16_t>& all, std::size_t leadFrames, std::int64_t& cutAt) {
    pa_usec_t played = 0;
    if (leadFrames == 0 || currentStart_ < 0 || !client_.PlayedNow(played)) return;
    const std::int64_t frameBytes = kChannels * 2;
    const std::int64_t earliest = PastPlayed(played);
    if (earliest <= cutAt) return;
    cutAt = earliest;
    const std::size_t from = writtenLeadFrames_ + static_cast<std::size_t>((cutAt - currentStart_) / frameBytes);
    const std::size_t oldEnd = std::min<std::size_t>(writtenLeadFrames_ + currentFrames_, written_.size() / kChannels);
    // The player's fade, then silence to the end of the lead, as the player made it.
    const std::size_t fadeFrames = std::min(leadFrames, static_cast<std::size_t>(client_.rate()) * kCutFadeMs / 1000);
    FadeOldInto(all, fadeFrames, written_, from, oldEnd, kChannels);
    std::fill(all.begin() + static_cast<std::ptrdiff_t>(fadeFrames * kChannels),
              all.begin() + static_cast<std::ptrdiff_t>(leadFrames * kChannels), 0);
  }

  // Heard to its end: corked, the server stops taking from the stream and its device may idle.
  void Quiet() override {
    if (!client_.HasStream() || client_.corked()) return;
    client_.Cork();
    currentFrames_ = 0;
    Forget();
  }

  void Close() override {
    if (!client_.Close()) return;
    currentFrames_ = 0;
    Forget();
  }

  bool NeedsLeadIn() const override { return false; }
  int LeadMs() const override { return 5; }

 private:
  PulseClient client_;
  std::int64_t currentStart_ = -1;  // the stream byte the sound last written starts at; -1 unknown
  std::uint64_t currentFrames_ = 0;
  std::vector<std::int16_t> written_;  // the lead and the sound last written, from which a later cut fades
  std::size_t writtenLeadFrames_ = 0;
};

}  // namespace

std::unique_ptr<SoundOutput> MakePulseOutput(const std::string& library, const std::string& server) {
  return std::make_unique<PulseOutput>(library, server);
}

}  // namespace thump

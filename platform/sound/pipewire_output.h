#pragma once
// PipeWire's own API as the sound output: one pw_stream that the graph's thread fills from the sound in
// memory, so a cut-off is exact (the fade follows the last frame handed out) and nothing sits between
// the game and the graph. The stream asks for a short period only while a sound plays and is made
// inactive between sounds, so the graph may stop; it is kept, linked and inactive, through any rest,
// since a new one waits for the session manager to link it before its first sound is heard.

#include "platform/sound/pipewire_api.h"
#include "platform/sound/priority_mutex.h"
#include "platform/sound/sound_output.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace thump {

class PipeWireOutput final : public SoundOutput, private PipeWireClient::Source {
 public:
  PipeWireOutput(std::string library, std::string remote) : client_(std::move(library), std::move(remote), *this) {}
  ~PipeWireOutput() override { Close(); }

  bool Load() override { return client_.Load(); }
  /// Load, saying nothing when libpipewire is missing: the desktop then plays on another output.
  bool LoadQuietly() { return client_.Load(true); }
  bool Open() override;
  /// Connects, and with `survey` lists what the daemon serves; false, all closed, when it does not answer.
  bool Connect(bool survey) { return client_.Connect(survey); }
  const PipeWireSurvey& survey() const { return client_.survey(); }
  /// With Connect done: the stream, at the graph's rate; false, all closed, when it cannot play.
  bool OpenStreamOrClose();
  int Rate() const override { return client_.rate(); }
  Cut FindCut() override;
  bool Replace(const Cut& cut, const std::vector<std::int16_t>& lead, const std::vector<std::int16_t>& sound) override;
  void Quiet() override;
  // Inactive, the stream wakes nothing, and it stays linked: the next sound waits for no session manager.
  bool KeptAtRest() const override { return true; }
  bool Lost() const override { return client_.HasStream() && client_.failed(); }
  void Close() override;
  bool NeedsLeadIn() const override { return false; }

 private:
  void Fill(std::int16_t* dst, std::size_t frames) override;

  PipeWireClient client_;

  // Shared with the graph's real-time thread, which waits for it once a period: whoever holds it then runs
  // at the graph's priority until it lets go, so a busy machine cannot park the worker with it and leave the
  // graph a period without our frames, a gap heard as a click.
  PriorityInheritingMutex mutex_;
  std::vector<std::int16_t> samples_;  // the lead, then the sound
  std::size_t leadFrames_ = 0;
  std::size_t soundFrames_ = 0;
  std::size_t at_ = 0;  // the next frame the graph takes
};

}  // namespace thump

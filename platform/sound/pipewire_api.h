#pragma once
// libpipewire for the sound output: a client of PipeWire's daemon with its own thread loop, which lists
// what the daemon serves and makes one playback stream that the graph's thread fills. libpipewire is
// opened with dlopen at the first play, so start-up loads none of it.

#include "platform/sound/sound_output.h"

// Types, constants and inline SPA helpers only; the functions come from PipeWireApi.
#include <pipewire/pipewire.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace thump {

struct PipeWireApi;

class PipeWireClient {
 public:
  static constexpr int kChannels = 2;  // the stream's frames: interleaved S16 stereo

  /// What the stream plays: called on the graph's thread once a period to fill `frames` frames at `dst`.
  class Source {
   public:
    virtual void Fill(std::int16_t* dst, std::size_t frames) = 0;

   protected:
    ~Source() = default;
  };

  PipeWireClient(std::string library, std::string remote, Source& source)
      : library_(std::move(library)), remote_(std::move(remote)), source_(source) {}
  ~PipeWireClient() { Close(); }
  PipeWireClient(const PipeWireClient&) = delete;
  PipeWireClient& operator=(const PipeWireClient&) = delete;

  /// Opens libpipewire and does its own set-up, once per process; false when it is missing or lacks a
  /// function, said on stderr unless `quiet`.
  bool Load(bool quiet = false);
  /// Connects, and with `survey` lists what the daemon serves; false, all closed, when it does not answer.
  bool Connect(bool survey);
  const PipeWireSurvey& survey() const { return survey_; }
  /// With Connect done: the stream, inactive, at the graph's rate; false when it was not made.
  bool OpenStream();
  bool HasStream() const { return stream_ != nullptr; }
  /// The daemon or the stream reported an error.
  bool failed() const { return failed_; }
  int rate() const { return rate_; }
  /// Whether the stream is in the graph; inactive, it is left out, and the graph may stop.
  bool active() const { return active_; }
  void SetActive(bool active);
  /// Ends the stream, the connection and the loop; false when there was no loop to end.
  bool Close();

 private:
  bool ConnectOrFail(bool survey);
  template <typename Done>
  bool WaitFor(Done done);
  bool Fail(const char* why);
  void Say(const char* why);

  static void OnCoreInfo(void* self, const pw_core_info* info);
  static void OnCoreDone(void* self, std::uint32_t id, int seq);
  static void OnCoreError(void* self, std::uint32_t id, int, int res, const char* message);
  static void OnGlobal(void* self, std::uint32_t, std::uint32_t, const char* type, std::uint32_t,
                       const spa_dict* props);
  static void OnStreamState(void* self, pw_stream_state, pw_stream_state state, const char* error);
  static void OnProcess(void* self);

  const std::string library_;
  const std::string remote_;
  Source& source_;
  const PipeWireApi* pw_ = nullptr;
  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_registry* registry_ = nullptr;
  pw_stream* stream_ = nullptr;
  spa_hook coreListener_{};
  spa_hook registryListener_{};
  spa_hook streamListener_{};
  PipeWireSurvey survey_;
  int syncSeq_ = 0;
  bool synced_ = false;
  std::atomic<bool> failed_{false};  // the daemon or the stream reported an error
  bool said_ = false;  // stderr once for this output, however often it is retried
  bool active_ = false;
  int rate_ = 0;
  int graphRate_ = 48000;  // the daemon's, until it says
  bool paused_ = false;  // the stream's node is made
};

}  // namespace thump

#pragma once
// libpulse for the sound output: a client of the pulse server with libpulse's threaded main loop and one
// playback stream, started corked; each call below takes the loop's lock for itself. PipeWire serves
// the same calls through pipewire-pulse. libpulse is opened with dlopen at the first play, as SDL is,
// so start-up loads none of it.

#include "platform/sound/sound_output.h"

#include <pulse/pulseaudio.h>  // types and constants only; the functions come from PulseApi

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace thump {

struct PulseApi;

class PulseClient {
 public:
  static constexpr int kChannels = 2;  // the stream's frames: interleaved S16 stereo
  static constexpr std::size_t kMaxStreamBytes = 4u * 1024 * 1024;  // what a pulse server holds of one stream at most

  PulseClient(std::string library, std::string server) : library_(std::move(library)), server_(std::move(server)) {}
  ~PulseClient() { Close(); }
  PulseClient(const PulseClient&) = delete;
  PulseClient& operator=(const PulseClient&) = delete;

  /// Opens libpulse; false when it is missing or lacks a function.
  bool Load();
  /// Connects and makes the stream at the device's rate, corked; false, all closed, when it cannot.
  bool Open();
  bool HasStream() const { return stream_ != nullptr; }
  int rate() const { return rate_; }
  /// The server is PipeWire's pipewire-pulse, which takes a period at a time and cannot rewind.
  bool onPipeWire() const { return pipewire_; }
  bool corked() const { return corked_; }
  /// The server left a question unanswered past its deadline: the stream is lost until opened anew.
  bool stuck() const { return stuck_; }
  /// What the server has played, and the byte of the stream it reads next; false when it does not say
  /// within its deadline.
  bool Position(pa_usec_t& played, std::int64_t& readAt);
  /// What the server has played by now, carried on from its last report by the clock: no round trip.
  bool PlayedNow(pa_usec_t& played);
  /// Writes `samples` at byte `at` of the stream, or with `at` < 0 as soon as possible over whatever is
  /// left, and uncorks the stream. With `at` < 0, `writeEnd` is where the stream's writes end after it,
  /// when the server says. False when the server refused it, or with `at` < 0 did not answer in time.
  bool Write(const std::vector<std::int16_t>& samples, std::int64_t at, std::optional<std::int64_t>& writeEnd);
  /// Corks the stream and drops what it still holds: the server stops taking from it.
  void Cork();
  /// Ends the stream, the connection and the loop; false when there was no loop to end.
  bool Close();

 private:
  using Clock = std::chrono::steady_clock;

  bool Fail();
  bool UpdateTiming();
  template <typename Done>
  bool WaitFor(Done done, Clock::time_point until);
  template <typename Progressing>
  bool WaitReady(Progressing progress, Clock::time_point until);
  bool Await(pa_operation* op, Clock::time_point until);
  void Forget(pa_operation* op);

  static void OnDeadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* self);
  static void Signal(pa_context*, void* self);
  static void SignalStream(pa_stream*, void* self);
  static void OnSuccess(pa_stream*, int, void* self);
  static void OnSinkInfo(pa_context*, const pa_sink_info* info, int last, void* self);
  static void OnServerName(pa_context*, const pa_server_info* info, void* self);
  static void OnServerInfo(pa_context*, const pa_server_info* info, void* self);

  const std::string library_;
  const std::string server_;
  const PulseApi* pa_ = nullptr;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  int rate_ = 48000;
  bool corked_ = true;
  bool pipewire_ = false;
  bool stuck_ = false;  // the server left a question unanswered past its deadline
};

}  // namespace thump

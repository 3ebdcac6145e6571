// libpulse as the sound output: each sound is written whole to one stream, which is corked once it has
// been heard and flushed when a new sound cuts it off. With the whole sound in the server, the server
// may run its device with long buffers and wake seldom; a write "as soon as possible" after a flush
// makes it rewind and start the new sound at once. PipeWire serves the same calls through pipewire-pulse.
// libpulse is opened with dlopen at the first play, as SDL is, so start-up loads none of it.
#include "platform/sound/dl_symbol.h"
#include "platform/sound/sound_output.h"

#include <pulse/pulseaudio.h>  // types and constants only; the functions come from PulseApi

#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#ifndef THUMPALOO_PULSE_TARGET_MS
#define THUMPALOO_PULSE_TARGET_MS 2000  // what the server may hold of ours: longer than any sound
#endif
#ifndef THUMPALOO_PULSE_QUANTUM
#define THUMPALOO_PULSE_QUANTUM 512  // PipeWire's period while we play, in frames: its onset and its wakeups
#endif

namespace thump {
namespace {

constexpr int kChannels = 2;
constexpr auto kConnectWait = std::chrono::seconds(2);
constexpr std::size_t kMaxStreamBytes = 4u * 1024 * 1024;
constexpr int kCutMarginMs = 4;  // ahead of what is heard: time for the write to reach the server

// The libpulse functions the output calls, looked up by name in the loaded library.
#define THUMPALOO_PULSE_FUNCTIONS(X)                                                                      \
  X(pa_threaded_mainloop_new) X(pa_threaded_mainloop_free) X(pa_threaded_mainloop_start)                  \
  X(pa_threaded_mainloop_stop) X(pa_threaded_mainloop_lock) X(pa_threaded_mainloop_unlock)                \
  X(pa_threaded_mainloop_wait) X(pa_threaded_mainloop_signal) X(pa_threaded_mainloop_get_api)             \
  X(pa_proplist_new) X(pa_proplist_sets) X(pa_proplist_free) X(pa_context_new_with_proplist)              \
  X(pa_context_set_state_callback) X(pa_context_connect) X(pa_context_disconnect) X(pa_context_unref)     \
  X(pa_context_get_state) X(pa_context_get_server_info) X(pa_context_get_sink_info_by_name)               \
  X(pa_operation_get_state) X(pa_operation_unref) X(pa_stream_new_with_proplist)                          \
  X(pa_stream_set_state_callback) X(pa_stream_connect_playback) X(pa_stream_get_state) X(pa_stream_write) \
  X(pa_stream_flush) X(pa_stream_cork) X(pa_stream_disconnect) X(pa_stream_unref)                         \
  X(pa_stream_update_timing_info) X(pa_stream_get_time) X(pa_stream_get_timing_info)

struct PulseApi {
  THUMPALOO_DL_FUNCTIONS(THUMPALOO_PULSE_FUNCTIONS)
};

class PulseOutput final : public SoundOutput {
 public:
  PulseOutput(std::string library, std::string server) : library_(std::move(library)), server_(std::move(server)) {}
  ~PulseOutput() override { Close(); }

  bool Load() override {
    pa_ = LoadLibraryFunctions<PulseApi>(library_);
    return pa_ != nullptr;
  }

  bool Open() override {
    if (stream_ != nullptr) return true;
    loop_ = pa_->pa_threaded_mainloop_new();
    if (loop_ == nullptr) return false;
    pa_proplist* props = pa_->pa_proplist_new();
    pa_->pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Thumpaloo");
    pa_->pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "thumpaloo");
    context_ = pa_->pa_context_new_with_proplist(pa_->pa_threaded_mainloop_get_api(loop_), "Thumpaloo", props);
    pa_->pa_proplist_free(props);
    if (context_ == nullptr) return Fail();
    pa_->pa_context_set_state_callback(context_, &PulseOutput::Signal, this);
    pa_->pa_threaded_mainloop_lock(loop_);
    if (pa_->pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_->pa_threaded_mainloop_start(loop_) < 0) {
      pa_->pa_threaded_mainloop_unlock(loop_);
      return Fail();
    }
    const auto until = std::chrono::steady_clock::now() + kConnectWait;
    // libpulse itself waits up to 30 s for a server that takes the connection and never answers: a
    // timer wakes the waits below at our own deadline.
    pa_mainloop_api* api = pa_->pa_threaded_mainloop_get_api(loop_);
    timeval at{};
    ::gettimeofday(&at, nullptr);
    at.tv_sec += std::chrono::duration_cast<std::chrono::seconds>(kConnectWait).count();
    at.tv_usec += 50'000;  // a little past `until`, so the wait it ends sees the deadline passed
    if (at.tv_usec >= 1'000'000) {
      at.tv_usec -= 1'000'000;
      ++at.tv_sec;
    }
    pa_time_event* deadline = api->time_new(api, &at, &PulseOutput::OnDeadline, this);
    const auto unlock = [&] {
      if (deadline != nullptr) api->time_free(deadline);
      pa_->pa_threaded_mainloop_unlock(loop_);
    };
    while (pa_->pa_context_get_state(context_) != PA_CONTEXT_READY) {
      if (!PA_CONTEXT_IS_GOOD(pa_->pa_context_get_state(context_)) || std::chrono::steady_clock::now() > until) {
        unlock();
        return Fail();
      }
      pa_->pa_threaded_mainloop_wait(loop_);
    }
    // The rate of the device we play on: a stream at any other is resampled for every sound it plays.
    rate_ = 0;
    if (pa_operation* op = pa_->pa_context_get_sink_info_by_name(context_, "@DEFAULT_SINK@", &PulseOutput::OnSinkInfo, this)) {
      while (pa_->pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_->pa_threaded_mainloop_wait(loop_);
      pa_->pa_operation_unref(op);
    }
    if (rate_ == 0) {
      if (pa_operation* op = pa_->pa_context_get_server_info(context_, &PulseOutput::OnServerInfo, this)) {
        while (pa_->pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_->pa_threaded_mainloop_wait(loop_);
        pa_->pa_operation_unref(op);
      }
    }
    if (rate_ < 8000 || rate_ > 192000) rate_ = 48000;
    pipewire_ = false;
    if (pa_operation* op = pa_->pa_context_get_server_info(context_, &PulseOutput::OnServerName, this)) {
      while (pa_->pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_->pa_threaded_mainloop_wait(loop_);
      pa_->pa_operation_unref(op);
    }
    const pa_sample_spec format{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(rate_), kChannels};
    props = pa_->pa_proplist_new();
    pa_->pa_proplist_sets(props, PA_PROP_MEDIA_NAME, "효과음");
    pa_->pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "game");
    stream_ = pa_->pa_stream_new_with_proplist(context_, "효과음", &format, nullptr, props);
    pa_->pa_proplist_free(props);
    if (stream_ == nullptr) {
      unlock();
      return Fail();
    }
    pa_->pa_stream_set_state_callback(stream_, &PulseOutput::SignalStream, this);
    const std::uint32_t frameBytes = kChannels * 2;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(rate_) * frameBytes * 31;  // the longest sound decoded, whole
    // PipeWire runs its graph at a period drawn from the target length and has no rewind: there the
    // target is two short periods, which keeps the onset short; the whole sound still goes at once.
    attr.tlength = pipewire_ ? 2 * THUMPALOO_PULSE_QUANTUM * frameBytes
                             : static_cast<std::uint32_t>(rate_) * frameBytes * THUMPALOO_PULSE_TARGET_MS / 1000;
    attr.prebuf = 0;  // never wait for a fill level: a sound plays as soon as it is written
    attr.minreq = pipewire_ ? THUMPALOO_PULSE_QUANTUM * frameBytes : static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_NOT_MONOTONIC);
    if (pa_->pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
      unlock();
      return Fail();
    }
    while (pa_->pa_stream_get_state(stream_) != PA_STREAM_READY) {
      if (!PA_STREAM_IS_GOOD(pa_->pa_stream_get_state(stream_)) || std::chrono::steady_clock::now() > until) {
        unlock();
        return Fail();
      }
      pa_->pa_threaded_mainloop_wait(loop_);
    }
    unlock();
    corked_ = true;
    currentStart_ = cutAt_ = -1;
    currentFrames_ = 0;
    return true;
  }

  int Rate() const override { return rate_; }

  // Where the sound still playing is cut: a few ms past what the server has played (on PulseAudio, which
  // rewinds its device to there), or where it reads next (on PipeWire, which cannot rewind). The fade is
  // written at exactly that place in the stream, so the old sound runs on into it without a jump.
  std::size_t FramesLeft() override {
    cutAt_ = -1;
    if (corked_ || currentFrames_ == 0 || currentStart_ < 0) return 0;
    pa_->pa_threaded_mainloop_lock(loop_);
    UpdateTiming();
    pa_usec_t played = 0;
    const pa_timing_info* timing = pa_->pa_stream_get_timing_info(stream_);
    const bool known = pa_->pa_stream_get_time(stream_, &played) == 0 && timing != nullptr && !timing->read_index_corrupt;
    const std::int64_t readAt = known ? timing->read_index : 0;
    pa_->pa_threaded_mainloop_unlock(loop_);
    if (!known) return 0;
    const std::int64_t frameBytes = kChannels * 2;
    const std::int64_t margin = static_cast<std::int64_t>(rate_) * kCutMarginMs / 1000 * frameBytes;
    // PipeWire takes a whole period at a time and cannot rewind: a cut at the read index itself may
    // already be behind what it took, and the fade would be lost.
    std::int64_t cut = pipewire_ ? readAt + THUMPALOO_PULSE_QUANTUM * frameBytes
                                 : static_cast<std::int64_t>(played * static_cast<std::uint64_t>(rate_) / 1'000'000) * frameBytes + margin;
    cut = std::max(cut - cut % frameBytes, currentStart_);
    const std::int64_t end = currentStart_ + static_cast<std::int64_t>(currentFrames_) * frameBytes;
    if (cut >= end) return 0;
    cutAt_ = cut;
    return static_cast<std::size_t>((end - cut) / frameBytes);
  }

  bool Replace(const std::vector<std::int16_t>& lead, const std::vector<std::int16_t>& sound) override {
    const std::int64_t frameBytes = kChannels * 2;
    const std::int64_t oldEnd = currentStart_ + static_cast<std::int64_t>(currentFrames_) * frameBytes;
    // Both servers hold at most 4 MiB of a stream: a longer sound would lose its start or its end.
    if ((lead.size() + sound.size()) * 2 > kMaxStreamBytes) {
      cutAt_ = -1;
      return false;
    }
    // Built before the loop is locked: nothing that can throw runs while libpulse's thread waits.
    std::vector<std::int16_t> all;
    all.reserve(lead.size() + sound.size());
    all.insert(all.end(), lead.begin(), lead.end());
    all.insert(all.end(), sound.begin(), sound.end());
    if (cutAt_ >= 0) {
      // Over the old sound from the cut on; silence over whatever of it would outlast the new one.
      const std::int64_t newEnd = cutAt_ + static_cast<std::int64_t>(all.size()) * 2;
      if (oldEnd > newEnd) all.resize(all.size() + static_cast<std::size_t>((oldEnd - newEnd) / 2), 0);
    }
    pa_->pa_threaded_mainloop_lock(loop_);
    bool ok;
    if (cutAt_ >= 0) {
      ok = pa_->pa_stream_write(stream_, all.data(), all.size() * 2, nullptr, cutAt_, PA_SEEK_ABSOLUTE) == 0;
    } else {
      // Nothing to cut: as soon as possible, over whatever is left.
      if (!corked_) Forget(pa_->pa_stream_flush(stream_, nullptr, nullptr));
      ok = pa_->pa_stream_write(stream_, all.data(), all.size() * 2, nullptr, 0, PA_SEEK_RELATIVE_ON_READ) == 0;
    }
    if (ok && corked_) {
      Forget(pa_->pa_stream_cork(stream_, 0, nullptr, nullptr));
      corked_ = false;
    }
    // Where the new sound landed, for the next cut.
    currentStart_ = -1;
    if (ok && cutAt_ >= 0) {
      currentStart_ = cutAt_ + static_cast<std::int64_t>(lead.size()) * 2;
    } else if (ok) {
      UpdateTiming();
      const pa_timing_info* timing = pa_->pa_stream_get_timing_info(stream_);
      if (timing != nullptr && !timing->write_index_corrupt) {
        currentStart_ = timing->write_index - static_cast<std::int64_t>(sound.size()) * 2;
      }
    }
    pa_->pa_threaded_mainloop_unlock(loop_);
    cutAt_ = -1;
    currentFrames_ = ok ? sound.size() / kChannels : 0;
    return ok;
  }

  // Heard to its end: corked, the server stops taking from the stream and its device may idle.
  void Quiet() override {
    if (stream_ == nullptr || corked_) return;
    pa_->pa_threaded_mainloop_lock(loop_);
    Forget(pa_->pa_stream_cork(stream_, 1, nullptr, nullptr));
    Forget(pa_->pa_stream_flush(stream_, nullptr, nullptr));
    pa_->pa_threaded_mainloop_unlock(loop_);
    corked_ = true;
    currentFrames_ = 0;
  }

  void Close() override {
    if (loop_ == nullptr) return;
    pa_->pa_threaded_mainloop_lock(loop_);
    if (stream_ != nullptr) {
      pa_->pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_->pa_stream_disconnect(stream_);
      pa_->pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    if (context_ != nullptr) {
      pa_->pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_->pa_context_disconnect(context_);
      pa_->pa_context_unref(context_);
      context_ = nullptr;
    }
    pa_->pa_threaded_mainloop_unlock(loop_);
    pa_->pa_threaded_mainloop_stop(loop_);
    pa_->pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
    corked_ = true;
    currentFrames_ = 0;
  }

  bool NeedsLeadIn() const override { return false; }
  int LeadMs() const override { return 5; }

 private:
  // Called with the loop locked: the server's read and write index, now.
  void UpdateTiming() {
    if (pa_operation* op = pa_->pa_stream_update_timing_info(stream_, &PulseOutput::OnSuccess, this)) {
      while (pa_->pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_->pa_threaded_mainloop_wait(loop_);
      pa_->pa_operation_unref(op);
    }
  }
  bool Fail() {
    Close();
    return false;
  }
  void Forget(pa_operation* op) {
    if (op != nullptr) pa_->pa_operation_unref(op);
  }

  static void OnDeadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    out->pa_->pa_threaded_mainloop_signal(out->loop_, 0);
  }
  static void Signal(pa_context*, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    out->pa_->pa_threaded_mainloop_signal(out->loop_, 0);
  }
  static void SignalStream(pa_stream*, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    out->pa_->pa_threaded_mainloop_signal(out->loop_, 0);
  }
  static void OnSuccess(pa_stream*, int, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    out->pa_->pa_threaded_mainloop_signal(out->loop_, 0);
  }
  static void OnSinkInfo(pa_context*, const pa_sink_info* info, int last, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    if (last == 0 && info != nullptr) out->rate_ = static_cast<int>(info->sample_spec.rate);
    out->pa_->pa_threaded_mainloop_signal(out->loop_, 0);
  }
  static void OnServerName(pa_context*, const pa_server_info* info, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    out->pipewire_ = info != nullptr && info->server_name != nullptr && std::strstr(info->server_name, "PipeWire") != nullptr;
    out->pa_->pa_threaded_mainloop_signal(out->loop_, 0);
  }
  static void OnServerInfo(pa_context*, const pa_server_info* info, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    if (info != nullptr) out->rate_ = static_cast<int>(info->sample_spec.rate);
    out->pa_->pa_threaded_mainloop_signal(out->loop_, 0);
  }

  const std::string library_;
  const std::string server_;
  const PulseApi* pa_ = nullptr;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  int rate_ = 48000;
  bool corked_ = true;
  bool pipewire_ = false;
  std::int64_t currentStart_ = -1;  // the stream byte the sound last written starts at; -1 unknown
  std::uint64_t currentFrames_ = 0;
  std::int64_t cutAt_ = -1;  // where the next write goes, found by FramesLeft; -1 none
};

}  // namespace

std::unique_ptr<SoundOutput> MakePulseOutput(const std::string& library, const std::string& server) {
  return std::make_unique<PulseOutput>(library, server);
}

}  // namespace thump

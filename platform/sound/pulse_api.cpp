#include "platform/sound/pulse_api.h"

#include "platform/sound/dl_symbol.h"
#include "platform/sound/sound_length.h"

#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace thump {

// The libpulse functions the output calls, looked up by name in the loaded library.
#define THUMPALOO_PULSE_FUNCTIONS(X)                                                                      \
  X(pa_threaded_mainloop_new) X(pa_threaded_mainloop_free) X(pa_threaded_mainloop_start)                  \
  X(pa_threaded_mainloop_stop) X(pa_threaded_mainloop_lock) X(pa_threaded_mainloop_unlock)                \
  X(pa_threaded_mainloop_wait) X(pa_threaded_mainloop_signal) X(pa_threaded_mainloop_get_api)             \
  X(pa_proplist_new) X(pa_proplist_sets) X(pa_proplist_free) X(pa_context_new_with_proplist)              \
  X(pa_context_set_state_callback) X(pa_context_connect) X(pa_context_disconnect) X(pa_context_unref)     \
  X(pa_context_get_state) X(pa_context_get_server_info) X(pa_context_get_sink_info_by_name)               \
  X(pa_operation_get_state) X(pa_operation_cancel) X(pa_operation_unref) X(pa_stream_new_with_proplist)                          \
  X(pa_stream_set_state_callback) X(pa_stream_connect_playback) X(pa_stream_get_state) X(pa_stream_write) \
  X(pa_stream_flush) X(pa_stream_cork) X(pa_stream_disconnect) X(pa_stream_unref)                         \
  X(pa_stream_update_timing_info) X(pa_stream_get_time) X(pa_stream_get_timing_info)

struct PulseApi {
  THUMPALOO_DL_FUNCTIONS(THUMPALOO_PULSE_FUNCTIONS)
};

namespace {

constexpr int kChannels = PulseClient::kChannels;
// What a server that took the connection is given to answer, for the connection and the stream, and for
// each question later: past it, the server is taken for stuck and the stream for lost.
constexpr auto kConnectWait = std::chrono::seconds(2);
constexpr auto kAnswerWait = std::chrono::seconds(2);
constexpr std::uint32_t kTargetMs = 2000;  // what PulseAudio asks of us at a time: the whole of most sounds

// Where the connection or the stream stands on its way to ready.
enum class Progress { kOnItsWay, kReady, kFailed };
Progress Of(pa_context_state_t state) {
  return state == PA_CONTEXT_READY ? Progress::kReady : PA_CONTEXT_IS_GOOD(state) ? Progress::kOnItsWay : Progress::kFailed;
}
Progress Of(pa_stream_state_t state) {
  return state == PA_STREAM_READY ? Progress::kReady : PA_STREAM_IS_GOOD(state) ? Progress::kOnItsWay : Progress::kFailed;
}

}  // namespace

bool PulseClient::Load() {
  pa_ = LoadLibraryFunctions<PulseApi>(library_);
  return pa_ != nullptr;
}

bool PulseClient::Open() {
  if (stream_ != nullptr) return true;
  loop_ = pa_->pa_threaded_mainloop_new();
  if (loop_ == nullptr) return false;
  pa_proplist* props = pa_->pa_proplist_new();
  pa_->pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Thumpaloo");
  pa_->pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "thumpaloo");
  context_ = pa_->pa_context_new_with_proplist(pa_->pa_threaded_mainloop_get_api(loop_), "Thumpaloo", props);
  pa_->pa_proplist_free(props);
  if (context_ == nullptr) return Fail();
  pa_->pa_context_set_state_callback(context_, &PulseClient::Signal, this);
  pa_->pa_threaded_mainloop_lock(loop_);
  if (pa_->pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_->pa_threaded_mainloop_start(loop_) < 0) {
    pa_->pa_threaded_mainloop_unlock(loop_);
    return Fail();
  }
  // libpulse itself waits up to 30 s for a server that takes the connection and never answers: every
  // wait below ends at our own deadline.
  const Clock::time_point until = Clock::now() + kConnectWait;
  const auto unlock = [&] { pa_->pa_threaded_mainloop_unlock(loop_); };
  if (!WaitReady([&] { return Of(pa_->pa_context_get_state(context_)); }, until)) {
    unlock();
    return Fail();
  }
  // The rate of the device we play on: a stream at any other is resampled for every sound it plays.
  rate_ = 0;
  if (!Await(pa_->pa_context_get_sink_info_by_name(context_, "@DEFAULT_SINK@", &PulseClient::OnSinkInfo, this), until)) {
    unlock();
    return Fail();
  }
  if (rate_ == 0 && !Await(pa_->pa_context_get_server_info(context_, &PulseClient::OnServerInfo, this), until)) {
    unlock();
    return Fail();
  }
  if (rate_ < 8000 || rate_ > 192000) rate_ = 48000;
  pipewire_ = false;
  if (!Await(pa_->pa_context_get_server_info(context_, &PulseClient::OnServerName, this), until)) {
    unlock();
    return Fail();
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
  pa_->pa_stream_set_state_callback(stream_, &PulseClient::SignalStream, this);
  const std::uint32_t frameBytes = kChannels * 2;
  pa_buffer_attr attr{};
  // The longest sound whole, with a second to spare for what goes ahead of it.
  attr.maxlength = static_cast<std::uint32_t>(
      std::min<std::size_t>(PulseClient::kMaxStreamBytes, (MaxSoundFrames(rate_) + static_cast<std::size_t>(rate_)) * frameBytes));
  // PipeWire runs its graph at a period drawn from the target length and has no rewind: there the
  // target is two short periods, which keeps the onset short; the whole sound still goes at once.
  attr.tlength = pipewire_ ? 2 * kPipeWirePeriodFrames * frameBytes
                           : static_cast<std::uint32_t>(rate_) * frameBytes * kTargetMs / 1000;
  attr.prebuf = 0;  // never wait for a fill level: a sound plays as soon as it is written
  attr.minreq = pipewire_ ? kPipeWirePeriodFrames * frameBytes : static_cast<std::uint32_t>(-1);
  attr.fragsize = static_cast<std::uint32_t>(-1);
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                                    PA_STREAM_NOT_MONOTONIC);
  if (pa_->pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
    unlock();
    return Fail();
  }
  if (!WaitReady([&] { return Of(pa_->pa_stream_get_state(stream_)); }, until)) {
    unlock();
    return Fail();
  }
  unlock();
  corked_ = true;
  stuck_ = false;
  return true;
}

bool PulseClient::Position(pa_usec_t& played, std::int64_t& readAt) {
  if (stuck_) return false;
  pa_->pa_threaded_mainloop_lock(loop_);
  const bool answered = UpdateTiming();
  const pa_timing_info* timing = pa_->pa_stream_get_timing_info(stream_);
  const bool known = answered && pa_->pa_stream_get_time(stream_, &played) == 0 && timing != nullptr &&
                     !timing->read_index_corrupt;
  readAt = known ? timing->read_index : 0;
  pa_->pa_threaded_mainloop_unlock(loop_);
  return known;
}

bool PulseClient::PlayedNow(pa_usec_t& played) {
  pa_->pa_threaded_mainloop_lock(loop_);
  const bool known = pa_->pa_stream_get_time(stream_, &played) == 0;
  pa_->pa_threaded_mainloop_unlock(loop_);
  return known;
}

bool PulseClient::Write(const std::vector<std::int16_t>& samples, std::int64_t at,
                        std::optional<std::int64_t>& writeEnd) {
  writeEnd.reset();
  if (stuck_) return false;
  pa_->pa_threaded_mainloop_lock(loop_);
  bool ok;
  if (at >= 0) {
    ok = pa_->pa_stream_write(stream_, samples.data(), samples.size() * 2, nullptr, at, PA_SEEK_ABSOLUTE) == 0;
  } else {
    // Nothing to cut: as soon as possible, over whatever is left.
    if (!corked_) Forget(pa_->pa_stream_flush(stream_, nullptr, nullptr));
    ok = pa_->pa_stream_write(stream_, samples.data(), samples.size() * 2, nullptr, 0, PA_SEEK_RELATIVE_ON_READ) == 0;
  }
  if (ok && corked_) {
    Forget(pa_->pa_stream_cork(stream_, 0, nullptr, nullptr));
    corked_ = false;
  }
  if (ok && at < 0) {
    ok = UpdateTiming();  // a server that does not answer this will not play the sound either
    const pa_timing_info* timing = pa_->pa_stream_get_timing_info(stream_);
    if (ok && timing != nullptr && !timing->write_index_corrupt) writeEnd = timing->write_index;
  }
  pa_->pa_threaded_mainloop_unlock(loop_);
  return ok;
}

void PulseClient::Cork() {
  pa_->pa_threaded_mainloop_lock(loop_);
  Forget(pa_->pa_stream_cork(stream_, 1, nullptr, nullptr));
  Forget(pa_->pa_stream_flush(stream_, nullptr, nullptr));
  pa_->pa_threaded_mainloop_unlock(loop_);
  corked_ = true;
}

bool PulseClient::Close() {
  if (loop_ == nullptr) return false;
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
  stuck_ = false;
  return true;
}

bool PulseClient::Fail() {
  Close();
  return false;
}

// Called with the loop locked: the server's read and write index, now; false when it did not answer in time.
bool PulseClient::UpdateTiming() {
  return Await(pa_->pa_stream_update_timing_info(stream_, &PulseClient::OnSuccess, this), Clock::now() + kAnswerWait);
}

// With the loop locked: waits, woken by the loop's callbacks and by a timer at `until`, until `done`
// holds; false if `until` came first.
template <typename Done>
bool PulseClient::WaitFor(Done done, Clock::time_point until) {
  if (done()) return true;
  pa_mainloop_api* api = pa_->pa_threaded_mainloop_get_api(loop_);
  // The loop's timers run on the wall clock; a little past `until`, so the wait it ends sees it passed.
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()) + std::chrono::milliseconds(50);
  timeval at{};
  ::gettimeofday(&at, nullptr);
  const long long usec = static_cast<long long>(at.tv_usec) + std::max<long long>(0, left.count());
  at.tv_sec += static_cast<time_t>(usec / 1'000'000);
  at.tv_usec = static_cast<suseconds_t>(usec % 1'000'000);
  pa_time_event* wake = api->time_new(api, &at, &PulseClient::OnDeadline, this);
  bool held = true;
  while (!done()) {
    if (Clock::now() > until) {
      held = false;
      break;
    }
    pa_->pa_threaded_mainloop_wait(loop_);
  }
  if (wake != nullptr) api->time_free(wake);
  return held;
}

// With the loop locked: waits until `progress` is no longer on its way, up to `until`; true when ready.
template <typename Progressing>
bool PulseClient::WaitReady(Progressing progress, Clock::time_point until) {
  return WaitFor([&] { return progress() != Progress::kOnItsWay; }, until) && progress() == Progress::kReady;
}

// With the loop locked: waits for `op` to end, up to `until`. A server that has not answered by then is
// stuck: the stream is given up, and nothing waits for it again until it is opened anew.
bool PulseClient::Await(pa_operation* op, Clock::time_point until) {
  if (op == nullptr) return true;  // nothing was asked
  const bool ended = WaitFor([&] { return pa_->pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, until);
  if (!ended) {
    pa_->pa_operation_cancel(op);
    stuck_ = true;
  }
  pa_->pa_operation_unref(op);
  return ended;
}

void PulseClient::Forget(pa_operation* op) {
  if (op != nullptr) pa_->pa_operation_unref(op);
}

void PulseClient::OnDeadline(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
  auto* client = static_cast<PulseClient*>(self);
  client->pa_->pa_threaded_mainloop_signal(client->loop_, 0);
}

void PulseClient::Signal(pa_context*, void* self) {
  auto* client = static_cast<PulseClient*>(self);
  client->pa_->pa_threaded_mainloop_signal(client->loop_, 0);
}

void PulseClient::SignalStream(pa_stream*, void* self) {
  auto* client = static_cast<PulseClient*>(self);
  client->pa_->pa_threaded_mainloop_signal(client->loop_, 0);
}

void PulseClient::OnSuccess(pa_stream*, int, void* self) {
  auto* client = static_cast<PulseClient*>(self);
  client->pa_->pa_threaded_mainloop_signal(client->loop_, 0);
}

void PulseClient::OnSinkInfo(pa_context*, const pa_sink_info* info, int last, void* self) {
  auto* client = static_cast<PulseClient*>(self);
  if (last == 0 && info != nullptr) client->rate_ = static_cast<int>(info->sample_spec.rate);
  client->pa_->pa_threaded_mainloop_signal(client->loop_, 0);
}

void PulseClient::OnServerName(pa_context*, const pa_server_info* info, void* self) {
  auto* client = static_cast<PulseClient*>(self);
  client->pipewire_ =
      info != nullptr && info->server_name != nullptr && std::strstr(info->server_name, "PipeWire") != nullptr;
  client->pa_->pa_threaded_mainloop_signal(client->loop_, 0);
}

void PulseClient::OnServerInfo(pa_context*, const pa_server_info* info, void* self) {
  auto* client = static_cast<PulseClient*>(self);
  if (info != nullptr) client->rate_ = static_cast<int>(info->sample_spec.rate);
  client->pa_->pa_threaded_mainloop_signal(client->loop_, 0);
}

}  // namespace thump

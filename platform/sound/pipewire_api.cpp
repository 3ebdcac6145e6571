#include "platform/sound/pipewire_api.h"

#include "platform/sound/dl_symbol.h"

#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace thump {

#define THUMPALOO_PIPEWIRE_FUNCTIONS(X)                                                                          \
  X(pw_init) X(pw_thread_loop_new) X(pw_thread_loop_destroy) X(pw_thread_loop_start) X(pw_thread_loop_stop)     \
  X(pw_thread_loop_lock) X(pw_thread_loop_unlock) X(pw_thread_loop_signal) X(pw_thread_loop_get_loop)           \
  X(pw_thread_loop_get_time) X(pw_thread_loop_timed_wait_full) X(pw_context_new) X(pw_context_destroy)          \
  X(pw_context_connect) X(pw_core_disconnect) X(pw_proxy_destroy) X(pw_properties_new) X(pw_properties_set)     \
  X(pw_stream_new) X(pw_stream_add_listener) X(pw_stream_connect) X(pw_stream_disconnect) X(pw_stream_destroy)  \
  X(pw_stream_dequeue_buffer) X(pw_stream_queue_buffer) X(pw_stream_set_active)

struct PipeWireApi {
  THUMPALOO_DL_FUNCTIONS(THUMPALOO_PIPEWIRE_FUNCTIONS)
};

namespace {

constexpr int kChannels = PipeWireClient::kChannels;
constexpr std::int64_t kWaitNs = 2'000'000'000;  // for a daemon that takes the connection and never answers

constexpr const char* kRealTimeClientConfig = "client-rt.conf";

// Whether this PipeWire keeps its real-time client set-up apart, where it reads its configuration.
bool HasRealTimeClientSetUp() {
  std::vector<std::string> dirs;
  if (const char* dir = std::getenv("PIPEWIRE_CONFIG_DIR"); dir != nullptr && *dir != '\0') {
    dirs.emplace_back(dir);
  } else {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
      dirs.push_back(std::string(config) + "/pipewire");
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
      dirs.push_back(std::string(home) + "/.config/pipewire");
    }
    dirs.emplace_back("/etc/pipewire");
    dirs.emplace_back("/usr/share/pipewire");
  }
  struct stat st{};
  return std::any_of(dirs.begin(), dirs.end(), [&](const std::string& dir) {
    return ::stat((dir + "/" + kRealTimeClientConfig).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  });
}

// The thread loop's lock, held for a scope.
class Locked {
 public:
  Locked(const PipeWireApi* pw, pw_thread_loop* loop) : pw_(pw), loop_(loop) { pw_->pw_thread_loop_lock(loop_); }
  ~Locked() { pw_->pw_thread_loop_unlock(loop_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  const PipeWireApi* pw_;
  pw_thread_loop* loop_;
};

std::string ProgramOf(const char* pid) {
  std::string name;
  if (std::FILE* f = std::fopen((std::string("/proc/") + pid + "/comm").c_str(), "r")) {
    char buffer[64] = {};
    if (std::fgets(buffer, sizeof buffer, f) != nullptr) name = buffer;
    std::fclose(f);
  }
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

}  // namespace

bool PipeWireClient::Load(bool quiet) {
  pw_ = LoadLibraryFunctions<PipeWireApi>(library_, quiet);
  if (pw_ == nullptr) return false;
  static std::once_flag initialised;  // libpipewire's own set-up, once per process
  std::call_once(initialised, [this] { pw_->pw_init(nullptr, nullptr); });
  return true;
}

bool PipeWireClient::Connect(bool survey) {
  if (core_ != nullptr) return true;
  // A survey that finds no daemon is no fault: libpulse plays then, and stderr says nothing of it.
  const bool said = said_;
  said_ = said_ || survey;
  const bool connected = ConnectOrFail(survey);
  said_ = said;
  if (connected) return true;
  Close();
  return false;
}

void PipeWireClient::SetActive(bool active) {
  Locked lock(pw_, loop_);
  pw_->pw_stream_set_active(stream_, active);
  active_ = active;
}

bool PipeWireClient::Close() {
  if (loop_ == nullptr) return false;
  pw_->pw_thread_loop_lock(loop_);
  if (stream_ != nullptr) {
    spa_hook_remove(&streamListener_);
    pw_->pw_stream_destroy(stream_);
    stream_ = nullptr;
  }
  if (registry_ != nullptr) {
    spa_hook_remove(&registryListener_);
    pw_->pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    registry_ = nullptr;
  }
  if (core_ != nullptr) {
    spa_hook_remove(&coreListener_);
    pw_->pw_core_disconnect(core_);
    core_ = nullptr;
  }
  pw_->pw_thread_loop_unlock(loop_);
  pw_->pw_thread_loop_stop(loop_);
  if (context_ != nullptr) pw_->pw_context_destroy(context_);
  context_ = nullptr;
  pw_->pw_thread_loop_destroy(loop_);
  loop_ = nullptr;
  active_ = false;
  synced_ = false;
  return true;
}

bool PipeWireClient::ConnectOrFail(bool survey) {
  survey_ = {};
  graphRate_ = 48000;
  failed_ = false;
  loop_ = pw_->pw_thread_loop_new("thumpaloo-pw", nullptr);
  if (loop_ == nullptr) return Fail("no loop");
  pw_properties* contextProps = pw_->pw_properties_new(PW_KEY_APP_NAME, "Thumpaloo", PW_KEY_APP_ID, "thumpaloo", nullptr);
  // The real-time client set-up runs the graph's thread of ours above the machine's other work, so a busy
  // machine does not leave the graph waiting for our next period: a gap mid-sound, heard as a click.
  // A PipeWire without that set-up runs every client so.
  if (HasRealTimeClientSetUp()) pw_->pw_properties_set(contextProps, PW_KEY_CONFIG_NAME, kRealTimeClientConfig);
  context_ = pw_->pw_context_new(pw_->pw_thread_loop_get_loop(loop_), contextProps, 0);
  if (context_ == nullptr) return Fail("no context");
  if (pw_->pw_thread_loop_start(loop_) < 0) return Fail("no loop thread");
  Locked lock(pw_, loop_);
  pw_properties* props = pw_->pw_properties_new(nullptr, nullptr);
  if (!remote_.empty()) pw_->pw_properties_set(props, PW_KEY_REMOTE_NAME, remote_.c_str());
  core_ = pw_->pw_context_connect(context_, props, 0);
  if (core_ == nullptr) return Fail("no daemon");
  static const pw_core_events coreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.info = &PipeWireClient::OnCoreInfo;
    e.done = &PipeWireClient::OnCoreDone;
    e.error = &PipeWireClient::OnCoreError;
    return e;
  }();
  pw_core_add_listener(core_, &coreListener_, &coreEvents, this);
  if (survey) {
    registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    if (registry_ != nullptr) {
      static const pw_registry_events registryEvents = [] {
        pw_registry_events e{};
        e.version = PW_VERSION_REGISTRY_EVENTS;
        e.global = &PipeWireClient::OnGlobal;
        return e;
      }();
      pw_registry_add_listener(registry_, &registryListener_, &registryEvents, this);
    }
  }
  // The daemon's answer to a sync proves it is there, and comes after every global it listed.
  syncSeq_ = pw_core_sync(core_, PW_ID_CORE, 0);
  if (!WaitFor([&] { return synced_ || failed_; }) || failed_) return Fail("the daemon did not answer");
  survey_.answers = true;
  if (registry_ != nullptr) {
    spa_hook_remove(&registryListener_);
    pw_->pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    registry_ = nullptr;
  }
  return true;
}

bool PipeWireClient::OpenStream() {
  if (stream_ != nullptr) return true;
  Locked lock(pw_, loop_);
  pw_properties* props = pw_->pw_properties_new(
      PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Game",
      PW_KEY_MEDIA_NAME, "효과음", PW_KEY_NODE_NAME, "thumpaloo", PW_KEY_APP_NAME, "Thumpaloo", nullptr);
  // The graph runs at the shortest period any of its nodes asks for: ours, only while it plays.
  const std::string latency = std::to_string(kPipeWirePeriodFrames) + "/48000";
  pw_->pw_properties_set(props, PW_KEY_NODE_LATENCY, latency.c_str());
  stream_ = pw_->pw_stream_new(core_, "효과음", props);
  if (stream_ == nullptr) return Fail("no stream");
  static const pw_stream_events streamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = &PipeWireClient::OnStreamState;
    e.process = &PipeWireClient::OnProcess;
    return e;
  }();
  pw_->pw_stream_add_listener(stream_, &streamListener_, &streamEvents, this);
  // S16 stereo at the graph's rate, which the sounds are decoded at: nothing resamples them.
  std::uint8_t buffer[256];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
  spa_audio_info_raw info{};
  info.format = SPA_AUDIO_FORMAT_S16;
  info.channels = kChannels;
  info.rate = static_cast<std::uint32_t>(graphRate_);
  info.position[0] = SPA_AUDIO_CHANNEL_FL;
  info.position[1] = SPA_AUDIO_CHANNEL_FR;
  const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
  rate_ = graphRate_;
  paused_ = false;
  const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                  PW_STREAM_FLAG_RT_PROCESS | PW_STREAM_FLAG_INACTIVE);
  if (pw_->pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params, 1) < 0) {
    return Fail("the stream did not connect");
  }
  if (!WaitFor([&] { return paused_ || failed_; }) || failed_) return Fail("the stream was not made");
  active_ = false;
  return true;
}

// With the loop locked: waits for `done` to hold, woken by the loop's events, up to the deadline.
template <typename Done>
bool PipeWireClient::WaitFor(Done done) {
  timespec until{};
  pw_->pw_thread_loop_get_time(loop_, &until, kWaitNs);
  while (!done()) {
    if (pw_->pw_thread_loop_timed_wait_full(loop_, &until) == -ETIMEDOUT) return done();
  }
  return true;
}

// Said once; the caller closes everything once the loop's lock is left.
bool PipeWireClient::Fail(const char* why) {
  Say(why);
  return false;
}

void PipeWireClient::Say(const char* why) {
  if (said_) return;
  said_ = true;
  std::fprintf(stderr, "thumpaloo: no sound: PipeWire: %s\n", why);
}

void PipeWireClient::OnCoreInfo(void* self, const pw_core_info* info) {
  auto* client = static_cast<PipeWireClient*>(self);
  const char* rate = info != nullptr && info->props != nullptr ? spa_dict_lookup(info->props, "default.clock.rate") : nullptr;
  const int r = rate != nullptr ? std::atoi(rate) : 0;
  if (r >= 8000 && r <= 192000) client->graphRate_ = r;
}

void PipeWireClient::OnCoreDone(void* self, std::uint32_t id, int seq) {
  auto* client = static_cast<PipeWireClient*>(self);
  if (id == PW_ID_CORE && seq == client->syncSeq_) client->synced_ = true;
  client->pw_->pw_thread_loop_signal(client->loop_, false);
}

void PipeWireClient::OnCoreError(void* self, std::uint32_t id, int, int res, const char* message) {
  auto* client = static_cast<PipeWireClient*>(self);
  if (id == PW_ID_CORE) {
    client->failed_ = true;
    if (res != -EPIPE) client->Say(message != nullptr ? message : spa_strerror(res));
  }
  client->pw_->pw_thread_loop_signal(client->loop_, false);
}

void PipeWireClient::OnGlobal(void* self, std::uint32_t, std::uint32_t, const char* type, std::uint32_t,
                              const spa_dict* props) {
  auto* client = static_cast<PipeWireClient*>(self);
  if (props == nullptr || type == nullptr) return;
  if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
    const char* cls = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
    if (cls != nullptr && std::strcmp(cls, "Audio/Sink") == 0) client->survey_.audioSink = true;
  } else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0 && !client->survey_.pulseBridge) {
    // The daemon vouches for a client's pid (from its socket); pipewire-pulse is named so only by
    // the program it runs, which a sandbox may hide: then no bridge is seen, and libpulse plays.
    const char* pid = spa_dict_lookup(props, PW_KEY_SEC_PID);
    if (pid != nullptr && *pid != '\0' && std::strspn(pid, "0123456789") == std::strlen(pid)) {
      client->survey_.pulseBridge = ProgramOf(pid) == "pipewire-pulse";
    }
  }
}

void PipeWireClient::OnStreamState(void* self, pw_stream_state, pw_stream_state state, const char* error) {
  auto* client = static_cast<PipeWireClient*>(self);
  if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) client->paused_ = true;
  if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
    client->failed_ = true;
    // A daemon gone is said by the next play, which opens anew: it may well find one again.
    if (state == PW_STREAM_STATE_ERROR) client->Say(error != nullptr ? error : "the stream ended");
  }
  client->pw_->pw_thread_loop_signal(client->loop_, false);
}

// On the graph's thread, once a period: the source's next frames.
void PipeWireClient::OnProcess(void* self) {
  auto* client = static_cast<PipeWireClient*>(self);
  pw_buffer* b = client->pw_->pw_stream_dequeue_buffer(client->stream_);
  if (b == nullptr) return;
  spa_data& d = b->buffer->datas[0];
  auto* dst = static_cast<std::int16_t*>(d.data);
  if (dst == nullptr) {
    client->pw_->pw_stream_queue_buffer(client->stream_, b);
    return;
  }
  const std::size_t frameBytes = kChannels * 2;
  std::size_t frames = d.maxsize / frameBytes;
  if (b->requested != 0) frames = std::min<std::size_t>(frames, b->requested);
  client->source_.Fill(dst, frames);
  d.chunk->offset = 0;
  d.chunk->stride = static_cast<std::int32_t>(frameBytes);
  d.chunk->size = static_cast<std::uint32_t>(frames * frameBytes);
  client->pw_->pw_stream_queue_buffer(client->stream_, b);
}

}  // namespace thump

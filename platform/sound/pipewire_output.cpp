// PipeWire's own API as the sound output: one pw_stream that the graph's thread fills from the sound in
// memory, so a cut-off is exact (the fade follows the last frame handed out) and nothing sits between
// the game and the graph. The stream asks for a short period only while a sound plays and is made
// inactive between sounds, so the graph may stop; it is closed after the player's idle time.
// libpipewire is opened with dlopen at the first play, as libpulse is, so start-up loads none of it.
#include "platform/sound/dl_symbol.h"
#include "platform/sound/sound_fade.h"
#include "platform/sound/sound_output.h"

// Types, constants and inline SPA helpers only; the functions come from PipeWireApi.
#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#ifndef THUMPALOO_PIPEWIRE_PERIOD
#define THUMPALOO_PIPEWIRE_PERIOD 512  // the graph's period while we play, in frames at 48 kHz
#endif
#ifndef THUMPALOO_PIPEWIRE_STAY_ACTIVE
#define THUMPALOO_PIPEWIRE_STAY_ACTIVE 0  // 1: the stream stays in the graph between sounds, until closed
#endif

namespace thump {
namespace {

constexpr int kChannels = 2;
constexpr std::int64_t kWaitNs = 2'000'000'000;  // for a daemon that takes the connection and never answers
constexpr std::size_t kMaxSoundFrames = 48000u * 60;  // a minute at most, as the other outputs hold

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

class PipeWireOutput final : public SoundOutput {
 public:
  PipeWireOutput(std::string library, std::string remote) : library_(std::move(library)), remote_(std::move(remote)) {}
  ~PipeWireOutput() override { Close(); }

  bool Load() override {
    pw_ = LoadLibraryFunctions<PipeWireApi>(library_);
    if (pw_ == nullptr) return false;
    static std::once_flag initialised;  // libpipewire's own set-up, once per process
    std::call_once(initialised, [this] { pw_->pw_init(nullptr, nullptr); });
    return true;
  }

  bool Open() override {
    if (Connect(false) && OpenStream()) return true;
    Close();
    return false;
  }

  /// Connects, and with `survey` lists what the daemon serves; false, all closed, when it does not answer.
  bool Connect(bool survey) {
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

  const PipeWireSurvey& survey() const { return survey_; }

  /// With Connect done: the stream, at the graph's rate; false, all closed, when it cannot play.
  bool OpenStreamOrClose() {
    if (OpenStream()) return true;
    Close();
    return false;
  }

  int Rate() const override { return rate_; }

  std::size_t FramesLeft() override {
    std::lock_guard lock(mutex_);
    const std::size_t end = leadFrames_ + soundFrames_;
    if (stream_ == nullptr || at_ >= end) return 0;
    return std::min(soundFrames_, end - at_);
  }

  bool Replace(const std::vector<std::int16_t>& lead, const std::vector<std::int16_t>& sound) override {
    if (stream_ == nullptr || failed_) return false;
    if (sound.size() / kChannels > kMaxSoundFrames) return false;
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
    if (!active_) {
      Locked lock(pw_, loop_);
      pw_->pw_stream_set_active(stream_, true);
      active_ = true;
    }
    return true;
  }

  // Heard to its end: inactive, the stream is left out of the graph, which may stop.
  void Quiet() override {
    if (THUMPALOO_PIPEWIRE_STAY_ACTIVE || stream_ == nullptr || !active_) return;
    {
      Locked lock(pw_, loop_);
      pw_->pw_stream_set_active(stream_, false);
    }
    active_ = false;
    std::lock_guard lock(mutex_);
    at_ = leadFrames_ + soundFrames_;
  }

  void Close() override {
    if (loop_ == nullptr) return;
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
    std::lock_guard lock(mutex_);
    samples_.clear();
    samples_.shrink_to_fit();
    at_ = leadFrames_ = soundFrames_ = 0;
  }

  bool NeedsLeadIn() const override { return false; }

 private:
  bool ConnectOrFail(bool survey) {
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
      e.info = &PipeWireOutput::OnCoreInfo;
      e.done = &PipeWireOutput::OnCoreDone;
      e.error = &PipeWireOutput::OnCoreError;
      return e;
    }();
    pw_core_add_listener(core_, &coreListener_, &coreEvents, this);
    if (survey) {
      registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
      if (registry_ != nullptr) {
        static const pw_registry_events registryEvents = [] {
          pw_registry_events e{};
          e.version = PW_VERSION_REGISTRY_EVENTS;
          e.global = &PipeWireOutput::OnGlobal;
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

  bool OpenStream() {
    if (stream_ != nullptr) return true;
    Locked lock(pw_, loop_);
    pw_properties* props = pw_->pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "Game",
        PW_KEY_MEDIA_NAME, "효과음", PW_KEY_NODE_NAME, "thumpaloo", PW_KEY_APP_NAME, "Thumpaloo", nullptr);
    // The graph runs at the shortest period any of its nodes asks for: ours, only while it plays.
    const std::string latency = std::to_string(THUMPALOO_PIPEWIRE_PERIOD) + "/48000";
    pw_->pw_properties_set(props, PW_KEY_NODE_LATENCY, latency.c_str());
    stream_ = pw_->pw_stream_new(core_, "효과음", props);
    if (stream_ == nullptr) return Fail("no stream");
    static const pw_stream_events streamEvents = [] {
      pw_stream_events e{};
      e.version = PW_VERSION_STREAM_EVENTS;
      e.state_changed = &PipeWireOutput::OnStreamState;
      e.process = &PipeWireOutput::OnProcess;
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

  // With the loop locked: waits for `done` to hold, woken by the loop's events, up to the deadline.
  template <typename Done>
  bool WaitFor(Done done) {
    timespec until{};
    pw_->pw_thread_loop_get_time(loop_, &until, kWaitNs);
    while (!done()) {
      if (pw_->pw_thread_loop_timed_wait_full(loop_, &until) == -ETIMEDOUT) return done();
    }
    return true;
  }

  // Said once; the caller closes everything once the loop's lock is left.
  bool Fail(const char* why) {
    Say(why);
    return false;
  }

  void Say(const char* why) {
    if (said_) return;
    said_ = true;
    std::fprintf(stderr, "thumpaloo: no sound: PipeWire: %s\n", why);
  }

  static void OnCoreInfo(void* self, const pw_core_info* info) {
    auto* out = static_cast<PipeWireOutput*>(self);
    const char* rate = info != nullptr && info->props != nullptr ? spa_dict_lookup(info->props, "default.clock.rate") : nullptr;
    const int r = rate != nullptr ? std::atoi(rate) : 0;
    if (r >= 8000 && r <= 192000) out->graphRate_ = r;
  }
  static void OnCoreDone(void* self, std::uint32_t id, int seq) {
    auto* out = static_cast<PipeWireOutput*>(self);
    if (id == PW_ID_CORE && seq == out->syncSeq_) out->synced_ = true;
    out->pw_->pw_thread_loop_signal(out->loop_, false);
  }
  static void OnCoreError(void* self, std::uint32_t id, int, int res, const char* message) {
    auto* out = static_cast<PipeWireOutput*>(self);
    if (id == PW_ID_CORE) {
      out->failed_ = true;
      if (res != -EPIPE) out->Say(message != nullptr ? message : spa_strerror(res));
    }
    out->pw_->pw_thread_loop_signal(out->loop_, false);
  }
  static void OnGlobal(void* self, std::uint32_t, std::uint32_t, const char* type, std::uint32_t, const spa_dict* props) {
    auto* out = static_cast<PipeWireOutput*>(self);
    if (props == nullptr || type == nullptr) return;
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
      const char* cls = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
      if (cls != nullptr && std::strcmp(cls, "Audio/Sink") == 0) out->survey_.audioSink = true;
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0 && !out->survey_.pulseBridge) {
      // The daemon vouches for a client's pid (from its socket); pipewire-pulse is named so only by
      // the program it runs, which a sandbox may hide: then no bridge is seen, and libpulse plays.
      const char* pid = spa_dict_lookup(props, PW_KEY_SEC_PID);
      if (pid != nullptr && *pid != '\0' && std::strspn(pid, "0123456789") == std::strlen(pid)) {
        out->survey_.pulseBridge = ProgramOf(pid) == "pipewire-pulse";
      }
    }
  }
  static std::string ProgramOf(const char* pid) {
    std::string name;
    if (std::FILE* f = std::fopen((std::string("/proc/") + pid + "/comm").c_str(), "r")) {
      char buffer[64] = {};
      if (std::fgets(buffer, sizeof buffer, f) != nullptr) name = buffer;
      std::fclose(f);
    }
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
  }
  static void OnStreamState(void* self, pw_stream_state, pw_stream_state state, const char* error) {
    auto* out = static_cast<PipeWireOutput*>(self);
    if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) out->paused_ = true;
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
      out->failed_ = true;
      out->Say(error != nullptr ? error : "the stream ended");
    }
    out->pw_->pw_thread_loop_signal(out->loop_, false);
  }
  // On the graph's thread, once a period: the next frames of the sound, then silence.
  static void OnProcess(void* self) {
    auto* out = static_cast<PipeWireOutput*>(self);
    pw_buffer* b = out->pw_->pw_stream_dequeue_buffer(out->stream_);
    if (b == nullptr) return;
    spa_data& d = b->buffer->datas[0];
    auto* dst = static_cast<std::int16_t*>(d.data);
    if (dst == nullptr) {
      out->pw_->pw_stream_queue_buffer(out->stream_, b);
      return;
    }
    const std::size_t frameBytes = kChannels * 2;
    std::size_t frames = d.maxsize / frameBytes;
    if (b->requested != 0) frames = std::min<std::size_t>(frames, b->requested);
    {
      std::lock_guard lock(out->mutex_);
      const std::size_t end = out->leadFrames_ + out->soundFrames_;
      const std::size_t n = out->at_ < end ? std::min(frames, end - out->at_) : 0;
      if (n > 0) std::memcpy(dst, out->samples_.data() + out->at_ * kChannels, n * frameBytes);
      std::memset(dst + n * kChannels, 0, (frames - n) * frameBytes);
      out->at_ += n;
    }
    d.chunk->offset = 0;
    d.chunk->stride = static_cast<std::int32_t>(frameBytes);
    d.chunk->size = static_cast<std::uint32_t>(frames * frameBytes);
    out->pw_->pw_stream_queue_buffer(out->stream_, b);
  }

  const std::string library_;
  const std::string remote_;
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

  // Shared with the graph's thread.
  std::mutex mutex_;
  std::vector<std::int16_t> samples_;  // the lead, then the sound
  std::size_t leadFrames_ = 0;
  std::size_t soundFrames_ = 0;
  std::size_t at_ = 0;  // the next frame the graph takes
};

// Whether a pulse server's socket is there besides PipeWire's: the one libpulse would reach.
bool PulseSocketExists() {
  if (const char* server = std::getenv("PULSE_SERVER"); server != nullptr && *server != '\0') return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat st{};
  return ::stat((std::string(runtime) + "/pulse/native").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Whether something takes connections on the Unix socket at `path`, answering or not.
bool SocketListens(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool listens = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN;
  ::close(fd);
  return listens;
}

// Whether a sound server holds a socket of its own that it would not answer on: ALSA's default may well
// lead to that server too, and then its plugin would wait for it with no deadline of ours.
bool SilentServerListens(bool pipewireAnswered) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string dir = runtime != nullptr ? runtime : "";
  if (!pipewireAnswered) {
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    const std::string name = remote != nullptr && *remote != '\0' ? remote : "pipewire-0";
    if (SocketListens(name.front() == '/' ? name : dir + "/" + name)) return true;
  }
  const char* server = std::getenv("PULSE_SERVER");
  std::string pulse = server != nullptr && *server != '\0' ? server : "unix:" + dir + "/pulse/native";
  pulse = pulse.substr(0, pulse.find(' '));
  if (pulse.rfind("unix:", 0) == 0) pulse.erase(0, 5);
  return !pulse.empty() && pulse.front() == '/' && SocketListens(pulse);
}

// PipeWire's own stream where PipeWire serves the desktop's sound, libpulse elsewhere. The choice is
// made at the first open, from what PipeWire's daemon lists, and kept. Where no server answers, ALSA
// plays, and the choice is made again at every open, so a server started later takes over.
class DesktopOutput final : public SoundOutput {
 public:
  DesktopOutput(const std::string& pipewireLibrary, const std::string& pulseLibrary, const std::string& alsaLibrary)
      : pipewire_(pipewireLibrary, ""), pulse_(MakePulseOutput(pulseLibrary, "")), alsa_(MakeAlsaOutput(alsaLibrary, "")) {}

  bool Load() override {
    pipewireLoaded_ = pipewire_.Load();
    return pipewireLoaded_ || pulse_->Load() || alsa_->Load();
  }

  bool Open() override {
    if (chosen_ != nullptr && chosen_ != alsa_.get()) return chosen_->Open();
    chosen_ = nullptr;
    PipeWireSurvey survey;
    if (pipewireLoaded_ && pipewire_.Connect(true)) survey = pipewire_.survey();
    if (ChooseDesktopSound(survey, PulseSocketExists()) == DesktopSound::kPipeWire) {
      chosen_ = &pipewire_;
      return pipewire_.OpenStreamOrClose();
    }
    pipewire_.Close();
    if (pulse_->Load() && pulse_->Open()) {
      chosen_ = pulse_.get();
      return true;
    }
    if (SilentServerListens(survey.answers)) return false;
    chosen_ = alsa_.get();
    return alsa_->Load() && alsa_->Open();
  }

  int Rate() const override { return Chosen().Rate(); }
  std::size_t FramesLeft() override { return Chosen().FramesLeft(); }
  bool Replace(const std::vector<std::int16_t>& lead, const std::vector<std::int16_t>& sound) override {
    return Chosen().Replace(lead, sound);
  }
  void Quiet() override { Chosen().Quiet(); }
  void Close() override {
    if (chosen_ != nullptr) chosen_->Close();
  }
  void ThreadEnd() override { Chosen().ThreadEnd(); }
  bool NeedsLeadIn() const override { return Chosen().NeedsLeadIn(); }
  int LeadMs() const override { return Chosen().LeadMs(); }

 private:
  SoundOutput& Chosen() const { return chosen_ != nullptr ? *chosen_ : const_cast<PipeWireOutput&>(pipewire_); }

  PipeWireOutput pipewire_;
  const std::unique_ptr<SoundOutput> pulse_;
  const std::unique_ptr<SoundOutput> alsa_;
  bool pipewireLoaded_ = false;
  SoundOutput* chosen_ = nullptr;
};

}  // namespace

DesktopSound ChooseDesktopSound(const PipeWireSurvey& pipewire, bool pulseSocket) {
  if (!pipewire.answers || !pipewire.audioSink) return DesktopSound::kPulse;  // PipeWire for video only, or none
  // A pulse server that is not PipeWire's own bridge is a PulseAudio holding the sound card.
  if (pulseSocket && !pipewire.pulseBridge) return DesktopSound::kPulse;
  return DesktopSound::kPipeWire;
}

std::unique_ptr<SoundOutput> MakeDesktopOutput(const std::string& pipewireLibrary, const std::string& pulseLibrary,
                                               const std::string& alsaLibrary) {
  return std::make_unique<DesktopOutput>(pipewireLibrary, pulseLibrary, alsaLibrary);
}

std::unique_ptr<SoundOutput> MakePipeWireOutput(const std::string& library, const std::string& remote) {
  return std::make_unique<PipeWireOutput>(library, remote);
}

}  // namespace thump

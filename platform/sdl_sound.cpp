// Sound: one SDL2 audio device, fed by a worker thread that sleeps while idle.
// libSDL2 is opened at the first play, not linked: linked, it and the ~30 libraries it pulls in
// (ALSA, PulseAudio, Wayland, X extensions) are all loaded before the first window can show.
#include "platform/process_exit.h"
#include "platform/qt_platform.h"
#include "platform/wave_decoder.h"

#include <SDL.h>  // types and constants only; the functions come from SdlApi

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace thump {
namespace {

using Clock = std::chrono::steady_clock;

// Every wave is converted once to the device's own format, so a play is one copy into its queue.
constexpr int kRate = 44100;
constexpr SDL_AudioFormat kFormat = AUDIO_S16SYS;
constexpr std::size_t kChannels = 2;
constexpr std::size_t kFrameBytes = kChannels * 2;
constexpr long long kBytesPerSecond = kRate * kFrameBytes;
constexpr std::size_t kFadeFrames = kRate * 3 / 1000;  // 3 ms of fade when a sound is cut off
constexpr std::size_t kLeadInFrames = kRate * 5 / 1000;
constexpr Uint16 kDeviceSamples = 512;  // ~12 ms: what an open device adds to the onset
// With no device at all, every probe may print the audio library's complaints: probe ever less often.
constexpr auto kFirstRetry = std::chrono::seconds(5);
constexpr auto kLongestRetry = std::chrono::seconds(60);
constexpr std::size_t kMaxCachedSounds = 64;
constexpr std::size_t kMaxCachedSamples = 32u * 1024 * 1024;  // 64 MB of decoded sound at most
constexpr auto kExitWait = std::chrono::milliseconds(300);

using Samples = std::shared_ptr<const std::vector<std::int16_t>>;

// SDL's init, hints and device calls are not safe from several threads at once.
std::mutex& SdlMutex() {
  static std::mutex mutex;
  return mutex;
}

// The SDL functions the player calls, looked up by name in the loaded library.
struct SdlApi {
  decltype(&::SDL_SetHint) SetHint;
  decltype(&::SDL_SetHintWithPriority) SetHintWithPriority;
  decltype(&::SDL_ResetHint) ResetHint;
  decltype(&::SDL_InitSubSystem) InitSubSystem;
  decltype(&::SDL_QuitSubSystem) QuitSubSystem;
  decltype(&::SDL_OpenAudioDevice) OpenAudioDevice;
  decltype(&::SDL_CloseAudioDevice) CloseAudioDevice;
  decltype(&::SDL_PauseAudioDevice) PauseAudioDevice;
  decltype(&::SDL_LockAudioDevice) LockAudioDevice;
  decltype(&::SDL_UnlockAudioDevice) UnlockAudioDevice;
  decltype(&::SDL_QueueAudio) QueueAudio;
  decltype(&::SDL_ClearQueuedAudio) ClearQueuedAudio;
  decltype(&::SDL_GetQueuedAudioSize) GetQueuedAudioSize;
  decltype(&::SDL_TLSCleanup) TLSCleanup;
};

template <typename F>
bool Resolve(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(::dlsym(library, name));
  if (function != nullptr) return true;
  const char* why = ::dlerror();
  std::fprintf(stderr, "thumpaloo: no sound: %s\n", why != nullptr ? why : name);
  return false;
}

// Opens `library` and resolves every function; null, once said on stderr, when either is missing.
// Called with SdlMutex held. The library stays loaded: SDL's threads and hints outlive any one player.
const SdlApi* LoadSdl(const std::string& library) {
  static std::map<std::string, std::unique_ptr<const SdlApi>> loaded;  // null: tried and failed
  if (const auto found = loaded.find(library); found != loaded.end()) return found->second.get();
  std::unique_ptr<SdlApi> api;
  if (void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    api = std::make_unique<SdlApi>();
    const bool all = Resolve(handle, "SDL_SetHint", api->SetHint) &&
                     Resolve(handle, "SDL_SetHintWithPriority", api->SetHintWithPriority) &&
                     Resolve(handle, "SDL_ResetHint", api->ResetHint) &&
                     Resolve(handle, "SDL_InitSubSystem", api->InitSubSystem) &&
                     Resolve(handle, "SDL_QuitSubSystem", api->QuitSubSystem) &&
                     Resolve(handle, "SDL_OpenAudioDevice", api->OpenAudioDevice) &&
                     Resolve(handle, "SDL_CloseAudioDevice", api->CloseAudioDevice) &&
                     Resolve(handle, "SDL_PauseAudioDevice", api->PauseAudioDevice) &&
                     Resolve(handle, "SDL_LockAudioDevice", api->LockAudioDevice) &&
                     Resolve(handle, "SDL_UnlockAudioDevice", api->UnlockAudioDevice) &&
                     Resolve(handle, "SDL_QueueAudio", api->QueueAudio) &&
                     Resolve(handle, "SDL_ClearQueuedAudio", api->ClearQueuedAudio) &&
                     Resolve(handle, "SDL_GetQueuedAudioSize", api->GetQueuedAudioSize) &&
                     Resolve(handle, "SDL_TLSCleanup", api->TLSCleanup);
    if (!all) api.reset();  // the handle is kept: closing a half-used library buys nothing
  } else {
    const char* why = ::dlerror();
    std::fprintf(stderr, "thumpaloo: no sound: %s\n", why != nullptr ? why : library.c_str());
  }
  return loaded.emplace(library, std::move(api)).first->second.get();
}

// Decodes a wave into the device's format; null when it cannot be played.
Samples Decode(const std::string& path, wave::FileIdentity* identity) {
  std::vector<std::int16_t> out = wave::DecodeFile(path, wave::Target{kRate, static_cast<int>(kChannels)}, identity);
  if (out.empty()) return nullptr;
  return std::make_shared<const std::vector<std::int16_t>>(std::move(out));
}

}  // namespace

class SdlSoundPlayer::Worker {
 public:
  explicit Worker(Options options) : options_(std::move(options)) {
    {
      std::lock_guard lock(RegistryMutex());
      Registry().insert(this);
    }
    thread_ = std::thread([this] { Run(); });
  }

  ~Worker() {
    {
      std::lock_guard lock(RegistryMutex());
      Registry().erase(this);
    }
    AskToQuit();
    thread_.join();
  }

  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Request(const std::string& path) {
    {
      std::lock_guard lock(mutex_);
      if (quit_) return;
      pending_ = path;  // a play still waiting is superseded, as the new sound cuts off the old
      ++requested_;
    }
    wake_.notify_one();
  }

  bool WaitIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return handled_.wait_for(lock, timeout, [&] { return done_ == requested_ || stopped_; });
  }

  bool DeviceOpen() const { return deviceOpen_.load(); }

  Stats stats() const {
    std::lock_guard lock(mutex_);
    return stats_;
  }

  static void CloseAllForExit() noexcept {
    std::lock_guard registryLock(RegistryMutex());
    for (Worker* worker : Registry()) {
      worker->AskToQuit();
      std::unique_lock lock(worker->mutex_);
      worker->handled_.wait_for(lock, kExitWait, [&] { return worker->stopped_; });
    }
  }

 private:
  static std::mutex& RegistryMutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::set<Worker*>& Registry() {
    static std::set<Worker*> workers;
    return workers;
  }

  void AskToQuit() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_one();
  }

  void Run() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
      if (pending_) {
        const std::string path = std::move(*pending_);
        pending_.reset();
        const std::uint64_t ticket = requested_;
        lock.unlock();
        if (options_.beforePlay) options_.beforePlay();
        const bool played = Play(path);
        lock.lock();
        ++(played ? stats_.played : stats_.failed);
        done_ = ticket;
        handled_.notify_all();
      } else if (device_ != 0) {
        const Clock::time_point closeAt = quietAt_ + options_.idleClose;
        if (Clock::now() >= closeAt) {
          lock.unlock();
          CloseDevice();
          lock.lock();
        } else {
          wake_.wait_until(lock, closeAt);
        }
      } else {
        wake_.wait(lock);  // no timeout: nothing of ours wakes while the game is quiet
      }
    }
    lock.unlock();
    CloseDevice();
    // SDL keeps this thread's error text in thread-local storage it frees only in SDL_Quit.
    if (sdl_ != nullptr) sdl_->TLSCleanup();
    lock.lock();
    stopped_ = true;
    handled_.notify_all();
  }

  // The library is opened on the first play, here on the worker, so no start-up waits for it.
  bool EnsureLoaded() {
    if (sdl_ != nullptr) return true;
    if (loadTried_) return false;
    loadTried_ = true;
    {
      std::lock_guard sdl(SdlMutex());
      sdl_ = LoadSdl(options_.library);
    }
    if (sdl_ != nullptr) return true;
    std::lock_guard lock(mutex_);
    ++stats_.openFailures;
    return false;
  }

  // Whatever a wave throws (an allocation that fails, most likely) costs that wave, never the process.
  bool Play(const std::string& path) {
    try {
      return PlayOrThrow(path);
    } catch (...) {
      return false;
    }
  }

  bool PlayOrThrow(const std::string& path) {
    if (!EnsureLoaded()) return false;
    const Samples samples = Load(path);
    if (!samples) return false;  // the sound still playing goes on
    std::lock_guard sdl(SdlMutex());
    if (!EnsureOpen()) return false;
    const std::size_t bytes = samples->size() * sizeof(std::int16_t);
    // The device's own lock keeps its thread from taking samples between the look and the swap.
    sdl_->LockAudioDevice(device_);
    // A stream just started may lose its first ms; a little silence ahead keeps the sound whole.
    const std::vector<std::int16_t> fade = freshlyOpened_ ? std::vector<std::int16_t>(kLeadInFrames * kChannels, 0)
                                                          : FadeOfCurrent(sdl_->GetQueuedAudioSize(device_));
    const std::size_t fadeBytes = fade.size() * sizeof(std::int16_t);
    freshlyOpened_ = false;
    sdl_->ClearQueuedAudio(device_);
    const bool queued = (fade.empty() || sdl_->QueueAudio(device_, fade.data(), static_cast<Uint32>(fadeBytes)) == 0) &&
                        sdl_->QueueAudio(device_, samples->data(), static_cast<Uint32>(bytes)) == 0;
    sdl_->UnlockAudioDevice(device_);
    current_ = queued ? samples : nullptr;
    if (!queued) return false;
    quietAt_ = Clock::now() + std::chrono::microseconds(static_cast<long long>(fadeBytes + bytes) * 1'000'000 /
                                                        kBytesPerSecond);
    return true;
  }

  // The next few ms of the sound being cut off, faded to silence: a cut in mid-wave would click.
  std::vector<std::int16_t> FadeOfCurrent(Uint32 stillQueuedBytes) const {
    const std::size_t left = stillQueuedBytes / kFrameBytes;  // frames not yet taken by the device
    const std::size_t total = current_ ? current_->size() / kChannels : 0;
    if (left == 0 || left > total) return {};
    const std::size_t at = (total - left) * kChannels;
    const std::size_t frames = std::min(left, kFadeFrames);
    std::vector<std::int16_t> fade(frames * kChannels);
    for (std::size_t f = 0; f < frames; ++f) {
      const float gain = static_cast<float>(frames - f) / static_cast<float>(frames + 1);
      for (std::size_t c = 0; c < kChannels; ++c) {
        const std::size_t i = f * kChannels + c;
        fade[i] = static_cast<std::int16_t>(static_cast<float>((*current_)[at + i]) * gain);
      }
    }
    return fade;
  }

  // A refused file is decoded once: it is tried again only when it is no longer the same file.
  Samples Load(const std::string& path) {
    if (const auto found = cache_.find(path); found != cache_.end()) return found->second;
    const std::optional<wave::FileIdentity> now = wave::IdentityOf(path);
    if (!now) return nullptr;  // missing, or a pipe or a directory: nothing to decode
    if (const auto refused = refused_.find(path); refused != refused_.end() && refused->second == *now) {
      return nullptr;
    }
    wave::FileIdentity read = *now;
    {
      std::lock_guard lock(mutex_);
      ++stats_.decodes;
    }
    Samples samples = Decode(path, &read);
    if (!samples) {
      if (refused_.size() >= kMaxCachedSounds) refused_.clear();
      refused_[path] = read;
      return nullptr;
    }
    refused_.erase(path);
    if (cache_.size() >= kMaxCachedSounds || cachedSamples_ + samples->size() > kMaxCachedSamples) {
      cache_.clear();
      cachedSamples_ = 0;
    }
    cache_.emplace(path, samples);
    cachedSamples_ += samples->size();
    return samples;
  }

  // Called with SdlMutex held.
  bool EnsureOpen() {
    if (device_ != 0) return true;
    const Clock::time_point now = Clock::now();
    if (now < retryAt_) return false;  // no device a moment ago: don't pay for the probe on every play
    if (!audioInit_) {
      sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
      // How the sound server's mixer lists the game.
      sdl_->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Thumpaloo");
      sdl_->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "효과음");
      sdl_->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "game");
      if (options_.driver.empty()) {
        sdl_->ResetHint(SDL_HINT_AUDIODRIVER);
      } else {
        sdl_->SetHintWithPriority(SDL_HINT_AUDIODRIVER, options_.driver.c_str(), SDL_HINT_OVERRIDE);
      }
      if (sdl_->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        NoteFailedOpen(now);
        return false;
      }
      audioInit_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = kFormat;
    want.channels = static_cast<Uint8>(kChannels);
    want.samples = kDeviceSamples;
    device_ = sdl_->OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) {
      sdl_->QuitSubSystem(SDL_INIT_AUDIO);
      audioInit_ = false;
      NoteFailedOpen(now);
      return false;
    }
    sdl_->PauseAudioDevice(device_, 0);
    freshlyOpened_ = true;
    retryDelay_ = kFirstRetry;
    deviceOpen_ = true;
    std::lock_guard lock(mutex_);
    ++stats_.opens;
    return true;
  }

  void NoteFailedOpen(Clock::time_point now) {
    {
      std::lock_guard lock(mutex_);
      ++stats_.openFailures;
    }
    retryAt_ = now + retryDelay_;
    retryDelay_ = std::min<Clock::duration>(retryDelay_ * 2, kLongestRetry);
  }

  // The audio subsystem goes with the device: some drivers keep a thread of their own while it is up.
  void CloseDevice() {
    std::lock_guard sdl(SdlMutex());
    if (device_ != 0) sdl_->CloseAudioDevice(device_);
    device_ = 0;
    current_ = nullptr;
    if (audioInit_) sdl_->QuitSubSystem(SDL_INIT_AUDIO);
    audioInit_ = false;
    deviceOpen_ = false;
  }

  const Options options_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  mutable std::condition_variable handled_;
  std::optional<std::string> pending_;
  std::uint64_t requested_ = 0;
  std::uint64_t done_ = 0;
  bool quit_ = false;
  bool stopped_ = false;
  Stats stats_;
  std::atomic<bool> deviceOpen_{false};

  // Touched by the worker thread only.
  const SdlApi* sdl_ = nullptr;  // null until the first play has opened the library
  bool loadTried_ = false;
  SDL_AudioDeviceID device_ = 0;
  bool audioInit_ = false;
  Clock::time_point quietAt_{};
  Clock::time_point retryAt_{};
  Clock::duration retryDelay_ = kFirstRetry;
  std::unordered_map<std::string, Samples> cache_;
  std::size_t cachedSamples_ = 0;
  std::unordered_map<std::string, wave::FileIdentity> refused_;  // as the file was when refused
  Samples current_;  // the sound last queued
  bool freshlyOpened_ = false;

  std::thread thread_;
};

SdlSoundPlayer::SdlSoundPlayer() : SdlSoundPlayer(Options{}) {}
SdlSoundPlayer::SdlSoundPlayer(Options options) : worker_(std::make_unique<Worker>(std::move(options))) {}
SdlSoundPlayer::~SdlSoundPlayer() = default;

void SdlSoundPlayer::PlaySoundAsync(const std::string& path) { worker_->Request(path); }
bool SdlSoundPlayer::WaitIdle(std::chrono::milliseconds timeout) const { return worker_->WaitIdle(timeout); }
bool SdlSoundPlayer::DeviceOpen() const { return worker_->DeviceOpen(); }
SdlSoundPlayer::Stats SdlSoundPlayer::stats() const { return worker_->stats(); }

namespace detail {
void CloseAudioForExit() noexcept { SdlSoundPlayer::Worker::CloseAllForExit(); }
}  // namespace detail

}  // namespace thump

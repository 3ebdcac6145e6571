// SDL2 as the sound output: one audio device fed from SDL's queue.
// libSDL2 is opened at the first play, not linked: linked, it and the ~30 libraries it pulls in
// (ALSA, PulseAudio, Wayland, X extensions) are all loaded before the first window can show.
#include "platform/dl_symbol.h"
#include "platform/sound_output.h"

#include <SDL.h>  // types and constants only; the functions come from SdlApi

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace thump {
namespace {

constexpr int kRate = 44100;
constexpr Uint16 kDeviceSamples = 512;  // ~12 ms: what an open device adds to the onset

// SDL's init, hints and device calls are not safe from several threads at once.
std::mutex& SdlMutex() {
  static std::mutex mutex;
  return mutex;
}

// The SDL functions the output calls, looked up by name in the loaded library.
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

// Opens `library` and resolves every function; null, once said on stderr, when either is missing.
// Called with SdlMutex held. The library stays loaded: SDL's threads and hints outlive any one player.
const SdlApi* LoadSdl(const std::string& library) {
  static std::map<std::string, std::unique_ptr<const SdlApi>> loaded;  // null: tried and failed
  if (const auto found = loaded.find(library); found != loaded.end()) return found->second.get();
  std::unique_ptr<SdlApi> api;
  if (void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    api = std::make_unique<SdlApi>();
    const bool all = ResolveSymbol(handle, "SDL_SetHint", api->SetHint) &&
                     ResolveSymbol(handle, "SDL_SetHintWithPriority", api->SetHintWithPriority) &&
                     ResolveSymbol(handle, "SDL_ResetHint", api->ResetHint) &&
                     ResolveSymbol(handle, "SDL_InitSubSystem", api->InitSubSystem) &&
                     ResolveSymbol(handle, "SDL_QuitSubSystem", api->QuitSubSystem) &&
                     ResolveSymbol(handle, "SDL_OpenAudioDevice", api->OpenAudioDevice) &&
                     ResolveSymbol(handle, "SDL_CloseAudioDevice", api->CloseAudioDevice) &&
                     ResolveSymbol(handle, "SDL_PauseAudioDevice", api->PauseAudioDevice) &&
                     ResolveSymbol(handle, "SDL_LockAudioDevice", api->LockAudioDevice) &&
                     ResolveSymbol(handle, "SDL_UnlockAudioDevice", api->UnlockAudioDevice) &&
                     ResolveSymbol(handle, "SDL_QueueAudio", api->QueueAudio) &&
                     ResolveSymbol(handle, "SDL_ClearQueuedAudio", api->ClearQueuedAudio) &&
                     ResolveSymbol(handle, "SDL_GetQueuedAudioSize", api->GetQueuedAudioSize) &&
                     ResolveSymbol(handle, "SDL_TLSCleanup", api->TLSCleanup);
    if (!all) api.reset();  // the handle is kept: closing a half-used library buys nothing
  } else {
    const char* why = ::dlerror();
    std::fprintf(stderr, "thumpaloo: no sound: %s\n", why != nullptr ? why : library.c_str());
  }
  return loaded.emplace(library, std::move(api)).first->second.get();
}

class SdlOutput final : public SoundOutput {
 public:
  SdlOutput(std::string library, std::string driver) : library_(std::move(library)), driver_(std::move(driver)) {}
  ~SdlOutput() override { Close(); }

  bool Load() override {
    std::lock_guard sdl(SdlMutex());
    sdl_ = LoadSdl(library_);
    return sdl_ != nullptr;
  }

  bool Open() override {
    std::lock_guard sdl(SdlMutex());
    if (device_ != 0) return true;
    if (!audioInit_) {
      sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
      // How the sound server's mixer lists the game.
      sdl_->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Thumpaloo");
      sdl_->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "효과음");
      sdl_->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "game");
      if (driver_.empty()) {
        sdl_->ResetHint(SDL_HINT_AUDIODRIVER);
      } else {
        sdl_->SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver_.c_str(), SDL_HINT_OVERRIDE);
      }
      if (sdl_->InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
      audioInit_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceSamples;
    device_ = sdl_->OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) {
      sdl_->QuitSubSystem(SDL_INIT_AUDIO);
      audioInit_ = false;
      return false;
    }
    sdl_->PauseAudioDevice(device_, 0);
    return true;
  }

  int Rate() const override { return kRate; }

  std::size_t FramesLeft() override {
    std::lock_guard sdl(SdlMutex());
    const std::size_t queued = sdl_->GetQueuedAudioSize(device_) / 4;
    return queued > currentFrames_ ? 0 : queued;
  }

  bool Replace(const std::vector<std::int16_t>& lead, const std::vector<std::int16_t>& sound) override {
    std::lock_guard sdl(SdlMutex());
    // The device's own lock keeps its thread from taking samples between the clear and the queue.
    sdl_->LockAudioDevice(device_);
    sdl_->ClearQueuedAudio(device_);
    const bool queued =
        (lead.empty() || sdl_->QueueAudio(device_, lead.data(), static_cast<Uint32>(lead.size() * 2)) == 0) &&
        sdl_->QueueAudio(device_, sound.data(), static_cast<Uint32>(sound.size() * 2)) == 0;
    sdl_->UnlockAudioDevice(device_);
    currentFrames_ = queued ? sound.size() / 2 : 0;
    return queued;
  }

  // The audio subsystem goes with the device: some drivers keep a thread of their own while it is up.
  void Close() override {
    if (sdl_ == nullptr) return;
    std::lock_guard sdl(SdlMutex());
    if (device_ != 0) sdl_->CloseAudioDevice(device_);
    device_ = 0;
    if (audioInit_) sdl_->QuitSubSystem(SDL_INIT_AUDIO);
    audioInit_ = false;
    currentFrames_ = 0;
  }

  // SDL keeps this thread's error text in thread-local storage it frees only in SDL_Quit.
  void ThreadEnd() override {
    if (sdl_ != nullptr) sdl_->TLSCleanup();
  }

 private:
  const std::string library_;
  const std::string driver_;
  const SdlApi* sdl_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  bool audioInit_ = false;
  std::size_t currentFrames_ = 0;
};

}  // namespace

std::unique_ptr<SoundOutput> MakeSdlOutput(const std::string& library, const std::string& driver) {
  return std::make_unique<SdlOutput>(library, driver);
}

}  // namespace thump

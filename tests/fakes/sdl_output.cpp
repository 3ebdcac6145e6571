// SDL2 as the sound output of the tests and the bench: one audio device fed from SDL's queue. libSDL2 is
// opened at the first play, as the game's outputs open theirs, so the player is timed the same way.
#include "tests/fakes/sdl_output.h"

#include "platform/sound/dl_symbol.h"

#include <SDL.h>  // types and constants only; the functions come from SdlApi

#include <mutex>
#include <string>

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
#define THUMPALOO_SDL_FUNCTIONS(X)                                                                    \
  X(SDL_SetHint) X(SDL_SetHintWithPriority) X(SDL_ResetHint) X(SDL_InitSubSystem) X(SDL_QuitSubSystem) \
  X(SDL_OpenAudioDevice) X(SDL_CloseAudioDevice) X(SDL_PauseAudioDevice) X(SDL_LockAudioDevice)        \
  X(SDL_UnlockAudioDevice) X(SDL_QueueAudio) X(SDL_ClearQueuedAudio) X(SDL_GetQueuedAudioSize)        \
  X(SDL_TLSCleanup)

struct SdlApi {
  THUMPALOO_DL_FUNCTIONS(THUMPALOO_SDL_FUNCTIONS)
};

class SdlOutput final : public SoundOutput {
 public:
  SdlOutput(std::string library, std::string driver) : library_(std::move(library)), driver_(std::move(driver)) {}
  ~SdlOutput() override { Close(); }

  bool Load() override {
    std::lock_guard sdl(SdlMutex());
    sdl_ = LoadLibraryFunctions<SdlApi>(library_);
    return sdl_ != nullptr;
  }

  bool Open() override {
    std::lock_guard sdl(SdlMutex());
    if (device_ != 0) return true;
    if (!audioInit_) {
      sdl_->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
      // How the sound server's mixer lists the game.
      sdl_->SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Thumpaloo");
      sdl_->SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "효과음");
      sdl_->SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "game");
      if (driver_.empty()) {
        sdl_->SDL_ResetHint(SDL_HINT_AUDIODRIVER);
      } else {
        sdl_->SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver_.c_str(), SDL_HINT_OVERRIDE);
      }
      if (sdl_->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
      audioInit_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kDeviceSamples;
    device_ = sdl_->SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device_ == 0) {
      sdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
      audioInit_ = false;
      return false;
    }
    sdl_->SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  int Rate() const override { return kRate; }

  Cut FindCut() override {
    std::lock_guard sdl(SdlMutex());
    const std::size_t queued = sdl_->SDL_GetQueuedAudioSize(device_) / 4;
    return {queued > currentFrames_ ? 0 : queued, -1};
  }

  // Whatever is queued goes: the lead starts where the device takes next.
  bool Replace(const Cut&, const std::vector<std::int16_t>& lead, const std::vector<std::int16_t>& sound) override {
    std::lock_guard sdl(SdlMutex());
    // The device's own lock keeps its thread from taking samples between the clear and the queue.
    sdl_->SDL_LockAudioDevice(device_);
    sdl_->SDL_ClearQueuedAudio(device_);
    const bool queued =
        (lead.empty() || sdl_->SDL_QueueAudio(device_, lead.data(), static_cast<Uint32>(lead.size() * 2)) == 0) &&
        sdl_->SDL_QueueAudio(device_, sound.data(), static_cast<Uint32>(sound.size() * 2)) == 0;
    sdl_->SDL_UnlockAudioDevice(device_);
    currentFrames_ = queued ? sound.size() / 2 : 0;
    return queued;
  }

  // The audio subsystem goes with the device: some drivers keep a thread of their own while it is up.
  void Close() override {
    if (sdl_ == nullptr) return;
    std::lock_guard sdl(SdlMutex());
    if (device_ != 0) sdl_->SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (audioInit_) sdl_->SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioInit_ = false;
    currentFrames_ = 0;
  }

  // SDL keeps this thread's error text in thread-local storage it frees only in SDL_Quit.
  void ThreadEnd() override {
    if (sdl_ != nullptr) sdl_->SDL_TLSCleanup();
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

std::unique_ptr<SoundOutput> MakeSdlOutput(const std::string& driver, const std::string& library) {
  return std::make_unique<SdlOutput>(library, driver);
}

}  // namespace thump

#include "platform/sound/alsa_api.h"

#include "platform/sound/dl_symbol.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace thump {

// The libasound functions the output calls, looked up by name in the loaded library.
#define THUMPALOO_ALSA_FUNCTIONS(X)                                                                              \
  X(snd_lib_error_set_handler) X(snd_strerror) X(snd_pcm_open) X(snd_pcm_close) X(snd_pcm_hw_params_malloc)    \
  X(snd_pcm_hw_params_free) X(snd_pcm_hw_params_any) X(snd_pcm_hw_params_set_rate_resample)                     \
  X(snd_pcm_hw_params_set_access) X(snd_pcm_hw_params_set_format) X(snd_pcm_hw_params_set_channels)             \
  X(snd_pcm_hw_params_set_rate_near) X(snd_pcm_hw_params_set_period_size_near)                                  \
  X(snd_pcm_hw_params_set_buffer_size_near) X(snd_pcm_hw_params) X(snd_pcm_hw_params_get_period_size)           \
  X(snd_pcm_hw_params_get_buffer_size) X(snd_pcm_sw_params_malloc) X(snd_pcm_sw_params_free)                    \
  X(snd_pcm_sw_params_current) X(snd_pcm_sw_params_set_start_threshold) X(snd_pcm_sw_params_set_avail_min)      \
  X(snd_pcm_sw_params) X(snd_pcm_writei) X(snd_pcm_avail) X(snd_pcm_recover)                                   \
  X(snd_pcm_drop) X(snd_pcm_prepare)

struct AlsaApi {
  THUMPALOO_DL_FUNCTIONS(THUMPALOO_ALSA_FUNCTIONS)
};

namespace {

// libasound prints its own complaints on every open that fails; the output says why once, itself.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

bool AlsaDevice::Load() {
  alsa_ = LoadLibraryFunctions<AlsaApi>(library_);
  if (alsa_ == nullptr) return false;
  static std::once_flag quieted;
  std::call_once(quieted, [this] { alsa_->snd_lib_error_set_handler(&QuietAlsa); });
  return true;
}

bool AlsaDevice::Open() {
  if (pcm_ != nullptr) return true;
  // Non-blocking, so a device another program holds is refused at once instead of waited for; the
  // writes stay non-blocking too, and every wait for the device has a deadline.
  if (const int err = alsa_->snd_pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK); err < 0) {
    pcm_ = nullptr;
    return Fail(err);
  }
  if (const int err = Configure(); err < 0) return Fail(err);
  return true;
}

// S16 stereo at a rate the device plays without converting, a short period, and a start at the first frame.
int AlsaDevice::Configure() {
  snd_pcm_hw_params_t* hw = nullptr;
  if (const int err = alsa_->snd_pcm_hw_params_malloc(&hw); err < 0) return err;
  rate_ = kPreferredRate;
  snd_pcm_uframes_t period = kPeriodFrames;
  snd_pcm_uframes_t buffer = kPeriodFrames * kPeriods;
  int err = alsa_->snd_pcm_hw_params_any(pcm_, hw);
  // No resampling in libasound: the player decodes the sounds at whatever rate the device takes.
  if (err >= 0) err = alsa_->snd_pcm_hw_params_set_rate_resample(pcm_, hw, 0);
  if (err >= 0) err = alsa_->snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
  if (err >= 0) err = alsa_->snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16);
  if (err >= 0) err = alsa_->snd_pcm_hw_params_set_channels(pcm_, hw, kChannels);
  if (err >= 0) err = alsa_->snd_pcm_hw_params_set_rate_near(pcm_, hw, &rate_, nullptr);
  if (err >= 0) err = alsa_->snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period, nullptr);
  if (err >= 0) err = alsa_->snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer);
  if (err >= 0) err = alsa_->snd_pcm_hw_params(pcm_, hw);
  if (err >= 0) err = alsa_->snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
  if (err >= 0) err = alsa_->snd_pcm_hw_params_get_buffer_size(hw, &buffer);
  alsa_->snd_pcm_hw_params_free(hw);
  if (err < 0) return err;
  if (rate_ < 8000 || rate_ > 192000 || period == 0 || buffer < period) return -EINVAL;
  period_ = period;
  buffer_ = buffer;
  snd_pcm_sw_params_t* sw = nullptr;
  if ((err = alsa_->snd_pcm_sw_params_malloc(&sw)) < 0) return err;
  err = alsa_->snd_pcm_sw_params_current(pcm_, sw);
  if (err >= 0) err = alsa_->snd_pcm_sw_params_set_start_threshold(pcm_, sw, 1);
  if (err >= 0) err = alsa_->snd_pcm_sw_params_set_avail_min(pcm_, sw, period_);
  if (err >= 0) err = alsa_->snd_pcm_sw_params(pcm_, sw);
  alsa_->snd_pcm_sw_params_free(sw);
  return err;
}

snd_pcm_sframes_t AlsaDevice::Avail() { return alsa_->snd_pcm_avail(pcm_); }

snd_pcm_sframes_t AlsaDevice::Write(const std::int16_t* samples, snd_pcm_uframes_t frames) {
  return alsa_->snd_pcm_writei(pcm_, samples, frames);
}

bool AlsaDevice::Recover(snd_pcm_sframes_t err) { return alsa_->snd_pcm_recover(pcm_, static_cast<int>(err), 1) >= 0; }

void AlsaDevice::Drop() {
  alsa_->snd_pcm_drop(pcm_);
  alsa_->snd_pcm_prepare(pcm_);
}

void AlsaDevice::Close() {
  if (pcm_ != nullptr) alsa_->snd_pcm_close(pcm_);
  pcm_ = nullptr;
}

bool AlsaDevice::Fail(int err) {
  Say(alsa_->snd_strerror(err));
  Close();
  return false;
}

void AlsaDevice::Say(const char* why) {
  if (said_.exchange(true)) return;
  std::fprintf(stderr, "thumpaloo: no sound: ALSA: %s: %s\n", device_.c_str(), why);
}

}  // namespace thump

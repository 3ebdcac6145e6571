// Which output the player plays on where its options name none: the desktop's sound server, chosen at the
// first open.
#include "platform/sound/pipewire_output.h"
#include "platform/sound/sound_output.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace thump {
namespace {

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

// The socket libpipewire would reach: PIPEWIRE_REMOTE, a name in its runtime directory or a path.
std::string PipeWireSocket() {
  const char* runtime = std::getenv("PIPEWIRE_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string dir = runtime != nullptr ? runtime : "";
  const char* remote = std::getenv("PIPEWIRE_REMOTE");
  const std::string name = remote != nullptr && *remote != '\0' ? remote : "pipewire-0";
  return name.front() == '/' ? name : dir + "/" + name;
}

// Whether a sound server holds a socket of its own that it would not answer on: ALSA's default may well
// lead to that server too, and then its plugin would wait for it with no deadline of ours.
bool SilentServerListens(bool pipewireAnswered) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string dir = runtime != nullptr ? runtime : "";
  if (!pipewireAnswered && SocketListens(PipeWireSocket())) return true;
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
    pipewireLoaded_ = pipewire_.LoadQuietly();
    return pipewireLoaded_ || pulse_->Load() || alsa_->Load();
  }

  bool Open() override {
    if (chosen_ != nullptr && chosen_ != alsa_.get()) return chosen_->Open();
    chosen_ = nullptr;
    PipeWireSurvey survey;
    // No daemon's socket, no PipeWire: libpipewire is not even asked, which without its configuration
    // would complain on stderr at every open.
    if (pipewireLoaded_ && SocketListens(PipeWireSocket()) && pipewire_.Connect(true)) survey = pipewire_.survey();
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
  Cut FindCut() override { return Chosen().FindCut(); }
  bool Replace(const Cut& cut, const std::vector<std::int16_t>& lead, const std::vector<std::int16_t>& sound) override {
    return Chosen().Replace(cut, lead, sound);
  }
  void Quiet() override { Chosen().Quiet(); }
  bool KeptAtRest() const override { return chosen_ != nullptr && chosen_->KeptAtRest(); }
  bool Lost() const override { return chosen_ != nullptr && chosen_->Lost(); }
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

}  // namespace thump

// PipeWire's own output, beyond the plays that every server passes (pulse_sound_test.cpp): which output
// a desktop gets, and silence when there is no daemon, no library, or a daemon that never answers.
#include "platform/qt_platform.h"
#include "platform/sound_output.h"
#include "tests/platform/sound_server.h"
#include "tests/platform/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace thump {
namespace {

using namespace std::chrono_literals;
using testing_support::Server;
using testing_support::Shell;
using testing_support::Wave;

// A desktop gets PipeWire's own stream only where PipeWire plays sound and no other pulse server holds the card.
TEST(DesktopSoundChoice, PipeWireOnlyWhereItServesTheSound) {
  struct Case {
    const char* desktop;
    PipeWireSurvey pipewire;
    bool pulseSocket;
    DesktopSound expected;
  };
  const Case cases[] = {
      {"GNOME: PipeWire with pipewire-pulse", {true, true, true}, true, DesktopSound::kPipeWire},
      {"PipeWire with no pulse bridge at all", {true, true, false}, false, DesktopSound::kPipeWire},
      {"KDE: PulseAudio, PipeWire for screen sharing", {true, false, false}, true, DesktopSound::kPulse},
      {"PulseAudio, PipeWire with sinks of its own", {true, true, false}, true, DesktopSound::kPulse},
      {"PulseAudio, no PipeWire", {false, false, false}, true, DesktopSound::kPulse},
      {"nothing at all", {false, false, false}, false, DesktopSound::kPulse},
      {"PipeWire for video, no pulse server", {true, false, false}, false, DesktopSound::kPulse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseDesktopSound(c.pipewire, c.pulseSocket), c.expected) << c.desktop;
  }
}

class PipeWireSoundTest : public testing_support::SoundServerTest {};

// On a PipeWire desktop the game's own player plays through PipeWire's API, not through pipewire-pulse.
TEST_F(PipeWireSoundTest, DesktopWithPipeWireGetsItsOwnStream) {
  StartPipeWire(48000);
  Record(48000, "null.monitor");
  ::setenv("PULSE_SERVER", server_.c_str(), 1);
  const std::string path = Write("dog1.wav", Wave(48000 / 5, 1300, 48000));
  StreamSoundPlayer::Options options;  // the desktop's own choice
  StreamSoundPlayer player(options);
  player.PlaySoundAsync(path);
  ASSERT_TRUE(player.WaitIdle(5s));
  EXPECT_EQ(player.stats().played, 1);
  std::this_thread::sleep_for(50ms);
  const std::string inputs = Shell(Pactl("list sink-inputs"));
  EXPECT_NE(inputs.find("application.name = \"Thumpaloo\""), std::string::npos) << inputs;
  EXPECT_EQ(inputs.find("client.api = \"pipewire-pulse\""), std::string::npos) << inputs;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(testing_support::Runs(Heard()), (std::vector<std::pair<int, int>>{{1300, 48000 / 5}}));
  ::unsetenv("PULSE_SERVER");
}

}  // namespace
}  // namespace thump

// thumpaloo-bench: prints one line per figure, "name: value unit".
// With --quick it runs a short version of every figure, for a smoke test; names pick some benches.
#include "assets/asset_names.h"
#include "bench/game_figures.h"
#include "platform/runtime/animation_timer.h"
#include "platform/pictures/asset_dir.h"
#include "platform/pictures/frame_list.h"
#include "platform/pictures/picture_loader.h"
#include "platform/runtime/random_source.h"
#include "platform/sound/sound_player.h"
#include "tests/fakes/sdl_output.h"
#include "rules/game_state.h"
#include "tests/fakes/fakes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace thump {
namespace {

using bench::Clock;
using bench::Figure;
using bench::Micros;
using bench::Millis;
using bench::Percentile;
using namespace std::chrono_literals;

struct Settings {
  bool quick = false;
};

// One entry per measurement; each gives one or more figures.
struct Bench {
  const char* name;
  std::function<std::vector<Figure>(const Settings&)> run;
};

// The test fakes record every call, and the tick figure would time their growing records with the
// tick: these two keep only what the game window keeps.
class SilentSound final : public fakes::RecordingSound {
 public:
  void PlaySoundAsync(const std::string&) override {}
};

class KeepingView final : public fakes::FakeView {
 public:
  void SetHolePicture(int hole, PicturePtr picture) override { holes.at(static_cast<std::size_t>(hole)) = picture; }
  void SetHoleEnabled(int hole, bool on) override { enabled.at(static_cast<std::size_t>(hole)) = on; }
  void SetPanelPicture(PicturePtr picture) override { panel = std::move(picture); }
  void SetLevelDisplay(const std::string& text) override { level = text; }
  void SetScoreDisplay(const std::string& text) override { score = text; }
};

// The directory holding a real 140 x 140 "main.bmp": the generated one beside
// this program, or one written into `scratch`.
std::string PanelPictureDir(const QTemporaryDir& scratch, std::string* source) {
  const std::string appDir = QtAssetDir().AppDir();
  if (QFileInfo::exists(QString::fromStdString(assets::AssetPath(appDir, assets::Asset::PanelBitmap)))) {
    *source = "generated";
    return appDir;
  }
  QImage image(140, 140, QImage::Format_RGB32);
  for (int y = 0; y < 140; ++y) {
    for (int x = 0; x < 140; ++x) image.setPixel(x, y, qRgb(150 + x / 2, 110 + y / 3, 60));
  }
  const std::string written = assets::AssetPath(scratch.path().toStdString(), assets::Asset::PanelBitmap);
  image.save(QString::fromStdString(written), "BMP");  // Qt writes 24-bit pixels for RGB32
  *source = "written";
  return scratch.path().toStdString();
}

std::vector<QImage> Frames() {
  std::vector<QImage> frames;
  for (int k = 0; k < 4; ++k) {
    QImage frame(80, 80, QImage::Format_Indexed8);
    frame.setColorCount(2);
    frame.setColor(0, qRgb(200, 170, 120));
    frame.setColor(1, qRgb(90, 60, 30));
    frame.fill(static_cast<uint>(k % 2));
    frames.push_back(frame);
  }
  return frames;
}

// The real tick with the real picture loader and frame list.
std::vector<Figure> TickCost(const Settings& settings) {
  QTemporaryDir scratch;
  std::string source;
  fakes::FakeDir dir;
  dir.dir = PanelPictureDir(scratch, &source);
  SilentSound sound;
  QtPictureLoader pictures;
  fakes::ScriptedMessages messages;
  messages.defaultAnswer = kAnswerYes;  // never asked: the loop stays short of every checkpoint
  XoshiroRandom random;
  QtAnimationTimer timer;
  QtFrameList frames(Frames());
  fakes::FakeEnd ending;
  Platform platform{dir, sound, pictures, messages, random, timer, frames, ending};
  KeepingView view;
  GameRules rules(platform, view);
  rules.Form_Load();

  const int ticks = settings.quick ? 500 : 10000;
  std::vector<double> ms;
  ms.reserve(static_cast<std::size_t>(ticks));
  for (int i = 0; i < ticks; ++i) {
    if (rules.state().tickCount >= Level(1).checkpointTick - 1) rules.state().tickCount = 0;  // no checkpoint
    const Clock::time_point start = Clock::now();
    rules.tmrAni_Timer();
    ms.push_back(Millis(Clock::now() - start));
  }
  std::fprintf(stderr, "tick: %d ticks, main.bmp %s in %s\n", ticks, source.c_str(), dir.AppDir().c_str());
  return {{"tick_cost_median_ms", Percentile(ms, 0.5), "ms"}, {"tick_cost_p99_ms", Percentile(ms, 0.99), "ms"}};
}

// One load of the panel picture alone.
std::vector<Figure> PictureLoad(const Settings& settings) {
  QTemporaryDir scratch;
  std::string source;
  const std::string path = assets::AssetPath(PanelPictureDir(scratch, &source), assets::Asset::PanelBitmap);
  QtPictureLoader loader;
  std::vector<double> us;
  for (int i = 0; i < (settings.quick ? 200 : 5000); ++i) {
    const Clock::time_point start = Clock::now();
    const PicturePtr picture = loader.LoadPictureFile(path);
    us.push_back(Micros(Clock::now() - start));
  }
  return {{"picture_load_median_us", Percentile(us, 0.5), "us"}};
}

constexpr int kToneFrames = 44100 / 10;

// A 100 ms square wave of 441 Hz, never silent within.
std::string WriteTone(const QTemporaryDir& scratch) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(kToneFrames) * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>((i / 2) % 100 < 50 ? 3000 : -3000);
  const std::string path = scratch.filePath("dog1.wav").toStdString();
  std::ofstream out(path, std::ios::binary);
  auto put32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  put32(36 + bytes);
  out.write("WAVEfmt ", 8);
  put32(16);
  put16(1);
  put16(2);
  put32(44100);
  put32(44100 * 4);
  put16(4);
  put16(16);
  out.write("data", 4);
  put32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
  return path;
}

StreamSoundPlayer::Options BenchSoundOptions(std::chrono::milliseconds idleClose) {
  StreamSoundPlayer::Options options;
  options.output = [] { return MakeSdlOutput("dummy"); };  // nothing is heard while benchmarking
  options.idleClose = idleClose;
  return options;
}

// What a play costs the caller, and how soon the worker has the sound queued on an open device.
std::vector<Figure> SoundCall(const Settings& settings) {
  QTemporaryDir scratch;
  const std::string path = WriteTone(scratch);
  StreamSoundPlayer player(BenchSoundOptions(10s));
  player.PlaySoundAsync(path);  // opens the device and decodes once
  player.WaitIdle(5s);
  std::vector<double> callUs;
  std::vector<double> handoffMs;
  for (int i = 0; i < (settings.quick ? 20 : 200); ++i) {
    const Clock::time_point start = Clock::now();
    player.PlaySoundAsync(path);
    const Clock::time_point returned = Clock::now();
    player.WaitIdle(5s);
    handoffMs.push_back(Millis(Clock::now() - start));
    callUs.push_back(Micros(returned - start));
    std::this_thread::sleep_for(2ms);
  }
  return {{"sound_call_median_us", Percentile(callUs, 0.5), "us"},
          {"sound_call_max_us", Percentile(callUs, 1.0), "us"},
          {"sound_handoff_median_ms", Percentile(handoffMs, 0.5), "ms"}};
}

// Plays spaced 300 ms apart, written by SDL's disk driver in real time: how many came out whole.
std::vector<Figure> WholePlays(const Settings& settings) {
  QTemporaryDir scratch;
  const std::string path = WriteTone(scratch);  // 100 ms
  const QString output = scratch.filePath("out.raw");
  qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output));
  const int plays = settings.quick ? 3 : 10;
  {
    StreamSoundPlayer::Options options = BenchSoundOptions(10s);
    options.output = [] { return MakeSdlOutput("disk"); };
    StreamSoundPlayer player(options);
    for (int i = 0; i < plays; ++i) {
      player.PlaySoundAsync(path);
      std::this_thread::sleep_for(300ms);
    }
  }
  qunsetenv("SDL_DISKAUDIOFILE");
  QFile file(output);
  const QByteArray raw = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  // A tone is a run of non-silent frames; it is whole when the run has every frame of the wave.
  int whole = 0;
  int run = 0;
  for (qsizetype i = 0; i + 3 < raw.size(); i += 4) {
    std::int16_t left = 0;
    std::memcpy(&left, raw.constData() + i, 2);
    if (left != 0) {
      ++run;
    } else {
      whole += run == kToneFrames ? 1 : 0;
      run = 0;
    }
  }
  whole += run == kToneFrames ? 1 : 0;
  return {{"sound_whole_plays", 100.0 * whole / plays, "%"}};
}

// Context switches of every thread but this one.
long OtherThreadsSwitches() {
  long total = 0;
  const QString self = QString::number(static_cast<long>(gettid()));
  for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (task == self) continue;
    std::ifstream status("/proc/self/task/" + task.toStdString() + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        total += std::stol(line.substr(line.find(':') + 1));
      }
    }
  }
  return total;
}

// Wakeups of the program's other threads with the sound device open, and at rest once it has closed.
std::vector<Figure> Wakeups(const Settings& settings) {
  QTemporaryDir scratch;
  const std::string path = WriteTone(scratch);
  const auto idleClose = settings.quick ? 200ms : 1000ms;
  const auto window = settings.quick ? 300ms : 2000ms;
  StreamSoundPlayer player(BenchSoundOptions(idleClose));
  player.PlaySoundAsync(path);
  player.WaitIdle(5s);
  long before = OtherThreadsSwitches();
  std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(window, idleClose - 50ms));
  const double open = static_cast<double>(OtherThreadsSwitches() - before) /
                      std::chrono::duration<double>(std::min<std::chrono::milliseconds>(window, idleClose - 50ms)).count();
  while (player.DeviceOpen()) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(50ms);
  before = OtherThreadsSwitches();
  std::this_thread::sleep_for(window);
  const double rest = static_cast<double>(OtherThreadsSwitches() - before) / std::chrono::duration<double>(window).count();
  return {{"wakeups_device_open_per_s", open, "1/s"}, {"wakeups_at_rest_per_s", rest, "1/s"}};
}

// The figures measured on the real game window.
Bench OnGame(const char* name, std::vector<Figure> (*figures)(bool quick)) {
  return {name, [figures](const Settings& settings) { return figures(settings.quick); }};
}

const std::vector<Bench> kBenches = {
    {"tick", TickCost},
    {"picture", PictureLoad},
    {"sound", SoundCall},
    {"whole", WholePlays},
    {"wakeups", Wakeups},
    OnGame("timer", bench::TimerFigures),
    OnGame("hit", bench::HitFigures),
    OnGame("soundcall", bench::SoundCallFigures),
    OnGame("memory", bench::MemoryFigures),
};

}  // namespace
}  // namespace thump

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  thump::Settings settings;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool known = std::any_of(thump::kBenches.begin(), thump::kBenches.end(),
                                   [&](const thump::Bench& bench) { return arg == bench.name; });
    if (arg == "--quick") {
      settings.quick = true;
    } else if (known) {
      only.push_back(arg);
    } else {
      std::fprintf(stderr, "usage: %s [--quick] [tick|picture|sound|whole|wakeups|timer|hit|soundcall|memory]...\n", argv[0]);
      return 2;
    }
  }
  for (const thump::Bench& bench : thump::kBenches) {
    if (!only.empty() && std::find(only.begin(), only.end(), bench.name) == only.end()) continue;
    for (const thump::Figure& figure : bench.run(settings)) {
      std::printf("%s: %.4g %s\n", figure.name.c_str(), figure.value, figure.unit.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}

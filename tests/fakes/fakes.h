#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rules/services.h"

namespace thump::fakes {

/// A picture known by its file or frame name.
class FakePicture final : public Picture {
 public:
  explicit FakePicture(std::string name, int w = 80, int h = 80) : name_(std::move(name)), w_(w), h_(h) {}
  int Width() const override { return w_; }
  int Height() const override { return h_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int w_;
  int h_;
};

/// The name of a fake picture; "" for none.
std::string NameOf(const PicturePtr& picture);

class FakeDir final : public AssetDir {
 public:
  std::string AppDir() const override { return dir; }
  std::string dir = "/game";
};

class RecordingSound : public SoundPlayer {
 public:
  void PlaySoundAsync(const std::string& path) override { played.push_back(path); }
  std::vector<std::string> played;
};

/// Returns a FakePicture named after the file, as large as a bitmap of the game of that name (else 80 x 80);
/// files in `failing` raise the load error.
class FakePictureLoader final : public PictureLoader {
 public:
  PicturePtr LoadPictureFile(const std::string& path) override;
  std::vector<std::string> loaded;  // full paths, in order
  std::set<std::string> failing;    // bare file names
};

struct ShownMessage {
  std::string text;
  int style;
  std::string title;
  bool operator==(const ShownMessage&) const = default;
};

/// Answers from a script; `whileOpen` runs inside the box, as a nested event would.
class ScriptedMessages final : public MessageBoxes {
 public:
  int ShowMessage(const std::string& text, int style, const std::string& title) override;
  bool isOpen() const { return open_; }

  std::vector<ShownMessage> shown;
  std::deque<int> answers;           // taken in order; then defaultAnswer
  int defaultAnswer = kAnswerNo;
  std::function<void(const ShownMessage&)> whileOpen;

 private:
  bool open_ = false;
};

/// Draws from a script, then from a fixed sequence; records every reseed.
class FakeRandom final : public RandomSource {
 public:
  void Reseed() override { reseeds.push_back(std::nullopt); }
  void Reseed(std::int16_t n) override { reseeds.push_back(n); }
  float RandomDraw() override;
  /// Restarts the fixed sequence that follows the script from `seed`.
  void SeedSequence(std::uint32_t seed) { lcg_ = seed; }

  std::deque<float> draws;
  std::vector<std::optional<std::int16_t>> reseeds;  // nullopt: from the clock
  int drawsTaken = 0;

 private:
  std::uint32_t lcg_ = 12345;
};

/// A timer on a fake clock. Ticks fire only from Advance or FireNext, in order.
class FakeTimer final : public AnimationTimer {
 public:
  void Start() override;
  void Stop() override { enabled_ = false; }
  bool IsEnabled() const override { return enabled_; }
  void SetInterval(int ms) override;
  int Interval() const override { return interval_; }

  void SetTickHandler(std::function<void()> handler) { onTick_ = std::move(handler); }
  /// Moves the clock on by `ms`, firing every tick that falls due; returns how many fired.
  int Advance(long ms);
  /// Jumps to the next due tick and fires it; false when the timer is stopped.
  bool FireNext();
  long now() const { return now_; }
  long due() const { return due_; }
  int starts() const { return starts_; }

 private:
  bool enabled_ = false;
  int interval_ = 300;  // as built
  long now_ = 0;
  long due_ = 0;
  int starts_ = 0;
  std::function<void()> onTick_;
};

/// Four frames named "frame1".."frame4".
class FakeFrameList final : public FrameList {
 public:
  FakeFrameList();
  int Count() const override { return static_cast<int>(frames.size()); }
  PicturePtr Frame(int k) const override { return frames.at(static_cast<std::size_t>(k - 1)); }
  std::vector<PicturePtr> frames;
};

/// What the fake EndProgram throws; not a std::exception, so no error guard swallows it.
struct ProgramEnded {};

class FakeEnd final : public ProgramEnd {
 public:
  [[noreturn]] void EndProgram() override {
    ++calls;
    throw ProgramEnded{};
  }
  int calls = 0;
};

/// Records what the rules write; `log` keeps the order of every call.
class FakeView : public GameView {
 public:
  FakeView() { enabled.fill(true); }  // enabled as built
  void SetHolePicture(int hole, PicturePtr picture) override;
  void SetHoleEnabled(int hole, bool on) override;
  void SetPanelPicture(PicturePtr picture) override;
  void SetLevelDisplay(const std::string& text) override;
  void SetScoreDisplay(const std::string& text) override;

  std::string HoleName(int hole) const { return NameOf(holes.at(static_cast<std::size_t>(hole))); }
  int EnabledCount() const;

  std::array<PicturePtr, 9> holes{};
  std::array<bool, 9> enabled{};
  PicturePtr panel;
  std::string level;
  std::string score;
  std::vector<std::string> log;
};

/// Every fake service, wired into one Platform.
struct FakeServices {
  FakeDir dir;
  RecordingSound sound;
  FakePictureLoader pictures;
  ScriptedMessages messages;
  FakeRandom random;
  FakeTimer timer;
  FakeFrameList frames;
  FakeEnd ending;
  Platform platform{dir, sound, pictures, messages, random, timer, frames, ending};
};

}  // namespace thump::fakes

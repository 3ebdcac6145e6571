#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace thump {

/// A picture as the rules see it: something a picture box can show.
class Picture {
 public:
  virtual ~Picture() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};
using PicturePtr = std::shared_ptr<const Picture>;

/// The directory that holds the executable, with no trailing separator.
class AssetDir {
 public:
  virtual ~AssetDir() = default;
  virtual std::string AppDir() const = 0;
};

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  /// Starts playing the wave at `path` and returns at once; a new sound cuts
  /// off the one still playing. A wave that cannot be played is ignored.
  virtual void PlaySoundAsync(const std::string& path) = 0;
};

class PictureLoader {
 public:
  virtual ~PictureLoader() = default;
  /// @throws PictureLoadError when the file is missing, unreadable or invalid.
  virtual PicturePtr LoadPictureFile(const std::string& path) = 0;
};

inline constexpr int kStyleOk = 0;             // OK alone, no icon
inline constexpr int kStyleYesNoQuestion = 36;  // Yes and No, question icon
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;
inline constexpr int kAnswerOk = 1;

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  /// Shows a modal box and returns the answer once it is closed; the title may be empty.
  virtual int ShowMessage(const std::string& text, int style, const std::string& title) = 0;
};

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  /// Reseeds from the clock.
  virtual void Reseed() = 0;
  /// Mixes n into the generator's state; never makes the state a function of n alone.
  virtual void Reseed(std::int16_t n) = 0;
  /// A draw v with 0 <= v < 1.
  virtual float RandomDraw() = 0;
};

/// The animation timer `tmrAni`. The owner of the timer calls the tick handler.
class AnimationTimer {
 public:
  virtual ~AnimationTimer() = default;
  /// Starting a running timer changes nothing; starting a stopped one begins a fresh interval.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool IsEnabled() const = 0;
  /// Changing the interval while running changes the period from then on.
  virtual void SetInterval(int ms) = 0;
  virtual int Interval() const = 0;
};

/// The frame list `ilsAni`, numbered from 1.
class FrameList {
 public:
  virtual ~FrameList() = default;
  virtual int Count() const = 0;
  /// @pre 1 <= k <= Count()
  virtual PicturePtr Frame(int k) const = 0;
};

class ProgramEnd {
 public:
  virtual ~ProgramEnd() = default;
  /// Closes every window with no further question and ends the program; never returns.
  [[noreturn]] virtual void EndProgram() = 0;
};

/// The services the rules and the commands call, handed over by whoever builds the game.
struct Platform {
  AssetDir& dir;
  SoundPlayer& sound;
  PictureLoader& pictures;
  MessageBoxes& messages;
  RandomSource& random;
  AnimationTimer& tmrAni;
  FrameList& ilsAni;
  ProgramEnd& ending;
};

/// What the rules write to the game window.
class GameView {
 public:
  virtual ~GameView() = default;
  virtual void SetHolePicture(int hole, PicturePtr picture) = 0;
  virtual void SetHoleEnabled(int hole, bool enabled) = 0;
  virtual void SetPanelPicture(PicturePtr picture) = 0;
  virtual void SetLevelDisplay(const std::string& text) = 0;
  virtual void SetScoreDisplay(const std::string& text) = 0;
};

}  // namespace thump

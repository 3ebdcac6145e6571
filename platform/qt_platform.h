#pragma once

#include "platform/random_source.h"
#include "rules/services.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace thump {

/// A picture as Qt holds it.
class QtPicture final : public Picture {
 public:
  explicit QtPicture(QImage image) : image_(std::move(image)) {}
  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  const QImage& image() const { return image_; }

 private:
  QImage image_;
};

/// The directory of the running executable, found through /proc/self/exe, so a
/// symlink to the program (an installed bin/thumpaloo) still finds the files
/// beside the real binary.
class QtAssetDir final : public AssetDir {
 public:
  /// Resolves the directory once; every later call returns the same text.
  QtAssetDir();
  /// The directory in the file system's own bytes, with no trailing separator
  /// ("/" itself stays "/").
  std::string AppDir() const override { return dir_; }

 private:
  std::string dir_;
};

/// Reads BMP and JPEG files, told apart by their content, not their name.
class QtPictureLoader final : public PictureLoader {
 public:
  /// Largest decoded picture accepted, in MB at 4 bytes a pixel (about 8.4 million pixels).
  static constexpr int kAllocationLimitMb = 32;
  /// Largest file read at all.
  static constexpr qint64 kMaxFileBytes = 64LL * 1024 * 1024;

  /// Reads the whole file, checks that it is complete, and decodes it into a
  /// 32-bit picture (Format_RGB32, or ARGB32_Premultiplied when it has alpha)
  /// whose every pixel comes from the file: run-length pixels the stream skips
  /// take colour 0, and palette indices past the palette are black.
  /// @throws PictureLoadError naming `path` and the cause when the file is
  ///   missing, not a regular file, unreadable, empty, truncated, neither BMP
  ///   nor JPEG, damaged (a BMP whose header, palette and pixel data do not
  ///   follow one another inside the file), or larger than the limits above.
  PicturePtr LoadPictureFile(const std::string& path) override;
};

/// Modal message boxes with Korean buttons, in the styles of the old platform:
/// the low bits choose the buttons (0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore,
/// 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel), 16/32/48/64 the icon and 256/512
/// the default button. Answers: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No.
class QtMessageBoxes final : public MessageBoxes {
 public:
  /// The window the boxes are centred on and modal to; null for none.
  void SetParent(QWidget* parent);

  /// Shows `text` as plain text under exactly `title` (the empty one too) and
  /// returns the answer once the box closes. Enter takes the default button (Yes
  /// or OK), Esc and the close box answer No, Cancel or OK.
  /// @pre a QApplication exists and this is its thread.
  int ShowMessage(const std::string& text, int style, const std::string& title) override;

  /// True while any message box of the program is open, the error report's included.
  static bool AnyOpen();

 private:
  QPointer<QWidget> parent_;
};

/// Sets the caption of top-level `window` to exactly `title`. Qt would append
/// the application display name and would replace an empty title by the
/// application name; on X11 this writes the title the window manager reads
/// directly. It works before and after the window is shown; call it after any
/// other title change, which would bring Qt's own title back.
void SetExactWindowTitle(QWidget* window, const QString& title);

/// Asks the window manager to keep top-level `window` out of the task bar and the pager.
/// Call it before each show: a window manager forgets the state when a window is hidden.
/// Wayland has no such request; there `window` becomes a dialog of `owner` (when given and
/// shown), which compositors keep over it and group with it.
void KeepOutOfTaskBar(QWidget* window, QWidget* owner = nullptr);

/// On Wayland, where the compositor draws the windows' frames itself, turns Qt's own frames off,
/// and with them the GL stack Qt 6.4 loads for them. Does nothing elsewhere, or when the player set
/// either variable that chooses this. Call it after the QApplication is built, before any window
/// is shown.
void ChooseWaylandFrames();

/// The animation timer on a precise QTimer. Its ticks run through RunGuarded.
class QtAnimationTimer final : public QObject, public AnimationTimer {
  Q_OBJECT

 public:
  explicit QtAnimationTimer(QObject* parent = nullptr);

  /// The handler of each tick. A tick that falls due while a message box is
  /// open, or while the handler itself is still running, is skipped.
  void SetTickHandler(std::function<void()> handler) { onTick_ = std::move(handler); }

  /// Starting a running timer keeps its schedule; a stopped one begins a fresh interval.
  void Start() override;
  void Stop() override;
  bool IsEnabled() const override { return enabled_; }
  /// A new interval restarts the period from now; 0 or less means no ticks while enabled.
  void SetInterval(int ms) override;
  int Interval() const override { return interval_; }

 private:
  void OnTimeout();

  QTimer timer_;
  std::function<void()> onTick_;
  int interval_ = 300;  // as built
  bool enabled_ = false;
  bool inTick_ = false;
};

/// The four animation frames, numbered from 1.
class QtFrameList final : public FrameList {
 public:
  explicit QtFrameList(std::vector<QImage> frames);
  int Count() const override { return static_cast<int>(frames_.size()); }
  /// @throws RuntimeError when `k` is outside 1..Count().
  PicturePtr Frame(int k) const override;

 private:
  std::vector<PicturePtr> frames_;
};

/// Ends the process at once with status 0: no close question, no close handler,
/// no static destructor. Output is flushed and the audio device closed first.
class QtProgramEnd final : public ProgramEnd {
 public:
  [[noreturn]] void EndProgram() override;
};

/// Plays waves on one output stream, from a worker thread that sleeps while idle. The stream opens
/// on the first play and closes after `idleClose` of silence, so a paused game costs no wakeups.
/// The sound server's own library is the output: PipeWire's where PipeWire serves the desktop's sound,
/// else libpulse; SDL2 is the other, for the tests' dummy and disk drivers. Each is opened with dlopen
/// at the first play.
class StreamSoundPlayer final : public SoundPlayer {
 public:
  enum class Output { kDesktop, kPulse, kPipeWire, kSdl };
  struct Options {
    /// kDesktop chooses kPipeWire or kPulse at the first play, each with its defaults.
    Output output = Output::kDesktop;
    /// For kSdl: the SDL audio driver ("pulseaudio", "alsa", "dummy", "disk", ...); empty for SDL's
    /// own choice. For kPulse: the server ("unix:/run/user/1000/pulse/native"); for kPipeWire: the
    /// daemon's socket ("pipewire-0", or a path); empty for the default.
    std::string driver;
    /// The library, opened by the worker at the first play; empty for the output's own
    /// ("libpulse.so.0", "libpipewire-0.3.so.0", "libSDL2-2.0.so.0"). Missing, or lacking a function
    /// the player needs: every play is silence.
    std::string library;
    /// Silence after which the stream is closed.
    std::chrono::milliseconds idleClose{3000};
    /// Runs on the worker before each play; lets tests hold the worker.
    std::function<void()> beforePlay;
  };

  struct Stats {
    int played = 0;  // sounds handed to an open device
    int failed = 0;  // plays ignored: missing or broken wave, or no device
    int opens = 0;   // times the device was opened
    int openFailures = 0;  // times no device could be opened; retried ever less often
    int decodes = 0;  // files read and decoded; a refused file is read again only once it has changed
  };

  StreamSoundPlayer();
  explicit StreamSoundPlayer(Options options);
  ~StreamSoundPlayer() override;
  StreamSoundPlayer(const StreamSoundPlayer&) = delete;
  StreamSoundPlayer& operator=(const StreamSoundPlayer&) = delete;

  /// Hands `path` to the worker and returns at once. The new sound cuts off the
  /// one still playing; a wave that cannot be played leaves it alone.
  void PlaySoundAsync(const std::string& path) override;

  /// Waits until every play asked for so far was handled; false on timeout.
  bool WaitIdle(std::chrono::milliseconds timeout) const;
  /// True while the audio device is open.
  bool DeviceOpen() const;
  Stats stats() const;

  class Worker;

 private:
  std::unique_ptr<Worker> worker_;
};

/// Runs an event's handler. An error that escapes it is written to stderr,
/// reported in a critical message box that names the cause, and then the
/// program ends with exit status 1.
void RunGuarded(const std::function<void()>& handler) noexcept;

/// The last step of RunGuarded's error path: given the exit status, it ends the
/// process. Tests swap in one that records the status and returns, in which case
/// RunGuarded returns too. Returns the step it replaces.
using ExitStep = std::function<void(int status)>;
ExitStep SetExitStepForTesting(ExitStep step);

/// One of each real service, wired into a Platform. Build it after the
/// QApplication; nothing here opens a device or starts the timer.
class QtServices {
 public:
  /// `frames` become the frame list, numbered from 1.
  explicit QtServices(std::vector<QImage> frames);
  QtServices(const QtServices&) = delete;
  QtServices& operator=(const QtServices&) = delete;

  Platform& platform() { return platform_; }
  QtAnimationTimer& timer() { return timer_; }
  QtMessageBoxes& messages() { return messages_; }

 private:
  QtAssetDir dir_;
  StreamSoundPlayer sound_;
  QtPictureLoader pictures_;
  QtMessageBoxes messages_;
  XoshiroRandom random_;
  QtAnimationTimer timer_;
  QtFrameList frames_;
  QtProgramEnd ending_;
  Platform platform_;
};

}  // namespace thump

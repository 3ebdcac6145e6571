/*
 * Bodies of the fake services: they record what the rules ask for and answer from scripts, fixed
 * sequences or a clock that the test moves by hand. Nothing here waits on real time.
 */
#include "tests/fakes/fakes.h"

#include <algorithm>

#include "assets/asset_names.h"
#include "rules/errors.h"

namespace thump::fakes {

std::string NameOf(const PicturePtr& picture) {
  if (!picture) return "";
  const auto* fake = dynamic_cast<const FakePicture*>(picture.get());
  return fake ? fake->name() : "?";
}

PicturePtr FakePictureLoader::LoadPictureFile(const std::string& path) {
  // Recorded before the failure check, so a load that throws is listed too.
  loaded.push_back(path);
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  if (failing.count(name)) throw PictureLoadError(path, "No such file or directory");
  // A bitmap of the game has its own size; any other file the size of a hole.
  const auto& files = assets::kAssetFiles;
  const auto file = std::find_if(files.begin(), files.end(), [&](const assets::AssetFile& f) {
    return f.name == name && f.place == assets::Place::Runtime && f.kind == assets::FileKind::Bitmap;
  });
  if (file == files.end()) return std::make_shared<FakePicture>(name);
  return std::make_shared<FakePicture>(name, file->width, file->height);
}

int ScriptedMessages::ShowMessage(const std::string& text, int style, const std::string& title) {
  shown.push_back({text, style, title});
  int answer = defaultAnswer;
  // The answer is taken before whileOpen runs, so a box opened inside it gets the next one.
  if (!answers.empty()) {
    answer = answers.front();
    answers.pop_front();
  }
  open_ = true;
  if (whileOpen) whileOpen(shown.back());
  open_ = false;
  return answer;
}

float FakeRandom::RandomDraw() {
  ++drawsTaken;
  if (!draws.empty()) {
    const float v = draws.front();
    draws.pop_front();
    return v;
  }
  lcg_ = lcg_ * 1664525u + 1013904223u;
  // The top 24 bits fit a float exactly, which keeps the result at or above 0 and below 1.
  return static_cast<float>(lcg_ >> 8) * 0x1.0p-24f;
}

void FakeTimer::Start() {
  // Starting a running timer neither moves its due tick nor counts as a start.
  if (enabled_) return;
  enabled_ = true;
  due_ = now_ + interval_;
  ++starts_;
}

void FakeTimer::SetInterval(int ms) {
  interval_ = ms;
  // A running timer counts afresh from now: at 100, an interval of 50 makes it due at 150.
  if (enabled_) due_ = now_ + ms;
}

int FakeTimer::Advance(long ms) {
  const long until = now_ + ms;
  int fired = 0;
  // Started at 0 with interval 300, Advance(700) fires at 300 and 600, then leaves the clock at
  // 700 and the next tick due at 900.
  while (enabled_ && due_ <= until) {
    now_ = due_;
    // Moved on before the handler runs, so a SetInterval or restart made there has the last word.
    due_ += interval_;
    ++fired;
    if (onTick_) onTick_();
  }
  now_ = std::max(now_, until);
  return fired;
}

bool FakeTimer::FireNext() {
  if (!enabled_) return false;
  now_ = due_;
  due_ += interval_;
  if (onTick_) onTick_();
  return true;
}

FakeFrameList::FakeFrameList() {
  for (int k = 1; k <= 4; ++k) frames.push_back(std::make_shared<FakePicture>("frame" + std::to_string(k)));
}

void FakeView::SetHolePicture(int hole, PicturePtr picture) {
  // The name must be logged before the move below empties the pointer.
  log.push_back("picture " + std::to_string(hole) + " " + NameOf(picture));
  holes.at(static_cast<std::size_t>(hole)) = std::move(picture);
}

void FakeView::SetHoleEnabled(int hole, bool on) {
  log.push_back((on ? "enable " : "disable ") + std::to_string(hole));
  enabled.at(static_cast<std::size_t>(hole)) = on;
}

void FakeView::SetPanelPicture(PicturePtr picture) {
  log.push_back("panel " + NameOf(picture));
  panel = std::move(picture);
}

void FakeView::SetLevelDisplay(const std::string& text) {
  log.push_back("level " + text);
  level = text;
}

void FakeView::SetScoreDisplay(const std::string& text) {
  log.push_back("score " + text);
  score = text;
}

int FakeView::EnabledCount() const { return static_cast<int>(std::count(enabled.begin(), enabled.end(), true)); }

}  // namespace thump::fakes

#include "rules/game_state.h"

#include "rules/int16.h"

#include <cmath>

namespace thump {

namespace {

// A draw outside [0, 1) from a faulty source is held inside it, so no hole or
// sound index can leave its table.
float InRange(float v) {
  constexpr float kBelowOne = 1.0f - 0x1.0p-24f;
  if (!(v >= 0.0f)) return 0.0f;  // also catches NaN
  return v < 1.0f ? v : kBelowOne;
}

// Ties to even by hand, so a rounding mode changed elsewhere cannot move a hole.
float RoundHalfEven(float x) {
  const float down = std::floor(x);
  const float rest = x - down;
  if (rest > 0.5f) return down + 1.0f;
  if (rest < 0.5f) return down;
  return std::fmod(down, 2.0f) == 0.0f ? down : down + 1.0f;
}

}  // namespace

// The conversions run in single precision, as the draws do; scaling by 8 or 4 is exact.
int DrawFloor8(float v) { return static_cast<int>(std::floor(InRange(v) * 8.0f)); }
int DrawRound8(float v) { return static_cast<int>(RoundHalfEven(InRange(v) * 8.0f)); }
int DrawFloor4Plus1(float v) { return static_cast<int>(std::floor(InRange(v) * 4.0f)) + 1; }

GameRules::GameRules(Platform& platform, GameView& view) : p_(platform), view_(view) {}

std::string GameRules::AssetPath(assets::Asset role) const { return assets::AssetPath(p_.dir.AppDir(), role); }

void GameRules::ShowLevel() { view_.SetLevelDisplay(std::to_string(state_.level)); }
void GameRules::ShowScore() { view_.SetScoreDisplay(std::to_string(state_.score)); }

void GameRules::LoadHolesEmpty() {
  for (int i = 0; i < kHoleCount; ++i) {
    view_.SetHolePicture(i, p_.pictures.LoadPictureFile(AssetPath(assets::Asset::HoleBitmap)));
  }
}

void GameRules::Form_Load() {
  p_.random.Reseed();
  state_.frameNo = 1;
  state_.curHole = Checked16(DrawFloor8(p_.random.RandomDraw()));
  p_.tmrAni.Stop();
  state_.level = 1;
  state_.score = 0;
  view_.SetLevelDisplay("1");
  view_.SetScoreDisplay("0");
  state_.tickCount = 0;
  p_.tmrAni.SetInterval(Level(1).intervalMs);
}

void GameRules::tmrAni_Timer() {
  // A tick delivered while this tick's checkpoint box waits is dropped: otherwise
  // the mole moves behind the box, boxes stack, and tickCount runs on to overflow.
  if (ticking_) return;
  ticking_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{ticking_};

  state_.tickCount = Checked16(state_.tickCount + 1L);
  p_.random.Reseed(state_.curHole);
  for (int i = 0; i < kHoleCount; ++i) view_.SetHoleEnabled(i, false);
  view_.SetPanelPicture(p_.pictures.LoadPictureFile(AssetPath(assets::Asset::PanelBitmap)));
  view_.SetHolePicture(state_.curHole, p_.ilsAni.Frame(state_.frameNo));
  if (state_.frameNo == p_.ilsAni.Count()) {
    state_.curHole = Checked16(DrawRound8(p_.random.RandomDraw()));
    state_.frameNo = 0;
  }
  state_.frameNo = Checked16(state_.frameNo + 1L);
  if (state_.frameNo == 2) {
    const int s = DrawFloor4Plus1(p_.random.RandomDraw());
    p_.sound.PlaySoundAsync(AssetPath(kCallSounds[s - 1]));
  }
  view_.SetHoleEnabled(state_.curHole, true);
  CheckStage();
  ShowLevel();
}

void GameRules::Picture1_MouseDown(int /*index*/, int button, int /*shift*/, float /*x*/, float /*y*/) {
  p_.random.Reseed();
  if (button == kLeftButton && (state_.frameNo == 2 || state_.frameNo == 3 || state_.frameNo == 4)) {
    p_.tmrAni.Stop();
    view_.SetHolePicture(state_.curHole, p_.pictures.LoadPictureFile(AssetPath(assets::Asset::PunchBitmap)));
    view_.SetPanelPicture(p_.pictures.LoadPictureFile(AssetPath(assets::Asset::HitPanelBitmap)));
    state_.frameNo = 4;
    p_.tmrAni.Start();
    state_.score = Checked16(state_.score + static_cast<long>(kPointsPerHit));
    ShowScore();
    const int s = DrawFloor4Plus1(p_.random.RandomDraw());
    p_.sound.PlaySoundAsync(AssetPath(kHitSounds[s - 1]));
  }
  view_.SetHoleEnabled(state_.curHole, false);
  p_.random.Reseed();
}

void GameRules::mnunewgame_Click() {
  p_.tmrAni.Stop();
  p_.tmrAni.SetInterval(Level(1).intervalMs);
  LoadHolesEmpty();
  state_.score = 0;
  state_.level = 1;
  state_.tickCount = 0;
  ShowLevel();
  ShowScore();
}

void GameRules::mnulevel1_Click() { ChooseLevel(1); }
void GameRules::mnulevel2_Click() { ChooseLevel(2); }
void GameRules::mnulevel3_Click() { ChooseLevel(3); }
void GameRules::mnulevel4_Click() { ChooseLevel(4); }

void GameRules::ChooseLevel(std::int16_t n) {
  state_.level = n;
  p_.tmrAni.SetInterval(Level(n).intervalMs);
  ResetLevel();
}

void GameRules::ResetLevel() {
  p_.tmrAni.Stop();
  state_.score = 0;
  ShowLevel();
  ShowScore();
  // A level outside the table leaves the count as it is.
  if (state_.level >= 1 && state_.level <= kLevelCount) state_.tickCount = StartTick(state_.level);
  LoadHolesEmpty();
}

void GameRules::CheckStage() {
  for (int n = 1; n <= kLevelCount; ++n) {
    const LevelRow& row = Level(n);
    if (state_.tickCount != row.checkpointTick) continue;  // read afresh for every row
    if (state_.score >= row.passScore) {
      p_.messages.ShowMessage(std::string(row.passText), kStyleOk, std::string(row.passTitle));
      if (n == kLevelCount) {
        p_.ending.EndProgram();
        return;  // never a row past the table, even if an ending returned
      }
      p_.tmrAni.SetInterval(Level(n + 1).intervalMs);
      state_.level = static_cast<std::int16_t>(n + 1);
    } else {
      p_.messages.ShowMessage(std::string(row.failText), kStyleOk, std::string(row.failTitle));
      AskRetry();
    }
  }
}

void GameRules::AskRetry() {
  if (p_.messages.ShowMessage(std::string(kRetryText), kStyleYesNoQuestion, std::string(kRetryTitle)) ==
      kAnswerYes) {
    mnunewgame_Click();
  } else {
    p_.ending.EndProgram();
  }
  p_.random.Reseed(state_.curHole);
}

}  // namespace thump

#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "assets/asset_names.h"
#include "rules/errors.h"
#include "rules/services.h"

namespace thump {

/// The whole state of a game: five 16-bit integers.
struct GameState {
  std::int16_t curHole = 0;    // the hole the mole uses, 0-8
  std::int16_t frameNo = 0;    // the frame the next tick draws, 1-4
  std::int16_t score = 0;
  std::int16_t level = 0;      // 1-4
  std::int16_t tickCount = 0;  // ticks of this game, from the level's starting value
};

inline constexpr int kHoleCount = 9;
inline constexpr int kLeftButton = 1;
inline constexpr std::int16_t kPointsPerHit = 10;

/// One row per level, in order: the level's tick interval and the checkpoint that closes it. A pass
/// there leads on to the next row's level; passing the last row ends the program.
struct LevelRow {
  int intervalMs;
  std::int16_t checkpointTick;  // the tickCount at which the checkpoint is taken
  std::int16_t passScore;       // the checkpoint is passed with score >= passScore
  std::string_view passText;
  std::string_view passTitle;
  std::string_view failText;
  std::string_view failTitle;
};

inline constexpr std::array<LevelRow, 4> kLevels{{
    {200, 200, 400, "1차를 넘겼군, 하지만..이건 누구나 다 하는 것...앞으로도 계속 열심히!!", "이쯤이야 뭐!!",
     "이것도 못해?  좀 더 손을 놀려 보란 말야.!", "한번더!"},
    {150, 400, 850, "2차를 넘겼군, 역시 키운 보람이 있어 푸하하.", "",
     "약간 빨라진 것 밖에 없는 걸....다시한번 좀 더 잘 해봐....", "한번더!"},
    {110, 600, 1300, " 우 ~~~~  꽤 한는 걸...Top이 얼마 남지 않았어.. 더 열심히 해봐!!", "",
     "좀 더 잘 해보란 말야...이까지 와서 억울하지도 않아? .", "한번더!"},
    {80, 800, 1800, "우~~와~~~!! 정말 대단한걸...당신은 누구에게도 자랑해도 되는 게임의 천재...", "게임의 천재",
     "아쉽다....다시 한 번 해봐!!! Top이 눈 앞에 있잖아!!", "아쉽다.~~~!!"},
}};

inline constexpr int kLevelCount = static_cast<int>(kLevels.size());

/// The row of level n, 1 to kLevelCount.
constexpr const LevelRow& Level(int n) { return kLevels[static_cast<std::size_t>(n - 1)]; }

/// tickCount when level n is chosen from the menu: the tick of the checkpoint before it, so the next
/// checkpoint still asks for the whole score of a game begun at level 1.
constexpr std::int16_t StartTick(int n) { return n == 1 ? std::int16_t{0} : Level(n - 1).checkpointTick; }

inline constexpr std::string_view kRetryText = "다시 하시겠습니까?";
inline constexpr std::string_view kRetryTitle = "마침 대화상자";

// The sounds a draw of 1-4 picks, in that order.
inline constexpr std::array<assets::Asset, 4> kCallSounds{assets::Asset::Call1, assets::Asset::Call2,
                                                          assets::Asset::Call3, assets::Asset::Call4};
inline constexpr std::array<assets::Asset, 4> kHitSounds{assets::Asset::CryC, assets::Asset::CryB,
                                                         assets::Asset::CryA, assets::Asset::Cry};

// The conversions of a draw v, 0 <= v < 1, in single precision. A v outside
// that range is first held inside it.
/// floor(v x 8): 0-7.
int DrawFloor8(float v);
/// v x 8 rounded to nearest, ties to even whatever the rounding mode: 0-8.
int DrawRound8(float v);
/// floor(v x 4) + 1: 1-4.
int DrawFloor4Plus1(float v);

/// The game rules of the game window: its state and the handlers that move it.
/// Handlers run on the UI thread; errors of the platform (RuntimeError) pass through.
class GameRules {
 public:
  GameRules(Platform& platform, GameView& view);

  GameState& state() { return state_; }
  const GameState& state() const { return state_; }

  void Form_Load();
  /// The tick. A tick that arrives while a tick's checkpoint box is open is ignored.
  void tmrAni_Timer();
  /// A press on a hole; acts on curHole, never on `index`.
  void Picture1_MouseDown(int index, int button, int shift, float x, float y);
  void mnunewgame_Click();
  void mnulevel1_Click();
  void mnulevel2_Click();
  void mnulevel3_Click();
  void mnulevel4_Click();

 private:
  void ChooseLevel(std::int16_t n);
  void ResetLevel();
  void CheckStage();
  void AskRetry();
  void LoadHolesEmpty();
  void ShowLevel();
  void ShowScore();
  std::string AssetPath(assets::Asset role) const;

  Platform& p_;
  GameView& view_;
  GameState state_;
  bool ticking_ = false;  // inside tmrAni_Timer, its message boxes included
};

}  // namespace thump

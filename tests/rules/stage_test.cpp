#include <gtest/gtest.h>

#include "rules/game_state.h"
#include "tests/fakes/fakes.h"
#include "tests/rules/game_fixture.h"

#include <optional>
#include <string>
#include <vector>

namespace thump::test {
namespace {

using fakes::ProgramEnded;
using fakes::ShownMessage;

const ShownMessage kRetry{"다시 하시겠습니까?", 36, "마침 대화상자"};

struct StageCase {
  int tick;
  int threshold;
  int level;       // the level a game begun at level 1 plays before this checkpoint
  int intervalMs;  // and its interval
  ShownMessage pass;
  int nextLevel;  // 0: passing ends the program
  int nextIntervalMs;
  ShownMessage fail;
};

const StageCase kStageCases[] = {
    {200, 400, 1, 200,
     {"1차를 넘겼군, 하지만..이건 누구나 다 하는 것...앞으로도 계속 열심히!!", 0, "이쯤이야 뭐!!"}, 2, 150,
     {"이것도 못해?  좀 더 손을 놀려 보란 말야.!", 0, "한번더!"}},
    {400, 850, 2, 150, {"2차를 넘겼군, 역시 키운 보람이 있어 푸하하.", 0, ""}, 3, 110,
     {"약간 빨라진 것 밖에 없는 걸....다시한번 좀 더 잘 해봐....", 0, "한번더!"}},
    {600, 1300, 3, 110, {" 우 ~~~~  꽤 한는 걸...Top이 얼마 남지 않았어.. 더 열심히 해봐!!", 0, ""}, 4, 80,
     {"좀 더 잘 해보란 말야...이까지 와서 억울하지도 않아? .", 0, "한번더!"}},
    {800, 1800, 4, 80,
     {"우~~와~~~!! 정말 대단한걸...당신은 누구에게도 자랑해도 되는 게임의 천재...", 0, "게임의 천재"}, 0, 0,
     {"아쉽다....다시 한 번 해봐!!! Top이 눈 앞에 있잖아!!", 0, "아쉽다.~~~!!"}},
};

/// A running game one tick before the checkpoint of `c`, with `score` points, the mole about to leave hole 2.
class StageTest : public GameTest {
 public:
  void ArriveBefore(const StageCase& c, int score) {
    Load(0.25f);  // hole 2
    st().level = static_cast<std::int16_t>(c.level);
    s.timer.SetInterval(c.intervalMs);
    s.timer.Start();
    st().tickCount = static_cast<std::int16_t>(c.tick - 1);
    st().score = static_cast<std::int16_t>(score);
    st().frameNo = 4;
    s.random.draws = {0.75f};  // the checkpoint tick moves the mole to hole 6
    view.SetLevelDisplay(std::to_string(c.level));  // as the ticks of that level left it
    levelWhileOpen.clear();
    s.messages.whileOpen = [this](const ShownMessage&) { levelWhileOpen.push_back(view.level); };
    ClearRecords();
  }
  std::vector<std::string> levelWhileOpen;
};

// A score equal to the threshold passes with the row's message; levels 1-3 speed up and go on running, 800 ends.
TEST_F(StageTest, PassAtExactlyTheThreshold) {
  for (const StageCase& c : kStageCases) {
    SCOPED_TRACE(c.tick);
    ArriveBefore(c, c.threshold);
    const int endsBefore = s.ending.calls;
    if (c.nextLevel == 0) {
      EXPECT_THROW(Tick(), ProgramEnded);
      EXPECT_EQ(s.ending.calls, endsBefore + 1);
      EXPECT_EQ(s.messages.shown, (std::vector<ShownMessage>{c.pass}));
      EXPECT_EQ(st().level, 4);
      continue;
    }
    Tick();
    EXPECT_EQ(s.messages.shown, (std::vector<ShownMessage>{c.pass}));
    EXPECT_EQ(st().level, c.nextLevel);
    EXPECT_EQ(s.timer.Interval(), c.nextIntervalMs);
    EXPECT_TRUE(s.timer.IsEnabled()) << "a pass never pauses the game";
    EXPECT_EQ(st().tickCount, c.tick) << "a pass leaves tickCount alone";
    EXPECT_EQ(st().score, c.threshold);
    EXPECT_EQ(levelWhileOpen, (std::vector<std::string>{std::to_string(c.level)}));
    EXPECT_EQ(view.level, std::to_string(c.nextLevel)) << "refreshed at the end of the same tick";
    EXPECT_EQ(view.log.back(), "level " + std::to_string(c.nextLevel));
    EXPECT_EQ(s.ending.calls, endsBefore);
  }
}

// Ten points short fails with the row's teasing message, then Yes runs New Game and the tick ends on that state.
TEST_F(StageTest, FailThenYesStartsANewGameInsideTheTick) {
  for (const StageCase& c : kStageCases) {
    SCOPED_TRACE(c.tick);
    ArriveBefore(c, c.threshold - 10);
    s.messages.answers = {kAnswerOk, kAnswerYes};
    Tick();
    EXPECT_EQ(s.messages.shown, (std::vector<ShownMessage>{c.fail, kRetry}));
    EXPECT_EQ(st().score, 0);
    EXPECT_EQ(st().level, 1);
    EXPECT_EQ(st().tickCount, 0);
    EXPECT_FALSE(s.timer.IsEnabled());
    EXPECT_EQ(s.timer.Interval(), 200);
    for (int i = 0; i < kHoleCount; ++i) EXPECT_EQ(view.HoleName(i), "hole.bmp") << "hole " << i;
    EXPECT_EQ(st().curHole, 6) << "New Game keeps the hole the tick chose";
    EXPECT_EQ(st().frameNo, 1);
    EXPECT_TRUE(view.enabled[6]);
    ASSERT_GE(view.log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(view.log.end() - 3, view.log.end()),
              (std::vector<std::string>{"level 1", "score 0", "level 1"}))
        << "New Game's displays, then the tick's own level refresh on the new state";
    // The tick reseeds with the old hole, the retry with the new one.
    EXPECT_EQ(s.random.reseeds, (std::vector<std::optional<std::int16_t>>{2, 6}));
  }
}

// Any answer but Yes (6) to the retry ends the program at once; nothing of the tick runs after it.
TEST_F(StageTest, FailThenNoEndsTheProgram) {
  for (const StageCase& c : kStageCases) {
    for (int answer : {kAnswerNo, kAnswerOk, 0, 2}) {
      SCOPED_TRACE(testing::Message() << c.tick << " answer " << answer);
      ArriveBefore(c, c.threshold - 10);
      s.messages.answers = {kAnswerYes, answer};  // the fail box's own answer does not matter
      const int endsBefore = s.ending.calls;
      EXPECT_THROW(Tick(), ProgramEnded);
      EXPECT_EQ(s.ending.calls, endsBefore + 1);
      EXPECT_EQ(s.messages.shown, (std::vector<ShownMessage>{c.fail, kRetry}));
      EXPECT_EQ(st().score, c.threshold - 10);
      EXPECT_EQ(s.random.reseeds, (std::vector<std::optional<std::int16_t>>{2}));
      EXPECT_EQ(view.log.back(), "enable 6") << "the level display is not refreshed after the end";
    }
  }
}

// Off the checkpoint ticks no message shows, whatever the score.
TEST_F(StageTest, NoMessageBetweenCheckpoints) {
  for (int tick : {1, 199, 201, 399, 401, 599, 601, 799}) {
    SCOPED_TRACE(tick);
    ArriveBefore(kStageCases[0], 0);
    st().tickCount = static_cast<std::int16_t>(tick - 1);
    Tick();
    EXPECT_TRUE(s.messages.shown.empty());
    EXPECT_EQ(st().tickCount, tick);
  }
}

/// Plays with a perfect aim: hits the mole on every frame 1 until the score reaches `goal(tickCount)`.
class PerfectPlayer {
 public:
  explicit PerfectPlayer(GameTest& t) : t_(t) {}
  template <typename Goal>
  void AfterTick(Goal goal) {
    GameState& st = t_.st();
    if (st.frameNo == 2 && st.score < goal(st.tickCount)) {
      EXPECT_TRUE(t_.view.enabled[static_cast<std::size_t>(st.curHole)]);
      t_.Press(kLeftButton);
      ++hits;
    }
  }
  int hits = 0;

 private:
  GameTest& t_;
};

int NextThreshold(int tickCount) {
  for (const StageCase& c : kStageCases) {
    if (tickCount < c.tick) return c.threshold;
  }
  return 0;
}

// A whole game from load: four passes at the exact thresholds, the four levels in turn, then the congratulation and the end.
TEST_F(GameTest, WholeGameFromLoadToTheGenius) {
  Load();
  s.timer.Start();
  PerfectPlayer player(*this);
  std::vector<int> levelAt, intervalAt;
  int ticks = 0;
  try {
    while (s.timer.FireNext()) {
      ++ticks;
      ASSERT_EQ(st().tickCount, ticks);
      ASSERT_EQ(view.level, std::to_string(st().level));
      ASSERT_EQ(view.EnabledCount(), 1);
      if (ticks % 200 == 1) {
        levelAt.push_back(st().level);
        intervalAt.push_back(s.timer.Interval());
      }
      player.AfterTick(NextThreshold);
      ASSERT_LT(ticks, 800) << "the game should have ended at 800";
    }
    FAIL() << "the timer stopped at tick " << ticks;
  } catch (const ProgramEnded&) {
  }
  EXPECT_EQ(ticks + 1, 800);
  EXPECT_EQ(st().tickCount, 800);
  EXPECT_EQ(st().score, 1800);
  EXPECT_EQ(player.hits, 180);
  EXPECT_EQ(s.ending.calls, 1);
  EXPECT_EQ(levelAt, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(intervalAt, (std::vector<int>{200, 150, 110, 80}));
  std::vector<ShownMessage> passes;
  for (const StageCase& c : kStageCases) passes.push_back(c.pass);
  EXPECT_EQ(s.messages.shown, passes);
}

// Level 4 from the menu: the 800 checkpoint comes after 200 ticks and asks for 1800 gathered from 0.
TEST_F(GameTest, LevelFourFromTheMenuMeetsTheLastCheckpointAfter200Ticks) {
  Load();
  game.mnulevel4_Click();
  ASSERT_EQ(s.timer.Interval(), 80);
  s.timer.Start();
  PerfectPlayer player(*this);
  s.messages.answers = {kAnswerOk, kAnswerYes};
  int ticks = 0;
  while (s.timer.FireNext()) {
    ++ticks;
    if (!s.messages.shown.empty()) break;
    player.AfterTick([](int) { return 1800; });
  }
  EXPECT_EQ(ticks, 200);
  EXPECT_EQ(player.hits, 100) << "a hit every other tick is the best anyone can do";
  EXPECT_EQ(s.messages.shown, (std::vector<ShownMessage>{kStageCases[3].fail, kRetry}));

  // With 1800 points the same checkpoint passes.
  game.mnulevel4_Click();
  st().score = 1800;
  st().tickCount = 799;
  s.messages.shown.clear();
  EXPECT_THROW(Tick(), ProgramEnded);
  EXPECT_EQ(s.messages.shown, (std::vector<ShownMessage>{kStageCases[3].pass}));
}

// After a retry the game waits stopped; Start goes on with the mole's cycle from tickCount 0.
TEST_F(StageTest, RetryWaitsForStart) {
  ArriveBefore(kStageCases[1], 0);
  s.messages.answers = {kAnswerOk, kAnswerYes};
  Tick();
  EXPECT_EQ(s.timer.Advance(10000), 0);
  s.timer.Start();
  EXPECT_EQ(s.timer.Advance(200), 1);
  EXPECT_EQ(st().tickCount, 1);
  EXPECT_EQ(view.HoleName(6), "frame1");
}

}  // namespace
}  // namespace thump::test

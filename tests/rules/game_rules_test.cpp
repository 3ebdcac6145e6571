#include <gtest/gtest.h>

#include "rules/errors.h"
#include "rules/game_state.h"
#include "tests/fakes/fakes.h"
#include "tests/rules/game_fixture.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace thump::test {
namespace {

using Log = std::vector<std::string>;
using fakes::ProgramEnded;

const std::vector<std::string> kAllDisabled = {"disable 0", "disable 1", "disable 2", "disable 3", "disable 4",
                                               "disable 5", "disable 6", "disable 7", "disable 8"};

Log Concat(Log a, const Log& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Log AllHolesEmpty() {
  Log log;
  for (int i = 0; i < kHoleCount; ++i) log.push_back("picture " + std::to_string(i) + " hole.bmp");
  return log;
}

// ---- Form_Load ----

using FormLoad = GameTest;

// Load reseeds from the clock, then sets the first hole from floor(v x 8), stops the timer at 200 ms and shows "1" and "0".
TEST_F(FormLoad, StartsStoppedAtLevelOneInAHoleBelowEight) {
  const struct {
    float draw;
    int hole;
  } cases[] = {{0.0f, 0}, {0.5f, 4}, {0.999f, 7}, {std::nextafter(1.0f, 0.0f), 7}};
  for (const auto& c : cases) {
    fakes::FakeServices fresh;
    fakes::FakeView freshView;
    GameRules rules(fresh.platform, freshView);
    fresh.timer.Start();  // running as built
    fresh.random.draws = {c.draw};
    rules.Form_Load();
    SCOPED_TRACE(c.draw);
    EXPECT_EQ(rules.state().curHole, c.hole);
    EXPECT_EQ(rules.state().frameNo, 1);
    EXPECT_EQ(rules.state().level, 1);
    EXPECT_EQ(rules.state().score, 0);
    EXPECT_EQ(rules.state().tickCount, 0);
    EXPECT_FALSE(fresh.timer.IsEnabled());
    EXPECT_EQ(fresh.timer.Interval(), 200);
    EXPECT_EQ(freshView.log, (Log{"level 1", "score 0"}));
    EXPECT_TRUE(fresh.pictures.loaded.empty()) << "the holes keep the pictures they were built with";
    EXPECT_EQ(fresh.random.reseeds, (std::vector<std::optional<std::int16_t>>{std::nullopt}));
    EXPECT_EQ(fresh.random.drawsTaken, 1);
  }
}

// ---- tmrAni_Timer ----

using AnimationTick = GameTest;

// The first tick draws frame 1 in the load's hole, plays a call sound and enables that hole alone, in this order.
TEST_F(AnimationTick, FirstTickRaisesTheMoleInTheLoadedHole) {
  Load(0.4f);  // hole 3
  s.random.draws = {0.6f};  // call sound 3
  Tick();
  EXPECT_EQ(view.log, Concat(kAllDisabled, {"panel main.bmp", "picture 3 frame1", "enable 3", "level 1"}));
  EXPECT_EQ(s.sound.played, (Log{"/game/dog3.wav"}));
  EXPECT_EQ(s.pictures.loaded, (Log{"/game/main.bmp"}));
  EXPECT_EQ(s.random.reseeds, (std::vector<std::optional<std::int16_t>>{3}));
  EXPECT_EQ(st().tickCount, 1);
  EXPECT_EQ(st().frameNo, 2);
  EXPECT_EQ(view.EnabledCount(), 1);
  EXPECT_TRUE(view.enabled[3]);
}

// The frame-4 tick picks the next hole by rounding and enables it at once, before anything redraws it; no sound.
TEST_F(AnimationTick, FrameFourMovesTheMoleAndEnablesTheNewHoleAtOnce) {
  Load(0.4f);
  st().frameNo = 4;
  s.random.draws = {0.9375f};  // 7.5 rounds to 8
  Tick();
  EXPECT_EQ(view.log, Concat(kAllDisabled, {"panel main.bmp", "picture 3 frame4", "enable 8", "level 1"}));
  EXPECT_TRUE(s.sound.played.empty());
  EXPECT_EQ(st().curHole, 8);
  EXPECT_EQ(st().frameNo, 1);
  EXPECT_EQ(view.HoleName(3), "frame4");
  EXPECT_EQ(view.HoleName(8), "") << "the new hole keeps its old picture until the next tick";
  EXPECT_EQ(s.random.drawsTaken, 2);
}

// Undisturbed, a hole shows frames 1-4 on four ticks, one call sound, every tick adds one, and frame 4 stays behind.
TEST_F(AnimationTick, FullCycleDrawsFourFramesAndLeavesFrameFour) {
  Load(0.0f);                            // hole 0
  s.random.draws = {0.0f, 0.5f, 0.25f};  // dog1; then hole 4; then dog2
  const char* expected[] = {"frame1", "frame2", "frame3", "frame4"};
  for (int t = 0; t < 4; ++t) {
    Tick();
    EXPECT_EQ(view.HoleName(0), expected[t]);
    EXPECT_EQ(st().tickCount, t + 1);
  }
  EXPECT_EQ(s.sound.played, (Log{"/game/dog1.wav"}));
  EXPECT_EQ(st().curHole, 4);
  Tick();
  EXPECT_EQ(view.HoleName(0), "frame4");
  EXPECT_EQ(view.HoleName(4), "frame1");
  EXPECT_EQ(s.sound.played, (Log{"/game/dog1.wav", "/game/dog2.wav"}));
  EXPECT_EQ(s.random.reseeds, (std::vector<std::optional<std::int16_t>>{0, 0, 0, 0, 4}));
}

// The same hole may come up twice: the mole rises again in place.
TEST_F(AnimationTick, SameHoleTwiceRisesAgainInPlace) {
  Load(0.5f);  // hole 4
  st().frameNo = 4;
  s.random.draws = {0.5f, 0.75f};  // hole 4 again; dog4
  Tick();
  EXPECT_EQ(st().curHole, 4);
  Tick();
  EXPECT_EQ(view.HoleName(4), "frame1");
  EXPECT_EQ(s.sound.played, (Log{"/game/dog4.wav"}));
}

// The call sound follows floor(v x 4) + 1 through its four files.
TEST_F(AnimationTick, CallSoundTable) {
  const struct {
    float draw;
    const char* path;
  } cases[] = {{0.0f, "/game/dog1.wav"},
               {0.25f, "/game/dog2.wav"},
               {0.5f, "/game/dog3.wav"},
               {std::nextafter(1.0f, 0.0f), "/game/dog4.wav"}};
  Load();
  for (const auto& c : cases) {
    st().frameNo = 1;
    s.sound.played.clear();
    s.random.draws = {c.draw};
    Tick();
    EXPECT_EQ(s.sound.played, (Log{c.path}));
  }
}

// The tick reads the number of frames from the list, not a constant.
TEST_F(AnimationTick, FrameCountComesFromTheList) {
  s.frames.frames.push_back(std::make_shared<fakes::FakePicture>("frame5"));
  Load(0.0f);
  s.random.draws = {0.0f, 0.25f};
  for (int t = 0; t < 4; ++t) Tick();
  EXPECT_EQ(st().curHole, 0) << "four frames of five drawn; the mole stays";
  EXPECT_EQ(st().frameNo, 5);
  Tick();
  EXPECT_EQ(view.HoleName(0), "frame5");
  EXPECT_EQ(st().curHole, 2);
}

// A tick arriving while the tick's checkpoint box is open is dropped and writes nothing.
TEST_F(AnimationTick, NestedTickWhileACheckpointBoxIsOpenIsIgnored) {
  Load();
  st().tickCount = 199;
  s.messages.answers = {kAnswerOk, kAnswerYes};
  int nested = 0;
  s.messages.whileOpen = [&](const fakes::ShownMessage&) {
    const GameState before = st();
    const std::size_t logged = view.log.size();
    Tick();
    ++nested;
    EXPECT_EQ(st().tickCount, before.tickCount);
    EXPECT_EQ(st().frameNo, before.frameNo);
    EXPECT_EQ(view.log.size(), logged);
  };
  Tick();
  EXPECT_EQ(nested, 2);
  EXPECT_EQ(st().tickCount, 0);
  Tick();
  EXPECT_EQ(st().tickCount, 1) << "ticks run again once the boxes are closed";
}

// A tick that failed with an error does not leave later ticks blocked.
TEST_F(AnimationTick, TickAfterAFailedTickRuns) {
  Load();
  s.pictures.failing = {"main.bmp"};
  EXPECT_THROW(Tick(), PictureLoadError);
  s.pictures.failing.clear();
  Tick();
  EXPECT_EQ(st().tickCount, 2);
}

// ---- Picture1_MouseDown ----

struct PressCase {
  int frameNo;
  int button;
  bool hit;
};

const PressCase kPressCases[] = {
    {1, 1, false}, {2, 1, true},  {3, 1, true},  {4, 1, true},   // left: a hit while the mole is up
    {1, 2, false}, {2, 2, false}, {3, 2, false}, {4, 2, false},  // right
    {1, 4, false}, {2, 4, false}, {3, 4, false}, {4, 4, false},  // middle
    {2, 0, false}, {3, 3, false},                                // no button, two buttons at once
};

using HolePress = GameTest;

// Only a left press with the mole up (frameNo 2-4) scores; every press reseeds twice and disables the hole.
TEST_F(HolePress, HitTableOfFramesAndButtons) {
  for (const PressCase& c : kPressCases) {
    SCOPED_TRACE(testing::Message() << "frameNo " << c.frameNo << " button " << c.button);
    fakes::FakeServices fs;
    fakes::FakeView fv;
    GameRules rules(fs.platform, fv);
    fs.random.draws = {0.25f};  // hole 2
    rules.Form_Load();
    rules.tmrAni_Timer();
    fs.timer.Start();
    fs.timer.Advance(50);
    fv.log.clear();
    fs.pictures.loaded.clear();
    fs.sound.played.clear();
    fs.random.reseeds.clear();
    const int starts = fs.timer.starts();
    rules.state().frameNo = static_cast<std::int16_t>(c.frameNo);
    fs.random.draws = {0.5f};  // hit sound 3

    rules.Picture1_MouseDown(2, c.button, 0, 10.0f, 70.0f);

    EXPECT_EQ(fs.random.reseeds, (std::vector<std::optional<std::int16_t>>{std::nullopt, std::nullopt}));
    EXPECT_FALSE(fv.enabled[2]);
    EXPECT_TRUE(fs.timer.IsEnabled());
    if (c.hit) {
      EXPECT_EQ(fv.log, (Log{"picture 2 punch.bmp", "panel tile.bmp", "score 10", "disable 2"}));
      EXPECT_EQ(fs.pictures.loaded, (Log{"/game/punch.bmp", "/game/tile.bmp"}));
      EXPECT_EQ(fs.sound.played, (Log{"/game/deaddoga.WAV"}));
      EXPECT_EQ(rules.state().score, 10);
      EXPECT_EQ(rules.state().frameNo, 4);
      EXPECT_EQ(fs.timer.starts(), starts + 1) << "stopped and started again";
    } else {
      EXPECT_EQ(fv.log, (Log{"disable 2"}));
      EXPECT_TRUE(fs.pictures.loaded.empty());
      EXPECT_TRUE(fs.sound.played.empty());
      EXPECT_EQ(rules.state().score, 0);
      EXPECT_EQ(rules.state().frameNo, c.frameNo);
      EXPECT_EQ(fs.timer.starts(), starts);
    }
    EXPECT_EQ(rules.state().level, 1);
    EXPECT_EQ(fv.level, "1") << "the level display waits for the next tick";
  }
}

// The hit sound follows floor(v x 4) + 1 through its four files, upper-case extensions kept.
TEST_F(HolePress, HitSoundTable) {
  const struct {
    float draw;
    const char* path;
  } cases[] = {{0.0f, "/game/deaddogc.WAV"},
               {0.25f, "/game/deaddogb.WAV"},
               {0.5f, "/game/deaddoga.WAV"},
               {std::nextafter(1.0f, 0.0f), "/game/deaddog.wav"}};
  Load();
  for (const auto& c : cases) {
    st().frameNo = 2;
    s.sound.played.clear();
    s.random.draws = {c.draw};
    Press(kLeftButton);
    EXPECT_EQ(s.sound.played, (Log{c.path}));
  }
  EXPECT_EQ(st().score, 40);
  EXPECT_EQ(view.score, "40");
}

// A hit restarts the timer, so the next tick comes one full interval after the hit, drawing frame 4 there.
TEST_F(HolePress, HitRestartsTheTimerForAFullInterval) {
  Load(0.25f);  // hole 2
  s.timer.Start();
  ASSERT_EQ(s.timer.Advance(200), 1);
  ASSERT_EQ(s.timer.Advance(150), 0);  // 350 ms, the next tick was due at 400
  Press(kLeftButton);
  EXPECT_EQ(s.timer.due(), 550);
  EXPECT_EQ(s.timer.Advance(199), 0);
  s.random.draws = {0.75f};  // next hole 6
  EXPECT_EQ(s.timer.Advance(1), 1);
  EXPECT_EQ(view.HoleName(2), "frame4");
  EXPECT_EQ(st().curHole, 6);
  EXPECT_EQ(st().tickCount, 2);
}

// A hit while the timer is stopped scores and starts it with a fresh interval.
TEST_F(HolePress, HitWhileStoppedStartsTheTimer) {
  Load();
  Tick();
  s.timer.Advance(1000);
  ASSERT_FALSE(s.timer.IsEnabled());
  Press(kLeftButton);
  EXPECT_TRUE(s.timer.IsEnabled());
  EXPECT_EQ(s.timer.due(), 1200);
  EXPECT_EQ(st().score, 10);
}

// Before the first tick every hole takes a press, but none is a hit and the press disables curHole, not the pressed hole.
TEST_F(HolePress, PressesBeforeTheFirstTickNeverScore) {
  Load(0.25f);  // hole 2
  ASSERT_EQ(view.EnabledCount(), 9);
  for (int button : {kLeftButton, 2, 4}) Press(button, 5);
  EXPECT_EQ(view.log, (Log{"disable 2", "disable 2", "disable 2"}));
  EXPECT_TRUE(view.enabled[5]);
  EXPECT_EQ(st().score, 0);
  EXPECT_EQ(st().frameNo, 1);
  EXPECT_FALSE(s.timer.IsEnabled());
  EXPECT_TRUE(s.sound.played.empty());
}

// After New Game the last tick's hole stays enabled; a left press with the mole up still hits and starts the timer.
TEST_F(HolePress, HitAfterNewGameScoresOnTheEmptyHole) {
  Load(0.25f);
  s.timer.Start();
  s.timer.Advance(400);  // frames 1 and 2 drawn in hole 2
  game.mnunewgame_Click();
  ASSERT_TRUE(view.enabled[2]);
  ASSERT_EQ(view.HoleName(2), "hole.bmp");
  ASSERT_EQ(st().frameNo, 3);
  Press(kLeftButton);
  EXPECT_EQ(st().score, 10);
  EXPECT_TRUE(s.timer.IsEnabled());
  EXPECT_EQ(view.HoleName(2), "punch.bmp");
}

// ---- New Game and the level choice ----

using GameReset = GameTest;

// New Game stops at 200 ms, reloads all nine holes, zeroes score, level and tickCount; the mole's cycle stays.
TEST_F(GameReset, NewGameKeepsTheMolesCycle) {
  Load(0.5f);  // hole 4
  s.timer.Start();
  s.timer.Advance(400);  // frames 1, 2
  game.mnulevel3_Click();
  s.timer.Start();
  st().score = 70;
  ClearRecords();
  game.mnunewgame_Click();
  EXPECT_FALSE(s.timer.IsEnabled());
  EXPECT_EQ(s.timer.Interval(), 200);
  EXPECT_EQ(view.log, Concat(AllHolesEmpty(), {"level 1", "score 0"}));
  EXPECT_EQ(s.pictures.loaded, Log(9, "/game/hole.bmp"));
  EXPECT_EQ(st().score, 0);
  EXPECT_EQ(st().level, 1);
  EXPECT_EQ(st().tickCount, 0);
  EXPECT_EQ(st().curHole, 4);
  EXPECT_EQ(st().frameNo, 3);
  s.timer.Start();
  s.timer.Advance(200);
  EXPECT_EQ(view.HoleName(4), "frame3") << "the next tick draws the frame that was due, in the same hole";
  EXPECT_EQ(st().tickCount, 1);
}

struct LevelCase {
  void (GameRules::*choose)();
  int level;
  int intervalMs;
  int startTick;
};

const LevelCase kLevelCases[] = {
    {&GameRules::mnulevel1_Click, 1, 200, 0},
    {&GameRules::mnulevel2_Click, 2, 150, 200},
    {&GameRules::mnulevel3_Click, 3, 110, 400},
    {&GameRules::mnulevel4_Click, 4, 80, 600},
};

// A level item sets the level, its interval and its tickCount, zeroes the score, reloads the holes, keeps the mole's cycle and stops.
TEST_F(GameReset, LevelChoiceTable) {
  for (const LevelCase& c : kLevelCases) {
    SCOPED_TRACE(c.level);
    Load(0.5f);
    s.timer.Start();
    s.timer.Advance(1400);  // seven ticks: the mole has moved once
    Press(kLeftButton);
    ASSERT_EQ(st().score, 10);
    st().level = 2;
    const GameState before = st();
    ClearRecords();

    (game.*c.choose)();

    EXPECT_EQ(st().level, c.level);
    EXPECT_EQ(s.timer.Interval(), c.intervalMs);
    EXPECT_FALSE(s.timer.IsEnabled());
    EXPECT_EQ(st().tickCount, c.startTick);
    EXPECT_EQ(st().score, 0);
    EXPECT_EQ(st().curHole, before.curHole);
    EXPECT_EQ(st().frameNo, before.frameNo);
    EXPECT_EQ(view.log, Concat({"level " + std::to_string(c.level), "score 0"}, AllHolesEmpty()));
    EXPECT_EQ(s.pictures.loaded, Log(9, "/game/hole.bmp"));
  }
}

// ---- Errors of the platform pass through ----

struct LoadFailureCase {
  const char* file;
  void (*act)(GameTest&);
};

// A failing picture load leaves the handler as PictureLoadError naming the file.
TEST_F(GameTest, FailingPictureLoadPassesThrough) {
  const LoadFailureCase cases[] = {
      {"main.bmp", [](GameTest& t) { t.Tick(); }},
      {"hole.bmp", [](GameTest& t) { t.game.mnunewgame_Click(); }},
      {"hole.bmp", [](GameTest& t) { t.game.mnulevel2_Click(); }},
      {"punch.bmp", [](GameTest& t) { t.Press(kLeftButton); }},
      {"tile.bmp", [](GameTest& t) { t.Press(kLeftButton); }},
  };
  for (const LoadFailureCase& c : cases) {
    SCOPED_TRACE(c.file);
    Load();
    st().frameNo = 2;
    s.pictures.failing = {c.file};
    try {
      c.act(*this);
      ADD_FAILURE() << "no error";
    } catch (const PictureLoadError& e) {
      EXPECT_EQ(e.path(), std::string("/game/") + c.file);
      EXPECT_EQ(e.cause(), "No such file or directory");
    }
    s.pictures.failing.clear();
  }
}

// 16-bit arithmetic on the state: the last value in range is fine, one more raises OverflowError.
TEST_F(GameTest, OverflowRaisesOverflowError) {
  Load();
  st().frameNo = 2;
  st().score = 32757;
  Press(kLeftButton);
  EXPECT_EQ(st().score, 32767);
  EXPECT_EQ(view.score, "32767");
  st().frameNo = 2;
  EXPECT_THROW(Press(kLeftButton), OverflowError);

  st().tickCount = 32766;
  Tick();
  EXPECT_EQ(st().tickCount, 32767);
  EXPECT_THROW(Tick(), OverflowError);
}

}  // namespace
}  // namespace thump::test

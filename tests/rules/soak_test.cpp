// A random player on the fakes for many ticks. THUMPALOO_SOAK_TICKS sets the number of ticks
// (1000000 by default) and THUMPALOO_SOAK_SEED the seed; a failure prints the seed to rerun it.
#include <gtest/gtest.h>

#include "rules/errors.h"
#include "rules/game_state.h"
#include "tests/fakes/fakes.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>

namespace thump {
namespace {

using fakes::ProgramEnded;

const std::string kExitText = "마치시겠습니까?";
const std::string kExitTitle = "마침";

// An unset or empty variable gives the fallback. Base 0 lets the text choose its own base, so
// "0x10" reads as 16 and "010" as 8, and text that does not begin with a number reads as 0.
long long EnvNumber(const char* name, long long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtoll(text, nullptr, 0);
}

/// One program run: fresh fakes and a loaded game.
struct Run {
  // Seeding comes before Form_Load so that whatever the load draws is repeatable too. The tick
  // handler captures `this`, so a Run must stay at one address; Soak holds it through a unique_ptr
  // and never moves the object itself.
  explicit Run(std::uint32_t drawSeed) {
    s.random.SeedSequence(drawSeed);
    s.timer.SetTickHandler([this] { game.tmrAni_Timer(); });
    game.Form_Load();
  }
  // The order matters: `game` is built from the services and the view, so both are declared before
  // it and outlive it.
  fakes::FakeServices s;
  fakes::FakeView view;
  GameRules game{s.platform, view};
};

enum class Event { Tick, Press, Start, Stop, ExitButton, MenuExit, NewGame, Level, About, WindowClick };

const char* NameOf(Event e) {
  switch (e) {
    case Event::Tick: return "tick";
    case Event::Press: return "press";
    case Event::Start: return "Start";
    case Event::Stop: return "Stop";
    case Event::ExitButton: return "Exit button";
    case Event::MenuExit: return "File > Exit";
    case Event::NewGame: return "New Game";
    case Event::Level: return "level choice";
    case Event::About: return "About";
    case Event::WindowClick: return "window click";
  }
  return "?";
}

// Drives one Run at a time with random events and checks the rules after each. Every choice and
// every run's draw seed come from rng_, so one seed fixes the whole sequence, and adding or
// removing a single draw changes everything after it. The counters add up over all runs, except
// hitsSinceReset_, which follows the current score. Checks report through strings, where empty
// means nothing is broken.
class Soak {
 public:
  explicit Soak(std::uint64_t seed) : seed_(seed), rng_(seed) { NewRun(); }

  /// Plays until `ticks` ticks have run; returns "" or the first broken rule.
  std::string Play(long long ticks) {
    // Only ticks count towards the limit; presses and commands are extra. A stopped timer cannot
    // stall the loop, since Choose keeps offering Start.
    while (ticks_ < ticks) {
      const Event e = Choose();
      ++events_;
      std::string broken = Do(e);
      // Skipped when the event already reported something, so the first finding is the one
      // printed. After a program end this looks at the freshly loaded run.
      if (broken.empty()) broken = CheckState();
      if (!broken.empty()) {
        std::ostringstream out;
        out << broken << "\n  after event " << events_ << " (" << NameOf(e) << "), tick " << ticks_ << ", run "
            << ends_ + 1 << "\n  rerun with THUMPALOO_SOAK_SEED=" << seed_;
        return out.str();
      }
      // DoTick reads the shown messages as those of its own tick, so they must be emptied between
      // events. This also keeps the records from growing over a long soak.
      ClearRecords();
    }
    return "";
  }

  long long ends() const { return ends_; }
  long long geniusEnds() const { return geniusEnds_; }
  long long retries() const { return retries_; }
  long long hits() const { return totalHits_; }

 private:
  // The draw lies in [0, 1), so a p of 1.0 always succeeds: a player with aim 1.0 never presses at
  // random while a hole is open.
  bool Chance(double p) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_) < p; }
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  void NewRun() {
    run_ = std::make_unique<Run>(static_cast<std::uint32_t>(rng_()));
    hitsSinceReset_ = 0;
    // Each run gets its own player: how well it aims and how often it fiddles with the commands.
    const double aims[] = {0.05, 0.4, 0.8, 1.0};
    // A run needs 800 ticks, or about 1333 events at 0.6 ticks per event, to get from the start to
    // the last checkpoint. At 0.0002 that means about 0.3 commands on the way, at 0.03 about 40,
    // so the low rates let some games finish and the high one stirs up the commands.
    const double fiddles[] = {0.0002, 0.002, 0.03};
    const double lefts[] = {0.4, 0.97};
    aim_ = aims[Pick(0, 3)];
    fiddle_ = fiddles[Pick(0, 2)];
    left_ = lefts[Pick(0, 1)];
  }

  Event Choose() {
    if (Chance(fiddle_)) {
      const Event commands[] = {Event::Start,   Event::Stop,  Event::ExitButton, Event::MenuExit,
                                Event::NewGame, Event::Level, Event::About,      Event::WindowClick};
      return commands[Pick(0, 7)];
    }
    // Tick is never offered while the timer is stopped, which is why DoTick can treat a tick that
    // does not fire as a broken rule.
    if (!run_->s.timer.IsEnabled()) return Chance(0.5) ? Event::Start : Event::Press;
    return Chance(0.6) ? Event::Tick : Event::Press;
  }

  /// The answer to the next box: mostly Yes, else one of the answers that count as No.
  int Answer(double yes) {
    const int noes[] = {kAnswerNo, kAnswerOk, 0, 2};
    return Chance(yes) ? kAnswerYes : noes[Pick(0, 3)];
  }

  std::string Do(Event e) {
    Run& r = *run_;
    try {
      switch (e) {
        case Event::Tick: return DoTick();
        case Event::Press: return DoPress();
        case Event::Start:
          r.s.sound.PlaySoundAsync(r.s.dir.AppDir() + "/gun1.WAV");
          r.s.timer.Start();
          break;
        case Event::Stop:
          r.s.timer.Stop();
          r.s.sound.PlaySoundAsync(r.s.dir.AppDir() + "/gun1.WAV");
          break;
        case Event::ExitButton:
          r.s.timer.Stop();
          r.s.sound.PlaySoundAsync(r.s.dir.AppDir() + "/gun1.WAV");
          // The button pauses the game and then asks the same question as the menu item, which
          // leaves the timer as it was.
          [[fallthrough]];
        case Event::MenuExit:
          r.s.messages.defaultAnswer = Answer(0.1);
          if (r.s.messages.ShowMessage(kExitText, kStyleYesNoQuestion, kExitTitle) == kAnswerYes) {
            r.s.ending.EndProgram();
          }
          break;
        case Event::NewGame:
          r.game.mnunewgame_Click();
          // The score goes back to 0 here, so the count must too: after three hits, a count left
          // at 3 would make CheckState expect 30.
          hitsSinceReset_ = 0;
          break;
        case Event::Level: {
          void (GameRules::*items[])() = {&GameRules::mnulevel1_Click, &GameRules::mnulevel2_Click,
                                           &GameRules::mnulevel3_Click, &GameRules::mnulevel4_Click};
          (r.game.*items[Pick(0, 3)])();
          hitsSinceReset_ = 0;
          break;
        }
        case Event::About: r.s.timer.Stop(); break;
        case Event::WindowClick: r.s.sound.PlaySoundAsync(r.s.dir.AppDir() + "/gun3.wav"); break;
      }
    } catch (const ProgramEnded&) {
      // DoTick handles the ends a tick may cause, so an end caught here is legitimate only from
      // the two exit commands.
      if (e != Event::ExitButton && e != Event::MenuExit) return std::string("the program ended from a ") + NameOf(e);
      ++ends_;
      NewRun();
    } catch (const RuntimeError& error) {
      return std::string("error: ") + error.what();
    }
    return "";
  }

  std::string DoTick() {
    Run& r = *run_;
    const int answer = Answer(0.85);
    r.s.messages.defaultAnswer = answer;
    // Counted before firing, so a tick that ends the program is included and a failure names the
    // right tick.
    ++ticks_;
    try {
      if (!r.s.timer.FireNext()) return "a tick was chosen while the timer was stopped";
    } catch (const ProgramEnded&) {
      if (r.s.messages.shown.empty()) return "a tick ended the program without a message";
      const fakes::ShownMessage& last = r.s.messages.shown.back();
      // The old run is still alive here, so its final state can be read. The title alone is not
      // enough: tick 800 and the 1800 points must agree with it.
      const bool genius = last.title == "게임의 천재" && r.game.state().tickCount == 800 &&
                          r.game.state().score >= 1800;
      const bool declined = last.text == kRetryText && answer != kAnswerYes;
      if (!genius && !declined) return "a tick ended the program after \"" + last.text + "\"";
      ++ends_;
      geniusEnds_ += genius;
      // This destroys the run that `r` and `last` refer to, so nothing may use them afterwards.
      NewRun();
      return "";
    } catch (const RuntimeError& error) {
      return std::string("error: ") + error.what();
    }
    bool retried = false;
    for (const fakes::ShownMessage& m : r.s.messages.shown) retried = retried || m.text == kRetryText;
    if (retried) {
      if (answer != kAnswerYes) return "the retry was declined but the program goes on";
      hitsSinceReset_ = 0;
      ++retries_;
    }
    const GameState& st = r.game.state();
    // Must come before the next check, which uses curHole as an index.
    if (st.curHole < 0 || st.curHole > 8) return "curHole out of range after a tick";
    if (r.view.EnabledCount() != 1 || !r.view.enabled[static_cast<std::size_t>(st.curHole)]) {
      return "not exactly the current hole enabled after a tick";
    }
    if (r.view.level != std::to_string(st.level)) return "level display " + r.view.level + " at the end of a tick";
    // The two must differ: a retry leaves the timer stopped, a plain tick leaves it running. Equal
    // values mean one of the two went wrong.
    if (r.s.timer.IsEnabled() == retried) return "the timer runs after a retry, or stopped after a plain tick";
    return "";
  }

  std::string DoPress() {
    Run& r = *run_;
    int hole = Pick(0, 8);
    if (Chance(aim_)) {
      for (int i = 0; i < kHoleCount; ++i) {
        // If several holes are open the last one wins; if none is, the random pick stands.
        if (r.view.enabled[static_cast<std::size_t>(i)]) hole = i;
      }
    }
    const int others[] = {2, 4, 0, 3};  // right, middle, none, left and right together
    const int button = Chance(left_) ? kLeftButton : others[Pick(0, 3)];
    if (!r.view.enabled[static_cast<std::size_t>(hole)]) {
      r.s.sound.PlaySoundAsync(r.s.dir.AppDir() + "/gun3.wav");  // a disabled hole is the window's surface
      return "";
    }
    // Read before the press, because a hit itself sets frameNo to 4.
    const int frame = r.game.state().frameNo;
    const bool hit = button == kLeftButton && frame >= 2 && frame <= 4;
    r.game.Picture1_MouseDown(hole, button, Pick(0, 7), static_cast<float>(Pick(0, 83)), static_cast<float>(Pick(0, 83)));
    if (hit) {
      ++hitsSinceReset_;
      ++totalHits_;
      if (!r.s.timer.IsEnabled()) return "a hit left the timer stopped";
      if (r.game.state().frameNo != 4) return "a hit did not sink the mole";
    }
    // Checks the mole's hole, not the pressed one, which can differ while several holes are open.
    // It also guards the score: a hit leaves frameNo at 4, which still counts as hittable, so an
    // open hole could score twice.
    if (r.view.enabled[static_cast<std::size_t>(r.game.state().curHole)]) return "the hole stays enabled after a press";
    return "";
  }

  std::string CheckState() const {
    const Run& r = *run_;
    const GameState& st = r.game.state();
    std::ostringstream out;
    if (st.curHole < 0 || st.curHole > 8) out << "curHole " << st.curHole << "; ";
    if (st.frameNo < 1 || st.frameNo > 4) out << "frameNo " << st.frameNo << "; ";
    if (st.level < 1 || st.level > 4) out << "level " << st.level << "; ";
    if (st.tickCount < 0 || st.tickCount > 800) out << "tickCount " << st.tickCount << "; ";
    if (st.score != 10 * hitsSinceReset_) out << "score " << st.score << " after " << hitsSinceReset_ << " hits; ";
    if (r.view.score != std::to_string(st.score)) out << "score display " << r.view.score << "; ";
    // The range is tested again because a bad level, already noted above, would index outside
    // kLevels. Level 2 reads entry 1.
    if (st.level >= 1 && st.level <= 4 && r.s.timer.Interval() != kLevels[static_cast<std::size_t>(st.level - 1)].intervalMs) {
      out << "interval " << r.s.timer.Interval() << " at level " << st.level << "; ";
    }
    return out.str();
  }

  void ClearRecords() {
    Run& r = *run_;
    r.view.log.clear();
    r.s.pictures.loaded.clear();
    r.s.sound.played.clear();
    r.s.messages.shown.clear();
    r.s.random.reseeds.clear();
  }

  std::uint64_t seed_;
  std::mt19937_64 rng_;
  std::unique_ptr<Run> run_;
  long long ticks_ = 0;
  long long events_ = 0;
  long long ends_ = 0;
  long long geniusEnds_ = 0;
  long long retries_ = 0;
  long long totalHits_ = 0;
  int hitsSinceReset_ = 0;
  double aim_ = 0;
  double fiddle_ = 0;
  double left_ = 0;
};

// Under a random player every field stays in range, one hole is enabled after each tick, the level display
// follows the level, the score counts the hits, nothing overflows, and the game ends only through its exits.
TEST(Soak, RandomPlayerKeepsTheGameSound) {
  const long long ticks = EnvNumber("THUMPALOO_SOAK_TICKS", 1'000'000);
  const auto seed = static_cast<std::uint64_t>(EnvNumber("THUMPALOO_SOAK_SEED", 20261230));
  Soak soak(seed);
  const std::string broken = soak.Play(ticks);
  ASSERT_EQ(broken, "") << "seed " << seed;
  std::cout << "soak: " << ticks << " ticks, seed " << seed << ", " << soak.hits() << " hits, " << soak.retries()
            << " retries, " << soak.ends() << " ends, " << soak.geniusEnds() << " of them as a genius\n";
  // A short soak may reach neither outcome by chance, so they are demanded only from 100000 ticks
  // up.
  if (ticks >= 100'000) {
    EXPECT_GT(soak.retries(), 0) << "seed " << seed;
    EXPECT_GT(soak.geniusEnds(), 0) << "seed " << seed << ": no run reached the final congratulation";
  }
}

}  // namespace
}  // namespace thump

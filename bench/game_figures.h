#pragma once

#include <string>
#include <vector>

// The figures measured on the real game window with the real services and run-time files.
namespace thump::bench {

struct GameFigure {
  std::string name;
  double value;
  std::string unit;
};

/// Ticks of the real timer at every level's interval: period error, jitter and drift.
std::vector<GameFigure> TimerFigures(bool quick);
/// Mouse presses on the enabled hole: the handler's cost and the time to the paints it causes.
std::vector<GameFigure> HitFigures(bool quick);
/// What PlaySoundAsync costs the UI thread.
std::vector<GameFigure> SoundCallFigures(bool quick);
/// Resident memory growth over a long game with hits, checkpoints and retries.
std::vector<GameFigure> MemoryFigures(bool quick);

}  // namespace thump::bench

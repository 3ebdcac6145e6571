#pragma once

#include "bench/measure.h"

#include <vector>

// The figures measured on the real game window with the real services and run-time files.
namespace thump::bench {

/// Ticks of the real timer at every level's interval: period error, jitter and drift.
std::vector<Figure> TimerFigures(bool quick);
/// Mouse presses on the enabled hole: the handler's cost and the time to the paints it causes.
std::vector<Figure> HitFigures(bool quick);
/// What PlaySoundAsync costs the UI thread.
std::vector<Figure> SoundCallFigures(bool quick);
/// Resident memory growth over a long game with hits, checkpoints and retries.
std::vector<Figure> MemoryFigures(bool quick);

}  // namespace thump::bench

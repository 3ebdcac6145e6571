#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

// What every measurement of the bench shares: its clock, its units and its one output line.
namespace thump::bench {

using Clock = std::chrono::steady_clock;

/// One printed line: "name: value unit".
struct Figure {
  std::string name;
  double value;
  std::string unit;
};

inline double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
inline double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

/// The value at fraction `p` (0 to 1) of the sorted values, nearest rank; 0 for none.
inline double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

}  // namespace thump::bench

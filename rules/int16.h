#pragma once

#include <cstdint>
#include <limits>

#include "rules/errors.h"

namespace thump {

/// Narrows a result to the 16-bit range of the game's integers.
/// @throws OverflowError when the value does not fit.
constexpr std::int16_t Checked16(long value) {
  if (value < std::numeric_limits<std::int16_t>::min() ||
      value > std::numeric_limits<std::int16_t>::max()) {
    throw OverflowError();
  }
  return static_cast<std::int16_t>(value);
}

}  // namespace thump

#pragma once

#include <functional>

namespace thump {

/// Runs an event's handler. An error that escapes it is written to stderr,
/// reported in a critical message box that names the cause, and then the
/// program ends with exit status 1.
void RunGuarded(const std::function<void()>& handler) noexcept;

/// The last step of RunGuarded's error path: given the exit status, it ends the
/// process. Tests swap in one that records the status and returns, in which case
/// RunGuarded returns too. Returns the step it replaces.
using ExitStep = std::function<void(int status)>;
ExitStep SetExitStepForTesting(ExitStep step);

}  // namespace thump

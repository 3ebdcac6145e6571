#pragma once

// Shared by the ways out of the program; not part of the platform's API.
namespace thump::detail {

/// Flushes output, closes audio and ends the process with `status` at once:
/// no close handler, atexit function or static destructor runs.
[[noreturn]] void ExitProcessNow(int status) noexcept;

}  // namespace thump::detail

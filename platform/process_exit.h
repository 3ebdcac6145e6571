#pragma once

// Shared by the ways out of the program; not part of the platform's API.
namespace thump::detail {

/// Closes every open audio device, waiting a short bounded time for each.
void CloseAudioForExit() noexcept;

/// Flushes output, closes audio and ends the process with `status` at once:
/// no close handler, atexit function or static destructor runs.
[[noreturn]] void ExitProcessNow(int status) noexcept;

/// Counts a message box as open for QtMessageBoxes::AnyOpen while it lives.
class OpenBoxScope {
 public:
  OpenBoxScope();
  ~OpenBoxScope();
  OpenBoxScope(const OpenBoxScope&) = delete;
  OpenBoxScope& operator=(const OpenBoxScope&) = delete;
};

}  // namespace thump::detail

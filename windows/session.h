#pragma once

namespace thump {

/// True once the desktop session asked the program to quit (logout or shutdown):
/// windows then close without a question.
bool SessionEnding();
/// Starts watching for the session's quit; harmless to call more than once.
void WatchSession();
/// For tests: forget a quit seen earlier.
void ResetSessionEnding();

}  // namespace thump

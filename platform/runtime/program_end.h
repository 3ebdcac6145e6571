#pragma once

#include "rules/services.h"

namespace thump {

/// Ends the process at once with status 0: no close question, no close handler,
/// no static destructor. Output is flushed and the audio device closed first.
class QtProgramEnd final : public ProgramEnd {
 public:
  [[noreturn]] void EndProgram() override;
};

}  // namespace thump

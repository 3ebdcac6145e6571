// libFuzzer entry for long runs over the wave decoder: any crash, sanitizer report or leak is a finding.
#include "platform/sound/wave_decoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Both outputs the players ask for: stereo at the usual rates, and mono at a low one.
  (void)thump::wave::Decode({data, size}, thump::wave::Target{44100, 2});
  (void)thump::wave::Decode({data, size}, thump::wave::Target{8000, 1});
  return 0;
}

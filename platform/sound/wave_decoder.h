#pragma once
// Wave files to interleaved signed 16-bit samples, with every size bounded before anything is allocated.
// Plain C++: the output backend, the tests and the fuzz targets all use it without an audio library.

#include "platform/sound/sound_length.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace thump::wave {

/// Largest file read at all.
inline constexpr off_t kMaxFileBytes = 32L * 1024 * 1024;
/// Longest sound played; a longer one is refused whole rather than cut.
inline constexpr int kMaxSeconds = kMaxSoundSeconds;
/// The sample rates accepted in a file, in Hz.
inline constexpr std::uint32_t kMinRate = 1000;
inline constexpr std::uint32_t kMaxRate = 192000;
/// Most channels accepted in a file; more are mixed down to the requested ones.
inline constexpr int kMaxChannels = 8;

/// The output asked for.
struct Target {
  int rate = 44100;   // kMinRate..kMaxRate
  int channels = 2;   // 1 or 2
};

/// The header fields that decide the cost of a decode, as read from a file.
struct Header {
  std::uint16_t format = 0;  // the format tag, or the sub-format of an extensible wave
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
  std::uint16_t validBits = 0;  // PCM: the bits that carry the sample, at the top of each container
  std::uint16_t blockAlign = 0;
  std::uint16_t samplesPerBlock = 0;  // ADPCM only
  std::size_t dataOffset = 0;
  std::size_t dataBytes = 0;  // what the file holds, never more than the data chunk claims
  std::uint64_t frames = 0;   // source frames in dataBytes
};

/// Reads and checks the header of `bytes`; nullopt when the wave cannot be played: not RIFF (or RF64)
/// WAVE, no fmt or data chunk, a format not handled (PCM of 1 to 32 bits in 1- to 4-byte containers,
/// float 32/64-bit, A-law, µ-law, IMA and MS ADPCM, plain or extensible), fields that disagree, a
/// rate, channel count or length outside the limits above.
std::optional<Header> ReadHeader(std::span<const std::uint8_t> bytes);

/// The frame count at `target`; 0 when the wave holds no whole frame.
std::uint64_t OutputFrames(const Header& header, const Target& target);

/// Decodes `bytes` to interleaved S16 at `target`: mixed to its channels (to stereo: the front pair as
/// it is, the centre and surrounds at -3 dB to their sides, the whole sound turned down if that would
/// clip; to mono: the mean of all) and resampled through a low-pass below the lower rate's Nyquist.
/// Empty when the wave cannot be played. The output is at most kMaxSeconds long; the work and
/// the memory are bounded by the header's check, whatever the file says.
std::vector<std::int16_t> Decode(std::span<const std::uint8_t> bytes, const Target& target);

/// What tells one version of a file from another: a changed file is tried again.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// The identity of the regular file at `path`; nullopt when it is missing or not a regular file.
std::optional<FileIdentity> IdentityOf(const std::string& path);

/// Reads the regular file at `path` (no more than kMaxFileBytes) without blocking on a pipe or a
/// device, and decodes it. `identity`, when given, receives what the file was when read.
std::vector<std::int16_t> DecodeFile(const std::string& path, const Target& target,
                                     FileIdentity* identity = nullptr);

}  // namespace thump::wave

// A wave is trusted for nothing: every size is checked against the bytes really present and against
// the limits before a buffer is sized from it.
#include "platform/sound/wave_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace thump::wave {
namespace {

constexpr std::uint16_t kPcm = 0x0001;
constexpr std::uint16_t kMsAdpcm = 0x0002;
constexpr std::uint16_t kFloat = 0x0003;
constexpr std::uint16_t kALaw = 0x0006;
constexpr std::uint16_t kMuLaw = 0x0007;
constexpr std::uint16_t kImaAdpcm = 0x0011;
constexpr std::uint16_t kExtensible = 0xFFFE;
// The sub-format GUID of an extensible wave is the format tag followed by these 14 bytes.
constexpr std::array<std::uint8_t, 14> kGuidTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr int kMaxCoefficients = 256;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int16_t S16(const std::uint8_t* p) { return static_cast<std::int16_t>(U16(p)); }

struct Chunk {
  std::size_t offset = 0;  // of its body
  std::size_t size = 0;    // what the file holds of it
  bool found = false;
};

struct Parsed {
  Header header;
  std::vector<std::array<int, 2>> coefficients;  // MS ADPCM
};

// Frames in one ADPCM block of `bytes` bytes: a short last block decodes as far as it goes.
std::uint64_t ImaFramesIn(std::size_t bytes, int channels, int perBlock) {
  const std::size_t head = 4u * static_cast<std::size_t>(channels);
  if (bytes < head) return 0;
  const std::uint64_t frames = 1 + (bytes - head) / head * 8;
  return std::min<std::uint64_t>(frames, static_cast<std::uint64_t>(perBlock));
}
std::uint64_t MsFramesIn(std::size_t bytes, int channels, int perBlock) {
  const std::size_t head = 7u * static_cast<std::size_t>(channels);
  if (bytes < head) return 0;
  const std::uint64_t frames = 2 + (bytes - head) * 2 / static_cast<std::size_t>(channels);
  return std::min<std::uint64_t>(frames, static_cast<std::uint64_t>(perBlock));
}

std::uint64_t U64(const std::uint8_t* p) { return U32(p) | static_cast<std::uint64_t>(U32(p + 4)) << 32; }

std::optional<Parsed> Parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 12 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) return std::nullopt;
  // RF64 (and BW64, the same) keeps the 64-bit sizes in a ds64 chunk first; a chunk whose 32-bit size
  // is all ones takes its size from there.
  const bool rf64 = std::memcmp(bytes.data(), "RF64", 4) == 0 || std::memcmp(bytes.data(), "BW64", 4) == 0;
  if (!rf64 && std::memcmp(bytes.data(), "RIFF", 4) != 0) return std::nullopt;
  std::uint64_t dataSize64 = 0;
  if (rf64) {
    if (bytes.size() < 12 + 8 + 24 || std::memcmp(bytes.data() + 12, "ds64", 4) != 0 || U32(bytes.data() + 16) < 24) {
      return std::nullopt;
    }
    dataSize64 = U64(bytes.data() + 20 + 8);
  }
  // The RIFF size is often wrong in files that play elsewhere: the chunks are walked to the file's end.
  Chunk fmt, data;
  std::size_t at = 12;
  while (at + 8 <= bytes.size() && !(fmt.found && data.found)) {
    std::uint64_t claimed = U32(bytes.data() + at + 4);
    if (rf64 && claimed == 0xFFFFFFFF && std::memcmp(bytes.data() + at, "data", 4) == 0) claimed = dataSize64;
    const std::size_t body = at + 8;
    const std::size_t present = static_cast<std::size_t>(std::min<std::uint64_t>(claimed, bytes.size() - body));
    Chunk* chunk = std::memcmp(bytes.data() + at, "fmt ", 4) == 0    ? &fmt
                   : std::memcmp(bytes.data() + at, "data", 4) == 0 ? &data
                                                                    : nullptr;
    if (chunk != nullptr && !chunk->found) *chunk = Chunk{body, present, true};
    if (present < claimed) break;  // the last chunk, cut short
    at = body + present + (present & 1);
  }
  if (!fmt.found || !data.found || fmt.size < 16) return std::nullopt;

  Parsed parsed;
  Header& h = parsed.header;
  const std::uint8_t* f = bytes.data() + fmt.offset;
  h.format = U16(f);
  h.channels = U16(f + 2);
  h.rate = U32(f + 4);
  h.blockAlign = U16(f + 12);
  h.bits = U16(f + 14);
  const std::size_t extension = fmt.size >= 18 ? std::min<std::size_t>(U16(f + 16), fmt.size - 18) : 0;
  const std::uint8_t* ext = f + 18;
  h.validBits = h.bits;
  if (h.format == kExtensible) {
    if (extension < 22 || !std::equal(kGuidTail.begin(), kGuidTail.end(), ext + 8)) {
      return std::nullopt;
    }
    h.format = U16(ext + 6);
    if (U16(ext) != 0) h.validBits = U16(ext);
    if (h.format != kPcm && h.format != kFloat && h.format != kALaw && h.format != kMuLaw) return std::nullopt;
  }
  if (h.channels < 1 || h.channels > kMaxChannels || h.rate < kMinRate || h.rate > kMaxRate) return std::nullopt;

  h.dataOffset = data.offset;
  const int channels = h.channels;
  switch (h.format) {
    case kPcm:
    case kFloat:
    case kALaw:
    case kMuLaw: {
      // PCM of any width sits in the fewest whole bytes that hold it (an extensible wave names that
      // container's width and, apart, the valid bits at its top).
      if (h.format == kPcm) {
        if (h.bits < 1 || h.bits > 32 || h.validBits < 1 || h.validBits > h.bits ||
            h.blockAlign != (h.bits + 7) / 8 * channels) {
          return std::nullopt;
        }
      } else if (!(h.format == kFloat ? (h.bits == 32 || h.bits == 64) : h.bits == 8) ||
                 h.blockAlign != h.bits / 8 * channels) {
        return std::nullopt;
      }
      h.frames = data.size / h.blockAlign;
      h.dataBytes = static_cast<std::size_t>(h.frames) * h.blockAlign;
      break;
    }
    case kImaAdpcm: {
      const int head = 4 * channels;
      if (h.bits != 4 || channels > 2 || h.blockAlign <= head || (h.blockAlign - head) % head != 0) return std::nullopt;
      // Blocks of 32 KiB and more hold more frames than the 16-bit count can name: refused, not wrapped.
      const std::uint32_t perBlock = static_cast<std::uint32_t>(h.blockAlign - head) / head * 8 + 1;
      if (perBlock > 0xFFFF) return std::nullopt;
      h.samplesPerBlock = static_cast<std::uint16_t>(perBlock);
      const std::size_t blocks = data.size / h.blockAlign;
      h.frames = blocks * h.samplesPerBlock + ImaFramesIn(data.size % h.blockAlign, channels, h.samplesPerBlock);
      h.dataBytes = data.size;
      break;
    }
    case kMsAdpcm: {
      const int head = 7 * channels;
      if (h.bits != 4 || channels > 2 || h.blockAlign < head || extension < 4) return std::nullopt;
      const std::uint64_t most = static_cast<std::uint64_t>(h.blockAlign - head) * 2 / channels + 2;
      const int perBlock = U16(ext);
      const int count = U16(ext + 2);
      if (perBlock < 2 || static_cast<std::uint64_t>(perBlock) > most || count < 1 || count > kMaxCoefficients ||
          extension < 4 + 4 * static_cast<std::size_t>(count)) {
        return std::nullopt;
      }
      h.samplesPerBlock = static_cast<std::uint16_t>(perBlock);
      for (int i = 0; i < count; ++i) {
        parsed.coefficients.push_back({S16(ext + 4 + 4 * i), S16(ext + 6 + 4 * i)});
      }
      const std::size_t blocks = data.size / h.blockAlign;
      h.frames = blocks * h.samplesPerBlock + MsFramesIn(data.size % h.blockAlign, channels, h.samplesPerBlock);
      h.dataBytes = data.size;
      break;
    }
    default:
      return std::nullopt;
  }
  if (h.frames == 0 || h.frames > static_cast<std::uint64_t>(kMaxSeconds) * h.rate) return std::nullopt;
  return parsed;
}

// Mixes source frames down or up to the target's channels, in 16-bit units scaled by 2^14. To stereo the
// front pair keeps its level and the centre and surrounds join their sides at -3 dB (a centre or back
// centre both at -3 dB, the low-frequency channel left out), in the usual order of 3 to 8 channels.
class Mixer {
 public:
  Mixer(int in, int out) : in_(in), out_(out) {
    if (out_ != 2 || in_ <= 2) return;
    constexpr int kBoth = 11585;  // 2^14 / sqrt(2)
    enum Side { kLeft, kRight, kCentre, kNone };
    static constexpr Side kLayouts[6][8] = {
        {kLeft, kRight, kCentre},                                       // 3: L R C
        {kLeft, kRight, kLeft, kRight},                                 // 4: L R BL BR
        {kLeft, kRight, kCentre, kLeft, kRight},                        // 5: L R C BL BR
        {kLeft, kRight, kCentre, kNone, kLeft, kRight},                 // 6: 5.1
        {kLeft, kRight, kCentre, kNone, kCentre, kLeft, kRight},        // 7: 6.1, back centre
        {kLeft, kRight, kCentre, kNone, kLeft, kRight, kLeft, kRight},  // 8: 7.1
    };
    left_[0] = right_[1] = kUnit;
    for (int c = 2; c < in_; ++c) {
      const Side side = kLayouts[in_ - 3][c];
      left_[c] = side == kLeft || side == kCentre ? kBoth : 0;
      right_[c] = side == kRight || side == kCentre ? kBoth : 0;
    }
  }
  /// Whether a mix can go past full scale, so the sound's peak must be found first.
  bool CanClip() const { return out_ == 2 && in_ > 2; }
  void Mix(const int* frame, std::int64_t* to) const {
    if (out_ == 1) {
      std::int64_t sum = 0;
      for (int c = 0; c < in_; ++c) sum += frame[c];
      to[0] = sum / in_ * kUnit;
    } else if (in_ <= 2) {
      to[0] = std::int64_t{frame[0]} * kUnit;
      to[1] = std::int64_t{frame[in_ - 1]} * kUnit;
    } else {
      to[0] = to[1] = 0;
      for (int c = 0; c < in_; ++c) {
        to[0] += std::int64_t{frame[c]} * left_[c];
        to[1] += std::int64_t{frame[c]} * right_[c];
      }
    }
  }
  static constexpr std::int64_t kUnit = 1 << 14;

 private:
  int in_;
  int out_;
  int left_[kMaxChannels] = {};
  int right_[kMaxChannels] = {};
};

int FromALaw(std::uint8_t a) {
  a ^= 0x55;
  int t = (a & 0x0F) << 4;
  const int segment = (a & 0x70) >> 4;
  t = segment == 0 ? t + 8 : segment == 1 ? t + 0x108 : (t + 0x108) << (segment - 1);
  return (a & 0x80) ? t : -t;
}
int FromMuLaw(std::uint8_t u) {
  u = static_cast<std::uint8_t>(~u);
  int t = ((u & 0x0F) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return (u & 0x80) ? 0x84 - t : t - 0x84;
}

// The 16 top bits of a PCM container, those below its valid bits cleared.
int PcmTop16(const Header& h, const std::uint8_t* p) {
  const int container = h.blockAlign / h.channels;
  const int padding = std::max(0, 16 - static_cast<int>(h.validBits));
  const std::uint16_t keep = static_cast<std::uint16_t>(0xFFFF << padding);
  switch (container) {
    case 1: return (static_cast<int>(p[0] & (keep >> 8)) - 128) << 8;
    case 2: return static_cast<std::int16_t>(U16(p) & keep);
    case 3: return static_cast<std::int16_t>(U16(p + 1) & keep);
    default: return static_cast<std::int16_t>(U16(p + 2) & keep);
  }
}

int PcmSample(const Header& h, const std::uint8_t* p) {
  switch (h.format) {
    case kPcm:
      return PcmTop16(h, p);
    case kFloat: {
      double v = 0;
      if (h.bits == 32) {
        float x;
        std::memcpy(&x, p, 4);
        v = x;
      } else {
        std::memcpy(&v, p, 8);
      }
      if (!std::isfinite(v)) return 0;
      return static_cast<int>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    }
    case kALaw: return FromALaw(p[0]);
    default: return FromMuLaw(p[0]);
  }
}

constexpr std::array<int, 89> kImaSteps = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr std::array<int, 16> kImaIndexStep = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Source frames of an IMA ADPCM block, `frames` of them, into `out` (channels interleaved).
void DecodeImaBlock(const std::uint8_t* block, int channels, std::uint64_t frames, int* out) {
  int predictor[2] = {};
  int index[2] = {};
  for (int c = 0; c < channels; ++c) {
    predictor[c] = S16(block + 4 * c);
    index[c] = std::clamp<int>(block[4 * c + 2], 0, 88);
    out[c] = predictor[c];
  }
  const std::uint8_t* p = block + 4 * channels;
  for (std::uint64_t f = 1; f < frames; f += 8) {
    for (int c = 0; c < channels; ++c) {
      for (int k = 0; k < 8 && f + k < frames; ++k) {
        const int nibble = (p[k / 2] >> ((k & 1) * 4)) & 0x0F;
        const int step = kImaSteps[static_cast<std::size_t>(index[c])];
        int diff = step >> 3;
        if (nibble & 1) diff += step >> 2;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 4) diff += step;
        predictor[c] = std::clamp(nibble & 8 ? predictor[c] - diff : predictor[c] + diff, -32768, 32767);
        index[c] = std::clamp(index[c] + kImaIndexStep[static_cast<std::size_t>(nibble)], 0, 88);
        out[(f + k) * channels + c] = predictor[c];
      }
      p += 4;
    }
  }
}

constexpr std::array<int, 16> kMsAdapt = {230, 230, 230, 230, 307, 409, 512, 614,
                                          768, 614, 512, 409, 307, 230, 230, 230};

// Source frames of an MS ADPCM block; false on a predictor the file does not define.
bool DecodeMsBlock(const std::uint8_t* block, int channels, std::uint64_t frames,
                   const std::vector<std::array<int, 2>>& coefficients, int* out) {
  int c1[2] = {}, c2[2] = {}, delta[2] = {}, s1[2] = {}, s2[2] = {};
  for (int c = 0; c < channels; ++c) {
    const std::size_t predictor = block[c];
    if (predictor >= coefficients.size()) return false;
    c1[c] = coefficients[predictor][0];
    c2[c] = coefficients[predictor][1];
    delta[c] = S16(block + channels + 2 * c);
    s1[c] = S16(block + 3 * channels + 2 * c);
    s2[c] = S16(block + 5 * channels + 2 * c);
    out[c] = s2[c];
    out[channels + c] = s1[c];
  }
  const std::uint8_t* p = block + 7 * channels;
  std::uint64_t sample = 0;  // nibbles after the header, channels interleaved, high nibble first
  for (std::uint64_t f = 2; f < frames; ++f) {
    for (int c = 0; c < channels; ++c, ++sample) {
      const int nibble = (p[sample / 2] >> (sample % 2 == 0 ? 4 : 0)) & 0x0F;
      const int signedNibble = nibble >= 8 ? nibble - 16 : nibble;
      const std::int64_t predicted = (std::int64_t{s1[c]} * c1[c] + std::int64_t{s2[c]} * c2[c]) >> 8;  // rounded down
      const int value = static_cast<int>(std::clamp<std::int64_t>(predicted + std::int64_t{signedNibble} * delta[c], -32768, 32767));
      s2[c] = s1[c];
      s1[c] = value;
      // The step never falls below 16 and, growing, stops at the largest 32-bit value rather than wrap.
      const std::int64_t next = std::int64_t{kMsAdapt[static_cast<std::size_t>(nibble)]} * delta[c] / 256;
      delta[c] = static_cast<int>(std::clamp<std::int64_t>(next, 16, std::numeric_limits<std::int32_t>::max()));
      out[f * channels + c] = value;
    }
  }
  return true;
}

// Calls `put` with every source frame, its channels' 16-bit samples in order; false on a block that
// names a predictor the file does not define.
template <typename Put>
bool ForEachFrame(const Parsed& parsed, std::span<const std::uint8_t> bytes, Put&& put) {
  const Header& h = parsed.header;
  const int channels = h.channels;
  const std::uint8_t* data = bytes.data() + h.dataOffset;
  if (h.format == kImaAdpcm || h.format == kMsAdpcm) {
    std::vector<int> block(static_cast<std::size_t>(h.samplesPerBlock) * static_cast<std::size_t>(channels));
    std::uint64_t frame = 0;
    for (std::size_t at = 0; at < h.dataBytes && frame < h.frames; at += h.blockAlign) {
      const std::size_t size = std::min<std::size_t>(h.blockAlign, h.dataBytes - at);
      const std::uint64_t frames = h.format == kImaAdpcm ? ImaFramesIn(size, channels, h.samplesPerBlock)
                                                         : MsFramesIn(size, channels, h.samplesPerBlock);
      if (frames == 0) break;
      if (h.format == kImaAdpcm) {
        DecodeImaBlock(data + at, channels, frames, block.data());
      } else if (!DecodeMsBlock(data + at, channels, frames, parsed.coefficients, block.data())) {
        return false;
      }
      for (std::uint64_t f = 0; f < frames && frame < h.frames; ++f, ++frame) put(block.data() + f * channels);
    }
    return true;
  }
  const int width = h.blockAlign / channels;
  int frame[kMaxChannels];
  for (std::uint64_t f = 0; f < h.frames; ++f) {
    const std::uint8_t* p = data + f * h.blockAlign;
    for (int c = 0; c < channels; ++c) frame[c] = PcmSample(h, p + c * width);
    put(frame);
  }
  return true;
}

// The whole wave at its own rate, mixed to the target's channels. A mix that would clip is turned
// down as a whole, by its peak, so its shape and the balance of its channels stay as they are.
bool DecodeSource(const Parsed& parsed, std::span<const std::uint8_t> bytes, int outChannels,
                  std::vector<std::int16_t>& out) {
  const Mixer mixer(parsed.header.channels, outChannels);
  std::int64_t mixed[2];
  std::int64_t peak = 32767 * Mixer::kUnit;
  if (mixer.CanClip()) {
    const bool ok = ForEachFrame(parsed, bytes, [&](const int* frame) {
      mixer.Mix(frame, mixed);
      peak = std::max({peak, std::abs(mixed[0]), std::abs(mixed[1])});
    });
    if (!ok) return false;
  }
  const std::int64_t top = 32767 * Mixer::kUnit;
  out.resize(static_cast<std::size_t>(parsed.header.frames) * static_cast<std::size_t>(outChannels));
  std::size_t at = 0;
  const bool ok = ForEachFrame(parsed, bytes, [&](const int* frame) {
    mixer.Mix(frame, mixed);
    for (int c = 0; c < outChannels; ++c) {
      const std::int64_t v = peak > top ? mixed[c] * 32767 / peak : mixed[c] / Mixer::kUnit;
      out[at++] = static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
    }
  });
  out.resize(at);
  return ok;
}

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 50 && term > sum * 1e-12; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// A windowed-sinc low-pass that passes up to 0.8 of the lower rate's Nyquist frequency and is at
// least 65 dB down from that frequency on, so nothing above it folds back into what is heard.
// Each output frame is a dot product with one of `phases` sets of taps, the set for where it falls
// between two input frames.
class LowPass {
 public:
  LowPass(std::uint32_t from, int to) {
    const double nyquist = 0.5 * std::min<double>(from, to);
    constexpr double kAttenuation = 65, kPass = 0.8;
    const double beta = 0.1102 * (kAttenuation - 8.7);
    const double transition = 2 * M_PI * (1 - kPass) * nyquist / from;  // radians an input sample
    const double halfWidth = (kAttenuation - 7.95) / (2.285 * transition) / 2;  // in input frames
    reach_ = (static_cast<int>(std::ceil(halfWidth)) + 3) / 4 * 4;
    taps_ = 2 * reach_;
    const std::uint64_t g = std::gcd(std::uint64_t{from}, static_cast<std::uint64_t>(to));
    up_ = static_cast<std::uint64_t>(to) / g;
    down_ = from / g;
    // An exact set for each place when there are few; otherwise the nearest of as many as fit in 4 MB.
    phases_ = std::min<std::uint64_t>(up_, std::max<std::uint64_t>(16, (1u << 20) / static_cast<unsigned>(taps_)));
    const double cutoff = (1 + kPass) / 2 * nyquist / from;  // cycles an input sample
    taps.resize(static_cast<std::size_t>(phases_) * static_cast<std::size_t>(taps_));
    const double windowScale = 1 / BesselI0(beta);
    for (std::uint64_t p = 0; p < phases_; ++p) {
      const double offset = static_cast<double>(p) / static_cast<double>(phases_);
      float* set = &taps[p * static_cast<std::size_t>(taps_)];
      double sum = 0;
      for (int k = 0; k < taps_; ++k) {
        const double x = offset + reach_ - 1 - k;  // from tap k's input frame to the output's place
        const double r = x / halfWidth;
        double v = 0;
        if (std::abs(r) < 1) {
          const double arg = 2 * M_PI * cutoff * x;
          const double sinc = x == 0 ? 1 : std::sin(arg) / arg;
          v = 2 * cutoff * sinc * BesselI0(beta * std::sqrt(1 - r * r)) * windowScale;
        }
        set[k] = static_cast<float>(v);
        sum += v;
      }
      for (int k = 0; k < taps_; ++k) set[k] = static_cast<float>(set[k] / sum);  // unity at DC for every set
    }
  }

  // Output frame j of one channel of `in`, `count` input frames long.
  float At(const float* in, std::int64_t count, std::uint64_t j) const {
    const std::uint64_t position = j * down_;
    const auto frame = static_cast<std::int64_t>(position / up_);
    const std::uint64_t phase = position % up_ * phases_ / up_;
    const float* set = &taps[phase * static_cast<std::size_t>(taps_)];
    const std::int64_t first = frame - reach_ + 1;
    float sum = 0;
    if (first >= 0 && first + taps_ <= count) {
      // Eight sums side by side, which the compiler keeps in vector registers; taps_ is a multiple of 8.
      const float* x = in + first;
      float part[8] = {};
      for (int k = 0; k < taps_; k += 8) {
        for (int l = 0; l < 8; ++l) part[l] += set[k + l] * x[k + l];
      }
      for (const float p : part) sum += p;
    } else {  // past either end of the sound is silence
      for (int k = 0; k < taps_; ++k) {
        const std::int64_t i = first + k;
        if (i >= 0 && i < count) sum += set[k] * in[i];
      }
    }
    return sum;
  }

 private:
  int reach_ = 0;
  int taps_ = 0;
  std::uint64_t up_ = 1, down_ = 1, phases_ = 1;
  std::vector<float> taps;
};

// To the target's rate through the low-pass; the same rate is an exact copy.
std::vector<std::int16_t> Resample(const std::vector<std::int16_t>& in, int channels, std::uint32_t from, int to) {
  if (static_cast<int>(from) == to) return in;
  const std::uint64_t inFrames = in.size() / static_cast<std::size_t>(channels);
  const std::uint64_t outFrames = inFrames * static_cast<std::uint64_t>(to) / from;
  std::vector<std::int16_t> out(static_cast<std::size_t>(outFrames * static_cast<std::uint64_t>(channels)));
  const LowPass filter(from, to);
  std::vector<float> channel(static_cast<std::size_t>(inFrames));
  for (int c = 0; c < channels; ++c) {
    for (std::uint64_t i = 0; i < inFrames; ++i) channel[i] = in[i * channels + c];
    for (std::uint64_t j = 0; j < outFrames; ++j) {
      const float v = filter.At(channel.data(), static_cast<std::int64_t>(inFrames), j);
      out[j * channels + c] = static_cast<std::int16_t>(std::lround(std::clamp(v, -32768.0f, 32767.0f)));
    }
  }
  return out;
}

std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

bool Valid(const Target& target) {
  return (target.channels == 1 || target.channels == 2) && target.rate >= static_cast<int>(kMinRate) &&
         target.rate <= static_cast<int>(kMaxRate);
}

}  // namespace

std::optional<Header> ReadHeader(std::span<const std::uint8_t> bytes) {
  std::optional<Parsed> parsed = Parse(bytes);
  if (!parsed) return std::nullopt;
  return parsed->header;
}

std::uint64_t OutputFrames(const Header& header, const Target& target) {
  if (header.rate == 0) return 0;
  return header.frames * static_cast<std::uint64_t>(target.rate) / header.rate;
}

std::vector<std::int16_t> Decode(std::span<const std::uint8_t> bytes, const Target& target) {
  if (!Valid(target)) return {};
  const std::optional<Parsed> parsed = Parse(bytes);
  if (!parsed || OutputFrames(parsed->header, target) == 0) return {};
  std::vector<std::int16_t> source;
  if (!DecodeSource(*parsed, bytes, target.channels, source) || source.empty()) return {};
  return Resample(source, target.channels, parsed->header.rate, target.rate);
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return IdentityOf(st);
}

std::vector<std::int16_t> DecodeFile(const std::string& path, const Target& target, FileIdentity* identity) {
  // O_NONBLOCK: a pipe swapped in for the file after a look would otherwise block the open for good.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {};
  struct stat st {};
  std::vector<std::uint8_t> bytes;
  bool whole = false;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileBytes) {
    if (identity != nullptr) *identity = IdentityOf(st);
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    whole = true;
  }
  ::close(fd);
  if (!whole) return {};
  return Decode(bytes, target);
}

}  // namespace thump::wave

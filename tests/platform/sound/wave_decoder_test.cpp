// The wave decoder: every kind it takes decodes to the samples the file holds, at the rate and
// channels asked for; fields that disagree are refused.
#include "platform/sound/wave_decoder.h"
#include "tests/fuzz/wave_seeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace thump {
namespace {

using wave_seeds::Bytes;
using wave_seeds::Kind;
using wave_seeds::Make;

constexpr wave::Target kStereo{44100, 2};
constexpr wave::Target kMono{44100, 1};
constexpr std::size_t kFormatAt = 20, kAlignAt = 32, kBitsAt = 34, kDataAt = 36;  // in a plain 16-byte fmt

// A plain fmt header over `data`, with the given tag, channels, rate and bits.
Bytes Plain(std::uint16_t tag, int channels, std::uint32_t rate, int bits, const Bytes& data) {
  Bytes out;
  wave_seeds::Tag(out, "RIFF");
  wave_seeds::Put32(out, static_cast<std::uint32_t>(36 + data.size()));
  wave_seeds::Tag(out, "WAVE");
  wave_seeds::Tag(out, "fmt ");
  wave_seeds::Put32(out, 16);
  wave_seeds::Put16(out, tag);
  wave_seeds::Put16(out, static_cast<std::uint32_t>(channels));
  wave_seeds::Put32(out, rate);
  wave_seeds::Put32(out, rate * static_cast<std::uint32_t>(channels * bits / 8));
  wave_seeds::Put16(out, static_cast<std::uint32_t>(channels * bits / 8));
  wave_seeds::Put16(out, static_cast<std::uint32_t>(bits));
  wave_seeds::Tag(out, "data");
  wave_seeds::Put32(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// One sample of each encoding decodes to the 16-bit value it stands for.
TEST(WaveDecoder, EachEncodingGivesItsValue) {
  auto f32 = [](float v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  auto f64 = [](double v) {
    Bytes b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
  };
  struct Case {
    const char* name;
    Bytes wave;
    std::int16_t expected;
  };
  const std::vector<Case> cases = {
      {"8-bit middle", Plain(1, 1, 44100, 8, {0x80}), 0},
      {"8-bit top", Plain(1, 1, 44100, 8, {0xFF}), 32512},
      {"8-bit bottom", Plain(1, 1, 44100, 8, {0x00}), -32768},
      {"16-bit", Plain(1, 1, 44100, 16, {0x34, 0x12}), 0x1234},
      {"24-bit", Plain(1, 1, 44100, 24, {0x77, 0x00, 0x40}), 0x4000},
      {"32-bit", Plain(1, 1, 44100, 32, {0x77, 0x77, 0x00, 0xC0}), -0x4000},
      {"float 1.0", Plain(3, 1, 44100, 32, f32(1.0f)), 32767},
      {"float past -1", Plain(3, 1, 44100, 32, f32(-4.0f)), -32767},
      {"float NaN", Plain(3, 1, 44100, 32, f32(std::numeric_limits<float>::quiet_NaN())), 0},
      {"double 0.5", Plain(3, 1, 44100, 64, f64(0.5)), 16384},
      {"A-law smallest", Plain(6, 1, 44100, 8, {0xD5}), 8},
      {"A-law largest", Plain(6, 1, 44100, 8, {0xAA}), 32256},
      {"mu-law zero", Plain(7, 1, 44100, 8, {0xFF}), 0},
      {"mu-law most negative", Plain(7, 1, 44100, 8, {0x00}), -32124},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::int16_t> out = wave::Decode(c.wave, kStereo);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], c.expected);
    EXPECT_EQ(out[1], c.expected);
  }
}

// Every kind of seed decodes to as many frames as it holds, scaled to the asked rate.
TEST(WaveDecoder, EveryKindDecodesToItsLength) {
  for (const Bytes& seed : wave_seeds::Seeds()) {
    const std::optional<wave::Header> header = wave::ReadHeader(seed);
    ASSERT_TRUE(header.has_value());
    SCOPED_TRACE(::testing::Message() << "format " << header->format << ", " << header->channels << " ch, "
                                      << header->rate << " Hz");
    const std::vector<std::int16_t> out = wave::Decode(seed, kStereo);
    EXPECT_EQ(out.size(), header->frames * 44100 / header->rate * 2);
  }
}

// The game's own format passes through untouched; other rates and channel counts are converted.
TEST(WaveDecoder, ConvertsRateAndChannels) {
  Bytes ramp;
  for (int i = 0; i < 100; ++i) wave_seeds::Put16(ramp, static_cast<std::uint32_t>(i * 100));
  const std::vector<std::int16_t> same = wave::Decode(Plain(1, 1, 44100, 16, ramp), kMono);
  ASSERT_EQ(same.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(same[static_cast<std::size_t>(i)], i * 100);

  // Away from its ends, where the filter rings, a straight line stays straight at twice the rate.
  const std::vector<std::int16_t> doubled = wave::Decode(Plain(1, 1, 22050, 16, ramp), kMono);
  ASSERT_EQ(doubled.size(), 200u);
  for (int i = 60; i < 140; ++i) EXPECT_NEAR(doubled[static_cast<std::size_t>(i)], i * 50, 3) << i;

  // Six channels (5.1): the front pair as it is, the centre and the surrounds at -3 dB to their sides.
  Bytes six;
  for (int v : {1000, -1000, 200, 200, 200, 200}) wave_seeds::Put16(six, static_cast<std::uint32_t>(v) & 0xFFFF);
  const std::vector<std::int16_t> stereo = wave::Decode(Plain(1, 6, 44100, 16, six), kStereo);
  EXPECT_EQ(stereo, (std::vector<std::int16_t>{1282, -717}));
  const std::vector<std::int16_t> mono = wave::Decode(Plain(1, 6, 44100, 16, six), kMono);
  EXPECT_EQ(mono, (std::vector<std::int16_t>{133}));
}

// ADPCM blocks whose codes are all zero hold their starting value; a short last block decodes as far as it goes.
TEST(WaveDecoder, AdpcmBlocksHoldTheirStart) {
  Bytes ima = Make({Kind::kIma, 1, 44100, 2, false});
  const std::optional<wave::Header> header = wave::ReadHeader(ima);
  ASSERT_TRUE(header);
  const std::size_t data = header->dataOffset;
  for (std::size_t i = data; i < ima.size(); ++i) ima[i] = 0;
  ima[data] = 0xE8;  // 1000
  ima[data + 1] = 0x03;
  ima[data + 256] = 0xE8;
  ima[data + 257] = 0x03;
  ima.resize(data + 256 + 4 + 4);  // the second block: its header and eight codes
  const std::vector<std::int16_t> out = wave::Decode(ima, kMono);
  ASSERT_EQ(out.size(), 505u + 9u);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int16_t s) { return s == 1000; }));

  Bytes ms = Make({Kind::kMsAdpcm, 1, 44100, 1, false});
  const std::optional<wave::Header> msHeader = wave::ReadHeader(ms);
  ASSERT_TRUE(msHeader);
  const std::size_t at = msHeader->dataOffset;
  for (std::size_t i = at; i < ms.size(); ++i) ms[i] = 0;
  ms[at + 1] = 16;  // delta
  ms[at + 3] = 0xF4, ms[at + 4] = 0x01;  // first sample 500
  ms[at + 5] = 0xF4, ms[at + 6] = 0x01;  // second sample 500
  const std::vector<std::int16_t> held = wave::Decode(ms, kMono);
  ASSERT_EQ(held.size(), msHeader->samplesPerBlock);
  EXPECT_TRUE(std::all_of(held.begin(), held.end(), [](std::int16_t s) { return s == 500; }));
  ms[at] = 7;  // a predictor the file does not define
  EXPECT_TRUE(wave::Decode(ms, kMono).empty());
}

// Headers whose fields disagree, or that name what is not handled, are refused before any decode.
TEST(WaveDecoder, DisagreeingHeadersAreRefused) {
  const Bytes good = Plain(1, 1, 44100, 16, Bytes(200, 0x10));
  auto with16 = [&](std::size_t at, std::uint16_t v) {
    Bytes b = good;
    // at(): checked, so the compiler sees no write into a copy it cannot prove is long enough.
    b.at(at) = static_cast<std::uint8_t>(v);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
    return b;
  };
  Bytes extensible = Make({Kind::kPcm16, 2, 44100, 10, true});
  ASSERT_FALSE(wave::Decode(extensible, kStereo).empty());
  extensible[20 + 24 + 10] ^= 0xFF;  // a byte of the sub-format's GUID
  Bytes noData = good;
  noData[kDataAt] = 'j';
  Bytes shortFmt = good;
  shortFmt[16] = 14;
  struct Case {
    const char* name;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"block align not the frame", with16(kAlignAt, 4)},
      {"24 bits in 16-bit containers", with16(kBitsAt, 24)},
      {"no bits", with16(kBitsAt, 0)},
      {"unknown format", with16(kFormatAt, 0x55)},
      {"ADPCM at 16 bits", with16(kFormatAt, 0x11)},
      {"foreign sub-format", extensible},
      {"no data chunk", noData},
      {"fmt of 14 bytes", shortFmt},
      {"not RIFF", Bytes(good.begin() + 4, good.end())},
      {"empty", Bytes()},
  };
  ASSERT_FALSE(wave::Decode(good, kStereo).empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(wave::ReadHeader(c.bytes).has_value());
    EXPECT_TRUE(wave::Decode(c.bytes, kStereo).empty());
  }
}

// PCM of any width is its container's top bits, those below the valid ones cleared; an 8-bit container
// is unsigned.
TEST(WaveDecoder, EveryPcmWidthIsReadFromItsContainer) {
  struct Case {
    int bits;
    Bytes sample;
    std::int16_t expected;
  };
  const std::vector<Case> cases = {
      {12, {0x3F, 0x12}, 0x1230}, {4, {0xC7}, 0x4000},       {17, {0xFF, 0x34, 0x12}, 0x1234},
      {20, {0xFF, 0x34, 0x92}, -0x6DCC}, {31, {0, 0, 0x34, 0x12}, 0x1234}, {9, {0xFF, 0x80}, -0x7F80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    Bytes wave = Plain(1, 1, 44100, 8 * static_cast<int>(c.sample.size()), c.sample);
    wave[kBitsAt] = static_cast<std::uint8_t>(c.bits);
    const std::vector<std::int16_t> out = wave::Decode(wave, kMono);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], c.expected);
  }
}

// An RF64 wave takes its data's size from the ds64 chunk; one without that chunk is refused.
TEST(WaveDecoder, ReadsRf64ByItsDs64Chunk) {
  Bytes samples;
  for (int i = 0; i < 300; ++i) wave_seeds::Put16(samples, static_cast<std::uint32_t>(i * 37) & 0xFFFF);
  const Bytes riff = Plain(1, 1, 44100, 16, samples);
  Bytes rf64;
  wave_seeds::Tag(rf64, "RF64");
  wave_seeds::Put32(rf64, 0xFFFFFFFF);
  wave_seeds::Tag(rf64, "WAVE");
  wave_seeds::Tag(rf64, "ds64");
  wave_seeds::Put32(rf64, 28);
  for (const std::uint64_t v : {std::uint64_t{riff.size() + 36 - 8}, std::uint64_t{samples.size()}, std::uint64_t{300}}) {
    wave_seeds::Put32(rf64, static_cast<std::uint32_t>(v));
    wave_seeds::Put32(rf64, static_cast<std::uint32_t>(v >> 32));
  }
  wave_seeds::Put32(rf64, 0);  // no table
  rf64.insert(rf64.end(), riff.begin() + 12, riff.begin() + kDataAt + 4);  // fmt and the data chunk's name
  wave_seeds::Put32(rf64, 0xFFFFFFFF);
  rf64.insert(rf64.end(), samples.begin(), samples.end());
  rf64.insert(rf64.end(), 10, 0x55);  // a chunk that follows the data is not sound
  EXPECT_EQ(wave::Decode(rf64, kMono), wave::Decode(riff, kMono));
  Bytes noDs64 = rf64;
  std::memcpy(noDs64.data() + 12, "junk", 4);
  EXPECT_TRUE(wave::Decode(noDs64, kMono).empty());
}

// An MS ADPCM step that keeps growing stops at the 32-bit limit: the samples climb to full scale and
// stay there instead of wrapping and falling.
TEST(WaveDecoder, MsAdpcmStepSaturates) {
  Bytes ms = Make({Kind::kMsAdpcm, 1, 44100, 1, false});
  const std::optional<wave::Header> header = wave::ReadHeader(ms);
  ASSERT_TRUE(header);
  const std::size_t at = header->dataOffset;
  for (std::size_t i = at; i < ms.size(); ++i) ms[i] = 0x77;  // every code +7: the step triples each time
  ms[at] = 0;          // predictor 0: the last sample as it is
  ms[at + 1] = 16;     // delta
  ms[at + 2] = 0;
  for (std::size_t i = at + 3; i < at + 7; ++i) ms[i] = 0;  // both samples 0
  const std::vector<std::int16_t> out = wave::Decode(ms, kMono);
  ASSERT_GT(out.size(), 40u);
  EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
  EXPECT_EQ(out.back(), 32767);
}

double Amplitude(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to, double frequency, double rate) {
  double re = 0, im = 0;
  for (std::size_t i = from; i < to; ++i) {
    re += s[i] * std::cos(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate);
    im += s[i] * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate);
  }
  return 2 * std::hypot(re, im) / static_cast<double>(to - from);
}

Bytes Tone(int channels, std::uint32_t rate, double frequency, int peak, int frames, int toneChannels = 2) {
  Bytes data;
  for (int i = 0; i < frames; ++i) {
    const double v = peak * std::sin(2 * std::numbers::pi * frequency * i / rate);
    for (int c = 0; c < channels; ++c) {
      wave_seeds::Put16(data, static_cast<std::uint32_t>(c < toneChannels ? std::lround(v) : 0) & 0xFFFF);
    }
  }
  return Plain(1, channels, rate, 16, data);
}

// Down or up, what the lower rate cannot carry comes out at least 60 dB down and what it can at its level.
TEST(WaveDecoder, ResamplingFiltersWhatTheLowerRateCannotCarry) {
  struct Case {
    std::uint32_t from;
    int to;
    double tone;
    double heardAt;  // where the tone, or its image, lands at the output rate
    bool passes;
  };
  const std::vector<Case> cases = {
      {96000, 48000, 40000, 8000, false},  // kept every second sample, it would sound at 8 kHz
      {96000, 48000, 25000, 23000, false},
      {96000, 48000, 1000, 1000, true},
      {192000, 44100, 30000, 14100, false},
      {16000, 48000, 7000, 9000, false},  // the image of a 7 kHz tone just below the input's Nyquist
      {16000, 48000, 5000, 5000, true},
      {44100, 48000, 15000, 15000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tone << " Hz, " << c.from << " to " << c.to);
    const int frames = static_cast<int>(c.from) / 5;
    const std::vector<std::int16_t> out = wave::Decode(Tone(1, c.from, c.tone, 16000, frames), {c.to, 1});
    ASSERT_EQ(out.size(), static_cast<std::size_t>(frames) * c.to / c.from);
    const std::size_t edge = out.size() / 10;  // the filter's start and end left out
    const double level = Amplitude(out, edge, out.size() - edge, c.heardAt, c.to);
    if (c.passes) {
      EXPECT_NEAR(level, 16000, 160);
    } else {
      EXPECT_LT(level, 16);
    }
  }
}

// A tone in the front pair of a 4- or 6-channel wave plays as loud as in a stereo one; a mix that would
// clip is turned down as a whole, so its loudest sample is full scale and its shape is kept.
TEST(WaveDecoder, MixingToStereoKeepsTheFrontPairAndNeverClips) {
  const std::vector<std::int16_t> two = wave::Decode(Tone(2, 44100, 441, 16000, 4410), kStereo);
  for (const int channels : {3, 4, 6, 8}) {
    SCOPED_TRACE(channels);
    EXPECT_EQ(wave::Decode(Tone(channels, 44100, 441, 16000, 4410), kStereo), two);
  }
  const std::vector<std::int16_t> loud = wave::Decode(Tone(6, 44100, 441, 30000, 4410, 6), kStereo);
  ASSERT_EQ(loud.size(), two.size());
  EXPECT_EQ(*std::max_element(loud.begin(), loud.end()), 32767);
  // Left: front + (centre + surround) at -3 dB = 30000 x 2.414; scaled back to full scale.
  const std::vector<std::int16_t> quiet = wave::Decode(Tone(1, 44100, 441, 30000, 4410), kMono);
  for (std::size_t i = 0; i < quiet.size(); i += 7) {
    EXPECT_NEAR(loud[2 * i], quiet[i] * 32767.0 / 30000, 2) << i;
  }
}

}  // namespace
}  // namespace thump

// The wave decoder: every kind it takes decodes to the samples the file holds, at the rate and
// channels asked for; fields that disagree are refused.
#include "platform/sound/wave_decoder.h"
#include "tests/fuzz/wave_seeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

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

  const std::vector<std::int16_t> doubled = wave::Decode(Plain(1, 1, 22050, 16, ramp), kMono);
  ASSERT_EQ(doubled.size(), 200u);
  EXPECT_EQ(doubled[0], 0);
  EXPECT_EQ(doubled[1], 50);  // halfway between the first two samples
  EXPECT_EQ(doubled[2], 100);
  EXPECT_TRUE(std::is_sorted(doubled.begin(), doubled.end()));

  // Six channels: the front pair keeps its sides, the rest is shared by both.
  Bytes six;
  for (int v : {1000, -1000, 200, 200, 200, 200}) wave_seeds::Put16(six, static_cast<std::uint32_t>(v) & 0xFFFF);
  const std::vector<std::int16_t> stereo = wave::Decode(Plain(1, 6, 44100, 16, six), kStereo);
  EXPECT_EQ(stereo, (std::vector<std::int16_t>{600, -400}));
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
      {"12-bit", with16(kBitsAt, 12)},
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

}  // namespace
}  // namespace thump

// The wave decoder against libsndfile: every form both read gives the same 16-bit samples, at the
// file's own rate and channels, where nothing is mixed or resampled; and the forms the decoder reads
// its own way (valid bits under a wider container, RF64, an MS ADPCM step grown past 32 bits) each
// have their case.
#include "platform/sound/wave_decoder.h"
#include "tests/fuzz/wave_seeds.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace thump {
namespace {

using wave_seeds::Bytes;
using wave_seeds::Kind;
using wave_seeds::Make;

// libsndfile reading from memory.
struct Memory {
  const Bytes* bytes;
  sf_count_t at = 0;
};
sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes->size()); }
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<Memory*>(user);
  const sf_count_t size = Length(user);
  const sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->at + offset : size + offset;
  m->at = std::clamp<sf_count_t>(to, 0, size);
  return m->at;
}
sf_count_t Read(void* out, sf_count_t count, void* user) {
  auto* m = static_cast<Memory*>(user);
  const sf_count_t n = std::min(count, Length(user) - m->at);
  std::memcpy(out, m->bytes->data() + m->at, static_cast<std::size_t>(n));
  m->at += n;
  return n;
}
sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* user) { return static_cast<Memory*>(user)->at; }

// The samples libsndfile reads, interleaved; empty when it refuses the file.
std::vector<std::int16_t> Reference(const Bytes& bytes, int* channels, int* rate) {
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  Memory memory{&bytes};
  SF_INFO info{};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
  if (file == nullptr) return {};
  std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
  sf_count_t got = 0;
  if ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT || (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE) {
    // libsndfile hands floats to 16 bits unscaled; read as they are and scaled to full scale here.
    std::vector<double> values(samples.size());
    got = sf_readf_double(file, values.data(), info.frames);
    for (std::size_t i = 0; i < values.size(); ++i) {
      samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(values[i], -1.0, 1.0) * 32767.0));
    }
  } else {
    got = sf_readf_short(file, samples.data(), info.frames);
  }
  sf_close(file);
  samples.resize(static_cast<std::size_t>(got * info.channels));
  *channels = info.channels;
  *rate = info.samplerate;
  return samples;
}

// `bits` of `wave` rewritten: the valid width under an unchanged container.
Bytes WithBits(Bytes wave, int bits) {
  wave[34] = static_cast<std::uint8_t>(bits);
  return wave;
}

// A plain PCM wave of `container` bytes a sample whose low bits below `bits` are zero.
Bytes Narrow(int bits, int container, int channels) {
  const Kind kind = container == 1 ? Kind::kPcm8 : container == 2 ? Kind::kPcm16 : container == 3 ? Kind::kPcm24 : Kind::kPcm32;
  Bytes wave = Make({kind, channels, 22050, 200, false});
  const std::optional<wave::Header> header = wave::ReadHeader(wave);
  const int padding = container * 8 - bits;
  for (std::size_t at = header->dataOffset; at + container <= header->dataOffset + header->dataBytes; at += container) {
    std::uint32_t v = 0;
    for (int k = 0; k < container; ++k) v |= static_cast<std::uint32_t>(wave[at + k]) << (8 * k);
    v &= ~((1u << padding) - 1);
    for (int k = 0; k < container; ++k) wave[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  return WithBits(wave, bits);
}

// Every kind the seeds hold, mono and stereo, and the narrow widths and RF64: the same samples as libsndfile.
TEST(WaveReference, EveryFormBothReadGivesTheSameSamples) {
  struct Case {
    std::string name;
    Bytes wave;
  };
  std::vector<Case> cases;
  // The MS ADPCM seeds' codes grow the step past 32 bits, where libsndfile wraps: their own case below.
  const Kind kinds[] = {Kind::kPcm8,  Kind::kPcm16, Kind::kPcm24, Kind::kPcm32, Kind::kFloat32,
                        Kind::kFloat64, Kind::kALaw, Kind::kMuLaw, Kind::kIma};
  for (const Kind kind : kinds) {
    const bool adpcm = kind == Kind::kIma || kind == Kind::kMsAdpcm;
    for (const int channels : {1, 2}) {
      for (const bool extensible : {false, true}) {
        if (adpcm && extensible) continue;
        cases.push_back({"kind " + std::to_string(static_cast<int>(kind)) + ", " + std::to_string(channels) + " ch" +
                             (extensible ? ", extensible" : ""),
                         Make({kind, channels, 32000, adpcm ? 3 : 300, extensible})});
      }
    }
  }
  for (const auto& [bits, container] : {std::pair{12, 2}, std::pair{20, 3}, std::pair{17, 3}, std::pair{4, 1},
                                        std::pair{9, 2}, std::pair{31, 4}}) {
    for (const int channels : {1, 2}) {
      cases.push_back({std::to_string(bits) + " bits in " + std::to_string(container) + " bytes, " +
                           std::to_string(channels) + " ch",
                       Narrow(bits, container, channels)});
    }
  }
  for (const int valid : {20, 24}) {
    Bytes extensible = Make({Kind::kPcm32, 2, 48000, 300, true});
    extensible[20 + 18] = static_cast<std::uint8_t>(valid);  // the valid bits under 32-bit containers
    cases.push_back({std::to_string(valid) + " valid bits of 32, extensible", extensible});
  }
  // MS ADPCM whose codes keep the step within 32 bits, where libsndfile's arithmetic does not wrap.
  for (const int channels : {1, 2}) {
    Bytes ms = Make({Kind::kMsAdpcm, channels, 22050, 3, false});
    const std::optional<wave::Header> header = wave::ReadHeader(ms);
    const std::uint8_t codes[] = {0x12, 0x3F, 0xE1, 0x40, 0x0C, 0x21, 0xF3, 0x11, 0x10, 0xD2};
    for (std::size_t block = 0; block * header->blockAlign < header->dataBytes; ++block) {
      const std::size_t at = header->dataOffset + block * header->blockAlign;
      for (int c = 0; c < channels; ++c) {
        ms[at + c] = static_cast<std::uint8_t>((block + c) % 7);  // each predictor in turn
        ms[at + channels + 2 * c] = 40;                          // the starting step
        ms[at + channels + 2 * c + 1] = 0;
      }
      for (std::size_t i = at + 7 * channels; i < std::min<std::size_t>(at + header->blockAlign, ms.size()); ++i) {
        ms[i] = codes[i % std::size(codes)];
      }
    }
    cases.push_back({"MS ADPCM, " + std::to_string(channels) + " ch", ms});
  }
  cases.push_back({"RF64, 16-bit stereo", wave_seeds::Rf64(Make({Kind::kPcm16, 2, 48000, 500, false}))});
  cases.push_back({"RF64, 24-bit mono", wave_seeds::Rf64(Make({Kind::kPcm24, 1, 44100, 500, false}))});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int channels = 0, rate = 0;
    const std::vector<std::int16_t> expected = Reference(c.wave, &channels, &rate);
    ASSERT_FALSE(expected.empty()) << "libsndfile refuses it";
    const std::vector<std::int16_t> got = wave::Decode(c.wave, {rate, channels});
    ASSERT_EQ(got.size(), expected.size());
    const auto differ = std::mismatch(got.begin(), got.end(), expected.begin());
    EXPECT_TRUE(differ.first == got.end()) << "sample " << (differ.first - got.begin()) << ": " << *differ.first
                                           << " instead of " << *differ.second;
  }
}

}  // namespace
}  // namespace thump

#include "file_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace thump::assets {
namespace {

const QString kDir = QStringLiteral(THUMPALOO_RUNTIME_DIR);

struct Clip {
  std::vector<double> x;
  int rate = 0;
};

Clip Load(const char* name) {
  const auto wave = testing::ParseWave(testing::ReadFile(kDir + '/' + QLatin1String(name)));
  Clip clip;
  if (!wave) return clip;
  clip.rate = wave->sampleRate;
  for (std::int16_t s : wave->samples) clip.x.push_back(s / 32768.0);
  return clip;
}

// The span where the sound is within 20 dB of its loudest, measured on 10 ms blocks.
std::pair<size_t, size_t> LoudSpan(const Clip& c) {
  const size_t block = static_cast<size_t>(c.rate / 100);
  std::vector<double> rms;
  for (size_t i = 0; i + block <= c.x.size(); i += block) {
    double sum = 0;
    for (size_t j = i; j < i + block; ++j) sum += c.x[j] * c.x[j];
    rms.push_back(std::sqrt(sum / block));
  }
  const double top = *std::max_element(rms.begin(), rms.end());
  size_t first = 0;
  while (rms[first] < top / 10) ++first;
  size_t last = rms.size() - 1;
  while (rms[last] < top / 10) --last;
  return {first * block, (last + 1) * block};
}

// Pitch by autocorrelation over a window centred at `at`, searched from 150 Hz to 2.5 kHz.
double Pitch(const Clip& c, size_t at) {
  const size_t n = 1024;
  const size_t start = at > n / 2 ? at - n / 2 : 0;
  const auto minLag = static_cast<size_t>(c.rate / 2500);
  const auto maxLag = static_cast<size_t>(c.rate / 150);
  std::vector<double> score;
  for (size_t lag = minLag; lag <= maxLag; ++lag) {
    double r = 0, e1 = 0, e2 = 0;
    for (size_t i = start; i < start + n && i + lag < c.x.size(); ++i) {
      r += c.x[i] * c.x[i + lag];
      e1 += c.x[i] * c.x[i];
      e2 += c.x[i + lag] * c.x[i + lag];
    }
    score.push_back(r / std::sqrt(e1 * e2 + 1e-12));
  }
  // The shortest lag that nearly matches the best one: multiples of the period match too.
  const double best = *std::max_element(score.begin(), score.end());
  size_t k = 0;
  while (score[k] < 0.9 * best || (k + 1 < score.size() && score[k + 1] > score[k])) ++k;
  return static_cast<double>(c.rate) / static_cast<double>(minLag + k);
}

// Share of a window's energy (up to 8 kHz) that lies away from its strongest frequency.
double EnergyAwayFromPeak(const Clip& c, size_t at) {
  const size_t n = 2048;
  const size_t start = at > n / 2 ? at - n / 2 : 0;
  std::vector<double> power;
  const double step = static_cast<double>(c.rate) / n;
  for (double f = 0; f < 8000; f += step) {
    double re = 0, im = 0;
    for (size_t i = 0; i < n && start + i < c.x.size(); ++i) {
      const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
      const double a = 2 * std::numbers::pi * f * i / c.rate;
      re += w * c.x[start + i] * std::cos(a);
      im -= w * c.x[start + i] * std::sin(a);
    }
    power.push_back(re * re + im * im);
  }
  const auto peak = static_cast<size_t>(std::max_element(power.begin(), power.end()) - power.begin());
  double total = 0, nearPeak = 0;
  for (size_t k = 0; k < power.size(); ++k) {
    total += power[k];
    if (k + 5 >= peak && k <= peak + 5) nearPeak += power[k];
  }
  return 1 - nearPeak / total;
}

const char* const kCalls[] = {"dog1.wav", "dog2.wav", "dog3.wav", "dog4.wav"};
const char* const kCries[] = {"deaddog.wav", "deaddoga.WAV", "deaddogb.WAV", "deaddogc.WAV"};

// A call or a cry is a voice, rich in harmonics, not a beep: much of its energy lies off its strongest tone.
TEST(Sounds, CallsAndCriesAreVoicesNotBeeps) {
  std::vector<const char*> voices(std::begin(kCalls), std::end(kCalls));
  voices.insert(voices.end(), std::begin(kCries), std::end(kCries));
  for (const char* name : voices) {
    SCOPED_TRACE(name);
    const Clip clip = Load(name);
    ASSERT_FALSE(clip.x.empty());
    const auto [from, to] = LoudSpan(clip);
    EXPECT_GT(EnergyAwayFromPeak(clip, from + (to - from) / 3), 0.2) << "a sine would put nearly all of it at the peak";
  }
}

// A hurt mole's cry falls in pitch, the way a yelp does.
TEST(Sounds, CriesFallInPitch) {
  for (const char* name : kCries) {
    SCOPED_TRACE(name);
    const Clip clip = Load(name);
    ASSERT_FALSE(clip.x.empty());
    const auto [from, to] = LoudSpan(clip);
    const double early = Pitch(clip, from + (to - from) / 5);
    const double late = Pitch(clip, from + (to - from) * 4 / 5);
    EXPECT_LT(late, early * 0.9) << early << " Hz then " << late << " Hz";
    EXPECT_GT(early, 400) << "a small animal's voice";
  }
}

// The calls are in a small animal's voice range, and no two share the same pitch.
TEST(Sounds, CallsAreDistinctSmallBarks) {
  std::vector<double> pitches;
  for (const char* name : kCalls) {
    SCOPED_TRACE(name);
    const Clip clip = Load(name);
    ASSERT_FALSE(clip.x.empty());
    const auto [from, to] = LoudSpan(clip);
    const double pitch = Pitch(clip, from + (to - from) / 4);
    EXPECT_GT(pitch, 180);
    EXPECT_LT(pitch, 1600);
    pitches.push_back(pitch);
    const double seconds = static_cast<double>(to - from) / clip.rate;
    EXPECT_LT(seconds, 0.6) << "short";
  }
  for (size_t i = 0; i < pitches.size(); ++i)
    for (size_t j = i + 1; j < pitches.size(); ++j) EXPECT_GT(std::abs(pitches[i] - pitches[j]), 8.0) << i << ", " << j;
}

}  // namespace
}  // namespace thump::assets

#include "assets/gen/sounds.h"

#include "assets/gen/noise.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace thump::assetgen {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDt = 1.0 / kSampleRate;

std::size_t Length(double seconds) { return static_cast<std::size_t>(std::lround(seconds * kSampleRate)); }

// A buffer of doubles that sounds are mixed into before they are finished.
using Buffer = std::vector<double>;

double Decay(double t, double tau) { return t < 0 ? 0 : std::exp(-t / tau); }
double Attack(double t, double rise) { return t <= 0 ? 0 : t >= rise ? 1 : t / rise; }

// Phase-accumulating oscillator with a frequency that follows `freq(t)`.
class Oscillator {
 public:
  double Sine(double hz) { return std::sin(Advance(hz)); }
  // A sawtooth built from its harmonics below 16 kHz, so it does not alias.
  double Saw(double hz) {
    const double phase = Advance(hz);
    double sum = 0;
    for (int k = 1; k * hz < 16000 && k < 60; ++k) sum += std::sin(k * phase) / k;
    return sum * 0.6;
  }

 private:
  double Advance(double hz) {
    const double now = phase_;
    phase_ = std::fmod(phase_ + kTwoPi * hz * kDt, kTwoPi);
    return now;
  }
  double phase_ = 0;
};

// The filters of a cookbook biquad.
class Biquad {
 public:
  static Biquad BandPass(double hz, double q) {
    const double w = kTwoPi * hz / kSampleRate;
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    return Biquad(alpha / a0, 0, -alpha / a0, -2 * std::cos(w) / a0, (1 - alpha) / a0);
  }
  static Biquad LowPass(double hz, double q) {
    const double w = kTwoPi * hz / kSampleRate;
    const double alpha = std::sin(w) / (2 * q);
    const double c = std::cos(w);
    const double a0 = 1 + alpha;
    return Biquad((1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0);
  }
  static Biquad HighPass(double hz, double q) {
    const double w = kTwoPi * hz / kSampleRate;
    const double alpha = std::sin(w) / (2 * q);
    const double c = std::cos(w);
    const double a0 = 1 + alpha;
    return Biquad((1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0);
  }
  double operator()(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  Biquad(double b0, double b1, double b2, double a1, double a2) : b0_(b0), b1_(b1), b2_(b2), a1_(a1), a2_(a2) {}
  double b0_, b1_, b2_, a1_, a2_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Adds `voice(t)` into `out` from `start` seconds on, for `seconds`.
void Mix(Buffer& out, double start, double seconds, const std::function<double(double)>& voice) {
  const std::size_t from = Length(start);
  const std::size_t to = from + Length(seconds);
  if (out.size() < to) out.resize(to, 0.0);
  for (std::size_t i = from; i < to; ++i) out[i] += voice(static_cast<double>(i - from) * kDt);
}

// Removes any offset, fades both ends so playback starts and stops without a click,
// and scales the loudest sample to `peak`.
Samples Finish(Buffer in, double peak) {
  Biquad dcBlock = Biquad::HighPass(30, 0.7);
  for (double& v : in) v = dcBlock(v);
  const std::size_t fadeIn = std::min(in.size(), Length(0.002));
  const std::size_t fadeOut = std::min(in.size(), Length(0.02));
  for (std::size_t i = 0; i < fadeIn; ++i) in[i] *= static_cast<double>(i) / static_cast<double>(fadeIn);
  for (std::size_t i = 0; i < fadeOut; ++i) in[in.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(fadeOut);
  double loudest = 0;
  for (const double v : in) loudest = std::max(loudest, std::abs(v));
  Samples out(in.size());
  const double gain = loudest > 0 ? peak / loudest : 0;
  std::transform(in.begin(), in.end(), out.begin(), [gain](double v) { return static_cast<float>(v * gain); });
  return out;
}

// A vowel-like tone: a sawtooth through two formant filters.
std::function<double(double)> Voice(std::function<double(double)> pitch, std::function<double(double)> envelope,
                                    double formant1, double formant2) {
  return [pitch = std::move(pitch), envelope = std::move(envelope), osc = Oscillator(),
          f1 = Biquad::BandPass(formant1, 4), f2 = Biquad::BandPass(formant2, 6)](double t) mutable {
    const double source = osc.Saw(pitch(t));
    return envelope(t) * (f1(source) * 1.6 + f2(source) * 1.0 + source * 0.08);
  };
}

std::function<double(double)> NoiseBurst(std::uint64_t seed, Biquad filter, double tau) {
  return [rng = Rng(seed), filter, tau](double t) mutable { return filter(rng.Signed()) * Decay(t, tau); };
}

// A short knock of wood or a skull: two inharmonic partials and a click.
std::function<double(double)> Bonk(double hz, double tau) {
  return [hz, tau, a = Oscillator(), b = Oscillator(), c = Oscillator()](double t) mutable {
    const double drop = 1 + 0.5 * Decay(t, 0.01);
    return Decay(t, tau) * (a.Sine(hz * drop) + 0.45 * b.Sine(hz * 2.63 * drop)) + 0.6 * c.Sine(hz * 5.4) * Decay(t, 0.003);
  };
}

}  // namespace

Samples ButtonShot() {
  Buffer out;
  Mix(out, 0, 0.006, NoiseBurst(1, Biquad::HighPass(2500, 0.7), 0.002));
  Mix(out, 0, 0.2, NoiseBurst(2, Biquad::BandPass(1100, 0.9), 0.03));
  Mix(out, 0, 0.3, [osc = Oscillator()](double t) mutable {
    return 1.1 * Decay(t, 0.07) * osc.Sine(52 + 120 * Decay(t, 0.018));
  });
  Mix(out, 0.004, 0.4, NoiseBurst(3, Biquad::LowPass(700, 0.7), 0.12));
  return Finish(std::move(out), 0.89);
}

Samples MissShot() {
  Buffer out;
  Mix(out, 0, 0.01, NoiseBurst(4, Biquad::HighPass(3000, 0.7), 0.003));
  // A ricochet: a bright whine that bends down.
  Mix(out, 0.006, 0.34, [osc = Oscillator(), wobble = Oscillator()](double t) mutable {
    const double hz = 700 + 2300 * Decay(t, 0.22) + 40 * wobble.Sine(23);
    return Attack(t, 0.004) * Decay(t, 0.12) * osc.Sine(hz) * 0.7;
  });
  return Finish(std::move(out), 0.6);
}

Samples MoleCall(int variant) {
  Buffer out;
  switch (variant) {
    case 1:  // two quick rising squeaks
      for (int i = 0; i < 2; ++i) {
        Mix(out, i * 0.12, 0.09, [osc = Oscillator(), i](double t) mutable {
          const double window = std::sin(std::numbers::pi * t / 0.09);
          return window * window * osc.Sine(1300 + i * 150 + 900 * t / 0.09);
        });
      }
      break;
    case 2:  // a springy boing upward
      Mix(out, 0, 0.24, [osc = Oscillator(), vib = Oscillator(), over = Oscillator()](double t) mutable {
        const double hz = 260 * std::pow(3.4, t / 0.24) * (1 + 0.04 * vib.Sine(18));
        return Attack(t, 0.005) * Decay(t, 0.12) * (osc.Sine(hz) + 0.3 * over.Sine(3 * hz));
      });
      break;
    case 3:  // a little yip and its smaller echo
      Mix(out, 0, 0.12, Voice([](double t) { return 720 - 1600 * t; },
                              [](double t) { return Attack(t, 0.008) * Decay(t, 0.05); }, 900, 1700));
      Mix(out, 0.15, 0.1, Voice([](double t) { return 600 - 1400 * t; },
                                [](double t) { return 0.5 * Attack(t, 0.008) * Decay(t, 0.04); }, 850, 1600));
      break;
    default:  // a chirping trill
      for (int i = 0; i < 4; ++i) {
        Mix(out, i * 0.055, 0.036, [osc = Oscillator(), i](double t) mutable {
          const double window = std::sin(std::numbers::pi * t / 0.036);
          return window * osc.Sine(i % 2 == 0 ? 1800 : 2150) * (1 - 0.12 * i);
        });
      }
      break;
  }
  return Finish(std::move(out), 0.7);
}

Samples MoleCry(int variant) {
  Buffer out;
  switch (variant) {
    case 1:  // a knock on the head and a squeak going down
      Mix(out, 0, 0.15, Bonk(520, 0.04));
      Mix(out, 0.07, 0.28, [osc = Oscillator()](double t) mutable {
        return 0.7 * Attack(t, 0.01) * Decay(t, 0.1) * osc.Sine(600 + 1200 * Decay(t, 0.09));
      });
      break;
    case 2:  // a thwack, then a dizzy warble
      Mix(out, 0, 0.08, NoiseBurst(5, Biquad::BandPass(2000, 1.2), 0.015));
      Mix(out, 0.03, 0.45, [osc = Oscillator(), vib = Oscillator()](double t) mutable {
        return 0.6 * Attack(t, 0.02) * Decay(t, 0.16) * osc.Sine(700 * (1 + 0.15 * vib.Sine(9)));
      });
      break;
    case 3:  // a spring's boing and a groan
      Mix(out, 0, 0.3, [osc = Oscillator(), vib = Oscillator()](double t) mutable {
        return 0.8 * Decay(t, 0.09) * osc.Sine(190 * (1 + 0.3 * Decay(t, 0.12) * vib.Sine(14)));
      });
      Mix(out, 0.1, 0.42, Voice([](double t) { return 230 - 190 * t; },
                                [](double t) { return Attack(t, 0.03) * Decay(t, 0.2); }, 520, 880));
      break;
    default:  // a splat and a yelp
      Mix(out, 0, 0.12, NoiseBurst(6, Biquad::LowPass(900, 0.8), 0.03));
      Mix(out, 0.04, 0.32, Voice([](double t) { return 380 + 570 * Decay(t, 0.1); },
                                 [](double t) { return Attack(t, 0.01) * Decay(t, 0.12); }, 320, 2300));
      break;
  }
  return Finish(std::move(out), 0.85);
}

}  // namespace thump::assetgen

/*
 * Synthesises the game's sounds from formulas and seeded noise and returns them as 16-bit samples.
 * Shot, Ricochet, Bark and Yelp build raw signals of doubles; the last two describe a Voice and
 * let Sing render it. Sequence or Lead then places the parts in time, and Finish cleans the ends,
 * sets the peak level and converts to integers. Calls and cries take the route through Voiced,
 * which adds reflections before Finish. Noise sources, filters and phases are local to each
 * function, so no sound depends on which was made before it.
 */
#include "sounds.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>

namespace thump::assets {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRate = kSampleRate;

using Signal = std::vector<double>;

// The length is cut down to whole samples: 0.5 s gives 22050.
Signal Silence(double seconds) { return Signal(static_cast<size_t>(seconds * kRate), 0.0); }

// Fixed seeds: the same sound on every build.
class Noise {
 public:
  explicit Noise(unsigned seed) : engine_(seed) {}
  // Keeps the top 24 of 32 bits; dividing by 2^23 and subtracting 1 maps them to -1 up to just
  // under 1. The engine's raw output is fixed by the standard, while the library's distributions
  // may differ between implementations.
  double Next() { return static_cast<double>(engine_() >> 8) / 8388608.0 - 1.0; }

 private:
  std::mt19937 engine_;
};

// Second-order sections after the well-known audio-EQ cookbook formulas.
class Biquad {
 public:
  static Biquad LowPass(double f, double q) { return Make(f, q, 0); }
  static Biquad HighPass(double f, double q) { return Make(f, q, 1); }
  static Biquad BandPass(double f, double q) { return Make(f, q, 2); }

  // The filter remembers two past inputs and outputs, so one instance must serve one stream only.
  // The older value is shifted before the newer is overwritten.
  double Step(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }
  void Run(Signal& s) {
    for (double& v : s) v = Step(v);
  }

 private:
  // Dividing all coefficients by a0 here spares Step that division. The frequency must stay below
  // half of kRate, and q must be above zero.
  static Biquad Make(double f, double q, int kind) {
    const double w = 2 * kPi * f / kRate;
    const double alpha = std::sin(w) / (2 * q);
    const double c = std::cos(w);
    double b0, b1, b2;
    if (kind == 0) {
      b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2;
    } else if (kind == 1) {
      b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2;
    } else {
      b0 = alpha, b1 = 0, b2 = -alpha;
    }
    const double a0 = 1 + alpha;
    Biquad f2;
    f2.b0_ = b0 / a0, f2.b1_ = b1 / a0, f2.b2_ = b2 / a0;
    f2.a1_ = -2 * c / a0, f2.a2_ = (1 - alpha) / a0;
    return f2;
  }
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Adds to what is there and lengthens `into` when the part runs past its end. Callers that need a
// fixed length must cut it back afterwards.
void MixInto(Signal& into, const Signal& what, double atSeconds, double gain = 1.0) {
  const auto start = static_cast<size_t>(atSeconds * kRate);
  if (into.size() < start + what.size()) into.resize(start + what.size(), 0.0);
  for (size_t i = 0; i < what.size(); ++i) into[start + i] += gain * what[i];
}

// Attack then exponential decay, in seconds.
double Strike(double t, double attack, double decay) {
  if (t < 0) return 0;
  if (t < attack) return std::sin(0.5 * kPi * t / attack);
  return std::exp(-(t - attack) / decay);
}

// A smooth hump that starts and ends at zero: a syllable's loudness.
double Syllable(double t, double length, double attack, double release) {
  if (t < 0 || t > length) return 0;
  const double up = t < attack ? std::sin(0.5 * kPi * t / attack) : 1.0;
  const double down = t > length - release ? std::sin(0.5 * kPi * (length - t) / release) : 1.0;
  return up * down;
}

struct Formant {
  double freq;
  double width;
  double gain;
};

// A voiced sound: harmonics of a gliding pitch, weighted by formant resonances (a vocal tract),
// plus breath noise through the same formants.
struct Voice {
  double length = 0.3;
  // Sing calls pitch and loudness for each sample without checking, so both must be set.
  std::function<double(double)> pitch;     // Hz at time t
  std::function<double(double)> loudness;  // 0..1 at time t
  // Start and end are blended by index, so both lists need the same number of formants in matching
  // order.
  std::vector<Formant> formantsStart;
  std::vector<Formant> formantsEnd;
  // May be left empty, as Yelp does; the blend then runs evenly from start to end over the length.
  std::function<double(double)> mouth;  // 0 = formantsStart, 1 = formantsEnd, at time t
  double brightness = 6000;             // low-pass corner of the whole voice
  double breath = 0.1;
  // Harmonic k is scaled by tilt to the power k - 1, so at 0.9 the tenth keeps about 0.39.
  double tilt = 0.9;  // per-harmonic fall-off of the source
  // At 0 the growl is off; at 0.45 the voice dips to 0.55 of its level in each trough.
  double roughness = 0;  // subharmonic growl
  unsigned seed = 1;
};

// Sums one resonance curve per formant. A formant at 900 Hz, 450 wide with gain 1, adds 1 at its
// centre and 0.5 at 1125 Hz, half a width away. The base of 0.06 keeps harmonics between formants
// from vanishing.
double FormantGain(const std::vector<Formant>& a, const std::vector<Formant>& b, double mix, double f) {
  double g = 0.06;
  for (size_t i = 0; i < a.size(); ++i) {
    const double freq = a[i].freq + (b[i].freq - a[i].freq) * mix;
    const double width = a[i].width + (b[i].width - a[i].width) * mix;
    const double gain = a[i].gain + (b[i].gain - a[i].gain) * mix;
    const double d = (f - freq) / (0.5 * width);
    g += gain / (1 + d * d);
  }
  return g;
}

Signal Sing(const Voice& v) {
  Signal out = Silence(v.length);
  constexpr int kHarmonics = 48;
  // Phases are accumulated sample by sample so that a gliding pitch stays continuous; computing
  // them from t and the current frequency would make them jump. Slot 0 is unused, so that the
  // index is the harmonic number.
  std::vector<double> phase(kHarmonics + 1, 0.0);
  double subPhase = 0;
  Noise noise(v.seed);
  std::vector<Biquad> breathFilters;
  // The breath filters stay at the starting formants; only the harmonics follow the mouth. A
  // formant at 900 Hz, 450 wide, gives a q of 3.
  for (const Formant& f : v.formantsStart) breathFilters.push_back(Biquad::BandPass(f.freq, 1.5 * f.freq / f.width));
  Biquad breathLow = Biquad::LowPass(4000, 0.7);
  Biquad low1 = Biquad::LowPass(v.brightness, 0.6);
  Biquad low2 = Biquad::LowPass(v.brightness * 1.3, 0.9);
  double jitter = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double mix = v.mouth ? v.mouth(t) : t / v.length;
    // Heavily smoothed noise makes a slow drift that keeps the pitch from sounding mechanical.
    // Jitter and breath draw from the same generator, so an added or removed draw changes the
    // whole sound.
    jitter = 0.995 * jitter + 0.005 * noise.Next();
    const double f0 = v.pitch(t) * (1 + 0.6 * jitter);
    double sample = 0;
    for (int k = 1; k <= kHarmonics; ++k) {
      const double f = f0 * k;
      // Harmonics near half the sample rate would fold back as false tones. The limit is 19845 Hz,
      // so all 48 are used only while the pitch is at or below about 413 Hz.
      if (f > 0.45 * kRate) break;
      phase[k] += 2 * kPi * f / kRate;
      if (phase[k] > 2 * kPi) phase[k] -= 2 * kPi;
      sample += std::pow(v.tilt, k - 1) * FormantGain(v.formantsStart, v.formantsEnd, mix, f) * std::sin(phase[k]);
    }
    if (v.roughness > 0) {
      // Running at half the pitch, the dip comes once every two periods, which is heard as a
      // growl.
      subPhase += 2 * kPi * f0 * 0.5 / kRate;
      sample *= 1 - v.roughness * 0.5 * (1 + std::sin(subPhase));
    }
    const double n = noise.Next();
    double breath = 0;
    for (size_t k = 0; k < breathFilters.size(); ++k) breath += v.formantsStart[k].gain * breathFilters[k].Step(n);
    breath = breathLow.Step(breath);
    out[i] = low2.Step(low1.Step(v.loudness(t) * (sample + v.breath * 6 * breath)));
  }
  return out;
}

// A call's pitch: up a quarter sine from start to peak at peakAt, then a geometric glide down to end, paced
// by the share of the rest of the call gone by, to the power `bend`.
double RiseAndFall(double t, double length, double peakAt, double start, double peak, double end, double bend) {
  if (t < peakAt) return start + (peak - start) * std::sin(0.5 * kPi * t / peakAt);
  const double u = (t - peakAt) / (length - peakAt);
  return peak * std::pow(end / peak, std::pow(u, bend));
}

// f1 scales all the formants together: at 900 the lowest one opens from 495 to 900 Hz.
Signal Bark(double length, double f0Start, double f0Peak, double f0End, double f1, unsigned seed,
            double roughness = 0.15) {
  Voice v;
  v.length = length;
  v.pitch = [=](double t) { return RiseAndFall(t, length, 0.22 * length, f0Start, f0Peak, f0End, 0.7); };
  // A hard onset, a short open vowel, then the jaw snaps shut.
  v.loudness = [=](double t) {
    // The middle factor starts at 1.25 and settles to 0.75, which gives the onset its edge.
    return Syllable(t, length, 0.008, 0.55 * length) * (0.75 + 0.5 * std::exp(-t / 0.025)) *
           std::exp(-t / (0.6 * length));
  };
  // Zero at both ends and 1 in the middle, so the mouth opens and closes again. The clamp keeps
  // the sine from going negative, where a fractional power would give NaN.
  v.mouth = [=](double t) { return std::pow(std::sin(kPi * std::clamp(t / length, 0.0, 1.0)), 0.6); };
  // Closed "u" opening to "a" and back: "arf".
  v.formantsStart = {{f1 * 0.55, 250, 0.8}, {f1 * 1.2, 350, 0.5}, {f1 * 2.8, 600, 0.2}};
  v.formantsEnd = {{f1, 320, 1.0}, {f1 * 1.8, 420, 0.75}, {f1 * 3.2, 650, 0.35}};
  v.breath = 0.3;
  v.tilt = 0.88;
  v.roughness = roughness;
  v.brightness = 5500;
  v.seed = seed;
  Signal s = Sing(v);
  // The burst of breath that opens a bark.
  Noise noise(seed + 100);
  Biquad band = Biquad::BandPass(f1 * 1.6, 1.5);
  Biquad soften = Biquad::LowPass(4500, 0.7);
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    s[i] += 2.0 * soften.Step(band.Step(noise.Next())) * Strike(t, 0.002, 0.015);
  }
  return s;
}

Signal Yelp(double length, double f0Start, double f0Peak, double f0End, double vibrato, unsigned seed,
            double breath = 0.12) {
  Voice v;
  v.length = length;
  v.pitch = [=](double t) {
    const double f = RiseAndFall(t, length, 0.15 * length, f0Start, f0Peak, f0End, 0.8);
    // The vibrato swings 9 times a second and grows in over the first 0.1 s, so the onset stays
    // steady. A depth of 0.02 moves the pitch by 2 percent either way.
    return f * (1 + vibrato * std::sin(2 * kPi * 9 * t) * std::min(1.0, t / 0.1));
  };
  v.loudness = [=](double t) { return Syllable(t, length, 0.012, 0.6 * length) * std::exp(-t / (0.9 * length)); };
  // "ai" sliding to "ee": the shape of a cry.
  v.formantsStart = {{900, 450, 1.0}, {1700, 500, 0.8}, {2900, 700, 0.5}};
  v.formantsEnd = {{550, 400, 0.8}, {2300, 500, 0.9}, {3200, 700, 0.55}};
  v.breath = breath;
  v.tilt = 0.9;
  v.brightness = 7000;
  v.seed = seed;
  return Sing(v);
}

Signal Shot(unsigned seed, double crackCutoff, double tailLength, double brightness) {
  Signal s = Silence(tailLength);
  Noise noise(seed);
  Biquad crackFilter = Biquad::LowPass(crackCutoff, 0.7);
  Biquad boomFilter = Biquad::LowPass(700, 0.9);
  Biquad tailLow = Biquad::LowPass(2400 * brightness, 0.7);
  Biquad tailHigh = Biquad::HighPass(180, 0.7);
  double thumpPhase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Crack, boom and tail filter the same noise value, so they sound like layers of one event.
    const double n = noise.Next();
    const double crack = crackFilter.Step(n) * Strike(t, 0.0004, 0.006);
    const double boom = boomFilter.Step(n) * Strike(t, 0.002, 0.045) * 2.2;
    // The thump's pitch drops from 120 Hz towards 50 Hz.
    thumpPhase += 2 * kPi * (50 + 70 * std::exp(-t / 0.03)) / kRate;
    const double thump = std::sin(thumpPhase) * Strike(t, 0.002, 0.05) * 0.55;
    // The tail starts 4 ms late, but its filters already run during the wait and have settled when
    // it becomes audible.
    const double tail = tailHigh.Step(tailLow.Step(n)) * Strike(t - 0.004, 0.01, 0.12 * tailLength) * 0.35;
    s[i] = 1.4 * crack + boom + thump + tail;
  }
  // Slap echoes from far walls.
  const Signal dry = s;
  const double delays[] = {0.071, 0.123, 0.187};
  const double gains[] = {0.22, 0.14, 0.08};
  for (int e = 0; e < 3; ++e) {
    Signal echo = dry;
    Biquad dull = Biquad::LowPass(1800 * brightness, 0.7);
    dull.Run(echo);
    MixInto(s, echo, delays[e], gains[e]);
  }
  // The last echo lengthened the signal by 187 ms; cut it back to the length asked for.
  s.resize(static_cast<size_t>(tailLength * kRate));
  return s;
}

Signal Ricochet(unsigned seed, double gain) {
  Signal s = Silence(0.55);
  Noise noise(seed);
  Biquad hiss = Biquad::BandPass(2600, 3);
  Biquad hiss2 = Biquad::BandPass(2600, 3);
  double phase = 0;
  double wobble = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The whine falls from 3100 Hz towards 900 Hz.
    const double f = 900 + 2200 * std::exp(-t / 0.16);
    wobble += 2 * kPi * 23 / kRate;
    phase += 2 * kPi * f * (1 + 0.012 * std::sin(wobble)) / kRate;
    // The overtones use multiples of one phase, so they stay locked to the wobbling fundamental.
    const double tone = std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase);
    const double env = Syllable(t, 0.55, 0.03, 0.5) * std::exp(-t / 0.22);
    s[i] = gain * env * (0.6 * tone + 0.9 * hiss2.Step(hiss.Step(noise.Next())));
  }
  return s;
}

// A few soft early reflections, so a voice sounds as if it were in the field and not in a box.
Signal InTheOpen(Signal s) {
  const Signal dry = s;
  const double delays[] = {0.011, 0.019, 0.029, 0.043};
  const double gains[] = {0.22, 0.16, 0.11, 0.07};
  for (int i = 0; i < 4; ++i) {
    Signal echo = dry;
    Biquad soft = Biquad::LowPass(3200 - 500 * i, 0.7);
    soft.Run(echo);
    MixInto(s, echo, delays[i], gains[i]);
  }
  return s;
}

// The signal must last at least 30 ms, since the fades index it without checking its length.
std::vector<std::int16_t> Finish(Signal s, double peakDb) {
  // No DC: a gentle high-pass, then the mean removed.
  Biquad dc = Biquad::HighPass(30, 0.7);
  dc.Run(s);
  // The mean goes before the fades; subtracting it afterwards would lift the faded ends off zero
  // again.
  double mean = 0;
  for (double v : s) mean += v;
  mean /= static_cast<double>(s.size());
  for (double& v : s) v -= mean;
  // Fade in and out so neither end clicks.
  const auto fadeIn = static_cast<size_t>(0.002 * kRate);
  const auto fadeOut = static_cast<size_t>(0.03 * kRate);
  for (size_t i = 0; i < fadeIn; ++i) s[i] *= std::pow(std::sin(0.5 * kPi * static_cast<double>(i) / fadeIn), 2);
  for (size_t i = 0; i < fadeOut; ++i)
    s[s.size() - 1 - i] *= std::pow(std::sin(0.5 * kPi * static_cast<double>(i) / fadeOut), 2);
  double peak = 0;
  for (double v : s) peak = std::max(peak, std::abs(v));
  // The peak is measured after filtering and fading, so the result meets the requested level: -3
  // dB puts it at about 23197. A silent signal gets gain 0 instead of a division by zero.
  const double gain = peak > 0 ? std::pow(10.0, peakDb / 20) * 32767.0 / peak : 0;
  std::vector<std::int16_t> out(s.size());
  for (size_t i = 0; i < s.size(); ++i)
    out[i] = static_cast<std::int16_t>(std::lround(std::clamp(s[i] * gain, -32767.0, 32767.0)));
  return out;
}

// Used with 4 ms, this puts the 2 ms fade-in of Finish into the silence, so the shot's attack is
// not softened.
Signal Lead(double seconds, Signal s) {
  Signal out = Silence(seconds);
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

// Each part's time counts from the start of the whole, and overlapping parts add up. Whatever runs
// past `total` is cut off.
Signal Sequence(std::initializer_list<std::pair<double, Signal>> parts, double total) {
  Signal out = Silence(total);
  for (const auto& [at, part] : parts) MixInto(out, part, at);
  out.resize(static_cast<size_t>(total * kRate));
  return out;
}

std::vector<std::int16_t> Voiced(std::initializer_list<std::pair<double, Signal>> parts, double total) {
  return Finish(InTheOpen(Sequence(parts, total)), -3.0);
}

}  // namespace

std::vector<Sound> MakeSounds() {
  std::vector<Sound> sounds;
  // The buttons' shot: a bright crack, a thump and a ringing tail.
  sounds.push_back({Asset::ButtonShot, Finish(Lead(0.004, Shot(11, 9000, 0.65, 1.0)), -1.5)});
  // The miss: a muffled shot and the bullet whining off a stone.
  {
    // The gain of 0.6 sets the whine against the shot only; Finish decides the level of the two
    // together.
    Signal s = Sequence({{0.004, Shot(12, 2500, 0.5, 0.6)}, {0.06, Ricochet(13, 0.6)}}, 0.78);
    sounds.push_back({Asset::MissShot, Finish(s, -2.0)});
  }
  // The mole's calls: four small barks.
  sounds.push_back({Asset::Call1, Voiced({{0.01, Bark(0.20, 420, 720, 330, 900, 21)}}, 0.34)});
  // The first bark ends at 0.16 s and the second starts at 0.24 s, leaving a gap of 80 ms.
  sounds.push_back({Asset::Call2, Voiced({{0.01, Bark(0.15, 460, 700, 380, 950, 22)},  //
                                        {0.24, Bark(0.19, 520, 800, 400, 1000, 23)}},
                                       0.56)});
  sounds.push_back({Asset::Call3, Voiced({{0.01, Bark(0.09, 700, 1000, 820, 1300, 24, 0.0)},
                                        {0.15, Bark(0.09, 720, 1050, 860, 1350, 25, 0.0)},
                                        {0.29, Bark(0.12, 760, 1150, 800, 1400, 26, 0.0)}},
                                       0.56)});
  // The lowest pitch, the lowest formants and the strongest growl of the four calls.
  sounds.push_back({Asset::Call4, Voiced({{0.01, Bark(0.28, 240, 420, 190, 650, 27, 0.45)}}, 0.46)});
  // The mole's cries when hit: four yelps.
  sounds.push_back({Asset::Cry, Voiced({{0.01, Yelp(0.48, 900, 1300, 480, 0.02, 31)}}, 0.6)});
  sounds.push_back({Asset::CryA, Voiced({{0.01, Yelp(0.16, 1000, 1400, 900, 0.0, 32)},
                                            {0.2, Yelp(0.38, 1100, 1500, 560, 0.025, 33)}},
                                           0.7)});
  sounds.push_back({Asset::CryB, Voiced({{0.01, Yelp(0.78, 820, 1000, 330, 0.045, 34, 0.2)}}, 0.9)});
  sounds.push_back({Asset::CryC, Voiced({{0.01, Yelp(0.3, 1250, 1700, 950, 0.015, 35, 0.3)}}, 0.42)});
  return sounds;
}

}  // namespace thump::assets

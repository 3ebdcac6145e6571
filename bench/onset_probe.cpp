// Onset and wholeness of sounds, black-box: clicks sent through XTEST, each time-stamped on the
// monotonic clock just before it is sent, against the default sink's monitor recorded with the
// stream's own timing (pa_stream_get_time), so a recorded sample has a monotonic time too.
//
// usage: thumpaloo-onset-probe X Y CLICKS GAP_MS REFERENCE.wav [FIRST_WAIT_MS [FRAGMENT_MS [linear]]]
// FRAGMENT_MS (2) is what the recorder asks for: on PipeWire it must not be below the game's own
// period, or the graph would run at the recorder's and the onset would be the recorder's too.
// "linear" times the recording by the monotonic clock alone, from the reads' arrival (a sink that
// never rewinds, as PipeWire's); else each read is timed by pa_stream_get_time.
// Clicks at root position (X, Y) CLICKS times, GAP_MS apart, each expected to start one play of
// REFERENCE. Prints one line per click: "click N onset_ms whole(0/1) frames_off",
// then "rate R", "monitor_latency_ms L".
#include "platform/sound/wave_decoder.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

double NowS() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Recorder {
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  std::string monitor;
  int rate = 0;
  std::mutex mutex;
  std::vector<std::int16_t> samples;
  // For each read, the samples recorded so far and the monotonic time of stream time 0 then: local
  // anchors follow the server's rewinds, which a single one would not.
  std::vector<std::pair<std::size_t, double>> anchors;
  std::vector<double> latencies;
  std::vector<std::pair<std::size_t, double>> arrivals;  // samples recorded so far, monotonic time of the read
  double linearStart = -1;  // with a linear clock: the monotonic time of sample 0, else < 0
};

void OnState(pa_context* c, void* user) {
  auto* r = static_cast<Recorder*>(user);
  (void)c;
  pa_threaded_mainloop_signal(r->loop, 0);
}

void OnServer(pa_context*, const pa_server_info* info, void* user) {
  auto* r = static_cast<Recorder*>(user);
  if (info != nullptr && info->default_sink_name != nullptr) {
    r->monitor = std::string(info->default_sink_name) + ".monitor";
  }
  pa_threaded_mainloop_signal(r->loop, 0);
}

void OnSink(pa_context*, const pa_sink_info* info, int eol, void* user) {
  auto* r = static_cast<Recorder*>(user);
  if (eol == 0 && info != nullptr) r->rate = static_cast<int>(info->sample_spec.rate);
  if (eol != 0) pa_threaded_mainloop_signal(r->loop, 0);
}

void OnRead(pa_stream* s, size_t, void* user) {
  auto* r = static_cast<Recorder*>(user);
  const void* data = nullptr;
  size_t bytes = 0;
  while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
    const double now = NowS();
    pa_usec_t time = 0, latency = 0;
    int negative = 0;
    std::lock_guard lock(r->mutex);
    const std::size_t n = bytes / 4;
    if (data != nullptr) {
      const auto* p = static_cast<const std::int16_t*>(data);
      for (std::size_t k = 0; k < n; ++k) r->samples.push_back(p[2 * k]);
    } else {
      r->samples.insert(r->samples.end(), n, 0);  // a hole in the stream
    }
    pa_stream_drop(s);
    r->arrivals.emplace_back(r->samples.size(), now);
    // The stream time is the sample being captured now; the samples read so far end just before it.
    if (pa_stream_get_time(s, &time) == 0) r->anchors.emplace_back(r->samples.size(), now - static_cast<double>(time) * 1e-6);
    if (pa_stream_get_latency(s, &latency, &negative) == 0) {
      r->latencies.push_back((negative ? -1.0 : 1.0) * static_cast<double>(latency) * 1e-3);
    }
  }
}

bool StartRecorder(Recorder& r, double fragmentMs) {
  r.loop = pa_threaded_mainloop_new();
  r.context = pa_context_new(pa_threaded_mainloop_get_api(r.loop), "thumpaloo-onset-probe");
  pa_context_set_state_callback(r.context, OnState, &r);
  pa_threaded_mainloop_lock(r.loop);
  pa_threaded_mainloop_start(r.loop);
  if (pa_context_connect(r.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
  for (;;) {
    const pa_context_state_t state = pa_context_get_state(r.context);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state)) return false;
    pa_threaded_mainloop_wait(r.loop);
  }
  pa_operation* op = pa_context_get_server_info(r.context, OnServer, &r);
  while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(r.loop);
  pa_operation_unref(op);
  if (r.monitor.empty()) return false;
  const std::string sink = r.monitor.substr(0, r.monitor.size() - 8);
  op = pa_context_get_sink_info_by_name(r.context, sink.c_str(), OnSink, &r);
  while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(r.loop);
  pa_operation_unref(op);
  if (r.rate == 0) return false;
  const pa_sample_spec format{PA_SAMPLE_S16LE, static_cast<uint32_t>(r.rate), 2};  // the left channel is kept
  r.stream = pa_stream_new(r.context, "onset probe", &format, nullptr);
  pa_stream_set_read_callback(r.stream, OnRead, &r);
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(fragmentMs * 1000), &format));
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                    PA_STREAM_AUTO_TIMING_UPDATE);
  if (pa_stream_connect_record(r.stream, r.monitor.c_str(), &attr, flags) < 0) return false;
  pa_threaded_mainloop_unlock(r.loop);
  return true;
}

void StopRecorder(Recorder& r) {
  pa_threaded_mainloop_lock(r.loop);
  if (r.stream != nullptr) pa_stream_disconnect(r.stream);
  pa_context_disconnect(r.context);
  pa_threaded_mainloop_unlock(r.loop);
  pa_threaded_mainloop_stop(r.loop);
}

// The monotonic time of recorded sample k, by the anchor of the read that brought it.
double TimeOf(const Recorder& r, std::size_t k) {
  if (r.linearStart >= 0) return r.linearStart + static_cast<double>(k) / r.rate;
  const auto it = std::lower_bound(r.anchors.begin(), r.anchors.end(), k,
                                   [](const auto& a, std::size_t index) { return a.first < index; });
  const double anchor = it != r.anchors.end() ? it->second : r.anchors.back().second;
  return anchor + static_cast<double>(k) / r.rate;
}

// The first recorded sample at or after monotonic time t.
std::size_t IndexAt(const Recorder& r, double t) {
  std::size_t lo = 0, hi = r.samples.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (TimeOf(r, mid) < t) lo = mid + 1; else hi = mid;
  }
  return lo;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

constexpr int kThreshold = 200;  // well above the dither of silence, well below any sound's attack

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s X Y CLICKS GAP_MS REFERENCE.wav [FIRST_WAIT_MS]\n", argv[0]);
    return 2;
  }
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]), clicks = std::atoi(argv[3]);
  const double gap = std::atof(argv[4]) / 1000.0;
  const double firstWait = argc > 6 ? std::atof(argv[6]) / 1000.0 : 0.5;
  const double fragmentMs = argc > 7 ? std::atof(argv[7]) : 2.0;
  const bool linear = argc > 8 && std::strcmp(argv[8], "linear") == 0;

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  Recorder recorder;
  if (!StartRecorder(recorder, fragmentMs)) {
    std::fprintf(stderr, "no sound server or monitor\n");
    return 1;
  }
  std::ifstream file(argv[5], std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> reference = thump::wave::Decode(bytes, thump::wave::Target{recorder.rate, 2});
  for (std::size_t k = 0; k < reference.size() / 2; ++k) reference[k] = reference[2 * k];  // the left channel
  reference.resize(reference.size() / 2);
  if (reference.empty()) {
    std::fprintf(stderr, "reference wave unreadable\n");
    return 1;
  }
  const auto loud = [](std::int16_t s) { return std::abs(static_cast<int>(s)) > kThreshold; };
  const auto refFirst = std::find_if(reference.begin(), reference.end(), loud) - reference.begin();

  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
  std::this_thread::sleep_for(std::chrono::duration<double>(firstWait));
  std::vector<double> presses;
  for (int i = 0; i < clicks; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::duration<double>(gap));
    presses.push_back(NowS());
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(std::max(gap, 1.2)));
  StopRecorder(recorder);
  XCloseDisplay(display);

  std::lock_guard lock(recorder.mutex);
  if (const char* raw = std::getenv("THUMPALOO_PROBE_RAW")) {  // the left channel as heard, for a look
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(recorder.samples.data()),
                                              static_cast<std::streamsize>(recorder.samples.size() * 2));
  }
  if (recorder.anchors.empty()) {
    std::fprintf(stderr, "no timing from the monitor\n");
    return 1;
  }
  const double rate = recorder.rate;
  if (linear) {
    // A sink that never rewinds, on the monotonic clock: sample k is at start + k / rate. A read comes
    // just after the graph's period that made its last sample, whose first sample is where the read's
    // chunk starts, or later when the chunk spans several periods: the earliest (time of the read -
    // samples before its chunk / rate) is the start, late by the reads' own lateness at the least.
    double earliest = 1e300;
    std::size_t before = 0;
    for (const auto& [count, at] : recorder.arrivals) {
      if (at >= presses.front() - 1.0) earliest = std::min(earliest, at - static_cast<double>(before) / rate);
      before = count;
    }
    recorder.linearStart = earliest;
  }
  const auto& rec = recorder.samples;
  for (int i = 0; i < clicks; ++i) {
    const double from = presses[static_cast<std::size_t>(i)] - 0.005;
    const double to = i + 1 < clicks ? presses[static_cast<std::size_t>(i) + 1] : presses.back() + gap;
    const std::size_t a = IndexAt(recorder, from);
    const std::size_t b = IndexAt(recorder, to);
    const auto first = std::find_if(rec.begin() + static_cast<long>(a), rec.begin() + static_cast<long>(b), loud);
    if (first == rec.begin() + static_cast<long>(b)) {
      std::printf("click %d none 0 0\n", i);
      continue;
    }
    // The reference is aligned on the recording where it fits best near the first loud sample: the
    // onset is the time of the reference's first frame there, so its own quiet lead-in is not counted.
    const long firstAt = first - rec.begin();
    const long window = static_cast<long>(rate * 0.02);
    const long span = std::min<long>(static_cast<long>(reference.size()), static_cast<long>(rate * 0.05));
    long best = -1;
    double bestScore = -1;
    for (long lag = firstAt - refFirst - window; lag <= firstAt - refFirst + window; ++lag) {
      if (lag < 0 || lag + span > static_cast<long>(rec.size())) continue;
      double dot = 0, energy = 0;
      for (long k = 0; k < span; ++k) {
        dot += static_cast<double>(rec[static_cast<std::size_t>(lag + k)]) * reference[static_cast<std::size_t>(k)];
        energy += static_cast<double>(rec[static_cast<std::size_t>(lag + k)]) * rec[static_cast<std::size_t>(lag + k)];
      }
      const double score = energy > 0 ? dot / std::sqrt(energy) : 0;
      if (score > bestScore) bestScore = score, best = lag;
    }
    if (best < 0) {
      std::printf("click %d none 0 0\n", i);
      continue;
    }
    const double onset = (TimeOf(recorder, static_cast<std::size_t>(best)) - presses[static_cast<std::size_t>(i)]) * 1000.0;
    // Whole: every frame of the reference is there, in place, to within 1 % of full scale.
    std::size_t missing = 0;
    for (std::size_t k = 0; k < reference.size(); ++k) {
      const std::size_t at = static_cast<std::size_t>(best) + k;
      const int heard = at < rec.size() ? rec[at] : 0;
      if (std::abs(heard - reference[k]) > 328) ++missing;
    }
    std::printf("click %d %.2f %d %zu\n", i, onset, missing == 0 ? 1 : 0, missing);
  }
  std::printf("rate %d\nmonitor_latency_ms %.2f\n", recorder.rate, Median(recorder.latencies));
  return 0;
}

// What one load costs, picture or wave, each in a fresh child process: its time and how far it raised
// the peak resident memory.
//
//   thumpaloo-load-cost make DIR           writes the largest files the loaders take, and some they refuse
//   thumpaloo-load-cost [--rounds N] DIR... loads each file of DIR N times (3), one child a load, and prints
//                                           "name: median_ms ms, peak_growth MiB, outcome" a file
//
// A picture is read with the game's loader (.bmp, .jpg), a wave decoded to 48 kHz stereo (.wav).
#include "platform/pictures/picture_loader.h"
#include "platform/sound/wave_decoder.h"
#include "rules/errors.h"
#include "bench/measure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>

namespace {

using thump::bench::Clock;
using thump::bench::Millis;
using thump::bench::Percentile;

// Appends the low bytes of v, lowest first, as BMP and WAVE headers want them: Put(b, 300, 2) adds
// 2C 01.
void Put(std::string& b, std::uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) b.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A picture with detail everywhere, so no coder finds it cheap: smooth gradients under noise.
unsigned char Sample(int x, int y, int c, std::mt19937& noise) {
  // The gradient wraps at 256 and the noise adds -16 to 15. At x = 160, y = 80, c = 0 the base is
  // 10 + 30 = 40, so the sample lies between 24 and 55. The clamp keeps sums near the ends from
  // wrapping round.
  const int base = (x * (c + 1) / 16 + y * (3 - c) / 8) & 0xFF;
  return static_cast<unsigned char>(std::clamp(base + static_cast<int>(noise() % 32) - 16, 0, 255));
}

std::string Bmp24(int w, int h) {
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of 16. The
  // 54 below is the 14-byte file header plus the 40-byte info header.
  const int stride = (w * 3 + 3) / 4 * 4;
  std::string b("BM");
  Put(b, static_cast<std::uint32_t>(54 + stride * h), 4);
  Put(b, 0, 4);
  Put(b, 54, 4);
  Put(b, 40, 4);
  Put(b, static_cast<std::uint32_t>(w), 4);
  Put(b, static_cast<std::uint32_t>(h), 4);
  Put(b, 1, 2);
  Put(b, 24, 2);
  // Compression, image size, both resolutions and both colour counts; zero is valid in all six for
  // uncompressed 24-bit pixels.
  for (int k = 0; k < 6; ++k) Put(b, 0, 4);
  // A fixed seed makes each run of "make" write the same picture.
  std::mt19937 noise(1);
  std::string row(static_cast<std::size_t>(stride), '\0');
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) row[static_cast<std::size_t>(3 * x + c)] = static_cast<char>(Sample(x, y, c, noise));
    }
    b += row;
  }
  return b;
}

// kCmykScans64 shares the script of kScans64 but ends up with 53 scans, because its bands are
// wider.
enum class JpegKind { kBaseline, kProgressiveCmyk, kScans64, kCmykScans64 };

std::string Jpeg(int w, int h, JpegKind kind) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The error manager must be in place before the compressor is created. The standard one ends the
  // program on a fatal error, which is why no call below checks for failure.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // With a null buffer and size 0 the library allocates the output itself. Both variables are
  // final only after jpeg_finish_compress, and the buffer is the caller's to free.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  const bool cmyk = kind == JpegKind::kProgressiveCmyk || kind == JpegKind::kCmykScans64;
  c.input_components = cmyk ? 4 : 3;
  c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  // The defaults follow from the input colour space, so that has to be set first. They also reset
  // sampling and scans, so the changes to those come afterwards.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  // Declared out here because the compressor keeps only a pointer to the script, which must live
  // until the compression is finished.
  std::vector<jpeg_scan_info> script;
  if (cmyk) jpeg_simple_progression(&c);
  if (kind == JpegKind::kScans64 || kind == JpegKind::kCmykScans64) {
    // Near the most scans read: every component at full resolution, its DC in one scan and its AC in
    // 21 bands (3 components, 64 scans) or 13 (CMYK, 53 scans).
    const int comps = c.input_components;
    const int width = comps == 3 ? 3 : 5;  // coefficients a band
    // By default the colour components of an RGB picture are stored at reduced resolution; equal
    // factors keep them all at full size.
    for (int k = 0; k < comps; ++k) c.comp_info[k].h_samp_factor = c.comp_info[k].v_samp_factor = 1;
    jpeg_scan_info dc{comps, {0, 1, 2, 3}, 0, 0, 0, 0};
    script.push_back(dc);
    for (int comp = 0; comp < comps; ++comp) {
      // A progressive AC scan may hold only one component, hence a loop for each. CMYK bands start
      // at 1, 6, 11 and so on up to 61, where std::min cuts the last one to 61..63. That makes 13
      // bands for 4 components, 52 scans, plus the DC scan.
      for (int band = 1; band < 64; band += width) {
        script.push_back({1, {comp, 0, 0, 0}, band, std::min(63, band + width - 1), 0, 0});
      }
    }
    c.scan_info = script.data();
    c.num_scans = static_cast<int>(script.size());
  }
  jpeg_start_compress(&c, TRUE);
  std::mt19937 noise(2);
  std::vector<unsigned char> row(static_cast<std::size_t>(w * c.input_components));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < c.input_components; ++k) {
        // The fourth CMYK component is constant; the noise goes into the other three.
        row[static_cast<std::size_t>(x * c.input_components + k)] = k == 3 ? 255 : Sample(x, y, k, noise);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // The bytes are copied out before the library's buffer is freed. jpeg_destroy_compress doesn't
  // free that buffer.
  std::string bytes(reinterpret_cast<const char*>(out), size);
  std::free(out);
  return bytes;
}

// Comment segments of `total` bytes in all, right after the start marker.
std::string WithComments(const std::string& jpeg, std::size_t total) {
  std::string b = jpeg.substr(0, 2);
  while (total > 0) {
    // A segment's 16-bit length counts its own two bytes, so a body holds at most 65533. The 36
    // MiB file needs 576 full segments and one of 1728 bytes. The total counts bodies only; marker
    // and length add 4 bytes to each.
    const std::size_t body = std::min<std::size_t>(total, 0xFFFF - 2);
    b += "\xFF\xFE";
    b.push_back(static_cast<char>((body + 2) >> 8));
    b.push_back(static_cast<char>((body + 2) & 0xFF));
    b.append(body, 'c');
    total -= body;
  }
  return b + jpeg.substr(2);
}

// The last scan of a progressive file repeated until there are `scans`: a refinement with nothing new.
std::string WithScans(const std::string& jpeg, int scans) {
  std::vector<std::size_t> starts;
  // Inside coded data an FF byte is followed by a stuffed 00 or a restart marker, so scan data
  // can't be mistaken for the start of a scan.
  for (std::size_t at = jpeg.find("\xFF\xDA"); at != std::string::npos; at = jpeg.find("\xFF\xDA", at + 2)) {
    starts.push_back(at);
  }
  // The input must end with the two-byte end marker and hold at least one scan. The marker is cut
  // off here and put back after the copies.
  const std::string body = jpeg.substr(0, jpeg.size() - 2);
  const std::string last = jpeg.substr(starts.back(), jpeg.size() - 2 - starts.back());
  std::string b = body;
  // Adds only what is missing: a file of 18 scans gets 382 copies to reach 400, and one that
  // already has enough gets none.
  for (int k = static_cast<int>(starts.size()); k < scans; ++k) b += last;
  return b + "\xFF\xD9";
}

// Writes 16-bit PCM behind a 44-byte header, with the same sample in every channel. Four channels
// at 192 kHz for 20 s come to 3,840,000 frames of 8 bytes, 30,720,000 bytes of data.
std::string Wave(std::uint32_t rate, int channels, int seconds, double tone) {
  const std::uint32_t frames = rate * static_cast<std::uint32_t>(seconds);
  const std::uint32_t data = frames * static_cast<std::uint32_t>(channels) * 2;
  std::string b("RIFF");
  Put(b, 36 + data, 4);
  b += "WAVEfmt ";
  Put(b, 16, 4);
  Put(b, 1, 2);
  Put(b, static_cast<std::uint32_t>(channels), 2);
  Put(b, rate, 4);
  Put(b, rate * static_cast<std::uint32_t>(channels) * 2, 4);
  Put(b, static_cast<std::uint32_t>(channels) * 2, 2);
  Put(b, 16, 2);
  b += "data";
  Put(b, data, 4);
  b.reserve(b.size() + data);
  for (std::uint32_t i = 0; i < frames; ++i) {
    // The peak of 12000 fits 16 bits. A negative sample wraps when made unsigned, and its low 16
    // bits are its two's complement form: -3 is stored as FFFD.
    const auto v = static_cast<std::uint32_t>(std::lround(12000 * std::sin(2 * std::numbers::pi * tone * i / rate)));
    for (int c = 0; c < channels; ++c) Put(b, v & 0xFFFF, 2);
  }
  return b;
}

int Make(const std::string& dir) {
  QDir().mkpath(QString::fromStdString(dir));
  // Encoded once and used for two files, as itself and as the base of the 400-scan one.
  const std::string progressiveCmyk = Jpeg(4096, 2048, JpegKind::kProgressiveCmyk);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"bmp24_4096x2048.bmp", Bmp24(4096, 2048)},
      {"jpeg_baseline_4096x2048.jpg", Jpeg(4096, 2048, JpegKind::kBaseline)},
      {"jpeg_cmyk_progressive_4096x2048.jpg", progressiveCmyk},
      {"jpeg_scans64_4096x2048.jpg", Jpeg(4096, 2048, JpegKind::kScans64)},
      {"jpeg_cmyk_scans53_4096x2048.jpg", Jpeg(4096, 2048, JpegKind::kCmykScans64)},
      {"jpeg_scans400_4096x2048.jpg", WithScans(progressiveCmyk, 400)},
      {"jpeg_comments_36MiB.jpg", WithComments(Jpeg(32, 16, JpegKind::kBaseline), 36u << 20)},
      {"jpeg_comments_63MiB.jpg", WithComments(Jpeg(32, 16, JpegKind::kBaseline), 63u << 20)},
      {"wav_48k_stereo_20s.wav", Wave(48000, 2, 20, 1000)},
      {"wav_44k1_stereo_20s.wav", Wave(44100, 2, 20, 1000)},
      {"wav_96k_stereo_20s.wav", Wave(96000, 2, 20, 1000)},
      {"wav_192k_stereo_20s.wav", Wave(192000, 2, 20, 1000)},
      {"wav_192k_4ch_20s.wav", Wave(192000, 4, 20, 1000)},  // the most a 32 MiB file holds
      {"wav_22k05_mono_1s.wav", Wave(22050, 1, 1, 1000)},
  };
  // The first file that can't be written ends the run with exit status 1; a directory that
  // couldn't be made shows up here too.
  for (const auto& [name, bytes] : files) {
    if (!WriteBytes(dir + "/" + name, bytes)) {
      std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name.c_str());
      return 1;
    }
  }
  return 0;
}

// The field is given with its colon, as in "VmHWM:". The result is in kB, or 0 when no line starts
// with the field.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return 0;
}

// Crosses the pipe as raw bytes, so it must stay free of pointers. A std::string here would reach
// the parent as an address from the child's memory, hence the fixed array.
struct Result {
  double ms = 0;
  double growthMiB = 0;
  char outcome[200] = {};
};

// In the child: the load, timed, with the peak counted from just before it.
Result LoadOnce(const std::string& path) {
  Result r;
  { std::ofstream("/proc/self/clear_refs") << "5"; }  // the peak starts again from what is resident now
  // The stream above is closed at its brace, so the reset has reached the kernel before this
  // reading.
  const long before = StatusKb("VmRSS:");
  const Clock::time_point start = Clock::now();
  // The match is exact and in lower case; everything else goes to the picture loader.
  if (QFileInfo(QString::fromStdString(path)).suffix() == "wav") {
    const std::vector<std::int16_t> sound = thump::wave::DecodeFile(path, {48000, 2});
    // The clock is read while the samples are still held, so freeing them isn't part of the time.
    // The picture branch does the same.
    r.ms = Millis(Clock::now() - start);
    std::snprintf(r.outcome, sizeof r.outcome, "%s", sound.empty() ? "refused" : "decoded");
  } else {
    thump::QtPictureLoader loader;
    try {
      const thump::PicturePtr picture = loader.LoadPictureFile(path);
      r.ms = Millis(Clock::now() - start);
      std::snprintf(r.outcome, sizeof r.outcome, "loaded %d x %d", picture->Width(), picture->Height());
    } catch (const thump::PictureLoadError& error) {
      // A refusal is timed as well, since finding out that a file is bad has its own cost. A long
      // cause is cut to fit the array.
      r.ms = Millis(Clock::now() - start);
      std::snprintf(r.outcome, sizeof r.outcome, "refused: %s", error.cause().c_str());
    }
  }
  // The peak also counts buffers the load has already freed. From 40960 kB before to a peak of
  // 71680 kB the growth is 30 MiB.
  r.growthMiB = static_cast<double>(StatusKb("VmHWM:") - before) / 1024;
  return r;
}

// A process of its own for each load keeps memory that one load leaves in the heap from serving,
// and so hiding the needs of, the next.
Result InChild(const std::string& path) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // The result is far smaller than a pipe's buffer, so the child can write it and exit without
    // waiting for the parent to read.
    const Result r = LoadOnce(path);
    (void)!::write(fds[1], &r, sizeof r);
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent has closed its own writing end, so a child that dies early makes the read return 0
  // instead of blocking. The time and growth then stay 0 beside "child failed".
  Result r;
  if (::read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) std::snprintf(r.outcome, sizeof r.outcome, "child failed");
  ::close(fds[0]);
  // The wait is there to reap the child; how the load went is told by the pipe, not by this
  // status.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> dirs;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes effect as soon as it is met and ignores the arguments after its directory.
    if (arg == "make" && i + 1 < argc) return Make(argv[i + 1]);
    if (arg == "--rounds" && i + 1 < argc) {
      // std::atoi gives 0 for text that is no number, which the check after the loop turns into
      // the usage message.
      rounds = std::atoi(argv[++i]);
    } else {
      dirs.push_back(arg);
    }
  }
  if (dirs.empty() || rounds < 1) {
    std::fprintf(stderr, "usage: %s make DIR | %s [--rounds N] DIR...\n", argv[0], argv[0]);
    return 2;
  }
  for (const std::string& dir : dirs) {
    const QStringList names = QDir(QString::fromStdString(dir)).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
      const std::string path = dir + "/" + name.toStdString();
      std::vector<double> ms;
      double growth = 0;
      std::string outcome;
      for (int r = 0; r < rounds; ++r) {
        const Result result = InChild(path);
        ms.push_back(result.ms);
        // The time is the median of the rounds, but the growth is the worst of them and the
        // outcome is the last round's.
        growth = std::max(growth, result.growthMiB);
        outcome = result.outcome;
      }
      std::printf("%s: %.1f ms, %.1f MiB, %s\n", name.toStdString().c_str(), Percentile(ms, 0.5), growth,
                  outcome.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}

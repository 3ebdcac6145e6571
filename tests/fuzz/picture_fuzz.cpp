// A seeded mutation run over the picture loader, as the game calls it: every file is either refused
// with the picture error or decoded to the same pixels whatever the heap held before.
//
//   picture_fuzz [--cases N] [--seed S] [--regressions DIR] SEED...
//
// SEED is a picture file or a directory of them. The run starts two workers, one with the heap's new
// memory filled with 0x55 and one with 0xAA (MALLOC_PERTURB_, or ASan's malloc_fill_byte), and fails
// on a worker's crash, sanitizer report or hang, on an error other than the picture error, on a case
// that takes the worker past the memory limit, on a decoded picture whose pixels differ between them,
// or on an uncompressed paletted or bitfield BMP drawn in other colours than the file states.
// The regression files run first, as they are; then N mutated cases, going round the seeds.
#include "platform/pictures/picture.h"
#include "platform/pictures/picture_loader.h"
#include "rules/errors.h"
#include "tests/fuzz/mutator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define THUMPALOO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define THUMPALOO_ASAN 1
#endif
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::uint64_t cases = 3000;
  std::uint64_t seed = 1;
  int caseSeconds = 5;     // a case that takes longer is a hang
  long limitMb = 200;      // peak resident memory of a worker
  int runSeconds = 240;    // the whole worker, inside ctest's 300 s
  std::string regressions;
  std::vector<std::string> seeds;
  std::string workerDir;   // set in a worker
  int fill = 0;
};

struct Input {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files named on the command line, and the files of named directories in name order.
std::vector<Input> ReadInputs(const std::vector<std::string>& paths) {
  std::vector<Input> inputs;
  for (const std::string& path : paths) {
    const QFileInfo info(QString::fromStdString(path));
    if (info.isDir()) {
      const QStringList names = QDir(info.filePath()).entryList(QDir::Files, QDir::Name);
      for (const QString& name : names) {
        const std::string file = QDir(info.filePath()).filePath(name).toStdString();
        inputs.push_back({file, ReadAll(file)});
      }
    } else if (info.isFile()) {
      inputs.push_back({path, ReadAll(path)});
    }
  }
  return inputs;
}

long PeakKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The decoded pixels as stored, row by row without padding, and the colour table: a pixel left as
// memory held it changes this.
std::uint64_t PixelHash(const QImage& image) {
  std::uint64_t hash = 1469598103934665603ULL;
  auto mix = [&](const uchar* p, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) hash = (hash ^ p[i]) * 1099511628211ULL;
  };
  const int format = image.format();
  mix(reinterpret_cast<const uchar*>(&format), sizeof format);
  const qsizetype rowBytes = (qsizetype{image.width()} * image.depth() + 7) / 8;
  for (int y = 0; y < image.height(); ++y) mix(image.constScanLine(y), rowBytes);
  for (const QRgb c : image.colorTable()) mix(reinterpret_cast<const uchar*>(&c), sizeof c);
  return hash;
}

// A paletted picture with an index past its colour table, which a painter would read beyond the table.
bool IndexPastPalette(const QImage& image) {
  if (image.format() != QImage::Format_Indexed8) {
    return (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB) && image.colorCount() < 2;
  }
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      if (row[x] >= image.colorCount()) return true;
    }
  }
  return false;
}

// What an uncompressed paletted or a bitfield BMP states for a pixel, read here on its own terms:
// an index past the palette is black; a channel is its bits under the mask over the mask's largest
// value, of 255, rounded. Returns false for the other forms, which this check leaves alone.
class StatedColours {
 public:
  explicit StatedColours(const std::vector<std::uint8_t>& b) : b_(b) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return;
    const std::uint32_t header = U32(14);
    const bool windows = header == 40 || header == 52 || header == 56 || header == 108 || header == 124;
    const bool os2 = !windows && header >= 16 && header <= 64;
    // A field past the end of a shortened OS/2 2.x header is 0.
    auto field = [&](std::uint64_t at) { return at + 4 <= 14 + std::uint64_t{header} ? U32(at) : 0; };
    if (header == 12) {  // OS/2 1.x: unsigned 16-bit sizes
      width_ = U16(18);
      height_ = U16(20);
      bits_ = U16(24);
      entry_ = 3;
    } else if (windows || os2) {
      width_ = os2 ? std::int64_t{U32(18)} : std::int64_t{static_cast<std::int32_t>(U32(18))};
      height_ = os2 ? std::int64_t{U32(22)} : std::int64_t{static_cast<std::int32_t>(U32(22))};
      bits_ = U16(28);
      compression_ = field(30);
      used_ = field(46);
      if (os2 && compression_ != 0) return;  // OS/2's 3 and 4 are Huffman and 24-bit run-length
    } else {
      return;
    }
    topDown_ = height_ < 0;
    if (topDown_) height_ = -height_;
    data_ = U32(10);
    const bool masked = compression_ == 3 || (compression_ == 6 && header == 40);
    if (bits_ <= 8 && compression_ == 0) {
      colours_ = used_ != 0 ? used_ : 1u << bits_;
      palette_ = 14 + std::uint64_t{header};
      form_ = true;
    } else if ((bits_ == 16 || bits_ == 32) && masked) {
      // After a 40-byte header; inside the larger ones, with alpha from 56 bytes on.
      const int count = header == 40 ? (compression_ == 6 ? 4 : 3) : header >= 56 ? 4 : 3;
      for (int k = 0; k < count; ++k) masks_[k] = U32(14 + 40 + 4 * k);
      form_ = true;
    } else if (bits_ == 16 && compression_ == 0) {
      masks_[0] = 0x7C00;
      masks_[1] = 0x03E0;
      masks_[2] = 0x001F;
      form_ = true;
    }
  }
  bool Applies() const { return form_; }

  // The colour stated for (x, y), premultiplied as the painter takes it.
  QRgb At(int x, int y) const {
    const std::uint64_t stride = (std::uint64_t(width_) * bits_ + 31) / 32 * 4;
    const std::uint64_t row = data_ + stride * std::uint64_t(topDown_ ? y : height_ - 1 - y);
    const std::uint64_t bit = std::uint64_t(x) * bits_;
    if (bits_ <= 8) {
      const unsigned index = (b_[row + bit / 8] >> (8 - bits_ - bit % 8)) & ((1u << bits_) - 1);
      if (index >= colours_) return qRgb(0, 0, 0);
      const std::uint64_t e = palette_ + std::uint64_t{index} * entry_;
      return qRgb(b_[e + 2], b_[e + 1], b_[e]);
    }
    std::uint32_t pixel = 0;
    for (int k = bits_ / 8 - 1; k >= 0; --k) pixel = pixel << 8 | b_[row + bit / 8 + k];
    auto channel = [&](std::uint32_t mask) -> int {
      if (mask == 0) return 0;
      int low = 0;
      while (((mask >> low) & 1) == 0) ++low;
      return static_cast<int>(std::lround(double((pixel & mask) >> low) * 255.0 / double(mask >> low)));
    };
    return qPremultiply(qRgba(channel(masks_[0]), channel(masks_[1]), channel(masks_[2]),
                              masks_[3] != 0 ? channel(masks_[3]) : 255));
  }

 private:
  std::uint32_t U16(std::uint64_t at) const { return b_[at] | std::uint32_t{b_[at + 1]} << 8; }
  std::uint32_t U32(std::uint64_t at) const { return U16(at) | U16(at + 2) << 16; }
  const std::vector<std::uint8_t>& b_;
  bool form_ = false;
  std::int64_t width_ = 0, height_ = 0;
  bool topDown_ = false;
  std::uint32_t bits_ = 0, compression_ = 0, used_ = 0, colours_ = 0, entry_ = 4;
  std::uint64_t palette_ = 0, data_ = 0;
  std::uint32_t masks_[4] = {0, 0, 0, 0};
};

// True when some of up to 4,096 pixels, spread over the picture, differ from what the file states.
bool ColoursDifferFromTheFile(const std::vector<std::uint8_t>& bytes, const QImage& image) {
  const StatedColours stated(bytes);
  if (!stated.Applies()) return false;
  const std::int64_t n = std::int64_t{image.width()} * image.height();
  const std::int64_t step = std::max<std::int64_t>(1, n / 4096);
  for (std::int64_t i = 0; i < n; i += step) {
    const int x = static_cast<int>(i % image.width());
    const int y = static_cast<int>(i / image.width());
    if (image.pixel(x, y) != stated.At(x, y)) return true;
  }
  return false;
}

// The regression files as they are, then the mutated cases.
class Cases {
 public:
  explicit Cases(const Options& options)
      : options_(options), seeds_(ReadInputs(options.seeds)) {
    if (!options.regressions.empty()) regressions_ = ReadInputs({options.regressions});
  }
  bool HasSeeds() const { return !seeds_.empty(); }
  std::uint64_t Count() const { return regressions_.size() + options_.cases; }
  std::vector<std::uint8_t> Bytes(std::uint64_t i, std::string* from) const {
    if (i < regressions_.size()) {
      *from = regressions_[i].name;
      return regressions_[i].bytes;
    }
    const std::uint64_t k = i - regressions_.size();
    const Input& seed = seeds_[k % seeds_.size()];
    *from = seed.name;
    return thump::fuzz::Mutate(seed.bytes, thump::fuzz::CaseSeed(options_.seed, k), 4 << 20);
  }

 private:
  const Options& options_;
  std::vector<Input> seeds_;
  std::vector<Input> regressions_;
};

int RunWorker(const Options& options) {
  // Qt's warnings about damaged files are expected by the thousand here.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  const Cases cases(options);
  if (!cases.HasSeeds()) {
    std::fprintf(stderr, "picture_fuzz: no seed files\n");
    return 2;
  }
  const std::string dir = options.workerDir;
  const std::string casePath = dir + "/case.bin";
  std::FILE* results = std::fopen((dir + "/results.txt").c_str(), "w");
  if (results == nullptr) return 2;
  thump::QtPictureLoader loader;
  const std::uint64_t total = cases.Count();
  for (std::uint64_t i = 0; i < total; ++i) {
    std::string from;
    const std::vector<std::uint8_t> bytes = cases.Bytes(i, &from);
    {
      std::FILE* out = std::fopen(casePath.c_str(), "wb");
      if (out == nullptr) return 2;
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
    std::string status = "decoded";
    std::uint64_t hash = 0;
    const auto start = Clock::now();
    alarm(static_cast<unsigned>(options.caseSeconds));  // the default action ends the worker: a hang
    try {
      const thump::PicturePtr picture = loader.LoadPictureFile(casePath);
      const QImage& image = dynamic_cast<const thump::QtPicture&>(*picture).image();
      hash = PixelHash(image);
      if (IndexPastPalette(image)) status = "index-past-palette";
      else if (ColoursDifferFromTheFile(bytes, image)) status = "colours-differ";
    } catch (const thump::PictureLoadError&) {
      status = "refused";
    } catch (const std::exception& error) {
      status = std::string("escaped:") + typeid(error).name();
    } catch (...) {
      status = "escaped:unknown";
    }
    alarm(0);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    const long peak = PeakKb();
    if (peak > options.limitMb * 1024 && status.rfind("escaped", 0) != 0) status = "memory";
    std::fprintf(results, "%" PRIu64 " %s %016" PRIx64 " %lld %ld %s\n", i, status.c_str(), hash,
                 static_cast<long long>(us), peak, from.c_str());
    std::fflush(results);  // a crash on the next case leaves this one's line
    if (status == "memory") break;  // every later case would count as over the limit
  }
  std::fclose(results);
  return 0;
}

struct CaseResult {
  std::string status;
  std::string hash;
  long long us = 0;
  long peakKb = 0;
  std::string from;
};

std::map<std::uint64_t, CaseResult> ReadResults(const std::string& path) {
  std::map<std::uint64_t, CaseResult> results;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::uint64_t i = 0;
    CaseResult r;
    if (fields >> i >> r.status >> r.hash >> r.us >> r.peakKb >> r.from) results[i] = r;
  }
  return results;
}

std::string Describe(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    return std::string(sig == SIGALRM ? "hang (a case ran past its time)" : "signal ") +
           (sig == SIGALRM ? "" : std::string(strsignal(sig)));
  }
  return "status " + std::to_string(status);
}

int RunSupervisor(const Options& options, char** argv) {
  char pattern[] = "/tmp/picture_fuzz.XXXXXX";
  std::string base;
  if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
    std::string p = std::string(tmp) + "/picture_fuzz.XXXXXX";
    std::vector<char> buf(p.begin(), p.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) base = buf.data();
  }
  if (base.empty()) {
    if (mkdtemp(pattern) == nullptr) return 2;
    base = pattern;
  }
  const int fills[2] = {0x55, 0xAA};
  pid_t pids[2] = {0, 0};
  std::string dirs[2];
  const pid_t parent = getpid();
  for (int w = 0; w < 2; ++w) {
    dirs[w] = base + "/worker" + std::to_string(w);
    QDir().mkpath(QString::fromStdString(dirs[w]));
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
      // A worker never outlives the run, however the run ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(2);
      const std::string fill = std::to_string(fills[w]);
      setenv("MALLOC_PERTURB_", fill.c_str(), 1);
      std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
      asan += (asan.empty() ? "" : ":") + std::string("malloc_fill_byte=") + fill + ":max_malloc_fill_size=268435456" +
              ":max_allocation_size_mb=" + std::to_string(options.limitMb);
      setenv("ASAN_OPTIONS", asan.c_str(), 1);
      std::vector<std::string> args = {"/proc/self/exe", "--worker", dirs[w]};
      for (int i = 1; argv[i] != nullptr; ++i) args.emplace_back(argv[i]);
      std::vector<char*> raw;
      for (std::string& a : args) raw.push_back(a.data());
      raw.push_back(nullptr);
      execv("/proc/self/exe", raw.data());
      _exit(127);
    }
    pids[w] = pid;
  }
  int statuses[2] = {0, 0};
  bool done[2] = {false, false};
  const auto deadline = Clock::now() + std::chrono::seconds(options.runSeconds);
  while (!(done[0] && done[1])) {
    for (int w = 0; w < 2; ++w) {
      if (!done[w] && waitpid(pids[w], &statuses[w], WNOHANG) == pids[w]) done[w] = true;
    }
    if (Clock::now() > deadline) {
      for (int w = 0; w < 2; ++w) {
        if (!done[w]) {
          kill(pids[w], SIGKILL);
          waitpid(pids[w], &statuses[w], 0);
          statuses[w] = SIGALRM;  // reported as a hang
          done[w] = true;
        }
      }
    }
    usleep(20000);
  }

  bool ok = true;
  std::map<std::uint64_t, CaseResult> results[2];
  for (int w = 0; w < 2; ++w) {
    results[w] = ReadResults(dirs[w] + "/results.txt");
    if (!(WIFEXITED(statuses[w]) && WEXITSTATUS(statuses[w]) == 0)) {
      ok = false;
      const std::uint64_t next = results[w].empty() ? 0 : results[w].rbegin()->first + 1;
      std::printf("FAIL: worker with fill 0x%X ended by %s at case %" PRIu64 "; the case is kept in %s/case.bin\n",
                  fills[w], Describe(statuses[w]).c_str(), next, dirs[w].c_str());
    }
  }
  const Cases cases(options);
  const std::string kept = base + "/failing";
  auto keep = [&](std::uint64_t i) {
    QDir().mkpath(QString::fromStdString(kept));
    std::string from;
    const std::vector<std::uint8_t> bytes = cases.Bytes(i, &from);
    std::ofstream(kept + "/case_" + std::to_string(i) + ".bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  std::map<std::string, int> counts;
  long long slowestUs = 0;
  long peakKb = 0;
  int shown = 0;
  for (const auto& [i, a] : results[0]) {
    const auto other = results[1].find(i);
    ++counts[a.status];
    peakKb = std::max(peakKb, a.peakKb);
    if (a.status == "decoded") slowestUs = std::max(slowestUs, a.us);
    std::string problem;
    if (a.status.rfind("escaped", 0) == 0) problem = "an error other than the picture error: " + a.status;
    if (a.status == "memory") problem = "peak memory " + std::to_string(a.peakKb / 1024) + " MB";
    if (a.status == "index-past-palette") problem = "a paletted picture with an index past its palette";
    if (a.status == "colours-differ") problem = "pixels in other colours than the file states";
    if (other != results[1].end()) {
      if (other->second.status != a.status) {
        problem = "refused or decoded by the heap's fill: " + a.status + " / " + other->second.status;
      } else if (a.status != "refused" && other->second.hash != a.hash) {
        problem = "pixels differ with the heap's fill";
        ++counts["pixels-differ"];
      }
    }
    if (!problem.empty()) {
      ok = false;
      if (shown++ < 20) {
        std::printf("FAIL: case %" PRIu64 " (from %s): %s\n", i, a.from.c_str(), problem.c_str());
      }
      if (shown <= 200) keep(i);
    }
  }
  if (shown > 20) std::printf("... %d failing cases in all\n", shown);
  std::printf("picture_fuzz: seed %" PRIu64 ", %zu cases:", options.seed, results[0].size());
  for (const auto& [status, n] : counts) std::printf(" %d %s,", n, status.c_str());
  std::printf(" slowest decoded %.1f ms, peak %ld MB%s\n", slowestUs / 1000.0, peakKb / 1024,
#ifdef THUMPALOO_ASAN
              " (with the sanitizer's shadow)"
#else
              ""
#endif
  );
  if (ok) QDir(QString::fromStdString(base)).removeRecursively();
  else std::printf("the workers' files stay in %s, the failing cases in %s\n", base.c_str(), kept.c_str());
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "picture_fuzz: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--cases") options.cases = std::stoull(next());
    else if (arg == "--seed") options.seed = std::stoull(next());
    else if (arg == "--regressions") options.regressions = next();
    else if (arg == "--limit-mb") options.limitMb = std::stol(next());
    else if (arg == "--run-seconds") options.runSeconds = std::stoi(next());
    else if (arg == "--worker") options.workerDir = next();
    else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "usage: %s [--cases N] [--seed S] [--regressions DIR] [--limit-mb MB] SEED...\n", argv[0]);
      return 2;
    } else options.seeds.push_back(arg);
  }
#ifdef THUMPALOO_ASAN
  // The sanitizer's shadow and quarantine are no part of the loader's memory; a single allocation past
  // the limit is what the sanitizer tree checks, through max_allocation_size_mb.
  if (!options.workerDir.empty()) options.limitMb *= 8;
#endif
  if (options.workerDir.empty()) return RunSupervisor(options, argv);
  QCoreApplication app(argc, argv);
  return RunWorker(options);
}

// A seeded mutation run over the wave decoder and the real player: no crash, no hang, no sanitizer
// report, no escape of an error, the heap never over 200 MB, and what is accepted is the same whatever
// the heap held before.
#include "platform/sound/sound_player.h"
#include "platform/sound/wave_decoder.h"
#include "tests/fakes/sdl_output.h"
#include "tests/fuzz/wave_seeds.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>

namespace {

// Every allocation of the process is counted, so the peak of one decode is measured exactly, with or
// without a sanitizer's own memory.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};
std::atomic<int> g_fill{-1};  // the byte new memory is filled with; -1 leaves it as it comes

// Every block carries its size and where malloc put it in the 16 bytes before the caller's memory,
// so any alignment can be served from plain malloc and every form of delete frees every form of new.
constexpr std::size_t kHeader = 16;

void* Allocate(std::size_t size, std::size_t align = kHeader) noexcept {
  align = align < kHeader ? kHeader : align;
  if (size > SIZE_MAX - align) return nullptr;
  char* p = static_cast<char*>(std::malloc(size + align));  // malloc's blocks are 16-aligned
  if (p == nullptr) return nullptr;
  const auto base = reinterpret_cast<std::uintptr_t>(p);
  char* user = p + (((base + kHeader + align - 1) & ~(align - 1)) - base);
  reinterpret_cast<std::size_t*>(user)[-2] = size;
  reinterpret_cast<char**>(user)[-1] = p;
  const std::size_t now = g_live += size;
  std::size_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  if (const int fill = g_fill.load(); fill >= 0) std::memset(user, fill, size);
  return user;
}
void* AllocateOrThrow(std::size_t size, std::size_t align = kHeader) {
  void* user = Allocate(size, align);
  if (user == nullptr) throw std::bad_alloc();
  return user;
}
void Release(void* user) noexcept {
  if (user == nullptr) return;
  g_live -= static_cast<std::size_t*>(user)[-2];
  std::free(static_cast<char**>(user)[-1]);
}

}  // namespace

// The whole family, the nothrow and aligned forms too: a library may call any of them (GoogleTest
// uses the nothrow one), and a form left to the runtime would hand our delete a block without a header.
void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) {
  return AllocateOrThrow(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return AllocateOrThrow(size, static_cast<std::size_t>(align));
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(align));
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }

namespace thump {
namespace {

using namespace std::chrono_literals;
using wave_seeds::Bytes;

constexpr std::size_t kPeakLimit = 200u * 1024 * 1024;
constexpr auto kHang = 5s;  // far beyond any decode: only a loop that does not end reaches it

int Cases() {
  const char* text = std::getenv("THUMPALOO_WAVE_FUZZ_CASES");
  return text != nullptr ? std::atoi(text) : 4000;
}
std::uint64_t Seed() {
  const char* text = std::getenv("THUMPALOO_WAVE_FUZZ_SEED");
  return text != nullptr ? std::strtoull(text, nullptr, 0) : 20261230;
}

// Where a failing case is written, so it can be kept as a regression case.
std::string Keep(const Bytes& bytes, int index) {
  const std::string path = (std::filesystem::temp_directory_path() / ("wave-fuzz-" + std::to_string(index) + ".wav")).string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Mutated waves straight into the decoder: bounded in time, heap and output, and deterministic.
TEST(WaveFuzz, MutatedWavesAreDecodedWithinBoundsOrRefused) {
  const std::vector<Bytes> seeds = wave_seeds::Seeds();
  wave_seeds::Mutator mutator(Seed());
  const wave::Target target{44100, 2};
  int accepted = 0, refused = 0;
  std::size_t highest = 0;
  std::chrono::steady_clock::duration slowest{};
  const int cases = Cases();
  for (int i = 0; i < cases; ++i) {
    const Bytes bytes = mutator.Mutate(seeds[static_cast<std::size_t>(i) % seeds.size()]);
    const std::size_t base = g_live.load();
    g_peak = base;
    g_fill = 0x00;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::int16_t> first;
    try {
      first = wave::Decode(bytes, target);
    } catch (const std::exception& e) {
      FAIL() << "case " << i << " threw " << e.what() << ": " << Keep(bytes, i);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    const std::size_t peak = g_peak.load() - base;
    highest = std::max(highest, peak);
    slowest = std::max(slowest, took);
    ASSERT_LT(took, kHang) << "case " << i << ": " << Keep(bytes, i);
    ASSERT_LT(peak, kPeakLimit) << "case " << i << ": " << Keep(bytes, i);
    ASSERT_LE(first.size(), static_cast<std::size_t>(wave::kMaxSeconds) * 44100 * 2 + 2) << "case " << i;
    if (first.empty()) {
      ++refused;
      g_fill = -1;
      continue;
    }
    ++accepted;
    g_fill = 0xFF;
    const std::vector<std::int16_t> second = wave::Decode(bytes, target);
    g_fill = -1;
    ASSERT_EQ(first, second) << "case " << i << " depends on what the heap held: " << Keep(bytes, i);
  }
  g_fill = -1;
  std::printf("wave fuzz: %d cases, %d decoded, %d refused; highest heap %.1f MB, slowest %.1f ms\n", cases,
              accepted, refused, static_cast<double>(highest) / 1e6,
              std::chrono::duration<double, std::milli>(slowest).count());
  EXPECT_GT(accepted, cases / 20);  // the mutations leave enough waves whole to reach the decoders
  EXPECT_GT(refused, cases / 20);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("wave fuzz: peak resident %ld KB\n", usage.ru_maxrss);
}

// The same damage through the real player, one file per case: the worker takes every one and lives.
TEST(WaveFuzz, ThePlayerSurvivesMutatedWaves) {
  const std::vector<Bytes> seeds = wave_seeds::Seeds();
  wave_seeds::Mutator mutator(Seed() + 1);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("wave-fuzz-player-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  StreamSoundPlayer::Options options;
  options.output = [] { return MakeSdlOutput("dummy"); };
  options.idleClose = 10s;
  const int cases = std::max(1, Cases() / 10);
  {
    StreamSoundPlayer player(options);
    for (int i = 0; i < cases; ++i) {
      const Bytes bytes = mutator.Mutate(seeds[static_cast<std::size_t>(i) % seeds.size()]);
      const std::string path = (dir / ("case" + std::to_string(i) + ".wav")).string();
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      player.PlaySoundAsync(path);
      ASSERT_TRUE(player.WaitIdle(5s)) << "case " << i << " held the worker: " << Keep(bytes, i);
    }
    EXPECT_EQ(player.stats().played + player.stats().failed, cases);
    EXPECT_GT(player.stats().played, 0);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace thump

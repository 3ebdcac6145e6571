#include "platform/sound/priority_mutex.h"
#include "tests/platform/test_support.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace thump {
namespace {

// The calling thread's priority as the scheduler applies it now, boosts included (stat's 18th field):
// 0 to 39 for normal threads, below 0 for real-time ones.
int EffectivePriority() {
  std::ifstream stat("/proc/thread-self/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 18 && fields >> field; ++i) {
  }
  return std::stoi(field);
}

// A normal thread that holds the lock a real-time thread waits for runs at that thread's priority
// until it lets go: a busy machine cannot leave the real-time thread waiting behind it.
TEST(PriorityInheritingMutex, HolderRunsAtTheWaitersPriorityUntilItLetsGo) {
  if (!testing_support::ThreadsMayRunRealTime()) GTEST_SKIP() << "this process may not run a thread real-time here";
  PriorityInheritingMutex mutex;
  std::atomic<bool> held{false};
  std::atomic<bool> acquired{false};
  int before = 0;
  int whileWaitedFor = 0;
  int after = 0;
  std::thread holder([&] {
    before = EffectivePriority();
    {
      std::lock_guard lock(mutex);
      held = true;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      do {
        whileWaitedFor = EffectivePriority();
      } while (whileWaitedFor >= 0 && std::chrono::steady_clock::now() < deadline);
    }
    after = EffectivePriority();
  });
  while (!held) std::this_thread::yield();
  std::thread waiter([&] {
    sched_param param{};
    param.sched_priority = 20;
    ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
    std::lock_guard lock(mutex);
    acquired = true;
  });
  holder.join();
  waiter.join();
  EXPECT_GE(before, 0);
  EXPECT_EQ(whileWaitedFor, -21) << "FIFO 20, as the waiter";
  EXPECT_GE(after, 0);
  EXPECT_TRUE(acquired);
}

// Used as any lockable: try_lock fails while another thread holds it.
TEST(PriorityInheritingMutex, TryLockFailsWhileHeldElsewhere) {
  PriorityInheritingMutex mutex;
  std::unique_lock lock(mutex);
  bool got = true;
  std::thread([&] {
    got = mutex.try_lock();
    if (got) mutex.unlock();
  }).join();
  EXPECT_FALSE(got);
  lock.unlock();
  std::thread([&] {
    got = mutex.try_lock();
    if (got) mutex.unlock();
  }).join();
  EXPECT_TRUE(got);
}

}  // namespace
}  // namespace thump

// A time limit for a test that can hang: it ends the process, naming the
// step the test was at, when the test outlives its time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

// What a watchdog runs before it ends the process: ending what the test
// started outside it (its sound servers), which no tear-down will now end.
inline void (*watchdogCleanup)() = nullptr;

class Watchdog {
  public:
    Watchdog(double seconds)
        : thread([this, seconds] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!done.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return finished; })) {
                  std::fprintf(stderr, "\nwatchdog: the test hung at: %s\n", step.load());
                  std::fflush(stderr);
                  if (watchdogCleanup) watchdogCleanup();
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        done.notify_all();
        thread.join();
    }
    void at(const char* what) { step = what; }

  private:
    std::atomic<const char*> step{"starting"};
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

// What one fuzz input may cost the reader: 64 MB of heap growth and 1 s of processor time.
// An input over either is a finding like a crash (the target aborts and libFuzzer keeps it).
//
// Growth is the reader's own live heap at its highest during the input, less what was live
// when it began: the sanitizer's allocation hooks count the sizes asked for, so neither the
// fuzzer's corpus nor the sanitizer's quarantine and red zones count, and an earlier peak of
// the process hides nothing. (The process's resident size, -rss_limit_mb, mixes all of those
// and is sampled once a second; -malloc_limit_mb sees one allocation at a time, and a file
// that makes 400 lists of 2 MB passes it.) Time is the processor time of the reading thread,
// so a machine busy with other work does not make a quick input look slow; libFuzzer's
// wall-clock -timeout stays behind it for an input that never returns.
#pragma once

#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace resource_check {

constexpr long long kMaxGrowthBytes = 64ll << 20;
constexpr double kMaxSeconds = 1.0;

// Live bytes since the hooks went in (frees of older blocks can take it below zero; only
// differences are read), and the highest value while an input runs.
inline std::atomic<long long> live{0};
inline std::atomic<long long> highest{0};
inline std::atomic<bool> watching{false};

inline void onMalloc(const volatile void*, size_t size) {
    const long long now =
        live.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    if (!watching.load(std::memory_order_relaxed))
        return;
    long long seen = highest.load(std::memory_order_relaxed);
    while (now > seen && !highest.compare_exchange_weak(seen, now))
        ;
}

inline void onFree(const volatile void* block) {
    // The hook runs before the block is released, while its size can still be asked.
    live.fetch_sub(
        static_cast<long long>(__sanitizer_get_allocated_size(const_cast<const void*>(block))));
}

inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One input's account: open it before the reader runs, close() it once the reader is done.
class Budget {
  public:
    explicit Budget(size_t inputSize) : inputSize_(inputSize) {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
        if (!installed) {
            std::fprintf(stderr, "resource check: the allocation hooks could not be installed\n");
            std::abort();
        }
        base_ = live.load();
        highest.store(base_);
        watching.store(true);
        start_ = threadSeconds();
    }

    void close() {
        const double seconds = threadSeconds() - start_;
        watching.store(false);
        const long long growth = highest.load() - base_;
        if (growth <= kMaxGrowthBytes && seconds <= kMaxSeconds)
            return;
        std::fprintf(stderr,
                     "resource check: an input of %zu bytes cost %.1f MB of heap growth and "
                     "%.3f s of processor time (limits %lld MB, %.0f s)\n",
                     inputSize_, double(growth) / (1 << 20), seconds, kMaxGrowthBytes >> 20,
                     kMaxSeconds);
        std::abort();
    }

  private:
    size_t inputSize_;
    long long base_ = 0;
    double start_ = 0;
};

} // namespace resource_check

// The audio path allocates nothing and takes no lock. This program counts every allocation
// (operator new and, outside sanitizer builds, malloc) and every mutex lock made while a
// processBlock call runs.
#include "engine/BrimelProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define BRIMEL_COUNT_LIBC_CALLS 0
#else
    #define BRIMEL_COUNT_LIBC_CALLS 1
#endif

namespace
{
thread_local bool counting = false;
std::atomic<int> allocations { 0 };
std::atomic<int> locks { 0 };

void noteAllocation() noexcept
{
    if (counting)
        allocations.fetch_add (1);
}
} // namespace

namespace
{
// With malloc itself counted, operator new is counted there, once.
void* countedMalloc (std::size_t size) noexcept
{
    // When malloc itself is replaced below, it already counts the call, so counting here too would
    // report two allocations for one operator new; sanitizer builds only count here. A zero size
    // is raised to one byte so a successful new never returns null.
    if (! BRIMEL_COUNT_LIBC_CALLS)
        noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}
} // namespace

// Operator new must throw rather than return null, so a failed malloc becomes std::bad_alloc.
void* operator new (std::size_t size)
{
    if (auto* p = countedMalloc (size))
        return p;
    throw std::bad_alloc();
}

// The array and nothrow forms all reach countedMalloc, so each counts exactly once.
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return countedMalloc (size); }
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
// These operators pair with the operator new above, which takes its memory from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#pragma GCC diagnostic pop

#if BRIMEL_COUNT_LIBC_CALLS
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    // The lock that pthread_mutex_lock stands for, reached by its versioned name.
    int brimelRealMutexLock (pthread_mutex_t*);
    // Binds the declared name to the versioned library symbol, so the lock override below can
    // forward to the real lock instead of calling itself.
    __asm__ (".symver brimelRealMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");

    // Each libc entry point counts, then forwards to the library's internal allocator, which
    // bypasses these overrides.
    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    // A null block from the allocator is reported as ENOMEM, as the POSIX contract requires.
    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    // Counts only on a thread whose counting flag is set, then always takes the real lock.
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        if (counting)
            locks.fetch_add (1);
        return brimelRealMutexLock (mutex);
    }
}
#endif

namespace
{
// Converts a plain value to the parameter's normalized range before setting it, so ids name
// settings in their own units.
void set (BrimelProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

struct Counted
{
    int allocations = 0, locks = 0;
};

// The counters are reset and the flag raised only around processBlock, so setup done by the caller
// is never counted. Because the flag is thread_local, work on other threads is not counted either.
Counted countedProcess (BrimelProcessor& processor, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi)
{
    allocations = 0;
    locks = 0;
    counting = true;
    processor.processBlock (audio, midi);
    counting = false;
    return { allocations.load(), locks.load() };
}

// Keeps the compiler from eliding the allocations the self-check makes.
void* volatile escaped = nullptr;

// Proves the hooks work before relying on a zero count. Operator new must count once, not twice.
// In libc builds, a malloc and a single CriticalSection lock must each count once.
TEST (AudioThread, CountersSeeAnAllocationAndALock)
{
    allocations = 0;
    counting = true;
    escaped = new int (3);
    counting = false;
    // Freed after counting stops; free is never counted anyway.
    delete static_cast<int*> (escaped);
    EXPECT_EQ (allocations.load(), 1);

#if BRIMEL_COUNT_LIBC_CALLS
    allocations = 0;
    locks = 0;
    juce::CriticalSection section;
    counting = true;
    escaped = std::malloc (16);
    {
        const juce::ScopedLock lock (section);
    }
    counting = false;
    std::free (escaped);
    EXPECT_EQ (allocations.load(), 1);
    EXPECT_EQ (locks.load(), 1);
#endif
}

TEST (AudioThread, ProcessBlockNeitherAllocatesNorLocks)
{
    BrimelProcessor processor;
    // Prepared for 512 samples, but fed 2048, so processBlock must handle blocks larger than
    // announced.
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> audio (2, 2048);
    juce::MidiBuffer midi;
    // The MIDI buffer is never cleared, so it gains one event per block. Space is reserved up
    // front.
    midi.ensureSize (1024);
    juce::Random random (3);

    auto fill = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (c, i, random.nextFloat() - 0.5f);
    };

    // Each step changes one setting between blocks, the way automation does; blocks of 2048
    // are four times what was announced. Mix moves at 4x start and stop the dry filters;
    // headroom and drive glide.
    const std::vector<std::pair<const char*, float>> steps = {
        { "os", 3.0f },        { "bypass", 1.0f },   { "os", 0.0f },      { "bypass", 0.0f },
        { "mix", 30.0f },      { "delta", 1.0f },    { "delta", 0.0f },   { "scListen", 1.0f },
        { "scListen", 0.0f },  { "tracking", 1.0f }, { "os", 2.0f },      { "tracking", 0.0f },
        { "mix", 0.0f },       { "mix", 100.0f },    { "mix", 60.0f },    { "delta", 1.0f },
        { "delta", 0.0f },     { "headroom", 24.0f }, { "stereoMode", 2.0f }, { "catch", 80.0f },
        { "autoGain", 1.0f },  { "scHpf", 150.0f },  { "outTrim", -6.0f }, { "drive", 8.0f },
        { "hf", 70.0f },       { "peakReduction", 95.0f },
    };

    // Uncounted blocks run first, so the counted blocks start from a processor that has already
    // handled audio.
    for (int warmUp = 0; warmUp < 4; ++warmUp)
    {
        fill();
        processor.processBlock (audio, midi);
    }

    for (const auto& [id, value] : steps)
    {
        SCOPED_TRACE (id);
        set (processor, id, value);
        // Three counted blocks follow each change, covering both the block where it lands and the
        // blocks after it.
        for (int block = 0; block < 3; ++block)
        {
            fill();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 64), 10);
            const auto counted = countedProcess (processor, audio, midi);
            EXPECT_EQ (counted.allocations, 0);
            EXPECT_EQ (counted.locks, 0);
        }
    }
}
} // namespace

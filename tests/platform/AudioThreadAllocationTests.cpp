#include "tests/platform/PlatformTestFixture.h"

#include <cstdlib>
#include <new>

// Counts heap allocations made by the current thread while it is being watched.
namespace
{
thread_local bool watching = false;
thread_local int allocations = 0;

void* allocate (std::size_t size)
{
    if (watching)
        ++allocations;

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
using keldor::Platform;
using keldor::test::PlatformTest;

TEST_F (PlatformTest, TheAudioSideOfAFadeAllocatesNothing)
{
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (64);

    const auto block = [&] (bool bypassed) {
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (audio.getWritePointer (c), 0.5f, blockSize);

        watching = true;
        if (bypassed)
            processor.processBlockBypassed (audio, midi);
        else
            processor.processBlock (audio, midi);
        watching = false;
        advanceMs (blockDurationMs);
    };

    block (false);
    Platform::Target target;
    target.name = "Quiet";
    target.values.set ("gain", 60.0);
    probe.load (target);

    block (false); // fade-out and acknowledgement
    probe.tick();  // release
    for (int i = 0; i < 5; ++i)
        block (false); // hold and fade-in

    probe.load ([] {
        Platform::Target other;
        other.name = "Loud";
        other.values.set ("gain", 20.0);
        return other;
    }());
    block (true); // acknowledged on the bypassed path

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (value ("gain"), 60.0f);
}
} // namespace

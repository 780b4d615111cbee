/*
 * Shapes audio-thread output from the message thread's request and release ids. While they differ,
 * each block fades out over fadeOutMs and then stays silent, storing the request in ack once
 * silent. Once the ids are released, or silence outlasts maxSilenceSeconds and the id is marked in
 * timedOut, it holds holdSamples of silence and then fades in over fadeInMs. takeSnapshot, called
 * before process, fixes the id pair for that one block. skipBlock stands in for process on
 * bypassed blocks.
 */
#include "platform/TransitionFader.h"

#include <algorithm>
#include <cmath>

namespace keldor
{

namespace
{
    constexpr float pi = 3.14159265358979323846f;

    // Maps the linear position to a curve with zero slope at both ends: 0.5 stays 0.5, and 0.25
    // gives about 0.146.
    float raisedCosine (float gain) noexcept { return 0.5f - 0.5f * std::cos (pi * gain); }
} // namespace

void TransitionFader::takeSnapshot() noexcept
{
    snapshotRequest = request.load (std::memory_order_acquire);
    snapshotRelease = release.load (std::memory_order_acquire);
    snapshotValid = true;
}

void TransitionFader::skipBlock() noexcept
{
    snapshotValid = false;
    const auto r = request.load (std::memory_order_acquire);

    if (r == release.load (std::memory_order_acquire) || r == timedOut.load (std::memory_order_relaxed))
    {
        gain.store (1.0f, std::memory_order_relaxed);
    }
    else
    {
        gain.store (0.0f, std::memory_order_relaxed);
        ack.store (r, std::memory_order_release);
    }

    silentSamples = 0;
}

void TransitionFader::process (float* const* channels, int numChannels, int numSamples, double sampleRate,
                               int latencySamples, double holdMs) noexcept
{
    std::uint32_t r, q;

    if (snapshotValid)
    {
        r = snapshotRequest;
        q = snapshotRelease;
    }
    else
    {
        r = request.load (std::memory_order_acquire);
        q = release.load (std::memory_order_acquire);
    }

    snapshotValid = false;

    // A request that timed out counts as released, so the output reopens even if release never
    // arrives.
    const bool fadingOut = r != q && r != timedOut.load (std::memory_order_relaxed);
    float g = gain.load (std::memory_order_relaxed);

    if (! fadingOut && g >= 1.0f)
    {
        silentSamples = 0;
        return;
    }

    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;

    if (fadingOut)
        holdSamples = (std::int32_t) std::ceil (std::max (holdMs, 0.0) * 0.001 * rate) + std::max (latencySamples, 0);

    if (fadingOut && g <= 0.0f)
    {
        for (int c = 0; c < numChannels; ++c)
            std::fill (channels[c], channels[c] + std::max (numSamples, 0), 0.0f);
    }
    else
    {
        // At 48 kHz the fade-out takes 240 samples, a step of 1/240 each, and the fade-in takes
        // 480.
        const auto outStep = (float) (1000.0 / (rate * fadeOutMs));
        const auto inStep = (float) (1000.0 / (rate * fadeInMs));

        for (int i = 0; i < numSamples; ++i)
        {
            if (fadingOut)
                g = std::max (g - outStep, 0.0f);
            else if (g <= 0.0f && holdSamples > 0)
                --holdSamples;
            else
                g = std::min (g + inStep, 1.0f);

            const auto shape = raisedCosine (g);

            for (int c = 0; c < numChannels; ++c)
                channels[c][i] *= shape;
        }

        gain.store (g, std::memory_order_relaxed);
    }

    if (fadingOut && g <= 0.0f)
    {
        ack.store (r, std::memory_order_release);
        silentSamples += std::max (numSamples, 0);

        if ((double) silentSamples > maxSilenceSeconds * rate)
        {
            timedOut.store (r, std::memory_order_relaxed);
            silentSamples = 0;
        }
    }
    else
    {
        silentSamples = 0;
    }
}

} // namespace keldor

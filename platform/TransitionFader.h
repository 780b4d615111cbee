#pragma once

#include <atomic>
#include <cstdint>

namespace keldor
{

/** The audio side of a click-free preset change: fades the output to silence when the message
    thread asks, holds it until released (or 0.25 s at most), then fades back in. */
struct TransitionFader
{
    // Handshake ids. Ids only grow and wrap at 2^32; only equality and signed differences matter.
    std::atomic<std::uint32_t> request { 0 };  // message thread: id of the latest fade request
    std::atomic<std::uint32_t> release { 0 };  // message thread: id released after the changes ran
    std::atomic<std::uint32_t> ack { 0 };      // audio thread: id the output has fallen silent for
    std::atomic<std::uint32_t> timedOut { 0 }; // audio thread: id it stopped waiting for

    // Fade position, 0 (silent) to 1 (open). Written by the audio thread only; atomic so that
    // another thread may look at it.
    std::atomic<float> gain { 1.0f };

    // Audio-thread state.
    std::int64_t silentSamples = 0; // samples held silent while waiting for the release
    std::int32_t holdSamples = 0;   // silent samples still to hold before fading in
    std::uint32_t snapshotRequest = 0;
    std::uint32_t snapshotRelease = 0;
    bool snapshotValid = false;

    /** Copies request and release once at the top of a block, so that the whole block acts on
        one consistent pair even when the message thread writes in between. */
    void takeSnapshot() noexcept;

    /** A block that skips the fader (bypassed path): a pending request is acknowledged at once
        with the output closed, otherwise the fader stands open. */
    void skipBlock() noexcept;

    /** Shapes one block of output. Hold = holdMs plus the latency, in samples, of silence after
        the release before the fade-in starts. */
    void process (float* const* channels, int numChannels, int numSamples, double sampleRate, int latencySamples,
                  double holdMs) noexcept;

    static constexpr double fadeOutMs = 5.0;
    static constexpr double fadeInMs = 10.0;
    static constexpr double maxSilenceSeconds = 0.25;
};

} // namespace keldor

#pragma once

namespace keldor
{

/** The high-resolution millisecond counter that both the audio and the message thread read
    to tell whether audio is running. Tests swap in their own clock to make timing exact. */
double nowMs();

/** A clock source: returns milliseconds on any monotonic scale. */
using ClockFunction = double (*)();

/** Replaces the clock behind nowMs() (nullptr restores the real one). For tests only. */
void setClockForTesting (ClockFunction clock);

} // namespace keldor

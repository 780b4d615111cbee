// The VU needle's spring, its targets and the panel's tick timing and pacing, driven as plain values.

#include "editor/panel/ArtCache.h"
#include "editor/panel/BrimelPanel.h"
#include "editor/panel/FramePacer.h"
#include "editor/panel/NeedleSpring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace brimel::ui;

// Turns the radians that BrimelPanel::needleAngle returns into the degrees the expectations are
// written in.
constexpr double radiansToDegrees = 180.0 / juce::MathConstants<double>::pi;

/** Ticks of a 60 Hz timer for `seconds`, toward a fixed target. */
void runTicks (NeedleSpring& needle, float target, double seconds)
{
    // Steps about 60 times per simulated second; accumulating 1/60 in a double may add one final
    // tick, which the settling checks tolerate.
    for (double t = 0.0; t < seconds; t += 1.0 / 60.0)
        needle.advance (target, 1.0f / 60.0f);
}

TEST (Needle, ASteadySixDecibelsOfGainReductionSettlesAtMinusSeventeenPointNineDegrees)
{
    const auto cache = sharedArtCache(); // the scale's angles come from the layout
    NeedleSpring needle;
    // On the GR meter (0) the target is the negated reduction, -6 VU; three seconds is well past
    // the two the next test allows for settling.
    runTicks (needle, needleTarget (false, 0, 6.0f, -100.0f, 18.0f), 3.0);

    EXPECT_NEAR (needle.position, -6.0f, 1.0e-3f);
    EXPECT_NEAR (needle.velocity, 0.0f, 1.0e-2f);
    // Worked value on a scale linear in amplitude: 10^(-6/20) = 0.501, and (0.501 - 0.1) / (1.413
    // - 0.1) = 0.306 of the 92 degree sweep from -46, about -17.9 degrees.
    EXPECT_NEAR (BrimelPanel::needleAngle (needle.position) * radiansToDegrees, -17.9, 0.05);
}

TEST (Needle, SettlesOnItsTargetForGoodButNotAtTheTurnOfAVisibleSwing)
{
    // Each case: a step from rest at 0 VU to a target, in steps of one frame.
    for (const float target : {-6.0f, -20.0f, 3.0f, -0.01f})
    {
        SCOPED_TRACE (target);
        NeedleSpring needle;
        float lastVelocity = 0.0f;
        int frames = 0;
        // Stops at the first frame isSettledAt reports true, capped at 600 frames (ten seconds) so
        // a needle that never settles still ends the loop and fails the check below.
        for (; frames < 600 && !needle.isSettledAt (target); ++frames)
        {
            needle.advance (target, 1.0f / 60.0f);
            // A change of sign of the velocity between frames marks the turn of a swing; frame 0
            // is skipped because lastVelocity there is only the initial zero.
            const bool turned = frames > 0 && (lastVelocity > 0.0f) != (needle.velocity > 0.0f);
            // Only a turn more than 0.01 VU from the target counts; a turn inside that band may
            // already be settled.
            if (turned && std::abs (needle.position - target) > 0.01f)
            {
                EXPECT_FALSE (needle.isSettledAt (target)) << "at the turn of a swing, frame " << frames;
            }
            lastVelocity = needle.velocity;
        }
        EXPECT_LT (frames, 120) << "settles within two seconds";

        // Settled, it stays where it is drawn: more steps move it by no visible amount.
        const float settledAt = needle.position;
        // Two further seconds of ticks must not unsettle it nor drift it by 2e-3 VU or more.
        runTicks (needle, target, 2.0);
        EXPECT_TRUE (needle.isSettledAt (target));
        EXPECT_NEAR (needle.position, settledAt, 2.0e-3f);
    }
}

TEST (Needle, AStepOvershootsALittleAndTheDrawnAngleNeverPassesTheTopOfTheScale)
{
    const auto cache = sharedArtCache();
    const auto& vu = layout()["vu"];
    // The upper end of the drawn scale in degrees, from the layout's start angle plus its sweep.
    const double top = (double) vu["angle0"] + (double) vu["angleSpan"];

    NeedleSpring needle;
    float highest = needle.position;
    for (int tick = 0; tick < 120; ++tick)
    {
        // Meter 1 with a +40 output asks for more than the scale shows, so the target is held at
        // +4 VU, beyond the +3 where the drawn scale ends; the position may pass 4 while the drawn
        // angle must stay at or below top.
        needle.advance (needleTarget (false, 1, 0.0f, 40.0f, 18.0f), 1.0f / 60.0f);
        highest = std::max (highest, needle.position);
        EXPECT_LE (BrimelPanel::needleAngle (needle.position) * radiansToDegrees, top + 1.0e-4);
    }
    EXPECT_GT (highest, 4.0f) << "a damping ratio of 0.81 overshoots";
    EXPECT_LT (highest, 4.5f);
    EXPECT_NEAR (needle.position, 4.0f, 0.01f) << "the target is held at +4 VU";
}

TEST (Needle, StepsAreOneMillisecondWhateverTheTimerDoes)
{
    // A last of 0 makes the first call return a 60th of a second rather than the 1000 s since
    // zero.
    double last = 0.0;
    const double start = 1000.0;

    NeedleSpring needle;
    const auto first = (float) tickSeconds (start, last);
    EXPECT_FLOAT_EQ (first, 1.0f / 60.0f);
    // advance returns how many fixed steps it integrated: 16.7 ms becomes 17 one-millisecond
    // steps.
    EXPECT_EQ (needle.advance (-6.0f, first), 17) << "the first tick integrates a 60th of a second";

    const auto gap = (float) tickSeconds (start + 2.0, last);
    EXPECT_FLOAT_EQ (gap, 0.1f) << "a stalled timer catches up only 0.1 s";
    // The 2 s jump, clamped to 0.1 s, runs 100 steps rather than 2000.
    EXPECT_EQ (needle.advance (-6.0f, gap), 100);

    // Here start + 1.0 lies before the start + 2.0 of the previous call.
    EXPECT_EQ (tickSeconds (start + 1.0, last), 0.0) << "a clock going back is no time";
    EXPECT_EQ (needle.advance (-6.0f, 0.0f), 0);
    EXPECT_EQ (needle.advance (-6.0f, 0.0004f), 1) << "a positive interval takes at least one step";

    // The memory bar lags the same way: a 2 s gap moves it 0.6 of the way, never past.
    EXPECT_FLOAT_EQ (smoothMemoryLevel (0.0f, 1.0f, gap), 0.6f);
    // Moving from 0.2 toward 0 for a whole second ends exactly at 0, not below it.
    EXPECT_FLOAT_EQ (smoothMemoryLevel (0.2f, 0.0f, 1.0f), 0.0f);
}

TEST (Needle, MovesSixtyTimesASecondAtAnyDisplayRateAndAtEveryFrameOfASlowerDisplay)
{
    // Each case: a display's rate and how far a frame may come early or late.
    const struct
    {
        double hz, jitterSeconds;
    } displays[] = {{30.0, 0.0}, {59.94, 0.002}, {60.0, 0.004}, {61.0, 0.001}, {75.0, 0.001},
                    {100.0, 0.001}, {120.0, 0.001}, {144.0, 0.001}, {240.0, 0.0}};
    for (const auto& display : displays)
    {
        SCOPED_TRACE (display.hz);
        // A fixed seed makes the jitter, and so the pacing results, the same on every run.
        juce::Random random (42);
        FramePacer pacer;
        // Ten seconds of frames, e.g. 599 at 59.94 Hz or 1440 at 144 Hz.
        const int frames = juce::roundToInt (display.hz * 10.0);
        int ticks = 0, framesSinceTick = 0, mostFramesBetweenTicks = 0;
        double previous = 0.0;
        for (int i = 1; i <= frames; ++i)
        {
            // Frame i is due at i / hz, moved early or late uniformly within plus or minus
            // jitterSeconds; takesFrame sees only the interval since the previous frame.
            const auto at = i / display.hz + display.jitterSeconds * (2.0 * random.nextDouble() - 1.0);
            ++framesSinceTick;
            if (pacer.takesFrame (at - previous))
            {
                ++ticks;
                mostFramesBetweenTicks = std::max (mostFramesBetweenTicks, framesSinceTick);
                framesSinceTick = 0;
            }
            previous = at;
        }
        const auto perSecond = ticks / 10.0;
        // Displays up to 61 Hz, including 60 Hz with 4 ms of jitter, must tick on each frame.
        if (display.hz <= 61.0)
            EXPECT_EQ (ticks, frames) << "a display this slow gets every frame";
        else
        {
            EXPECT_GE (perSecond, 59.9);
            EXPECT_LE (perSecond, 63.0) << "no more than the needle needs";
            // At 144 Hz, for example, at most ceil(2.4) = 3 frames may pass from one tick to the
            // next, so ticks cannot bunch and leave long gaps.
            EXPECT_LE (mostFramesBetweenTicks, (int) std::ceil (display.hz / 60.0)) << "ticks spread evenly";
        }
    }

    FramePacer pacer;
    EXPECT_TRUE (pacer.takesFrame (0.001)) << "the first frame always ticks";
    // A frame only 1 ms after a tick is skipped.
    EXPECT_FALSE (pacer.takesFrame (0.001));
    // After restart the next frame ticks whatever its interval, even 0.
    pacer.restart();
    EXPECT_TRUE (pacer.takesFrame (0.0)) << "and so does the first after a rest";
}

TEST (Needle, TargetsForEachMeterScaleAndBypass)
{
    const struct
    {
        const char* what;
        bool bypassed;
        int meter;
        // gr is the reduction in dB and outDb the output level; headroom shifts the +4 and +10
        // readings (the +4 meter moves from -2.99 to +3.01 when headroom goes from 18 to 24), and
        // expected is the VU target.
        float gr, outDb, headroom, expected;
    } rows[] = {
        {"GR reads the reduction as negative VU", false, 0, 6.0f, -20.0f, 18.0f, -6.0f},
        {"GR ignores a negative reduction", false, 0, -3.0f, -20.0f, 18.0f, 0.0f},
        {"GR holds a deep reduction at -25", false, 0, 40.0f, -20.0f, 18.0f, -25.0f},
        {"+4 reads the output in dBu against +4", false, 1, 6.0f, -20.0f, 18.0f, -2.99f},
        {"+10 reads the same output 6 dB lower", false, 2, 6.0f, -20.0f, 18.0f, -8.99f},
        {"+4 follows the headroom", false, 1, 0.0f, -20.0f, 24.0f, 3.01f},
        {"+4 holds a loud output at +4", false, 1, 0.0f, 0.0f, 24.0f, 4.0f},
        {"+10 of silence sits at -25", false, 2, 0.0f, -100.0f, 18.0f, -25.0f},
        {"bypassed GR rests at 0", true, 0, 6.0f, -20.0f, 18.0f, 0.0f},
        {"bypassed +4 rests at -20", true, 1, 6.0f, -20.0f, 18.0f, -20.0f},
        {"bypassed +10 rests at -20", true, 2, 6.0f, 0.0f, 18.0f, -20.0f},
        {"a reduction that is not a number rests at 0", false, 0, std::nanf (""), -20.0f, 18.0f, 0.0f},
        {"an output that is not a number rests at -20", false, 1, 0.0f, std::nanf (""), 18.0f, -20.0f},
        {"an output of minus infinity sits at -25", false, 1, 0.0f, -INFINITY, 18.0f, -25.0f},
    };
    for (const auto& row : rows)
        EXPECT_NEAR (needleTarget (row.bypassed, row.meter, row.gr, row.outDb, row.headroom), row.expected, 1.0e-4f)
            << row.what;
}

TEST (Needle, TheScaleIsLinearInAmplitudeFromMinusTwentyToPlusThree)
{
    const auto cache = sharedArtCache();
    const struct
    {
        float vu;
        double degrees;
    } rows[] = {{-20.0f, -46.0}, {-40.0f, -46.0}, {3.0f, 46.0}, {6.0f, 46.0}, {0.0f, -46.0 + 92.0 * 0.6857}};
    for (const auto& row : rows)
        EXPECT_NEAR (BrimelPanel::needleAngle (row.vu) * radiansToDegrees, row.degrees, 0.01) << row.vu << " VU";
}
} // namespace

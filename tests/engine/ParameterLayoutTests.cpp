/*
 * Checks the engine's fixed-point formatting and rounding helpers, then the parameter layout as a
 * host sees it: serial defaults, logarithmic range mapping and text parsing. Each layout test
 * builds a LayoutProcessor for one serial and looks parameters up by ID through the Layout
 * wrapper. Text parsing is tested two ways. normalisedValueForText is called directly and returns
 * an empty optional when it refuses the text. getValueForText is expected to fall back to the
 * parameter's current value on a refusal.
 */
#include "engine/FloatParameter.h"
#include "engine/ParameterLayout.h"
#include "engine/ValueText.h"
#include "helpers/LayoutProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// One formatFixed case: n is the value scaled by 10^decimals, so n 15 with 1 decimal reads "1.5".
struct FormatCase
{
    long long n;
    int decimals;
    bool withSign;
    const char* expected;
};

TEST (FormatFixed, WritesExactDecimalText)
{
    // Zero gets no sign even when withSign is set, and negative decimals act as zero ({7, -1}
    // gives "7"). The minimum long long must print all its digits, although negating it would
    // overflow.
    const FormatCase cases[] = {
        { 15, 1, true, "+1.5" },  { -30, 1, true, "-3.0" },  { 0, 1, true, "0.0" },
        { 100, 2, false, "1.00" }, { 5, 2, false, "0.05" },  { -5, 2, false, "-0.05" },
        { 42, 0, true, "+42" },    { 7, -1, false, "7" },    { std::numeric_limits<long long>::min(), 0, false,
                                                                 "-9223372036854775808" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (brimel::formatFixed (c.n, c.decimals, c.withSign), juce::String (c.expected))
            << c.n << " / 10^" << c.decimals;
}

TEST (Nearest, RoundsTiesToEvenAndSurvivesNonFiniteInput)
{
    // Ties go to the even neighbour (2.5 to 2, -1.5 to -2). NaN and both infinities give 0, and
    // magnitudes beyond the long long range saturate at a fixed finite bound with the input's
    // sign.
    const std::pair<double, long long> cases[] = {
        { 0.5, 0 },   { 1.5, 2 },  { 2.5, 2 },   { -0.5, 0 },  { -1.5, -2 },
        { 0.49, 0 },  { 0.51, 1 }, { 123.4, 123 }, { std::nan (""), 0 },
        { std::numeric_limits<double>::infinity(), 0 }, { -std::numeric_limits<double>::infinity(), 0 },
        { 1e300, 4611686018427387904LL }, { -1e300, -4611686018427387904LL },
    };

    for (const auto& [value, expected] : cases)
        EXPECT_EQ (brimel::nearest (value), expected) << value;
}

/** The layout for one serial, held by a bare processor (the layout hands its parameters only to one). */
struct Layout
{
    explicit Layout (int serial) : processor (serial) {}

    // The reference stays valid only while this Layout and its processor live.
    juce::RangedAudioParameter& operator[] (const char* id) { return processor.parameter (id); }

    testing_helpers::LayoutProcessor processor;
};

TEST (ParameterLayout, SerialDefaultIsClampedIntoRange)
{
    // Serials below 1 default to 1 and those above 9999 to 9999, so 12345 gives 9999.
    const std::pair<int, float> cases[] = { { 0, 1.0f },     { -5, 1.0f },      { 1, 1.0f },
                                            { 42, 42.0f },   { 9999, 9999.0f }, { 12345, 9999.0f } };

    for (const auto& [serial, expected] : cases)
    {
        Layout layout (serial);
        auto& p = layout["unitSerial"];
        // The default is stored normalised, so it is converted back to a plain serial before
        // comparing.
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getDefaultValue()), expected) << serial;
    }
}

TEST (ParameterLayout, LogRangesPutTypicalValuesWhereTheHostExpects)
{
    Layout layout (1);
    auto& recovery = layout["recovery"];
    auto& scHpf = layout["scHpf"];

    // Recovery spans 0.25 to 4 on a log scale, so its geometric midpoint, sqrt(0.25 * 4) = 1, sits
    // at 0.5.
    EXPECT_NEAR (recovery.convertTo0to1 (1.0f), 0.5f, 1e-6f);
    EXPECT_NEAR (recovery.convertFrom0to1 (0.0f), 0.25f, 1e-6f);
    EXPECT_NEAR (recovery.convertFrom0to1 (1.0f), 4.0f, 1e-5f);
    // The side-chain high-pass tops out at 300.
    EXPECT_NEAR (scHpf.convertFrom0to1 (1.0f), 300.0f, 1e-3f);

    // Values without a logarithm land at the range start instead of producing NaN.
    for (float v : { 0.0f, -3.0f, std::nanf ("") })
    {
        EXPECT_EQ (recovery.convertTo0to1 (v), 0.0f) << v;
        EXPECT_EQ (scHpf.convertTo0to1 (v), 0.0f) << v;
    }
}

TEST (ParameterLayout, TextThatNamesNoFiniteNumberIsRefusedAndFiniteTextKeepsTheNumberRule)
{
    Layout layout (1);
    const char* const numberParameters[] = { "gain",  "peakReduction", "hf",      "memory", "recovery", "catch",
                                             "scHpf", "linkAmt",       "drive",   "mix",    "outTrim",  "headroom" };

    for (auto* id : numberParameters)
    {
        auto& p = layout[id];
        // A non-default position lets the fallback check tell the current value apart from the
        // default.
        p.setValueNotifyingHost (0.3f);
        // The texts cover trailing units, padding and mixed case, plus "1e999", which overflows a
        // double to infinity.
        for (auto* text : { "nan", "-nan", "inf", "-inf", "1e999", "NaN dB", " -INF %" })
        {
            EXPECT_FALSE (brimel::normalisedValueForText (p, text).has_value()) << id << " <- " << text;
            EXPECT_EQ (p.getValueForText (text), p.getValue()) << id << " <- " << text << ": a host gets the current value";
        }
    }

    // Headroom text is refused when its number is NaN, even when other numbers appear earlier in
    // the text.
    EXPECT_FALSE (brimel::normalisedValueForText (layout["headroom"], "0 dBFS = nan").has_value());

    // Finite text, even beyond the float range, is read and clamped as before.
    auto& gain = layout["gain"];
    // Finite values outside the range clamp: 1e39 gives 1 and -1e300 gives 0, while gain 55 lands
    // at 0.55.
    EXPECT_EQ (brimel::normalisedValueForText (gain, "1e39"), 1.0f);
    EXPECT_EQ (brimel::normalisedValueForText (gain, "-1e300"), 0.0f);
    EXPECT_NEAR (*brimel::normalisedValueForText (gain, "55"), 0.55f, 1e-6f);
    // Named choices map to their normalised slot: "Flat" to the bottom of hf, "8x" to the top of
    // os. "SN-9999" maps to the top serial.
    EXPECT_EQ (brimel::normalisedValueForText (layout["hf"], "Flat"), 0.0f);
    EXPECT_NEAR (*brimel::normalisedValueForText (layout["headroom"], "0 dBFS = +21.0 dBu"), 0.75f, 1e-6f);
    EXPECT_EQ (brimel::normalisedValueForText (layout["os"], "8x"), 1.0f);
    EXPECT_EQ (brimel::normalisedValueForText (layout["unitSerial"], "SN-9999"), 1.0f);
}

TEST (ParameterLayout, SerialDigitsRuleSaturatesInsteadOfOverflowing)
{
    // Non-digits are skipped ("SN-0042" gives 42) and text without digits gives 0. An overlong
    // digit run only has to reach at least 9999, without wrapping negative.
    EXPECT_EQ (brimel::parseSerialDigits ("SN-0042"), 42);
    EXPECT_EQ (brimel::parseSerialDigits ("abc"), 0);
    EXPECT_GE (brimel::parseSerialDigits ("99999999999999999999999"), 9999);
}
} // namespace

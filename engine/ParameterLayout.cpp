/*
 * Builds the host parameter list of one instance: float, choice, bool and one integer parameter,
 * added in the order the host lists them. Small helpers give every parameter ParameterID version 1
 * and a pair of text functions. Value-to-text rounds through nearest and prints through
 * formatFixed, so the numbers shown are exact decimals. Text-to-value goes through readNumber,
 * sometimes after a keyword such as "off" or "flat". Logarithmic ranges come from logRange; all
 * others are linear and continuous.
 */
#include "ParameterLayout.h"

#include "FloatParameter.h"
#include "ValueText.h"

#include <cmath>

namespace brimel
{
namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using FloatAttributes = juce::AudioParameterFloatAttributes;

    // Logarithmic range: normalised p maps to min * (max / min)^p and back through the logarithm.
    // For 0.25..4, p = 0.5 gives 0.25 * 16^0.5 = 1.0, so the recovery default sits mid-travel; for
    // 19..300, p = 0.5 gives about 75.5 Hz. Needs 0 < min < max for the logarithms to be finite.
    juce::NormalisableRange<float> logRange (float min, float max)
    {
        const auto logSpan = std::log (max / min);

        return { min,
                 max,
                 [min, max] (float, float, float p) { return min * std::pow (max / min, p); },
                 [min, logSpan] (float, float, float value)
                 {
                     // Zero, negatives and NaN have no logarithm: they belong at the range start.
                     if (! (value > min))
                         return 0.0f;
                     return std::log (value / min) / logSpan;
                 } };
    }

    // Adapts a one-argument formatter to the framework's (value, maximum length) signature; the
    // length is ignored.
    std::function<juce::String (float, int)> text (std::function<juce::String (float)> fn)
    {
        return [fn = std::move (fn)] (float value, int) { return fn (value); };
    }

    // Plain numeric parser; text that names no finite number stays non-finite.
    std::function<float (const juce::String&)> number()
    {
        return [] (const juce::String& t) { return readNumber (t); };
    }

    /** Reads a keyword such as "off" or "flat" as a fixed value, anything else as a number. */
    std::function<float (const juce::String&)> keywordOrNumber (const char* keyword, float keywordValue)
    {
        // Captures the keyword pointer, so the keyword must outlive the parameter, as string
        // literals do. The match is a case-insensitive prefix of the trimmed text, so "Flat" and "
        // OFF" both give keywordValue.
        return [keyword, keywordValue] (const juce::String& t)
        {
            if (t.trim().startsWithIgnoreCase (keyword))
                return keywordValue;
            return readNumber (t);
        };
    }

    // One decimal by rounding ten times the value to an integer: 43.96 gives 439.6, rounded to 440
    // and shown as "44.0"; 0.25 gives 2.5, which ties to even as 2 and shows "0.2".
    juce::String tenths (float value, bool withSign)
    {
        return formatFixed (nearest (10.0 * (double) value), 1, withSign);
    }

    // Shows one decimal and parses a plain number; shared by gain, peak reduction and drive.
    FloatAttributes dial()
    {
        return FloatAttributes()
            .withStringFromValueFunction (text ([] (float v) { return tenths (v, false); }))
            .withValueFromStringFunction (number());
    }

    FloatAttributes percentAttr()
    {
        // Whole percent with a " %" suffix: 99.5 ties to even and shows "100 %".
        return FloatAttributes()
            .withLabel ("%")
            .withStringFromValueFunction (
                text ([] (float v) { return formatFixed (nearest ((double) v), 0, false) + " %"; }))
            .withValueFromStringFunction (number());
    }

    void makeFloatParameter (Layout& layout,
                             const char* id,
                             const char* name,
                             juce::NormalisableRange<float> range,
                             float defaultValue,
                             FloatAttributes attributes)
    {
        layout.add (std::make_unique<FloatParameter> (
            juce::ParameterID { id, 1 }, name, range, defaultValue, std::move (attributes)));
    }

    // Linear, continuous range: interval 0 and skew 1.
    void makeFloatParameter (Layout& layout, const char* id, const char* name, float min, float max,
                             float defaultValue, FloatAttributes attributes)
    {
        makeFloatParameter (layout, id, name, { min, max, 0.0f, 1.0f }, defaultValue, std::move (attributes));
    }

    void makeChoiceParameter (Layout& layout, const char* id, const char* name, juce::StringArray choices,
                              int defaultIndex)
    {
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices,
                                                                  defaultIndex));
    }

    void makeBoolParameter (Layout& layout, const char* id, const char* name)
    {
        // Every switch starts off.
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, false));
    }
} // namespace

// Reads the digits wherever they stand: "SN-0042" gives 42, and text with no digits gives 0.
// Clamping at each step keeps value * 10 + 9 at most 10000009, inside int; "12345678" stops at
// 1000000.
int parseSerialDigits (const juce::String& text)
{
    // Anything above the range clamps to 9999 anyway, so saturate well above it.
    constexpr int saturation = 1000000;
    int value = 0;

    for (auto c : text)
        if (c >= '0' && c <= '9')
            value = juce::jmin (saturation, value * 10 + (int) (c - '0'));

    return value;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (int defaultSerial)
{
    Layout layout;

    // The order of these calls is the order in which the host lists the parameters.
    makeFloatParameter (layout, "gain", "Gain", 0.0f, 100.0f, 40.0f, dial());
    makeFloatParameter (layout, "peakReduction", "Peak Reduction", 0.0f, 100.0f, 44.0f, dial());
    makeChoiceParameter (layout, "mode", "Mode", { "Compress", "Limit" }, 0);
    makeFloatParameter (layout, "hf", "HF", 0.0f, 100.0f, 0.0f,
                        FloatAttributes()
                            .withStringFromValueFunction (text (
                                [] (float v)
                                {
                                    // n counts tenths; anything that rounds to zero tenths, such
                                    // as 0.04, shows "Flat", and text starting with "flat" sets 0.
                                    const auto n = nearest (10.0 * (double) v);
                                    return n > 0 ? formatFixed (n, 1, false) : juce::String ("Flat");
                                }))
                            .withValueFromStringFunction (keywordOrNumber ("flat", 0.0f)));
    makeChoiceParameter (layout, "meter", "Meter", { "GR", "+4", "+10" }, 0);
    makeBoolParameter (layout, "bypass", "Bypass");
    makeChoiceParameter (layout, "cell", "Cell", { "Aged", "Classic", "Swift" }, 1);
    makeFloatParameter (layout, "memory", "Memory", 0.0f, 200.0f, 100.0f, percentAttr());
    // Two decimals from hundredths: 1.0 shows "1.00x" and 0.25 shows "0.25x".
    makeFloatParameter (layout, "recovery", "Recovery", logRange (0.25f, 4.0f), 1.0f,
                        FloatAttributes()
                            .withStringFromValueFunction (text (
                                [] (float v) { return formatFixed (nearest (100.0 * (double) v), 2, false) + "x"; }))
                            .withValueFromStringFunction (number()));
    makeFloatParameter (layout, "catch", "Catch", 0.0f, 100.0f, 0.0f,
                        FloatAttributes()
                            .withStringFromValueFunction (text (
                                [] (float v)
                                {
                                    const auto n = nearest ((double) v);
                                    // Whole percent, and "Off" once it rounds to zero: 0.4 shows
                                    // "Off" and 0.6 shows "1 %".
                                    return n > 0 ? formatFixed (n, 0, false) + " %" : juce::String ("Off");
                                }))
                            .withValueFromStringFunction (keywordOrNumber ("off", 0.0f)));
    makeFloatParameter (layout, "scHpf", "SC HPF", logRange (19.0f, 300.0f), 19.0f,
                        FloatAttributes()
                            .withLabel ("Hz")
                            .withStringFromValueFunction (text (
                                [] (float v)
                                {
                                    // Written negated so that NaN also shows "Off". The default of
                                    // 19 Hz at the range start shows "Off", and "off" parses back
                                    // to 19; from 19.999 up the value rounds to a whole hertz of
                                    // at least 20.
                                    if (! (v >= 19.999f))
                                        return juce::String ("Off");
                                    return formatFixed (juce::jmax (nearest ((double) v), 20LL), 0, false) + " Hz";
                                }))
                            .withValueFromStringFunction (keywordOrNumber ("off", 19.0f)));
    makeBoolParameter (layout, "scListen", "SC Listen");
    makeChoiceParameter (layout, "stereoMode", "Stereo", { "Link", "Dual", "M/S" }, 0);
    makeFloatParameter (layout, "linkAmt", "Link", 0.0f, 100.0f, 100.0f, percentAttr());
    makeFloatParameter (layout, "drive", "Drive", 0.0f, 10.0f, 0.0f, dial());
    makeFloatParameter (layout, "mix", "Mix", 0.0f, 100.0f, 100.0f, percentAttr());
    makeFloatParameter (layout, "outTrim", "Output", -12.0f, 12.0f, 0.0f,
                        FloatAttributes()
                            .withLabel ("dB")
                            .withStringFromValueFunction (text ([] (float v) { return tenths (v, true) + " dB"; }))
                            .withValueFromStringFunction (number()));
    makeBoolParameter (layout, "delta", "Delta");
    makeBoolParameter (layout, "autoGain", "Auto-gain");
    makeFloatParameter (layout, "headroom", "Headroom", 12.0f, 24.0f, 18.0f,
                        FloatAttributes()
                            .withLabel ("dBu")
                            .withStringFromValueFunction (
                                text ([] (float v) { return "0 dBFS = " + tenths (v, true) + " dBu"; }))
                            .withValueFromStringFunction (
                                [] (const juce::String& t)
                                {
                                    // Accepts its own display, "0 dBFS = +18.0 dBu", by reading
                                    // after the first '='; reading from the start would give the
                                    // leading 0.
                                    if (t.containsChar ('='))
                                        return readNumber (t.fromFirstOccurrenceOf ("=", false, false));
                                    return readNumber (t);
                                }));
    makeChoiceParameter (layout, "os", "Oversampling", { "1x", "2x", "4x", "8x" }, 1);
    makeBoolParameter (layout, "tracking", "Zero Latency");

    // The default is clamped to 1..9999. It shows padded to four digits, so 42 reads "0042", and
    // is parsed back through parseSerialDigits.
    layout.add (std::make_unique<juce::AudioParameterInt> (
        juce::ParameterID { "unitSerial", 1 }, "Unit Serial", 1, 9999, juce::jlimit (1, 9999, defaultSerial),
        juce::AudioParameterIntAttributes()
            .withStringFromValueFunction ([] (int v, int) { return juce::String (v).paddedLeft ('0', 4); })
            .withValueFromStringFunction (parseSerialDigits)));

    makeChoiceParameter (layout, "tolerance", "Tolerance", { "Off", "Light", "Vintage" }, 1);

    return layout;
}

} // namespace brimel

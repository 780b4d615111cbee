/*
 * Writes a parsed JSON value back as one line of text by fixed rules, so the signed text of a
 * notice can be rebuilt from its members. canonicalJson copies the top-level object without its
 * "sig" member and hands it to canonicalJsonValue, which walks the value recursively through
 * writeValue. In writeValue, strings go through writeString, doubles through writeDouble, and
 * arrays and objects are written with ", " and ": " separators.
 */
#include "online/CanonicalJson.h"

#include <cmath>

namespace halvik::online
{
namespace
{
    constexpr int maxDecimalPlaces = 15;

    // Trailing zeros of a fixed-point number go, but one digit always stays after the point.
    juce::String trimFractionZeros (const juce::String& fixed)
    {
        const auto point = fixed.indexOfChar ('.');

        // Text without a point has no fraction to trim and comes back as it is.
        if (point < 0)
            return fixed;

        auto end = fixed.length();

        // Stops one digit after the point: "3.000" goes to "3.0" and "2.50000" to "2.5".
        while (end > point + 2 && fixed[end - 1] == '0')
            --end;

        return fixed.substring (0, end);
    }

    // The framework's number writer with at most 15 decimal places: exponent form outside
    // 1e-5..1e6, integral values with one decimal, otherwise as many places as a double
    // carries at that magnitude, capped at 15, with trailing zeros removed.
    juce::String writeDouble (double d)
    {
        // NaN and infinities have no JSON number form, so they are written as null.
        if (!std::isfinite (d))
            return "null";

        const auto magnitude = std::abs (d);

        // Very large and very small magnitudes go to the framework's own writer, and so does zero,
        // since 0 <= 1e-5.
        if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
            return juce::var (d).toString();

        // Whole values, which fit an int below 1e6, keep one decimal: 42.0 is written "42.0",
        // unlike an int var, which is written "42".
        if (static_cast<double> (static_cast<int> (d)) == d)
            return juce::String (d, 1);

        // Fewer places are allowed as the integer part grows, so the digits stay within what a
        // double carries. For example, 123.456 is below 1e3 and gets 13 places before the zeros
        // are trimmed.
        const auto places = [magnitude]
        {
            if (magnitude < 1.0e1)
                return 15;
            if (magnitude < 1.0e2)
                return 14;
            if (magnitude < 1.0e3)
                return 13;
            if (magnitude < 1.0e4)
                return 12;
            if (magnitude < 1.0e5)
                return 11;
            return 10;
        }();

        return trimFractionZeros (juce::String (d, juce::jmin (places, maxDecimalPlaces)));
    }

    void writeString (juce::MemoryOutputStream& out, const juce::String& text)
    {
        out << '"';

        for (auto p = text.getCharPointer(); !p.isEmpty();)
        {
            // One code point per step. A high surrogate followed by a low one is joined below:
            // 0xd83d then 0xde00 gives 0x10000 + (0x3d << 10) + 0x200 = 0x1f600.
            auto c = p.getAndAdvance();

            // A "\ud83d\ude00" escape pair may reach us as two surrogate halves (JUCE 7's parser
            // keeps them apart): write the one character they stand for, as every other writer does.
            if (c >= 0xd800 && c <= 0xdbff && *p >= 0xdc00 && *p <= 0xdfff)
                c = 0x10000 + ((c - 0xd800) << 10) + (p.getAndAdvance() - 0xdc00);

            switch (c)
            {
                case '"':
                    out << "\\\"";
                    break;
                case '\\':
                    out << "\\\\";
                    break;
                case '\b':
                    out << "\\b";
                    break;
                case '\t':
                    out << "\\t";
                    break;
                case '\n':
                    out << "\\n";
                    break;
                case '\f':
                    out << "\\f";
                    break;
                case '\r':
                    out << "\\r";
                    break;
                default:
                    if (c < 32)
                        out << "\\u"
                            << juce::String::toHexString (static_cast<int> (c)).toLowerCase().paddedLeft ('0', 4);
                    else
                        out.appendUTF8Char (c);
                    break;
            }
        }

        out << '"';
    }

    void writeValue (juce::MemoryOutputStream& out, const juce::var& v)
    {
        if (v.isString())
        {
            writeString (out, v.toString());
        }
        else if (v.isVoid() || v.isUndefined())
        {
            out << "null";
        }
        else if (v.isBool())
        {
            out << (static_cast<bool> (v) ? "true" : "false");
        }
        else if (v.isDouble())
        {
            out << writeDouble (static_cast<double> (v));
        }
        else if (const auto* array = v.getArray())
        {
            out << '[';

            for (int i = 0; i < array->size(); ++i)
            {
                // The space after each comma is part of the signed text.
                if (i > 0)
                    out << ", ";

                writeValue (out, array->getReference (i));
            }

            out << ']';
        }
        else if (auto* object = v.getDynamicObject())
        {
            out << '{';
            bool first = true;

            // Members are written in the object's own order, with no sorting, so the signed text
            // follows that order.
            for (const auto& member : object->getProperties())
            {
                if (!first)
                    out << ", ";

                first = false;
                writeString (out, member.name.toString());
                out << ": ";
                writeValue (out, member.value);
            }

            out << '}';
        }
        else if (v.isInt() || v.isInt64())
        {
            out << v.toString();
        }
        else
        {
            // Methods, binary data and foreign objects have no JSON form.
            out << "null";
        }
    }
} // namespace

juce::String canonicalJsonValue (const juce::var& value)
{
    juce::MemoryOutputStream out;
    writeValue (out, value);
    return out.toUTF8();
}

juce::String canonicalJson (const juce::var& notice)
{
    auto* source = notice.getDynamicObject();

    // A notice that is not an object has no signed text, and the result is empty.
    if (source == nullptr)
        return {};

    // Only the top level is filtered: a nested object keeps any "sig" member of its own.
    auto copy = std::make_unique<juce::DynamicObject>();

    for (const auto& member : source->getProperties())
        if (member.name.toString() != "sig")
            copy->setProperty (member.name, member.value);

    // release hands the copy to the var, which owns it from then on.
    return canonicalJsonValue (juce::var (copy.release()));
}

} // namespace halvik::online

#include "platform/HostState.h"

#include "platform/NumberText.h"
#include "platform/XmlReader.h"

#include <cmath>
#include <map>
#include <set>

namespace keldor
{

namespace
{
    const juce::Identifier paramType{"PARAM"};
    const juce::Identifier idProperty{"id"};
    const juce::Identifier valueProperty{"value"};
    const juce::Identifier stateVersionProperty{"stateVersion"};
    const juce::Identifier presetNameProperty{"presetName"};
    const juce::Identifier presetBankProperty{"presetBank"};
    const juce::Identifier uiSizeProperty{"uiSize"};

    constexpr int stateVersion = 1;
    constexpr juce::uint32 envelopeMagic = 0x21324356; // "VC2!" read little-endian
    constexpr int longestFallbackName = 256;           // longer than any file name

    juce::Array<const juce::RangedAudioParameter*> rangedParameters (const juce::AudioProcessor& processor)
    {
        juce::Array<const juce::RangedAudioParameter*> result;
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p))
                result.add (ranged);
        return result;
    }

    /** The stored number, read through a double so that no text can make a float conversion overflow,
        and with the same rule as a preset file's numbers. */
    double storedNumber (const juce::var& value)
    {
        return numberFromVar (value);
    }

    /** Ours is three levels deep, with a few hundred names; the reference count leaves room for a
        long preset name whose every character the writer escapes. */
    constexpr XmlLimits xmlLimits{maxHostStateBytes, 32, maxHostStateNames, maxHostStateNames, 100000};
} // namespace

//==============================================================================
juce::ValueTree buildHostState (const juce::Identifier& type, const juce::AudioProcessor& processor,
                                const HostStateHeader& header, const juce::ValueTree& lastRestored,
                                const juce::ValueTree& midi, const ParameterValueSource& valueOf)
{
    juce::ValueTree state (type);
    state.setProperty (stateVersionProperty, stateVersion, nullptr);
    // A character no XML text can carry would make the whole state unreadable.
    state.setProperty (presetNameProperty, withXmlCharactersOnly (header.presetName), nullptr);
    state.setProperty (presetBankProperty, withXmlCharactersOnly (header.presetBank), nullptr);
    if (header.uiSize > 0.0)
        state.setProperty (uiSizeProperty, header.uiSize, nullptr);

    std::set<juce::String> written;
    for (auto* parameter : rangedParameters (processor))
    {
        const auto& id = parameter->getParameterID();
        written.insert (id);

        const auto normalised = valueOf ? valueOf (*parameter) : parameter->getValue();
        const auto old = lastRestored.getChildWithProperty (idProperty, id);

        juce::ValueTree child (paramType);
        child.setProperty (idProperty, id, nullptr);

        // A restored text whose number the parameter still holds is written back as it was, so a
        // save after a restore gives the host the very bytes it gave us.
        const auto* oldValue = old.getPropertyPointer (valueProperty);
        const auto oldNumber = oldValue != nullptr ? storedNumber (*oldValue) : 0.0;
        const auto keepOld = oldValue != nullptr && std::isfinite (oldNumber) &&
                             std::abs (parameter->convertTo0to1 ((float) juce::jlimit (
                                           (double) parameter->getNormalisableRange().start,
                                           (double) parameter->getNormalisableRange().end, oldNumber)) -
                                       normalised) <= 1.0e-6f;

        if (keepOld)
            child.setProperty (valueProperty, *oldValue, nullptr);
        else
            child.setProperty (valueProperty, (double) parameter->convertFrom0to1 (normalised), nullptr);

        state.appendChild (child, nullptr);
    }

    for (const auto& child : lastRestored)
        if (child.hasType (paramType) && written.count (child[idProperty].toString()) == 0)
            state.appendChild (child.createCopy(), nullptr);

    state.appendChild (midi.isValid() ? midi.createCopy() : juce::ValueTree ("MIDI"), nullptr);
    return state;
}

void encodeHostState (const juce::ValueTree& state, juce::MemoryBlock& destData)
{
    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

void saveHostState (const juce::Identifier& type, const juce::AudioProcessor& processor, const HostStateHeader& header,
                    const juce::ValueTree& lastRestored, const juce::ValueTree& midi, juce::MemoryBlock& destData,
                    const ParameterValueSource& valueOf)
{
    encodeHostState (buildHostState (type, processor, header, lastRestored, midi, valueOf), destData);

    // Checked by the restore itself, so no limit of its own can ever refuse a save: the current
    // parameters add names to those carried over, and escaping lengthens texts.
    if (decodeHostState (destData.getData(), (int) juce::jmin (destData.getSize(), (size_t) maxHostStateBytes + 1),
                         type)
            .isValid())
        return;

    auto compact = header;
    compact.presetName = header.presetName.substring (0, longestFallbackName);
    encodeHostState (buildHostState (type, processor, compact, {}, midi, valueOf), destData);
}

juce::ValueTree decodeHostState (const void* data, int sizeInBytes, const juce::Identifier& type)
{
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > maxHostStateBytes ||
        juce::ByteOrder::littleEndianInt (data) != envelopeMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    // Our saves are valid UTF-8; anything else is damage, not a state.
    const auto* bytes = static_cast<const char*> (data) + 8;
    const auto textBytes = juce::jmin (sizeInBytes - 8, length);
    if (!juce::CharPointer_UTF8::isValidString (bytes, textBytes))
        return {};

    // The reader refuses an attribute given twice (also as "name" beside "base64:name", which the
    // tree decodes to the same property): the tree would answer with one while a save writes the
    // other, so the state would change meaning between a restore and the next save.
    auto tree = readValueTree (juce::String::fromUTF8 (bytes, textBytes), xmlLimits);
    if (!tree.isValid() || !tree.getType().toString().equalsIgnoreCase (type.toString()))
        return {};
    return tree;
}

HostStateHeader takeHostStateHeader (juce::ValueTree& state)
{
    HostStateHeader header;
    header.presetName = state.getProperty (presetNameProperty, "Default").toString();
    header.presetBank = state[presetBankProperty].toString();

    const auto uiSize = state.hasProperty (uiSizeProperty) ? storedNumber (state[uiSizeProperty]) : 0.0;
    header.uiSize = std::isfinite (uiSize) ? uiSize : 0.0;

    for (const auto& property : {stateVersionProperty, presetNameProperty, presetBankProperty, uiSizeProperty})
        state.removeProperty (property, nullptr);
    return header;
}

void cleanParameterValues (juce::ValueTree& state, const juce::AudioProcessor& processor)
{
    std::map<juce::String, const juce::RangedAudioParameter*> byId;
    for (auto* parameter : rangedParameters (processor))
        byId.emplace (parameter->getParameterID(), parameter);

    // Every child that names a parameter, not only the first: the parameter tree takes its values
    // from whichever of several such children comes last.
    for (auto child : state)
    {
        const auto found = byId.find (child[idProperty].toString());
        const auto* value = child.getPropertyPointer (valueProperty);
        if (found == byId.end() || value == nullptr)
            continue;

        const auto number = storedNumber (*value);
        const auto& range = found->second->getNormalisableRange();

        if (!std::isfinite (number))
            child.removeProperty (valueProperty, nullptr);
        else if (number < (double) range.start)
            child.setProperty (valueProperty, (double) range.start, nullptr);
        else if (number > (double) range.end)
            child.setProperty (valueProperty, (double) range.end, nullptr);
        else if (value->isString() && hasOverlongExponent (value->toString()))
            child.setProperty (valueProperty, number, nullptr); // the framework would read another number
    }
}

} // namespace keldor

#include "platform/HostState.h"

#include "platform/SafeFileText.h"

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
    constexpr int deepestNesting = 32;                 // ours is three deep

    juce::Array<const juce::RangedAudioParameter*> rangedParameters (const juce::AudioProcessor& processor)
    {
        juce::Array<const juce::RangedAudioParameter*> result;
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p))
                result.add (ranged);
        return result;
    }

    /** The stored number, read through a double so that no text can make a float conversion overflow. */
    double storedNumber (const juce::var& value)
    {
        return static_cast<double> (value);
    }

    /** True when the XML text holds a document type declaration or nests deeper than `deepestNesting`.
        Our states have neither; refusing them keeps entity tricks and stack-deep recursion in the
        parser away from a host's session loading. */
    bool isUnsafeXml (const juce::String& text)
    {
        int depth = 0;
        auto p = text.getCharPointer();

        while (!p.isEmpty())
        {
            if (*p != '<')
            {
                ++p;
                continue;
            }

            ++p;
            if (p.compareUpTo (juce::CharPointer_ASCII ("!--"), 3) == 0)
            {
                const auto end = p.indexOf (juce::CharPointer_ASCII ("-->"));
                if (end < 0)
                    return false; // the parser refuses an unterminated comment
                p += end + 3;
                continue;
            }
            if (p.compareUpTo (juce::CharPointer_ASCII ("![CDATA["), 8) == 0)
            {
                const auto end = p.indexOf (juce::CharPointer_ASCII ("]]>"));
                if (end < 0)
                    return false;
                p += end + 3;
                continue;
            }
            if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("!DOCTYPE"), 8) == 0)
                return true;
            // Only the declaration at the very start: the framework's parser can loop forever
            // on a processing instruction between elements, and no state of ours holds one.
            if (*p == '?')
            {
                if (depth > 0 || p.getAddress() != text.getCharPointer().getAddress() + 1)
                    return true;
                continue;
            }
            if (*p == '!')
                return true;
            if (*p == '/')
            {
                --depth;
                continue;
            }

            // An opening tag must be well formed: the framework's parser can loop forever on a
            // tag whose attributes it cannot read.
            const auto isNameChar = [] (juce::juce_wchar c)
            { return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == ':' || c == '-' || c == '.'; };
            const auto skipSpace = [&p]
            {
                while (juce::CharacterFunctions::isWhitespace (*p))
                    ++p;
            };

            if (!isNameChar (*p))
                return true;
            while (isNameChar (*p))
                ++p;

            bool selfClosing = false;
            for (;;)
            {
                skipSpace();
                if (*p == '>')
                    break;
                if (*p == '/' && p[1] == '>')
                {
                    selfClosing = true;
                    break;
                }
                if (!isNameChar (*p))
                    return true;
                while (isNameChar (*p))
                    ++p;
                skipSpace();
                if (*p != '=')
                    return true;
                ++p;
                skipSpace();
                const auto quote = *p;
                if (quote != '"' && quote != '\'')
                    return true;
                ++p;
                while (!p.isEmpty() && *p != quote)
                    ++p;
                if (p.isEmpty())
                    return true;
                ++p;
            }

            if (!selfClosing && ++depth > deepestNesting)
                return true;
        }
        return false;
    }
    /** An attribute twice in one element (also as "name" beside "base64:name", which the tree
        decodes to the same property): the tree would answer with the first while a save writes the
        last, so the state would change meaning between a restore and the next save. */
    bool hasRepeatedAttributes (const juce::XmlElement& element)
    {
        juce::StringArray names;
        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            const auto name = element.getAttributeName (i);
            names.add (name.startsWith ("base64:") ? name.substring (7) : name);
        }
        names.sort (false);
        for (int i = 1; i < names.size(); ++i)
            if (names[i] == names[i - 1])
                return true;

        for (auto* child : element.getChildIterator())
            if (hasRepeatedAttributes (*child))
                return true;
        return false;
    }
} // namespace

//==============================================================================
juce::ValueTree buildHostState (const juce::Identifier& type, const juce::AudioProcessor& processor,
                                const HostStateHeader& header, const juce::ValueTree& lastRestored,
                                const juce::ValueTree& midi,
                                const std::function<float (const juce::RangedAudioParameter&)>& valueOf)
{
    juce::ValueTree state (type);
    state.setProperty (stateVersionProperty, stateVersion, nullptr);
    state.setProperty (presetNameProperty, header.presetName, nullptr);
    state.setProperty (presetBankProperty, header.presetBank, nullptr);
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

juce::ValueTree decodeHostState (const void* data, int sizeInBytes, const juce::Identifier& type)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != envelopeMagic)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    // Our saves are valid UTF-8; anything else is damage, not a state.
    const auto* bytes = static_cast<const char*> (data) + 8;
    const auto textBytes = juce::jmin (sizeInBytes - 8, length);
    if (!juce::CharPointer_UTF8::isValidString (bytes, textBytes))
        return {};

    const auto text = juce::String::fromUTF8 (bytes, textBytes);
    if (isUnsafeXml (text) || keldor::hasUnterminatedReference (text))
        return {};

    const auto root = juce::parseXML (text);
    if (root == nullptr || !root->getTagName().equalsIgnoreCase (type.toString()) || hasRepeatedAttributes (*root))
        return {};

    return juce::ValueTree::fromXml (*root);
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
    }
}

} // namespace keldor

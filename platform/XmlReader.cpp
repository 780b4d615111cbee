#include "platform/XmlReader.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace keldor
{

namespace
{
    bool isXmlWhitespace (char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    bool isDigitOf (char c, bool hex)
    {
        return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    }

    /** Counts the references in raw text (a start tag, or one reference event), false when one is a
        character reference of more digits than the framework's parser converts: it would read
        another character, so a file must never mean one thing to this reader and another to that. */
    bool countReferencesIn (const char* p, const char* end, int& count)
    {
        for (p = std::find (p, end, '&'); p != end; p = std::find (p, end, '&'))
        {
            ++count;
            if (++p == end || *p != '#')
                continue;

            const auto hex = ++p != end && *p == 'x';
            if (hex)
                ++p;

            const auto* digits = p;
            while (p != end && isDigitOf (*p, hex))
                ++p;
            if (p - digits > (hex ? 8 : 12))
                return false;
        }
        return true;
    }

    bool isLegalXmlCharacter (juce::juce_wchar c)
    {
        return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c != 0xfffe && c != 0xffff);
    }

    /** Builds the tree from expat's events. Each open element keeps its children in a list of its
        own until it closes, because the framework's element appends a child by walking all of its
        children. */
    class TreeBuilder
    {
    public:
        TreeBuilder (const char* textStart, const XmlLimits& readLimits)
            : raw (textStart), limits (readLimits)
        {
        }

        void attachTo (XML_Parser p)
        {
            parser = p;
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, &TreeBuilder::onStart, &TreeBuilder::onEnd);
            XML_SetCharacterDataHandler (parser, &TreeBuilder::onText);
            XML_SetCdataSectionHandler (parser, &TreeBuilder::onCdataStart, &TreeBuilder::onCdataEnd);
            XML_SetProcessingInstructionHandler (parser, &TreeBuilder::onInstruction);
            XML_SetStartDoctypeDeclHandler (parser, &TreeBuilder::onDocumentType);
            XML_SetEntityDeclHandler (parser, &TreeBuilder::onEntityDeclaration);
            XML_SetExternalEntityRefHandler (parser, &TreeBuilder::onExternalEntity);
            XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
        }

        bool failed() const { return refused; }

        std::unique_ptr<juce::XmlElement> takeRoot() { return refused ? nullptr : std::move (root); }

    private:
        struct OpenElement
        {
            std::unique_ptr<juce::XmlElement> element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
        };

        static TreeBuilder& of (void* userData) { return *static_cast<TreeBuilder*> (userData); }

        static void XMLCALL onStart (void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            of (userData).start (name, attributes);
        }

        static void XMLCALL onEnd (void* userData, const XML_Char*) { of (userData).end(); }

        static void XMLCALL onText (void* userData, const XML_Char* text, int length)
        {
            of (userData).addText (text, length);
        }

        static void XMLCALL onCdataStart (void* userData) { of (userData).startCdata(); }

        static void XMLCALL onCdataEnd (void* userData) { of (userData).endCdata(); }

        static void XMLCALL onInstruction (void* userData, const XML_Char*, const XML_Char*)
        {
            // The framework's parser loops for ever on text after an instruction inside an element.
            auto& builder = of (userData);
            if (!builder.open.empty())
                builder.instructionBeforeText = true;
        }

        static void XMLCALL onDocumentType (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            of (userData).refuse();
        }

        static void XMLCALL onEntityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int,
                                                 const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
        {
            of (userData).refuse();
        }

        static int XMLCALL onExternalEntity (XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*,
                                             const XML_Char*)
        {
            return XML_STATUS_ERROR;
        }

        void refuse()
        {
            if (!refused)
                XML_StopParser (parser, XML_FALSE);
            refused = true;
        }

        /** The raw bytes of the event at hand: a start tag, or one piece of text or one reference. */
        const char* eventStart() const
        {
            return raw + XML_GetCurrentByteIndex (parser);
        }

        /** Counts the references in the raw text of the event at hand; false when they pass the
            limit or one is not read alike by the framework's parser. */
        bool countReferences()
        {
            const auto* start = eventStart();
            return countReferencesIn (start, start + juce::jmax (0, XML_GetCurrentByteCount (parser)), references) &&
                   references <= limits.maxReferences;
        }

        void start (const XML_Char* name, const XML_Char** attributes)
        {
            if (refused)
                return;

            flushText();

            int numAttributes = 0;
            while (attributes[2 * numAttributes] != nullptr)
                ++numAttributes;

            names += 1 + numAttributes;
            instructionBeforeText = false;

            if ((int) open.size() >= limits.maxDepth || names > limits.maxNames ||
                numAttributes > limits.maxAttributesPerElement || !countReferences())
                return refuse();

            const auto* tag = identifierOf (name);
            if (tag == nullptr)
                return refuse();

            auto element = std::make_unique<juce::XmlElement> (*tag);

            for (int i = 0; i < numAttributes; ++i)
            {
                const auto* attributeName = identifierOf (attributes[2 * i]);
                if (attributeName == nullptr)
                    return refuse();
                element->setAttribute (*attributeName, juce::String::fromUTF8 (attributes[2 * i + 1]));
            }

            open.push_back ({std::move (element), {}});
        }

        /** The identifier of a name, made once per name of the text: the framework finds each in its
            shared pool under a lock. Nothing for a name the framework's element does not accept. */
        const juce::Identifier* identifierOf (const XML_Char* name)
        {
            auto found = identifiers.find (name);
            if (found == identifiers.end())
            {
                const auto text = juce::String::fromUTF8 (name);
                std::optional<juce::Identifier> identifier;
                if (juce::XmlElement::isValidXmlName (text))
                    identifier.emplace (text);
                found = identifiers.emplace (name, std::move (identifier)).first;
            }
            return found->second.has_value() ? &*found->second : nullptr;
        }

        void end()
        {
            if (refused || open.empty())
                return;

            flushText();
            instructionBeforeText = false;

            auto closing = std::move (open.back());
            open.pop_back();

            // Prepended from the last: the framework's element prepends a child without a walk.
            for (auto child = closing.children.rbegin(); child != closing.children.rend(); ++child)
                closing.element->prependChildElement (child->release());

            if (open.empty())
                root = std::move (closing.element);
            else
                open.back().children.push_back (std::move (closing.element));
        }

        void addText (const XML_Char* text, int length)
        {
            if (refused || open.empty())
                return;

            // A reference comes as an event of its own, whose raw text starts with its '&'.
            if (!inCdata && *eventStart() == '&' && !countReferences())
                return refuse();

            const auto shows = std::any_of (text, text + length, [] (char c) { return !isXmlWhitespace (c); });
            if (shows && instructionBeforeText)
                return refuse();

            if (inCdata)
            {
                cdata.append (text, (size_t) length);
                return;
            }

            pendingText.append (text, (size_t) length);
            pendingTextShows = pendingTextShows || shows;
        }

        void startCdata()
        {
            if (refused)
                return;
            if (instructionBeforeText)
                return refuse();
            flushText();
            inCdata = true;
            cdata.clear();
        }

        void endCdata()
        {
            if (refused || open.empty())
                return;
            inCdata = false;
            open.back().children.push_back (textElement (cdata));
            cdata.clear();
        }

        /** Text between markup (comments do not break it) becomes one text element, unless it is
            only white space. */
        void flushText()
        {
            if (pendingTextShows && !open.empty())
                open.back().children.push_back (textElement (pendingText));

            pendingText.clear();
            pendingTextShows = false;
        }

        static std::unique_ptr<juce::XmlElement> textElement (const std::string& text)
        {
            return std::unique_ptr<juce::XmlElement> (
                juce::XmlElement::createTextElement (juce::String::fromUTF8 (text.data(), (int) text.size())));
        }

        const char* const raw;
        const XmlLimits& limits;
        XML_Parser parser = nullptr;
        bool refused = false;

        std::vector<OpenElement> open;
        std::unique_ptr<juce::XmlElement> root;
        std::unordered_map<std::string, std::optional<juce::Identifier>> identifiers;
        int names = 0;
        int references = 0;
        bool instructionBeforeText = false;

        std::string pendingText;
        bool pendingTextShows = false;
        std::string cdata;
        bool inCdata = false;
    };

    struct ParserDeleter
    {
        void operator() (XML_Parser parser) const { XML_ParserFree (parser); }
    };
} // namespace

std::unique_ptr<juce::XmlElement> readXml (const juce::String& text, const XmlLimits& limits)
{
    // The text's own bytes: it holds UTF-8 and ends in its only zero byte.
    const auto* bytes = text.toRawUTF8();
    auto numBytes = std::strlen (bytes);

    if ((juce::int64) numBytes > limits.maxBytes || numBytes > (size_t) std::numeric_limits<int>::max())
        return nullptr;

    // White space before the declaration, which the framework's files may carry, is no part of it.
    while (numBytes > 0 && isXmlWhitespace (*bytes))
    {
        ++bytes;
        --numBytes;
    }

    // The document is read as UTF-8 whatever its declaration says: the text is UTF-8 already.
    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return nullptr;

    TreeBuilder builder (bytes, limits);
    builder.attachTo (parser.get());

    if (XML_Parse (parser.get(), bytes, (int) numBytes, XML_TRUE) != XML_STATUS_OK || builder.failed())
        return nullptr;

    return builder.takeRoot();
}

juce::String withXmlCharactersOnly (const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        if (isLegalXmlCharacter (*p))
            continue;

        juce::String legal;
        legal.preallocateBytes (text.getNumBytesAsUTF8());
        for (auto c : text)
            if (isLegalXmlCharacter (c))
                legal += c;
        return legal;
    }

    return text;
}

} // namespace keldor

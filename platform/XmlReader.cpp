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

    /** The framework's element tree, as its own parser builds it. */
    struct XmlElements
    {
        using Node = std::unique_ptr<juce::XmlElement>;
        static constexpr bool pooledNames = true;

        static Node make (const juce::Identifier& tag) { return std::make_unique<juce::XmlElement> (tag); }

        static bool addAttributes (Node& node, const std::vector<const juce::Identifier*>& names,
                                   const XML_Char** values)
        {
            for (size_t i = 0; i < names.size(); ++i)
                node->setAttribute (*names[i], juce::String::fromUTF8 (values[2 * i + 1]));
            return true;
        }

        static void addText (std::vector<Node>& children, const std::string& text)
        {
            children.emplace_back (
                juce::XmlElement::createTextElement (juce::String::fromUTF8 (text.data(), (int) text.size())));
        }

        // Prepended from the last: the framework's element prepends a child without a walk, but
        // appends one by walking all of its children.
        static void adopt (Node& node, std::vector<Node>& children)
        {
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                node->prependChildElement (child->release());
        }
    };

    /** The value tree the framework makes of such an element tree (ValueTree::fromXml), built
        directly: the element adds each attribute by walking a linked list of all before it, the
        tree scans an array, many times faster. */
    struct ValueTrees
    {
        using Node = juce::ValueTree;
        static constexpr bool pooledNames = true;

        static Node make (const juce::Identifier& tag) { return juce::ValueTree (tag); }

        /** False when two attributes name one property: "name" beside "base64:name" (decoded or
            not), which a tree would answer with one value while a save writes the other. XML itself
            allows no other repeat. */
        static bool addAttributes (Node& node, const std::vector<const juce::Identifier*>& names,
                                   const XML_Char** values)
        {
            bool anyBase64 = false;

            for (size_t i = 0; i < names.size(); ++i)
            {
                const auto name = names[i]->toString();
                const auto text = juce::String::fromUTF8 (values[2 * i + 1]);
                const auto base64 = name.startsWith (base64Prefix);
                anyBase64 = anyBase64 || base64;
                juce::MemoryBlock binary;

                if (base64 && binary.fromBase64Encoding (text))
                    node.setProperty (name.substring (base64Prefix.length()), juce::var (binary), nullptr);
                else
                    node.setProperty (*names[i], text, nullptr);
            }

            return !anyBase64 || !namesRepeat (names);
        }

        /** Whether two attribute names stand for one property once "base64:" is taken off them. */
        static bool namesRepeat (const std::vector<const juce::Identifier*>& names)
        {
            std::vector<juce::String> properties;
            properties.reserve (names.size());
            for (const auto* name : names)
                properties.push_back (name->toString().startsWith (base64Prefix)
                                          ? name->toString().substring (base64Prefix.length())
                                          : name->toString());

            std::sort (properties.begin(), properties.end());
            return std::adjacent_find (properties.begin(), properties.end()) != properties.end();
        }

        static inline const juce::String base64Prefix{"base64:"};

        // A tree holds no text.
        static void addText (std::vector<Node>&, const std::string&) {}

        static void adopt (Node& node, std::vector<Node>& children)
        {
            for (auto& child : children)
                node.appendChild (child, nullptr);
        }
    };

    /** Plain elements: every name stays a text of the element that holds it. */
    struct XmlNodes
    {
        using Node = XmlNode;
        static constexpr bool pooledNames = false;

        /** Nothing for a name the framework's element would not accept, so that both trees take
            the same texts. */
        static std::optional<Node> make (const XML_Char* name, const XML_Char** attributes, int numAttributes)
        {
            Node node;
            node.name = juce::String::fromUTF8 (name);
            if (!juce::XmlElement::isValidXmlName (node.name))
                return std::nullopt;

            node.attributes.reserve ((size_t) numAttributes);
            for (int i = 0; i < numAttributes; ++i)
            {
                auto attributeName = juce::String::fromUTF8 (attributes[2 * i]);
                if (!juce::XmlElement::isValidXmlName (attributeName))
                    return std::nullopt;
                node.attributes.emplace_back (std::move (attributeName),
                                              juce::String::fromUTF8 (attributes[2 * i + 1]));
            }
            return node;
        }

        static void addText (std::vector<Node>& children, const std::string& text)
        {
            Node node;
            node.text = juce::String::fromUTF8 (text.data(), (int) text.size());
            children.push_back (std::move (node));
        }

        static void adopt (Node& node, std::vector<Node>& children) { node.children = std::move (children); }
    };

    /** Builds a tree from expat's events. Each open element keeps its children in a list of its
        own until it closes, then takes them all at once. */
    template <typename Trees>
    class TreeBuilder
    {
    public:
        using Node = typename Trees::Node;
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

        Node takeRoot() { return refused ? Node() : std::move (root); }

    private:
        struct OpenElement
        {
            Node element;
            std::vector<Node> children;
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

            for (int i = 0; i < numAttributes; ++i)
                if (std::strlen (attributes[2 * i + 1]) > (size_t) limits.maxValueBytes)
                    return refuse();

            if constexpr (Trees::pooledNames)
                startPooled (name, attributes, numAttributes);
            else
                startPlain (name, attributes, numAttributes);
        }

        void startPlain (const XML_Char* name, const XML_Char** attributes, int numAttributes)
        {
            auto element = Trees::make (name, attributes, numAttributes);
            if (!element.has_value())
                return refuse();

            open.push_back ({std::move (*element), {}});
        }

        void startPooled (const XML_Char* name, const XML_Char** attributes, int numAttributes)
        {
            const auto* tag = identifierOf (name);
            if (tag == nullptr)
                return refuse();

            attributeNames.clear();
            for (int i = 0; i < numAttributes; ++i)
            {
                attributeNames.push_back (identifierOf (attributes[2 * i]));
                if (attributeNames.back() == nullptr)
                    return refuse();
            }

            auto element = Trees::make (*tag);
            if (!Trees::addAttributes (element, attributeNames, attributes))
                return refuse();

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

            Trees::adopt (closing.element, closing.children);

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

            auto& into = inCdata ? cdata : pendingText;
            if (into.size() + (size_t) length > (size_t) limits.maxValueBytes)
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
            Trees::addText (open.back().children, cdata);
            cdata.clear();
        }

        /** Text between markup (comments do not break it) becomes one text element, unless it is
            only white space. */
        void flushText()
        {
            if (pendingTextShows && !open.empty())
                Trees::addText (open.back().children, pendingText);

            pendingText.clear();
            pendingTextShows = false;
        }

        const char* const raw;
        const XmlLimits& limits;
        XML_Parser parser = nullptr;
        bool refused = false;

        std::vector<OpenElement> open;
        Node root;
        std::unordered_map<std::string, std::optional<juce::Identifier>> identifiers;
        std::vector<const juce::Identifier*> attributeNames;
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

namespace
{
    template <typename Trees>
    typename Trees::Node read (const juce::String& text, const XmlLimits& limits)
    {
        // The text's own bytes: it holds UTF-8 and ends in its only zero byte.
        const auto* bytes = text.toRawUTF8();
        auto numBytes = std::strlen (bytes);

        if ((juce::int64) numBytes > limits.maxBytes || numBytes > (size_t) std::numeric_limits<int>::max())
            return {};

        // White space before the declaration, which the framework's files may carry, is no part of it.
        while (numBytes > 0 && isXmlWhitespace (*bytes))
        {
            ++bytes;
            --numBytes;
        }

        // The document is read as UTF-8 whatever its declaration says: the text is UTF-8 already.
        const std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
        if (parser == nullptr)
            return {};

        TreeBuilder<Trees> builder (bytes, limits);
        builder.attachTo (parser.get());

        if (XML_Parse (parser.get(), bytes, (int) numBytes, XML_TRUE) != XML_STATUS_OK || builder.failed())
            return {};

        return builder.takeRoot();
    }
} // namespace

std::unique_ptr<juce::XmlElement> readXml (const juce::String& text, const XmlLimits& limits)
{
    return read<XmlElements> (text, limits);
}

juce::ValueTree readValueTree (const juce::String& text, const XmlLimits& limits)
{
    return read<ValueTrees> (text, limits);
}

XmlNode readXmlNodes (const juce::String& text, const XmlLimits& limits)
{
    return read<XmlNodes> (text, limits);
}

namespace
{
    /** The framework's escaping of an attribute value or of text, taken from its own writer on an
        element of a known name, so that no name of the text enters its pool. */
    juce::String escaped (const juce::String& text, bool asAttribute)
    {
        static const juce::Identifier carrierTag{"x"}, carrierAttribute{"v"};
        juce::XmlElement carrier (carrierTag);
        if (asAttribute)
            carrier.setAttribute (carrierAttribute, text);
        else
            carrier.addTextElement (text);

        const auto written = carrier.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        // Written as <x v="..."/> or as <x>...</x>.
        return asAttribute ? written.substring (6, written.length() - 3) : written.substring (3, written.length() - 4);
    }

    void writeNode (const XmlNode& node, juce::MemoryOutputStream& out)
    {
        if (node.isText())
        {
            out << escaped (node.text, false);
            return;
        }

        out << '<' << node.name;
        for (const auto& [name, value] : node.attributes)
            out << ' ' << name << "=\"" << escaped (value, true) << '"';

        if (node.children.empty())
        {
            out << "/>";
            return;
        }

        out << '>';
        for (const auto& child : node.children)
            writeNode (child, out);
        out << "</" << node.name << '>';
    }
} // namespace

juce::String XmlNode::toString() const
{
    juce::MemoryOutputStream out;
    writeNode (*this, out);
    return out.toUTF8();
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

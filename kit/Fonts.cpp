/*
 * Loads the seven embedded Barlow faces once into a process-wide table and builds fonts from them,
 * turning tracking into a kerning factor. On JUCE before 8 each loaded face is wrapped in
 * SymbolFallbackTypeface together with the embedded symbol face; from JUCE 8 on the faces are used
 * as loaded. isSymbolCharacter names the characters meant for the symbol face.
 */
#include "kit/Fonts.h"

#include "SymbolData.h"
#include "kit/EmbeddedResources.h"
#include "kit/FontCalls.h"
#include "kit/SymbolFallbackTypeface.h"

#include <array>

namespace halvik
{
// Indexed by the Face numbers, so this order must match the enum.
const char* const faceFileNames[7] = {"BarlowCondensed-Regular.ttf",
                                      "BarlowCondensed-SemiBold.ttf",
                                      "BarlowCondensed-Bold.ttf",
                                      "BarlowCondensed-Black.ttf",
                                      "Barlow-Regular.ttf",
                                      "Barlow-SemiBold.ttf",
                                      "Barlow-Bold.ttf"};

namespace
{
    using FaceTable = std::array<juce::Typeface::Ptr, 7>;

    juce::Typeface::Ptr withSymbols (juce::Typeface::Ptr face)
    {
#if JUCE_MAJOR_VERSION < 8
        // A face whose file is missing stays null rather than being wrapped.
        if (face != nullptr)
            return new SymbolFallbackTypeface (face, symbolTypeface());
#endif
        return face;
    }

    const FaceTable& faceTable()
    {
        // Built completely, in face order, on first use from any thread.
        static const FaceTable table = []
        {
            FaceTable t;
            for (size_t i = 0; i < t.size(); ++i)
                t[i] = withSymbols (loadTypeface (faceFileNames[i]));
            return t;
        }();
        return table;
    }
} // namespace

juce::Typeface::Ptr loadTypeface (const juce::String& fileName)
{
    int size = 0;
    if (const auto* data = findFontResource (fileName, size))
        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    return nullptr;
}

juce::Typeface::Ptr typeface (int face)
{
    // Callers must pass 0..6; the index is not checked.
    return faceTable()[(size_t) face];
}

juce::Font font (int face, float height, float tracking)
{
    const auto& typefacePtr = faceTable()[(size_t) face];
    if (tracking == 0.0f)
        return fontOfTypeface (typefacePtr, height, 0.0f);

    // Tracking is a fraction of the font height; the kerning factor is relative to the height
    // the font actually got.
    const float h = fontOfTypeface (typefacePtr, height, 0.0f).getHeight();
    // Example: height 20 with tracking 0.05 asks for 1 pixel of spacing; if the font's height
    // comes out as 25, the factor is 20 * 0.05 / 25 = 0.04, and 0.04 * 25 is again 1 pixel.
    return fontOfTypeface (typefacePtr, height, height * tracking / h);
}

juce::Typeface::Ptr symbolTypeface()
{
    // Created on the first call and shared for the rest of the process.
    static const juce::Typeface::Ptr symbols = juce::Typeface::createSystemTypefaceFor (
        SymbolData::DejaVuSansSymbols_ttf, (size_t) SymbolData::DejaVuSansSymbols_ttfSize);
    return symbols;
}

bool isSymbolCharacter (juce::juce_wchar c) noexcept
{
    // Each character is listed on its own; any code point not named here returns false.
    switch (c)
    {
        case 0x2192: // →
        case 0x25B8: // ▸
        case 0x25BE: // ▾
        case 0x25B4: // ▴
        case 0x2605: // ★
        case 0x2606: // ☆
        case 0x21E5: // ⇥
        case 0x27F2: // ⟲
        case 0x21B6: // ↶
        case 0x21B7: // ↷
        case 0x2630: // ☰
            return true;
        default:
            return false;
    }
}
} // namespace halvik

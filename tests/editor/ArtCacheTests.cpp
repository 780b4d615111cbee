/*
 * Tests the shared art cache: each call to sharedArtCache returns the same instance while any
 * holder keeps it alive, and a new one is built once the last holder lets go. Every test takes a
 * holder before using the static look-ups (getImage, layout), then checks the holder's images map,
 * keyed as name_1x.ext or name_2x.ext. Decoded images, failed look-ups and the parsed layout
 * description all live in that instance. The last test pins every member and number of the
 * description, so any edit to the art's layout shows up here.
 */
#include "editor/panel/ArtCache.h"

#include <gtest/gtest.h>

namespace
{
using brimel::ui::ArtCache;

// The weak_ptr watches the cache without keeping it alive, so its expiry shows the moment the last
// holder is gone.
TEST (ArtCache, HoldersShareOneCacheAndTheLastReleaseFreesIt)
{
    std::weak_ptr<ArtCache> watch;
    {
        auto first = brimel::ui::sharedArtCache();
        auto second = brimel::ui::sharedArtCache();
        // While one holder lives, a second call hands back the same object rather than building
        // another.
        EXPECT_EQ (first.get(), second.get());
        watch = first;
        first.reset();
        EXPECT_FALSE (watch.expired()) << "the second holder keeps it";
    }
    // Both holders left scope at the closing brace, so nothing else may still own the cache.
    EXPECT_TRUE (watch.expired());

    // A new holder builds a fresh cache that parses the description again.
    auto again = brimel::ui::sharedArtCache();
    // A fresh cache starts with no decoded images, yet its layout is already an object: the
    // description is parsed when the cache is built, not on the first image request.
    EXPECT_TRUE (again->images.empty());
    EXPECT_TRUE (again->layout.isObject());
}

TEST (ArtCache, ImagesAreDecodedOncePerScale)
{
    auto holder = brimel::ui::sharedArtCache();
    // The last argument picks the scale: false looks up name_1x.ext and true looks up name_2x.ext,
    // as the key counts below show.
    const auto low = ArtCache::getImage ("gain", "png", false);
    const auto high = ArtCache::getImage ("gain", "png", true);
    ASSERT_TRUE (low.isValid());
    ASSERT_TRUE (high.isValid());
    EXPECT_EQ (high.getWidth(), 2 * low.getWidth());
    EXPECT_EQ (holder->images.count ("gain_1x.png"), 1u);
    EXPECT_EQ (holder->images.count ("gain_2x.png"), 1u);

    // The same decoded pixels come back, not a new decode.
    const auto lowAgain = ArtCache::getImage ("gain", "png", false);
    // Equal pixel-data pointers mean the stored Image is shared, not decoded a second time.
    EXPECT_EQ (lowAgain.getPixelData(), low.getPixelData());
}

TEST (ArtCache, TheArtStaysOutOfTheFrameworksImageCache)
{
    // The framework's image cache would keep a copy alive on its own timer after the last editor
    // has gone, and a host that unloads the module then ends that timer off the message thread.
    int size = 0;
    // The resource's address is the key the framework's image cache uses for images loaded from
    // memory, so a hit on it after the holder is gone would mean the art went through that cache.
    const auto* data = brimel::ui::findArtResource ("bg_1x.jpg", size);
    ASSERT_NE (data, nullptr);
    {
        auto holder = brimel::ui::sharedArtCache();
        ASSERT_TRUE (ArtCache::getImage ("bg", "jpg", false).isValid());
    }
    EXPECT_FALSE (juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) data).isValid());
}

TEST (ArtCache, FailedLookUpsAreCachedAsNullImages)
{
    auto holder = brimel::ui::sharedArtCache();
    EXPECT_FALSE (ArtCache::getImage ("nothing", "png", false).isValid());
    // A miss is stored under its key as an invalid image, so asking again costs no second search.
    ASSERT_EQ (holder->images.count ("nothing_1x.png"), 1u);
    EXPECT_FALSE (holder->images.at ("nothing_1x.png").isValid());

    // A cached entry answers without searching: replacing it shows it is what getImage returns.
    holder->images["nothing_1x.png"] = juce::Image (juce::Image::ARGB, 3, 3, true);
    EXPECT_EQ (ArtCache::getImage ("nothing", "png", false).getWidth(), 3);

    // Look-ups are case-sensitive.
    EXPECT_FALSE (ArtCache::getImage ("Gain", "png", false).isValid());
    // The extension is matched case-sensitively too, so "PNG" misses even though "png" finds the
    // strip.
    EXPECT_FALSE (ArtCache::getImage ("gain", "PNG", false).isValid());
}

TEST (ArtCache, ReadsBoxesAndPoints)
{
    // readRect takes [left, top, right, bottom] and returns x, y, width, height: 359 - 277 = 82
    // and 193 - 111 = 82.
    const auto rect = brimel::ui::readRect (juce::JSON::parse ("[277, 111, 359, 193]"));
    EXPECT_EQ (rect, juce::Rectangle<float> (277, 111, 82, 82));
    // Fractions survive: 233 - 157.5 = 75.5 wide and 242.25 - 170 = 72.25 high.
    const auto decimals = brimel::ui::readRect (juce::JSON::parse ("[157.5, 170, 233, 242.25]"));
    EXPECT_EQ (decimals, juce::Rectangle<float> (157.5f, 170, 75.5f, 72.25f));

    auto holder = brimel::ui::sharedArtCache();
    // readPoint reads a two-number array as x then y; the pivot here comes from the live cache's
    // layout.
    const auto pivot = brimel::ui::readPoint (brimel::ui::layout()["vu"]["pivot"]);
    EXPECT_FLOAT_EQ (pivot.x, 500.0f);
    EXPECT_FLOAT_EQ (pivot.y, 179.16216f);
}

TEST (ArtCache, FindsResourcesByExactFileName)
{
    int size = 0;
    EXPECT_NE (brimel::ui::findArtResource ("lamp_2x.png", size), nullptr);
    EXPECT_GT (size, 0);
    size = 5;
    // On a miss the size out-parameter is reset to 0, even though it held 5 before the call.
    EXPECT_EQ (brimel::ui::findArtResource ("lamp_2x.PNG", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (brimel::ui::findArtResource ("lamp_2x_png", size), nullptr);
}

// Expected values for one part. An empty vector stands for a property the part lacks, and a radius
// of -1 means the part has no radius property at all.
struct PartRow
{
    const char* name;
    const char* kind;
    int frames;
    std::vector<double> centre, shadowBox, box;
    double radius;
};

TEST (LayoutDescription, HoldsEveryMemberAndValue)
{
    auto holder = brimel::ui::sharedArtCache();
    const auto& layout = brimel::ui::layout();
    ASSERT_TRUE (layout.isObject());

    // Anything that is not an array gives an empty vector, so an absent property compares equal to
    // {}.
    const auto numbers = [] (const juce::var& v)
    {
        std::vector<double> out;
        if (auto* array = v.getArray())
            for (const auto& item : *array)
                out.push_back ((double) item);
        return out;
    };

    EXPECT_EQ (numbers (layout["size"]), (std::vector<double>{1000, 276}));
    EXPECT_EQ (numbers (layout["memory"]), (std::vector<double>{432, 175.8, 136, 3.4}));
    EXPECT_EQ (numbers (layout["logo"]),
               (std::vector<double>{84, 55.15725165605545, 239.83940482139587, 92.3236608505249}));

    const PartRow rows[] = {
        {"hf", "knob", 128, {178, 190}, {157, 170, 233, 242}, {163, 175, 193, 205}, 13},
        {"gain", "knob", 128, {318, 152}, {260, 98, 470, 276}, {277, 111, 359, 193}, 36},
        {"peak", "knob", 128, {682, 152}, {624, 98, 834, 276}, {641, 111, 723, 193}, 36},
        {"lc", "toggle", 2, {112, 196}, {}, {96, 164, 128, 228}, -1},
        {"pw", "toggle", 2, {868, 196}, {}, {852, 164, 884, 228}, -1},
        {"meter", "switch", 3, {858, 104}, {}, {832, 74, 884, 130}, 13},
        {"lamp", "lamp", 2, {812, 196}, {}, {798, 182, 826, 210}, -1},
    };
    const auto parts = layout["parts"];
    // Exactly seven properties, so the description holds no part that the table leaves unchecked.
    ASSERT_EQ (parts.getDynamicObject()->getProperties().size(), 7);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto part = parts[row.name];
        EXPECT_EQ (part["kind"].toString(), row.kind);
        EXPECT_EQ ((int) part["frames"], row.frames);
        EXPECT_EQ (numbers (part["centre"]), row.centre);
        EXPECT_EQ (numbers (part["shadowBox"]), row.shadowBox);
        EXPECT_EQ (numbers (part["box"]), row.box);
        // A radius must be present exactly when the row gives a positive one.
        EXPECT_EQ (part.hasProperty ("radius"), row.radius > 0);
        if (row.radius > 0)
        {
            EXPECT_EQ ((double) part["radius"], row.radius);
        }
    }
    // The meter switch's three positions each have an angle: -50, 0 and 50.
    EXPECT_EQ (numbers (parts["meter"]["angles"]), (std::vector<double>{-50, 0, 50}));

    const auto vu = layout["vu"];
    EXPECT_EQ (numbers (vu["pivot"]), (std::vector<double>{500.0, 179.16216216216216}));
    EXPECT_EQ ((double) vu["needle"], 96.07207207207207);
    EXPECT_EQ ((double) vu["angle0"], -46.0);
    EXPECT_EQ ((double) vu["angleSpan"], 92.0);
    EXPECT_EQ (numbers (vu["face"]), (std::vector<double>{414, 49, 172, 102}));
    EXPECT_EQ ((double) vu["noseY"], 151.0);
}
} // namespace

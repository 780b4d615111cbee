#pragma once

// A plug-in instance in a home of its own (documents, settings and Trash), with helpers that
// write user preset files and read the browser's rows through the instance's callbacks.

#include "browser/BrowserItems.h"
#include "browser/PresetCallbacks.h"
#include "engine/BrimelProcessor.h"
#include "platform/FactoryBank.h"
#include "platform/PresetLibrary.h"
#include "platform/PresetLists.h"
#include "tests/platform/PresetTestHome.h"

#include "Printers.h"
#include "helpers/ResultAssertions.h"

#include <gtest/gtest.h>

namespace brimel::test
{
struct BrowserFixture : ::testing::Test
{
    testing_helpers::PresetTestHome testHome;
    BrimelProcessor processor;

    /** Writes a user preset file; a name of its own inside the file only when given. */
    static juce::File writeUserPreset (const juce::String& fileName, juce::NamedValueSet values = {},
                                       const juce::String& category = "User", const juce::String& description = {},
                                       const juce::StringArray& tags = {}, const juce::String& storedName = {})
    {
        EXPECT_TRUE (succeeded (keldor::presets::userFolder().createDirectory())) << "the preset folder";
        keldor::presets::PresetRecord record;
        record.name = storedName.isNotEmpty() ? storedName : fileName;
        record.meta.category = category;
        record.meta.description = description;
        record.meta.tags = tags;
        record.values = std::move (values);
        const auto file = keldor::presets::userFolder().getChildFile (fileName + ".brimel");
        EXPECT_TRUE (succeeded (keldor::presets::write (file, record))) << fileName;
        return file;
    }

    std::vector<halvik::PresetBrowserModel::Item> rows() { return keldor::ui::presetCallbacks (processor).items(); }

    const halvik::PresetBrowserModel::Item* row (const std::vector<halvik::PresetBrowserModel::Item>& all,
                                                 const juce::String& key)
    {
        for (const auto& item : all)
            if (item.key() == key)
                return &item;
        return nullptr;
    }
};
} // namespace brimel::test

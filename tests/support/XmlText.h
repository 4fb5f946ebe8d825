#pragma once

#include "xml/XmlHelpers.h"

#include <gtest/gtest.h>

/** Parses a document written in a test; a text that is not XML fails the test. */
inline std::unique_ptr<juce::XmlElement> parseXmlText (const char* text)
{
    auto root = XmlHelpers::parse (juce::String (text));
    EXPECT_NE (root, nullptr) << text;
    return root;
}

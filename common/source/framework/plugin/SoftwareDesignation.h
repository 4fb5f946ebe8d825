#pragma once

#include <juce_core/juce_core.h>

/**
    Product information that the about box shows: name, designer, version, web address, year and two
    extra lines. The plug-in answers the name and the extra lines; the product answers the rest.
*/
class SoftwareDesignation
{
public:
    virtual juce::String getSoftwareName() = 0;
    virtual juce::String getSoftwareDesigner() = 0;
    virtual juce::String getSoftwareVersion() = 0;
    virtual juce::String getSoftwareUrl() = 0;
    virtual juce::String getSoftwareYear() = 0;
    virtual juce::String getSoftwareExtraText1() = 0;
    virtual juce::String getSoftwareExtraText2() = 0;

protected:
    ~SoftwareDesignation() = default;
};

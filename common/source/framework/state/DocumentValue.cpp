/*
 * Turns a param element's value attribute into a finite float within the parameter's range, and
 * writes current values back as param elements.
 */
#include "state/DocumentValue.h"

#include "parameters/FloatParameter.h"
#include "parameters/IntParameter.h"
#include "xml/XmlHelpers.h"

#include <cmath>

std::optional<float> DocumentValue::read (const juce::XmlElement& e, const Parameter* p)
{
    const double value = XmlHelpers::getDouble (e, "value", 0.0);

    // NaN must be refused here: jlimit would pass it through unchanged, since every comparison
    // with NaN is false.
    if (! std::isfinite (value))
        return std::nullopt;

    // Saturate before narrowing: a double beyond the float range would become infinite.
    const auto largest = (double) std::numeric_limits<float>::max();
    return limitToRange (p, (float) juce::jlimit (-largest, largest, value));
}

float DocumentValue::limitToRange (const Parameter* p, float value)
{
    // A parameter of neither type, or a null p (dynamic_cast then yields null), keeps the value
    // unclamped.
    if (auto* f = dynamic_cast<const FloatParameter*> (p))
        return juce::jlimit (f->getMinimum(), f->getMaximum(), value);

    if (auto* i = dynamic_cast<const IntParameter*> (p))
        return juce::jlimit ((float) i->getMinimum(), (float) i->getMaximum(), value);

    return value;
}

void DocumentValue::appendParams (juce::XmlElement& parent, ParameterManager& parameters, int first, int end)
{
    for (int i = first; i < end; ++i)
    {
        auto* param = parent.createNewChildElement ("param");
        param->setAttribute ("name", parameters.findParameterName (i));
        XmlHelpers::setNumber (*param, "value", parameters.getParameterAsFloat (i));
    }
}

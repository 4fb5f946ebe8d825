// The product sequencer's edition state (declared in KarvelonSeq.h).

#include "KarvelonSeq.h"

#include "xml/XmlHelpers.h"

namespace
{
// The names exportEditionStateToXml writes and importEditionStateFromXml reads; they must match
// for a saved state to restore its edited pattern.
const char* const editedPatternTag = "EditedPattern";
const char* const valueAttribute = "value";
} // namespace

void KarvelonSeq::setEditedPatternNumber (int p) noexcept
{
    // jlimit clamps rather than falling back to 0: a stored 120 edits pattern 95 and -3 edits
    // pattern 0.
    editedPattern = juce::jlimit (0, numPatterns - 1, p);
}

void KarvelonSeq::importEditionStateFromXml (const juce::XmlElement& e)
{
    DrumMachineSeq::importEditionStateFromXml (e);

    if (! isXmlTagOfEditionState (e))
        return;

    for (auto* edited = XmlHelpers::findChild (e, editedPatternTag); edited != nullptr;
         edited = XmlHelpers::findNextSibling (*edited, editedPatternTag))
        setEditedPatternNumber (XmlHelpers::getInt (*edited, valueAttribute, 0));
}

std::unique_ptr<juce::XmlElement> KarvelonSeq::exportEditionStateToXml()
{
    auto state = DrumMachineSeq::exportEditionStateToXml();
    // The child goes into the base class's element, so whatever the base writes stays beside it.
    state->createNewChildElement (editedPatternTag)->setAttribute (valueAttribute, getEditedPatternNumber());
    return state;
}

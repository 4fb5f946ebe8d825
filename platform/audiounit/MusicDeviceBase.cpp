/*
 * Routes component requests to an instrument unit. The static entry rejects a missing request or
 * unit, deletes the unit on close, handles MIDI, system-exclusive and note requests here, and
 * passes every other selector to AUBase's DispatchRequest. The constructor passes only the input
 * and output counts on to AUBase and ignores the group and part counts.
 */
#include "MusicDeviceBase.h"

MusicDeviceBase::MusicDeviceBase (ComponentInstance instance, std::uint32_t numInputs, std::uint32_t numOutputs,
                                  std::uint32_t, std::uint32_t)
    : AUBase (instance, numInputs, numOutputs)
{
}

OSStatus MusicDeviceBase::ComponentEntryDispatch (ComponentParameters* params, MusicDeviceBase* self)
{
    namespace Args = ComponentArguments;

    // Both pointers are checked before any selector is read, so a bad call gives paramErr instead
    // of touching a unit that is not there.
    if (params == nullptr || self == nullptr)
        return AudioUnitStatus::paramErr;

    const auto* args = params->arguments;

    switch (params->what)
    {
        case ComponentSelectors::close:
        {
            // The instance handle has to be read before the delete, because self is gone
            // afterwards; the storage is then set to nullptr so the host's record no longer points
            // at the deleted unit.
            const auto instance = self->GetComponentInstance();
            delete self;

            if (instance != nullptr)
                SetComponentInstanceStorage (instance, nullptr);

            return AudioUnitStatus::noErr;
        }

        case ComponentSelectors::midiEvent:
        {
            if (args == nullptr)
                return AudioUnitStatus::paramErr;

            const auto* m = static_cast<const Args::MidiEvent*> (args);
            // The status byte is split before the call: for example, 0x93 becomes kind 0x90 and
            // channel 3.
            return self->HandleMidiEvent ((std::uint8_t) (m->status & 0xf0), (std::uint8_t) (m->status & 0x0f),
                                          (std::uint8_t) m->data1, (std::uint8_t) m->data2, m->offsetSampleFrame);
        }

        case ComponentSelectors::sysEx:
        {
            const auto* s = static_cast<const Args::SysEx*> (args);
            // System-exclusive and note requests give paramErr for a missing argument record, and
            // system-exclusive also for missing data.
            return s != nullptr && s->data != nullptr ? self->HandleSysEx (s->data, s->length)
                                                      : AudioUnitStatus::paramErr;
        }

        case ComponentSelectors::startNote:
        {
            const auto* n = static_cast<const Args::Note*> (args);
            return n != nullptr ? self->StartNote (n->noteId, n->pitch, n->velocity, n->offsetSampleFrame)
                                : AudioUnitStatus::paramErr;
        }

        case ComponentSelectors::stopNote:
        {
            const auto* n = static_cast<const Args::Note*> (args);
            return n != nullptr ? self->StopNote (n->noteId, n->offsetSampleFrame) : AudioUnitStatus::paramErr;
        }

        default:
            // Requests not handled above go to AUBase unchanged, with the same parameter record.
            return self->DispatchRequest (*params);
    }
}

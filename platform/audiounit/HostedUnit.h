#pragma once

#include "Component.h"

#include <functional>

/**
    The host's side of the component dispatch in the audio-unit stand-in: opens one unit through its entry
    function and sends it requests, as a host does. Closes the unit when it goes.

        HostedUnit unit (KarvelonAUEntry);
        unit.open();
        unit.setProperty (AudioUnitProperties::streamFormat, AudioUnitScopes::output, 0, format);
        unit.initialize();
        unit.render (timeStamp, 0, frames, buffers);

    Requests may come from several threads at once, as from a host: rendering on one, MIDI on others.
*/
class HostedUnit final
{
public:
    using Entry = std::function<ComponentResult (ComponentParameters*, void* storage)>;

    template <typename Unit>
    explicit HostedUnit (ComponentResult (*entry) (ComponentParameters*, Unit*))
        : dispatch ([entry] (ComponentParameters* p, void* storage) { return entry (p, static_cast<Unit*> (storage)); })
    {
    }

    ~HostedUnit() { close(); }

    /** Opens the unit; what the entry returned. */
    OSStatus open()
    {
        ComponentParameters params { ComponentSelectors::open, &instance, nullptr };
        return dispatch (&params, nullptr);
    }

    /** Closes the unit when it is open. */
    OSStatus close() { return isOpen() ? send (ComponentSelectors::close, nullptr) : AudioUnitStatus::noErr; }

    bool isOpen() const noexcept { return instance.storage != nullptr; }

    /** What the unit stored as its instance storage (the unit object). */
    void* getStorage() const noexcept { return instance.storage; }

    /** Sends one request with its argument record. */
    OSStatus send (std::int16_t selector, void* arguments)
    {
        ComponentParameters params { selector, nullptr, arguments };
        return dispatch (&params, instance.storage);
    }

    OSStatus initialize() { return send (ComponentSelectors::initialize, nullptr); }

    OSStatus uninitialize() { return send (ComponentSelectors::uninitialize, nullptr); }

    OSStatus reset()
    {
        ComponentArguments::Reset args;
        return send (ComponentSelectors::reset, &args);
    }

    OSStatus getPropertyInfo (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                              std::uint32_t& size, bool& writable)
    {
        ComponentArguments::PropertyInfo args { id, scope, element, &size, &writable };
        return send (ComponentSelectors::getPropertyInfo, &args);
    }

    template <typename Value>
    OSStatus getProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, Value& value)
    {
        std::uint32_t size = sizeof (Value);
        ComponentArguments::Property args { id, scope, element, &value, &size };
        return send (ComponentSelectors::getProperty, &args);
    }

    template <typename Value>
    OSStatus setProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, const Value& value)
    {
        std::uint32_t size = sizeof (Value);
        ComponentArguments::Property args { id, scope, element, const_cast<Value*> (&value), &size };
        return send (ComponentSelectors::setProperty, &args);
    }

    OSStatus getParameter (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                           AudioUnitParameterValue& value)
    {
        ComponentArguments::Parameter args { id, scope, element, 0.0f, 0 };
        const auto status = send (ComponentSelectors::getParameter, &args);
        value = args.value;
        return status;
    }

    OSStatus setParameter (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                           AudioUnitParameterValue value, std::uint32_t sampleOffset = 0)
    {
        ComponentArguments::Parameter args { id, scope, element, value, sampleOffset };
        return send (ComponentSelectors::setParameter, &args);
    }

    /** Renders one bus; buffers must hold one buffer per channel of the bus. */
    OSStatus render (const AudioTimeStamp& timeStamp, std::uint32_t bus, std::uint32_t frames, AudioBufferList& buffers)
    {
        AudioUnitRenderActionFlags flags = 0;
        ComponentArguments::Render args { &flags, &timeStamp, bus, frames, &buffers };
        return send (ComponentSelectors::render, &args);
    }

    OSStatus sendMidi (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint32_t offsetSampleFrame)
    {
        ComponentArguments::MidiEvent args { status, data1, data2, offsetSampleFrame };
        return send (ComponentSelectors::midiEvent, &args);
    }

    OSStatus sendSysEx (const std::uint8_t* data, std::uint32_t length)
    {
        ComponentArguments::SysEx args { data, length };
        return send (ComponentSelectors::sysEx, &args);
    }

    HostedUnit (const HostedUnit&) = delete;
    HostedUnit& operator= (const HostedUnit&) = delete;

private:
    Entry dispatch;
    ComponentInstanceRecord instance;
};

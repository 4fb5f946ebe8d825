#pragma once

#include "AUElement.h"
#include "Component.h"

#include <memory>
#include <vector>

/**
    The base of a unit in the audio-unit stand-in: what a unit inherits from the platform, limited
    to what this system's host adapter uses.

    It keeps the scopes and their elements (one global element, the input and output busses with their
    stream formats and names, the global element's indexed parameters), the maximum frames per slice, the
    sample time of the last render, the host's callbacks, the present preset and the state dictionary,
    and it turns each request of the component dispatch into calls of the virtual operations below. Its
    rules:

    - stream formats and the maximum frames per slice can be set only while the unit is not initialized;
      a format must be 32-bit float, non-interleaved, with 1 to 8 channels and a positive rate (which
      channel counts the unit accepts is the unit's to decide when it initializes);
    - initialization sizes each output bus's buffers for the maximum frames per slice;
    - a render is refused before initialization and when it asks for more frames than the maximum;
    - the state is a dictionary holding "version" (0) and the present preset's "name"; restoring
      refuses anything else.
*/
class AUBase
{
public:
    static constexpr std::uint32_t defaultMaxFramesPerSlice = 4096;
    static constexpr double defaultSampleRate = 44100.0;

    AUBase (ComponentInstance instance, std::uint32_t numInputs, std::uint32_t numOutputs);
    virtual ~AUBase();

    /** Creates the elements of each scope with stereo float formats at the default rate; once only. */
    void CreateElements();

    /** Called by the dispatch once the unit is constructed. */
    virtual void PostConstructor() { CreateElements(); }

    /** Carries out one request of the dispatch (all but open and close). */
    OSStatus DispatchRequest (const ComponentParameters& params);

    //==============================================================================
    virtual OSStatus Version() { return 0; }

    virtual OSStatus Initialize() { return AudioUnitStatus::noErr; }

    virtual void Cleanup() {}

    /** Forgets the last render time, so that the next render call renders. */
    virtual OSStatus Reset (AudioUnitScope scope, AudioUnitElement element);

    /** Properties the base does not handle itself; the base knows none of them. */
    virtual OSStatus GetPropertyInfo (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                      std::uint32_t& size, bool& writable);
    virtual OSStatus GetProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* data);
    virtual OSStatus SetProperty (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                  const void* data, std::uint32_t size);

    /** The element's stored parameter value. */
    virtual OSStatus GetParameter (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                   AudioUnitParameterValue& value);
    virtual OSStatus SetParameter (AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                   AudioUnitParameterValue value, std::uint32_t sampleOffset);

    /** Fills the output bus's buffers for one render call of the host; the base renders silence. */
    virtual OSStatus RenderBus (AudioUnitRenderActionFlags& flags, const AudioTimeStamp& timeStamp,
                                std::uint32_t busNumber, std::uint32_t numberFrames);

    virtual OSStatus GetParameterInfo (AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& info);

    /** Hands out a new state dictionary (one reference for the caller). */
    virtual OSStatus SaveState (CFPropertyListRef* outData);
    virtual OSStatus RestoreState (CFPropertyListRef data);

    /** The factory presets: none in the base. */
    virtual OSStatus GetPresets (CFArrayRef* outData);
    virtual OSStatus NewFactoryPresetSet (const AUPreset& preset);

    virtual int GetNumCustomUIComponents() { return 0; }

    virtual void GetUIComponentDescs (ComponentDescription* descriptions) {}

    virtual double GetLatency() { return 0.0; }

    virtual double GetTailTime() { return 0.0; }

    virtual bool SupportsTail() { return false; }

    virtual bool StreamFormatWritable (AudioUnitScope scope, AudioUnitElement element) { return ! IsInitialized(); }

    /** The supported channel configurations; 0 when any goes. */
    virtual std::uint32_t SupportedNumChannels (const AUChannelInfo** outInfo) { return 0; }

    //==============================================================================
    ComponentInstance GetComponentInstance() const noexcept { return componentInstance; }

    bool IsInitialized() const noexcept { return initialized; }

    std::uint32_t GetMaxFramesPerSlice() const noexcept { return maxFramesPerSlice; }

    AUElement& Globals() noexcept { return globalElement; }

    /** The element, or nullptr when the scope has no such element. */
    AUElement* GetElement (AudioUnitScope scope, AudioUnitElement element);

    AUOutputElement* GetOutput (AudioUnitElement element);
    const AUOutputElement* GetOutput (AudioUnitElement element) const;

    std::uint32_t GetNumberOfElements (AudioUnitScope scope) const;

    /** The sample time of the last render; -1 after construction and Reset. */
    double GetLastRenderSampleTime() const noexcept { return lastRenderSampleTime; }

    /** True, and the time stored, when the time stamp's sample time differs from the last one stored. */
    bool NeedsToRender (const AudioTimeStamp& timeStamp) noexcept;

    /** The host's answers; unimplemented (-4) when the host gave no such callback. */
    OSStatus CallHostBeatAndTempo (double* currentBeat, double* currentTempo) const;
    OSStatus CallHostMusicalTimeLocation (std::uint32_t* deltaSampleOffsetToNextBeat, float* timeSigNumerator,
                                          std::uint32_t* timeSigDenominator, double* currentMeasureDownBeat) const;
    OSStatus CallHostTransportState (bool* isPlaying, bool* transportStateChanged, double* currentSampleInTimeLine,
                                     bool* isCycling, double* cycleStartBeat, double* cycleEndBeat) const;

    /** Makes the preset the present one (its name retained). */
    void SetAFactoryPresetAsCurrent (const AUPreset& preset);

    AUBase (const AUBase&) = delete;
    AUBase& operator= (const AUBase&) = delete;

private:
    OSStatus DoInitialize();
    OSStatus DoCleanup();
    OSStatus DoRender (const ComponentArguments::Render& args);
    OSStatus DispatchGetPropertyInfo (const ComponentArguments::PropertyInfo& args);
    OSStatus DispatchGetProperty (const ComponentArguments::Property& args);
    OSStatus DispatchSetProperty (const ComponentArguments::Property& args);
    OSStatus GetStandardPropertyInfo (AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                      std::uint32_t& size, bool& writable);

    ComponentInstance componentInstance;
    const std::uint32_t numInputBusses, numOutputBusses;
    AUElement globalElement;
    std::vector<std::unique_ptr<AUElement>> inputs;
    std::vector<std::unique_ptr<AUOutputElement>> outputs;
    std::uint32_t maxFramesPerSlice = defaultMaxFramesPerSlice;
    double lastRenderSampleTime = -1.0;
    bool initialized = false, elementsCreated = false;
    HostCallbackInfo hostCallbacks;
    AUPreset presentPreset { -1, nullptr };
};

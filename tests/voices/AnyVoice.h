/*
 * Holds one instance of each of the four drum voices and picks one by VoiceKind, so a table of
 * cases can loop over allVoiceKinds and drive every voice through the same calls. The voice picked
 * by voice() gets setSampleRate, trigger, isActive and next. The parameter setters always write to
 * the bass drum and the snare drum, and to a tom only when the kind is a tom. nameOf gives each
 * kind a lowercase name for labelling cases.
 */
#pragma once

// Any of the voices behind one face, so that tables of cases can run over all of them.

#include "KarvelonBassDrum.h"
#include "KarvelonHiTom.h"
#include "KarvelonLowTom.h"
#include "KarvelonSnareDrum.h"

#include <string>

enum class VoiceKind
{
    bassDrum,
    snareDrum,
    lowTom,
    hiTom
};

inline std::string nameOf (VoiceKind kind)
{
    switch (kind)
    {
        case VoiceKind::bassDrum:
            return "bassdrum";
        case VoiceKind::snareDrum:
            return "snaredrum";
        case VoiceKind::lowTom:
            return "lowtom";
        case VoiceKind::hiTom:
            return "hitom";
    }
    // Reached only for a value outside the four enumerators, which gets the empty string.
    return {};
}

constexpr VoiceKind allVoiceKinds[] = { VoiceKind::bassDrum, VoiceKind::snareDrum, VoiceKind::lowTom,
                                        VoiceKind::hiTom };

struct AnyVoice
{
    explicit AnyVoice (VoiceKind k) : kind (k) {}

    // The hiTom case breaks to the final return, so every path, including an out-of-range kind,
    // returns a reference.
    KarvelonInstrument& voice()
    {
        switch (kind)
        {
            case VoiceKind::bassDrum:
                return bassDrum;
            case VoiceKind::snareDrum:
                return snareDrum;
            case VoiceKind::lowTom:
                return lowTom;
            case VoiceKind::hiTom:
                break;
        }
        return hiTom;
    }

    // Null for the bass drum and the snare drum, so the setters skip the tom parameters for those
    // kinds.
    KarvelonTom* tom()
    {
        if (kind == VoiceKind::lowTom)
            return &lowTom;

        if (kind == VoiceKind::hiTom)
            return &hiTom;

        return nullptr;
    }

    /** Every parameter of the voice, level included, to value. */
    void setAll (double value)
    {
        // Both non-tom voices are set whatever the kind is; only the one that voice() picks is
        // triggered and heard.
        bassDrum.setTune (value);
        bassDrum.setTone (value);
        bassDrum.setDecay (value);
        bassDrum.setLevel (value);
        snareDrum.setTone (value);
        snareDrum.setSnappy (value);
        snareDrum.setTune (value);
        snareDrum.setLevel (value);
        if (auto* t = tom())
        {
            t->setTune (value);
            t->setDecay (value);
            t->setLevel (value);
        }
    }

    void setLevel (double value)
    {
        bassDrum.setLevel (value);
        snareDrum.setLevel (value);
        if (auto* t = tom())
            t->setLevel (value);
    }

    void setTune (double value)
    {
        bassDrum.setTune (value);
        snareDrum.setTune (value);
        if (auto* t = tom())
            t->setTune (value);
    }

    void setSampleRate (double sr) { voice().setSampleRate (sr); }

    void trigger (double velocity) { voice().trigger (velocity); }

    bool isActive() { return voice().isActive(); }

    /** The next sample; the bass drum takes no input. */
    double next (double input)
    {
        // The bass drum ignores input and goes through process(); the others go through
        // processInput.
        return kind == VoiceKind::bassDrum ? bassDrum.process() : voice().processInput (input);
    }

    VoiceKind kind;
    KarvelonBassDrum bassDrum;
    KarvelonSnareDrum snareDrum;
    KarvelonLowTom lowTom;
    KarvelonHiTom hiTom;
};

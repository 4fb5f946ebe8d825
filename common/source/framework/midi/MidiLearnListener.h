#pragma once

class MidiLearn;

/**
    Told by MidiLearn what the user chose and linked.

    MidiLearn calls its listeners on whatever thread carries a transition out: the message thread for its
    timer and the menus, the render thread for controller messages, a host thread when the host sets a
    parameter while learning, and the thread that held MIDI learn's lock for choices that came meanwhile
    from another (see MidiLearn). An implementation therefore touches no component here; a listener that
    needs the window records what it needs and hands the update over to the message thread. Calls must
    not block, take a lock another thread may hold or allocate: on the render thread that would make the
    audio wait, and anywhere it holds up every choice queued behind it.
*/
class MidiLearnListener
{
public:
    virtual ~MidiLearnListener() = default;

    /** The state changed, or a timer tick passed while learning. */
    virtual void midiLearnStateChanged (MidiLearn* learn) = 0;

    /** A link was made: controller cc (0..127) now drives the parameter. */
    virtual void midiLearnSetAssignment (int cc, int parameterIndex) = 0;

    /** A link was undone. */
    virtual void midiLearnUnsetAssignment (int cc, int parameterIndex) = 0;

    /** A controller was chosen, no parameter yet. */
    virtual void midiLearnSetMidiCC (int cc) = 0;

    /** A parameter was chosen, no controller yet. */
    virtual void midiLearnSetParameter (int parameterIndex) = 0;
};

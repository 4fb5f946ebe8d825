#pragma once

class GFXDisplay;

/** Told when a keyboard edit of a text display ended with a text that differs from the one it started with.
    The plug-in editor renames the current preset from it. */
class GFXDisplayListener
{
public:
    virtual ~GFXDisplayListener() = default;

    /** Called on the message thread; read the new text with GFXDisplay::getText. */
    virtual void gfxDisplayTextChanged (GFXDisplay& display) = 0;
};

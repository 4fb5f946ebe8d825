#pragma once

class ModalTextEditor;

/** Told when a ModalTextEditor's edit ended with a changed text. */
class ModalTextEditorListener
{
public:
    virtual ~ModalTextEditorListener() = default;

    /** Called on the message thread after the focus change that ended the edit has been handled. */
    virtual void modalTextEditorTextChanged (ModalTextEditor& editor) = 0;
};

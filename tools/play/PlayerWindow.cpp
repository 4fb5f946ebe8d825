#include "PlayerWindow.h"

/** The transport over the plug-in's view, sized to fit both. */
class PlayerWindow::Content final : public juce::Component
{
public:
    Content (juce::AudioProcessor& plugin, juce::ComponentListener* adapter, HostTransport& transport)
        : transportBar (transport), view (plugin, adapter)
    {
        addAndMakeVisible (transportBar);
        addAndMakeVisible (view);
        fitToView();
    }

    void resized() override
    {
        auto area = getLocalBounds();
        transportBar.setBounds (area.removeFromTop (TransportBar::height));
        view.setTopLeftPosition (area.getTopLeft());
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == &view)
            fitToView();
    }

    TransportBar transportBar;
    PluginView view;

private:
    void fitToView() { setSize (juce::jmax (view.getWidth(), 480), TransportBar::height + view.getHeight()); }
};

PlayerWindow::PlayerWindow (juce::AudioProcessor& plugin, juce::ComponentListener* adapter, HostTransport& transport,
                            std::function<void()> onCloseToCall)
    : juce::DocumentWindow (plugin.getName(), juce::Colours::black, juce::DocumentWindow::closeButton),
      onClose (std::move (onCloseToCall))
{
    // Only the close button: the editor makes the kit's look the default, which draws every title-bar button
    // as a close box and places only the close button, so any other button would sit over the title.
    // JUCE's own title bar: a native one asks the window manager for hints that a bare X server lacks.
    setUsingNativeTitleBar (false);
    setContentOwned (new Content (plugin, adapter, transport), true);
    setResizable (false, false);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

PlayerWindow::~PlayerWindow()
{
    // The plug-in's editor leaves the view before the window goes.
    clearContentComponent();
}

TransportBar& PlayerWindow::getTransportBar() noexcept
{
    return static_cast<Content*> (getContentComponent())->transportBar;
}

PluginView& PlayerWindow::getPluginView() noexcept
{
    return static_cast<Content*> (getContentComponent())->view;
}

void PlayerWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}

#pragma once

#include "PluginView.h"
#include "TransportBar.h"

#include <functional>

/**
    The desktop window the plug-in is played in: its transport on top, the plug-in's editor below. The
    window follows the editor's size. Closing it calls onClose.
*/
class PlayerWindow final : public juce::DocumentWindow
{
public:
    PlayerWindow (juce::AudioProcessor& plugin, juce::ComponentListener* adapter, HostTransport& transport,
                  std::function<void()> onClose);
    ~PlayerWindow() override;

    TransportBar& getTransportBar() noexcept;

    PluginView& getPluginView() noexcept;

    void closeButtonPressed() override;

private:
    class Content;

    std::function<void()> onClose;

    JUCE_DECLARE_NON_COPYABLE (PlayerWindow)
};

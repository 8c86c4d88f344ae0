// The native windows of the shared code under Wine: the plug-in's editor on its own and embedded in
// a host's window, its settings menu, a tooltip window and the update message box, each created with
// KORVANE_NATIVE_WINDOWS_TEST unset, "1", "true" and "0". JUCE 7.0.5 built with MinGW has no Direct2D
// renderer, so a peer asked for engine 1 stays on the software renderer, as JUCE's peer does on a
// system without Direct2D: every window reports "Software Renderer", and the engine each window asked
// for is checked through the rule the definition calls.
#include "editor/MorthZarnEditor.h"
#include "editor/NativeWindowPeer.h"
#include "engine/MorthZarnProcessor.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace juce
{
bool juce_isRunningInWine();
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// The shared code has no modal loops, so the test dispatches the system queue itself.
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

struct PeerEngine
{
    juce::String current;
    juce::StringArray available;
};

PeerEngine engineOf (juce::Component* component)
{
    auto* peer = component != nullptr ? component->getPeer() : nullptr;

    if (peer == nullptr)
        return { "no window", {} };

    const auto engines = peer->getAvailableRenderingEngines();
    return { engines[peer->getCurrentRenderingEngine()], engines };
}

juce::Component* findDesktopComponentNamed (const juce::String& name)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* component = desktop.getComponent (i); component != nullptr && component->getName() == name)
            return component;

    return nullptr;
}
} // namespace

TEST (WindowsPeers, EveryKindOfWindowAsksForTheEngineOfTheRuleAndReportsJucesRenderer)
{
    ASSERT_TRUE (juce::juce_isRunningInWine()) << "these tests run under Wine";

    const struct
    {
        const char* variable;   // null: unset
        int requested;
    } cases[] {
        { nullptr, korvanewindows::softwareRendererEngine },
        { "1",     korvanewindows::direct2DEngine },
        { "true",  korvanewindows::softwareRendererEngine },
        { "0",     korvanewindows::softwareRendererEngine },
    };

    MorthZarnProcessor processor;

    for (const auto& c : cases)
    {
        const juce::String shown = c.variable != nullptr ? "\"" + juce::String (c.variable) + "\"" : "unset";
        SCOPED_TRACE ("KORVANE_NATIVE_WINDOWS_TEST " + shown.toStdString());
        const zarntest::ScopedEnvironment variable ("KORVANE_NATIVE_WINDOWS_TEST", c.variable);
        EXPECT_EQ (korvanewindows::chooseRenderingEngineForNewPeer(), c.requested);

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);

        // As JUCE's VST3 client places the editor: a child of the host's window.
        juce::Component hostWindow ("host window");
        hostWindow.setBounds (60, 60, 920, 560);
        hostWindow.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        hostWindow.setVisible (true);
        std::unique_ptr<juce::AudioProcessorEditor> embedded (processor.createEditor());
        embedded->addToDesktop (0, hostWindow.getPeer()->getNativeHandle());
        embedded->setVisible (true);

        auto* settings = dynamic_cast<juce::Button*> (editor->findChildWithID ("headerSettings"));
        ASSERT_NE (settings, nullptr);
        settings->triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([] { return findDesktopComponentNamed ("menu") != nullptr; }));
        const auto menu = engineOf (findDesktopComponentNamed ("menu"));
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (pumpMessagesUntil ([] { return findDesktopComponentNamed ("menu") == nullptr; }));

        juce::TooltipWindow tooltip (nullptr, 0);
        tooltip.displayTip ({ 300, 300 }, "Theme: Light gray.");
        const auto tip = engineOf (&tooltip);
        tooltip.hideTip();

        showUpdateMessageBox ("KORVANE ZARN 1.0.9 is available.");
        ASSERT_TRUE (pumpMessagesUntil ([] { return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr; }));
        auto* messageBox = juce::Component::getCurrentlyModalComponent();
        const auto box = engineOf (messageBox);
        messageBox->exitModalState (0);
        EXPECT_TRUE (pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));

        const auto own = engineOf (editor.get());
        const auto inHost = engineOf (embedded.get());
        std::printf ("KORVANE_NATIVE_WINDOWS_TEST %s: asks for engine %d; editor \"%s\", embedded editor \"%s\", "
                     "settings menu \"%s\", tooltip \"%s\", update message box \"%s\"\n",
                     shown.toRawUTF8(), c.requested, own.current.toRawUTF8(), inHost.current.toRawUTF8(),
                     menu.current.toRawUTF8(), tip.current.toRawUTF8(), box.current.toRawUTF8());

        for (const auto* report : { &own, &inHost, &menu, &tip, &box })
        {
            EXPECT_EQ (report->current, "Software Renderer");
            EXPECT_EQ (report->available, juce::StringArray ("Software Renderer"));
        }

        embedded.reset();
        editor.reset();
    }
}

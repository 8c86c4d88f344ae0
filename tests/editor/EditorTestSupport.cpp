/*
 * Supplies what editor tests stand on: a prepared processor, an update checker, services that
 * record links and messages instead of acting on them, and helpers for the preference file and the
 * message queue. EditorFixture ties these together, and makeEditor passes its processor and
 * services to each new editor. Editors must go before the fixture does, because the checker
 * service holds a bare pointer into it.
 */
#include "EditorTestSupport.h"

#include "editor/UiPreferences.h"

// The plug-in's JUCE is built without modal loops, so the tests pump JUCE's message queue through
// the function that its own dispatch loop calls.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace editortest
{

TestChecker::TestChecker (const juce::String& documentAddress)
{
    // With no address given, the checker is pointed at an unused loopback port, so cases that
    // ignore updates do not reach the network.
    const auto address = documentAddress.isNotEmpty()
                             ? documentAddress
                             : "http://127.0.0.1:" + juce::String (updatetests::unusedLoopbackPort())
                                   + "/downloads/latest-zarn.json";
    checker = std::make_unique<korvaneupdates::Checker> (
        korvaneupdates::Checker::Config { address, clock.function(), preferences.function() });
}

EditorFixture::EditorFixture (const juce::String& documentAddress)
    : testChecker (documentAddress)
{
    // Every case opens its windows onto the default theme, whatever an earlier case stored.
    uiPreferencesFile().deleteFile();

    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
}

EditorFixture::~EditorFixture()
{
    processor.releaseResources();
}

EditorServices EditorFixture::services()
{
    EditorServices s;
    s.checker = [c = testChecker.checker.get()] () -> korvaneupdates::Checker& { return *c; };
    s.openLink = [out = outbox] (const juce::URL& url) { out->links.push_back (url.toString (true)); };
    s.showUpdateMessage = [out = outbox] (const juce::String& message) { out->messages.push_back (message); };
    return s;
}

std::unique_ptr<MorthZarnEditor> EditorFixture::makeEditor()
{
    return std::make_unique<MorthZarnEditor> (processor, services());
}

ShownEditor::ShownEditor (MorthZarnEditor& e) : editor (e)
{
    editor.setTopLeftPosition (40, 40);
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible (true);
}

ShownEditor::~ShownEditor()
{
    editor.removeFromDesktop();
}

juce::File uiPreferencesFile()
{
    return makeUiPropertiesOptions().getDefaultFile();
}

void writeStoredTheme (const juce::String* text)
{
    auto file = uiPreferencesFile();
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile properties (file, makeUiPropertiesOptions());
    // Drops whatever an earlier write left in the file, so a null text really means no theme key.
    properties.clear();
    properties.setValue ("other", "kept");

    if (text != nullptr)
        properties.setValue ("theme", *text);

    properties.saveIfNeeded();
}

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    // With true the call returns at once on an empty queue; the sleep then keeps the wait from
    // spinning.
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// The condition is tested before the deadline, so one that already holds gives true even with a
// timeout of 0, and work done by the last message still counts.
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

} // namespace editortest

/*
 * Tests the editor's settings menu and how the outcome of an update check reaches the windows.
 * Menu commands are run by passing item ids straight to the handler, without opening a popup.
 * Checks talk to a loopback server whose reply a test can hold back, and an editor learns of a
 * finished check when its tick polls the checker. Links and messages land in an outbox instead of
 * on the screen, so tests can count them.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace editortest;
using korvaneupdates::UpdateStatus;

namespace
{
// A copy of the item fields that matter, so the rows stay usable after the menu they came from is
// gone.
struct MenuRow
{
    int itemId;
    juce::String text;
    bool isSectionHeader, isSeparator, isEnabled, isTicked;
};

std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;

    // Walks the top level only, as JUCE's iterator enters submenus just when asked to.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.itemID, item.text, item.isSectionHeader, item.isSeparator, item.isEnabled, item.isTicked });
    }

    return rows;
}

// A loopback update site whose reply waits until the test lets it go.
struct HeldSite
{
    explicit HeldSite (juce::String replyToSend) : reply (std::move (replyToSend)) {}
    // Runs before the members are destroyed, so a handler still waiting for the release can finish
    // before the server goes away.
    ~HeldSite() { release(); }

    void release() { released = true; }

    // Declared before the server, whose handler reads both this and the flag: they exist before it
    // starts and outlive it.
    juce::String reply;
    std::atomic<bool> released { false };
    updatetests::LoopbackServer server { [this] (updatetests::Connection& c)
    {
        // The wait also ends when hold returns false; the reply is sent in that case too.
        while (! released.load() && c.hold (5.0))
        {
        }

        c.send (reply);
    } };
};

juce::String documentReply (const juce::String& version)
{
    return updatetests::httpResponse (200, "OK",
                                      updatetests::documentFor (version, updatetests::downloadPrefix() + "zarn-" + version + ".zip"));
}

// Ticks the editors, a poll each, until the test checker's check has finished and every editor has seen it.
void finishAndPoll (EditorFixture& fixture, std::initializer_list<MorthZarnEditor*> editors)
{
    // Blocks until the check is over, so the polls below cannot come too early and miss the
    // result.
    updatetests::waitForFinished (*fixture.testChecker.checker);

    for (auto* e : editors)
    {
        // Dropping the time of the last poll makes the next tick poll again, however soon it
        // follows.
        Probe::forgetLastPoll (*e);
        Probe::tick (*e);
    }
}

struct EditorMenu : ::testing::Test
{
    // Clears the variable for the length of each test, so a value set on the machine cannot turn
    // checks off. Tests that want them off nest a second ScopedEnvironment.
    zarntest::ScopedEnvironment enabled { "MORTH_DISABLE_UPDATE_CHECKS", nullptr };
};
} // namespace

TEST_F (EditorMenu, ItemsIdsTextsAndTheAutomaticTick)
{
    EditorFixture fixture;

    for (const bool automatic : { true, false })
    {
        SCOPED_TRACE (automatic ? "automatic on" : "automatic off");
        // Set before the editor is made, because creating one while automatic checks are on
        // already asks for a check.
        fixture.testChecker.checker->setAutomatic (automatic);
        const auto editor = fixture.makeEditor();
        const auto rows = rowsOf (Probe::settingsMenu (*editor));

        // Fatal, since the lines below index the rows.
        ASSERT_EQ (rows.size(), 5u);
        EXPECT_TRUE (rows[0].isSectionHeader);
        EXPECT_EQ (rows[0].text, "KORVANE ZARN v1.0.8");
        EXPECT_EQ (rows[1].itemId, 14);
        EXPECT_EQ (rows[1].text, "Report a bug...");
        EXPECT_TRUE (rows[2].isSeparator);
        EXPECT_EQ (rows[3].itemId, 200);
        EXPECT_EQ (rows[3].text, "Check for updates...");
        EXPECT_EQ (rows[4].itemId, 201);
        EXPECT_EQ (rows[4].text, "Automatically check for updates");

        for (size_t i : { 1u, 3u, 4u })
            EXPECT_TRUE (rows[i].isEnabled);

        EXPECT_FALSE (rows[1].isTicked);
        EXPECT_FALSE (rows[3].isTicked);
        EXPECT_EQ (rows[4].isTicked, automatic);
    }
}

TEST_F (EditorMenu, TheAutomaticItemTogglesTheChoiceAndOnlyTurningItOnAsksForACheck)
{
    HeldSite site (documentReply ("1.0.8"));
    site.release();
    EditorFixture fixture (site.server.documentAddress());
    // Off from the start, so the single connection counted below can only come from turning the
    // item on.
    fixture.testChecker.checker->setAutomatic (false);
    const auto editor = fixture.makeEditor();
    const auto handler = Probe::menuHandler (*editor);

    handler (201);
    EXPECT_TRUE (fixture.testChecker.checker->getAutomatic());
    EXPECT_TRUE (rowsOf (Probe::settingsMenu (*editor))[4].isTicked);
    EXPECT_NE (updatetests::waitForFinished (*fixture.testChecker.checker).status, UpdateStatus::idle);
    EXPECT_EQ (site.server.getConnectionCount(), 1);

    handler (201);
    EXPECT_FALSE (fixture.testChecker.checker->getAutomatic());
    EXPECT_FALSE (rowsOf (Probe::settingsMenu (*editor))[4].isTicked);
    // Still one connection: turning the choice off asked for nothing.
    EXPECT_EQ (site.server.getConnectionCount(), 1);
    EXPECT_TRUE (fixture.outbox->messages.empty());
}

TEST_F (EditorMenu, ReportABugOpensTheProblemReportPageWhateverTheUpdateSettings)
{
    zarntest::ScopedEnvironment disabled ("MORTH_DISABLE_UPDATE_CHECKS", "1");
    EditorFixture fixture;
    const auto editor = fixture.makeEditor();

    Probe::menuHandler (*editor) (14);

    ASSERT_EQ (fixture.outbox->links.size(), 1u);
    EXPECT_EQ (fixture.outbox->links[0], juce::String (KORVANE_SITE_ADDRESS) + "/report/?product=zarn&version=1.0.8");
    // The page address depends on the version passed in, not just on the running one. The argument
    // true makes toString include the query parameters.
    EXPECT_EQ (MorthZarnEditor::makeBugReportUrl ("2.0.0").toString (true),
               juce::String (KORVANE_SITE_ADDRESS) + "/report/?product=zarn&version=2.0.0");
}

TEST_F (EditorMenu, AResultAfterTheWindowClosedDoesNothing)
{
    HeldSite site (documentReply ("1.0.9"));
    site.release();
    EditorFixture fixture (site.server.documentAddress());
    fixture.testChecker.checker->setAutomatic (false);
    auto editor = fixture.makeEditor();
    // Taken while the editor lives and called after its end, as JUCE does when a menu is answered
    // late.
    const auto handler = Probe::menuHandler (*editor);
    editor.reset();

    // Covers each command and 0, the id JUCE reports for a menu dismissed without a choice.
    for (const int id : { 14, 200, 201, 0 })
        handler (id);

    EXPECT_TRUE (fixture.outbox->links.empty());
    EXPECT_TRUE (fixture.outbox->messages.empty());
    // Item 201 would have switched this on, and item 200 would have moved the status away from
    // idle.
    EXPECT_FALSE (fixture.testChecker.checker->getAutomatic());
    EXPECT_EQ (fixture.testChecker.checker->snapshot().status, UpdateStatus::idle);
}

TEST_F (EditorMenu, EachOutcomeOfAManualCheckShowsItsMessageOnce)
{
    struct Row
    {
        const char* name;
        juce::String reply;
        const char* message;
        bool badgeVisible;
    };

    // The running version is 1.0.8, so 1.0.9 is newer and 1.0.8 is the same. The 500 reply stands
    // for a server that answers but fails.
    const Row rows[] {
        { "newer", documentReply ("1.0.9"), "Update available: v1.0.9. Click the update icon to download.", true },
        { "same", documentReply ("1.0.8"), "Your plugin is up to date.", false },
        { "failed", updatetests::httpResponse (500, "Internal Server Error", "{}"),
          "Could not check for updates. Try again later.", false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Made before the fixture, so the server outlives the checker that talks to it.
        HeldSite site (row.reply);
        EditorFixture fixture (site.server.documentAddress());
        fixture.testChecker.checker->setAutomatic (false);
        const auto editor = fixture.makeEditor();

        Probe::menuHandler (*editor) (200);
        // The reply is still held back here, so the check cannot have finished.
        EXPECT_TRUE (fixture.outbox->messages.empty()) << "nothing while the check runs";

        site.release();
        finishAndPoll (fixture, { editor.get() });

        ASSERT_EQ (fixture.outbox->messages.size(), 1u);
        EXPECT_EQ (fixture.outbox->messages[0], row.message);
        EXPECT_EQ (Probe::badge (*editor).isVisible(), row.badgeVisible);

        // A second poll sees the same finished check and must not repeat its message.
        finishAndPoll (fixture, { editor.get() });
        EXPECT_EQ (fixture.outbox->messages.size(), 1u);
    }
}

TEST_F (EditorMenu, TwoRequestsDuringOneRunningCheckShowOneMessage)
{
    HeldSite site (documentReply ("1.0.9"));
    EditorFixture fixture (site.server.documentAddress());
    fixture.testChecker.checker->setAutomatic (false);
    const auto editor = fixture.makeEditor();
    const auto handler = Probe::menuHandler (*editor);

    handler (200);
    handler (200);
    // The held reply keeps the first check running, so the second request falls into it and opens
    // no connection of its own.
    EXPECT_EQ (fixture.testChecker.checker->snapshot().status, UpdateStatus::checking);

    site.release();
    finishAndPoll (fixture, { editor.get() });
    // Polls once more, to catch a second message that would only come with a later tick.
    finishAndPoll (fixture, { editor.get() });

    EXPECT_EQ (fixture.outbox->messages.size(), 1u);
    EXPECT_EQ (site.server.getConnectionCount(), 1);
}

TEST_F (EditorMenu, AnAutomaticFailureShowsNothing)
{
    HeldSite site (updatetests::httpResponse (404, "Not Found", "{}"));
    site.release();
    EditorFixture fixture (site.server.documentAddress());
    const auto editor = fixture.makeEditor(); // asks for the automatic check

    // The wait proves that the check ran and failed, so the silence checked below is not just a
    // check that never started.
    ASSERT_EQ (updatetests::waitForFinished (*fixture.testChecker.checker).status, UpdateStatus::failed);
    finishAndPoll (fixture, { editor.get() });

    EXPECT_TRUE (fixture.outbox->messages.empty());
    EXPECT_FALSE (Probe::badge (*editor).isVisible());
}

TEST_F (EditorMenu, OnlyTheWindowThatAskedShowsTheResultAndBothBadgesFollow)
{
    HeldSite site (documentReply ("1.0.9"));
    EditorFixture fixture (site.server.documentAddress());
    fixture.testChecker.checker->setAutomatic (false);
    const auto first = fixture.makeEditor();

    // Gives the second window an outbox of its own, so a message can be traced to the window that
    // showed it. The lambda shares ownership and keeps the outbox alive as long as the services
    // are.
    auto secondOutbox = std::make_shared<Outbox>();
    auto secondServices = fixture.services();
    secondServices.showUpdateMessage = [secondOutbox] (const juce::String& m) { secondOutbox->messages.push_back (m); };
    const auto second = std::make_unique<MorthZarnEditor> (fixture.processor, secondServices);

    Probe::menuHandler (*first) (200);
    site.release();
    // Both windows poll the same finished result; only the first one has a request waiting for it.
    finishAndPoll (fixture, { first.get(), second.get() });

    EXPECT_EQ (fixture.outbox->messages.size(), 1u);
    EXPECT_TRUE (secondOutbox->messages.empty());
    EXPECT_TRUE (Probe::badge (*first).isVisible());
    EXPECT_TRUE (Probe::badge (*second).isVisible());

    // A window opened afterwards shows what the checker already knows.
    const auto third = fixture.makeEditor();
    // No tick comes before this, so the badge must be set up while the editor is created.
    EXPECT_TRUE (Probe::badge (*third).isVisible());
}

TEST_F (EditorMenu, WithChecksDisabledTheCommandShowsNothingUntilACheckHasFinished)
{
    {
        // Lives in its own block, so that checks are allowed again for the second half of the
        // test.
        zarntest::ScopedEnvironment disabled ("MORTH_DISABLE_UPDATE_CHECKS", "1");
        EditorFixture fixture;
        const auto editor = fixture.makeEditor();

        Probe::menuHandler (*editor) (200);
        Probe::forgetLastPoll (*editor);
        Probe::tick (*editor);

        EXPECT_TRUE (fixture.outbox->messages.empty());
        EXPECT_EQ (fixture.testChecker.checker->snapshot().status, UpdateStatus::idle);
    }

    // A check that finished before checks were disabled is shown at once.
    HeldSite site (documentReply ("1.0.8"));
    site.release();
    EditorFixture fixture (site.server.documentAddress());
    fixture.testChecker.checker->setAutomatic (false);
    // Asks the checker directly, before any window exists, so that a result is known by the time
    // checks are disabled.
    fixture.testChecker.checker->request (true);
    ASSERT_EQ (updatetests::waitForFinished (*fixture.testChecker.checker).status, UpdateStatus::upToDate);

    zarntest::ScopedEnvironment disabled ("MORTH_DISABLE_UPDATE_CHECKS", "1");
    const auto editor = fixture.makeEditor();
    Probe::menuHandler (*editor) (200);

    // There was no tick since the command, so the handler itself must have shown the known result.
    ASSERT_EQ (fixture.outbox->messages.size(), 1u);
    EXPECT_EQ (fixture.outbox->messages[0], "Your plugin is up to date.");
}

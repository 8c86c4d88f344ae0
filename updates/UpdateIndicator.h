#pragma once

#include "updates/UpdateSnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace korvaneupdates
{

// The update badge in the editor's header: hidden unless the last check found a newer version
// with a valid download link; a click opens that link. It paints itself in the theme's colours.
class Indicator : public juce::Button
{
public:
    using LinkOpener = std::function<void (const juce::URL&)>;

    // openLink is what a click calls with a valid link; the browser unless a test says otherwise.
    explicit Indicator (LinkOpener openLink = launchInBrowser);
    ~Indicator() override;

    // Takes the checker's state: the link, the visibility, the tooltip and the title.
    void update (const UpdateSnapshot& snapshot);

    const juce::String& getDownloadUrl() const noexcept { return downloadUrl; }

    static void launchInBrowser (const juce::URL& url);

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void openDownload();

    LinkOpener linkOpener;
    juce::String downloadUrl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Indicator)
};

} // namespace korvaneupdates

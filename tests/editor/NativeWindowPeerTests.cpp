// The rendering-engine rule of native windows, with the test variable set in the environment and the
// Wine test given: runs on every platform; under Wine it also runs in the Windows test programs.
#include "editor/NativeWindowPeer.h"

#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

using korvanewindows::chooseRenderingEngine;
using korvanewindows::direct2DEngine;
using korvanewindows::softwareRendererEngine;

// The table pairs values of the variable with the Wine flag. Exactly "1" gives Direct2D even under
// Wine; for the rest, near misses such as " 1", "01" and "true" included, the engine is the same
// as with the variable unset.
TEST (NativeWindowEngine, OnlyAnExactOneForcesDirect2DOtherwiseWineDecides)
{
    const struct
    {
        const char* variable;   // null: unset
        bool underWine;
        int engine;
    } cases[] {
        { "1",     false, direct2DEngine },
        { "1",     true,  direct2DEngine },
        { nullptr, false, direct2DEngine },
        { nullptr, true,  softwareRendererEngine },
        { "",      false, direct2DEngine },
        { "",      true,  softwareRendererEngine },
        { "true",  false, direct2DEngine },
        { "true",  true,  softwareRendererEngine },
        { " 1",    false, direct2DEngine },
        { " 1",    true,  softwareRendererEngine },
        { "01",    false, direct2DEngine },
        { "01",    true,  softwareRendererEngine },
        { "1 ",    false, direct2DEngine },
        { "1 ",    true,  softwareRendererEngine },
        { "0",     true,  softwareRendererEngine },
    };

    for (const auto& c : cases)
    {
        // The null check comes before the std::string is built, since constructing one from a null
        // pointer is undefined.
        SCOPED_TRACE (std::string ("variable ") + (c.variable != nullptr ? "\"" + std::string (c.variable) + "\"" : "unset")
                      + (c.underWine ? ", under Wine" : ", not under Wine"));
        // Lives for one pass of the loop, so each case starts with its own value.
        const zarntest::ScopedEnvironment variable ("KORVANE_NATIVE_WINDOWS_TEST", c.variable);
        EXPECT_EQ (chooseRenderingEngine (c.underWine), c.engine);
    }
}

// A result cached at the first call would fail here: the inner scope changes the answer to
// Direct2D, and its end brings back the outer, unset state and with it the software renderer.
TEST (NativeWindowEngine, ReadsTheVariableAnewOnEveryCall)
{
    const zarntest::ScopedEnvironment unset ("KORVANE_NATIVE_WINDOWS_TEST", nullptr);
    EXPECT_EQ (chooseRenderingEngine (true), softwareRendererEngine);

    {
        const zarntest::ScopedEnvironment forced ("KORVANE_NATIVE_WINDOWS_TEST", "1");
        EXPECT_EQ (chooseRenderingEngine (true), direct2DEngine);
    }

    EXPECT_EQ (chooseRenderingEngine (true), softwareRendererEngine);
}

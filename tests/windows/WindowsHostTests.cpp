// The built Windows module as a Windows host sees it under Wine: its version resource, read back with
// the Windows API, and its window, opened through JUCE's VST3 hosting and captured from the screen in
// each colour theme (PNG files in the build tree).
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

using namespace zarnhosttest;

namespace
{
juce::File moduleFile()
{
    return juce::File (ZARN_VST3_BINARY_DIR).getChildFile (getBundle().getFileName());
}

// The screen's pixels in the area, read through GDI from the whole desktop, so that the plug-in's
// own child window is in the picture as the X server shows it.
juce::Image captureScreen (juce::Rectangle<int> area)
{
    const auto screen = GetDC (nullptr);
    const auto memory = CreateCompatibleDC (screen);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = area.getWidth();
    info.bmiHeader.biHeight = -area.getHeight();   // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const auto bitmap = CreateDIBSection (screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const auto previous = SelectObject (memory, bitmap);
    const auto copied = BitBlt (memory, 0, 0, area.getWidth(), area.getHeight(), screen, area.getX(), area.getY(), SRCCOPY);

    juce::Image image;

    if (copied && bits != nullptr)
    {
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        const auto* pixels = static_cast<const juce::uint32*> (bits);

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour (0xff000000 | pixels[y * area.getWidth() + x]));
    }

    SelectObject (memory, previous);
    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return image;
}

juce::String queryString (const std::vector<char>& block, const juce::String& path)
{
    void* value = nullptr;
    UINT length = 0;

    if (! VerQueryValueW (block.data(), path.toWideCharPointer(), &value, &length) || value == nullptr)
        return "(missing)";

    return juce::String (static_cast<const wchar_t*> (value));
}
} // namespace

TEST (WindowsModule, CarriesTheVersionResource)
{
    const auto path = moduleFile().getFullPathName();
    DWORD handle = 0;
    const auto size = GetFileVersionInfoSizeW (path.toWideCharPointer(), &handle);
    ASSERT_GT (size, 0u) << "no version resource in " << path;

    std::vector<char> block (size);
    ASSERT_TRUE (GetFileVersionInfoW (path.toWideCharPointer(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    ASSERT_TRUE (VerQueryValueW (block.data(), L"\\", reinterpret_cast<void**> (&fixed), &fixedLength));
    ASSERT_NE (fixed, nullptr);
    EXPECT_EQ (fixed->dwSignature, 0xfeef04bdu);
    EXPECT_EQ (fixed->dwFileVersionMS, (1u << 16) | 0u);   // 1.0
    EXPECT_EQ (fixed->dwFileVersionLS, (8u << 16) | 0u);   // .8.0
    EXPECT_EQ (fixed->dwProductVersionMS, (1u << 16) | 0u);
    EXPECT_EQ (fixed->dwProductVersionLS, (8u << 16) | 0u);
    EXPECT_EQ (fixed->dwFileType, (DWORD) VFT_DLL);

    // The strings of the resource's one language, as its translation table names it.
    struct Translation
    {
        WORD language, codePage;
    };
    Translation* translations = nullptr;
    UINT translationBytes = 0;
    ASSERT_TRUE (VerQueryValueW (block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**> (&translations),
                                 &translationBytes));
    ASSERT_EQ (translationBytes, sizeof (Translation));
    const auto table = "\\StringFileInfo\\" + juce::String::toHexString ((int) translations->language).paddedLeft ('0', 4)
                     + juce::String::toHexString ((int) translations->codePage).paddedLeft ('0', 4) + "\\";

    const struct
    {
        const char* name;
        const char* value;
    } strings[] {
        { "CompanyName",     "KORVANE ZIDUZUV" },
        { "FileDescription", "KORVANE ZARN" },
        { "ProductName",     "KORVANE ZARN" },
        { "FileVersion",     "1.0.8" },
        { "ProductVersion",  "1.0.8" },
    };

    for (const auto& s : strings)
        EXPECT_EQ (queryString (block, table + s.name), s.value) << s.name;
}

TEST (WindowsHostedEditor, PaintsItsWindowOnTheScreenInEachTheme)
{
    // Wine leaves the pointer where the window opens; off the window, no knob's tooltip shows.
    SetCursorPos (1279, 1023);
    checkEditorInEachTheme ({ .captureScreen = captureScreen,
                              .folder = juce::File (ZARN_SCREENSHOT_DIR),
                              .fileNamePrefix = "windows-editor-theme-",
                              .playMilliseconds = 2500 });
}

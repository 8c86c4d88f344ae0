#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvaneui
{
/** One colour theme: the name the window shows for it, whether it is dark, and its ten colours
    from background to trace. The selection colour depends only on whether the theme is dark. */
struct ThemeColumn
{
    const char* name;
    bool dark;
    std::uint32_t background, panel, face, faceHighlight, outline,
                  text, secondaryText, accent, accentLight, trace;
};

/** The colour themes, in the order the theme switch steps through them. */
inline constexpr std::array<ThemeColumn, 4> themeTable {{
    { "White", false,
      0xfff5f1f2, 0xfffffcfd, 0xfff3edef, 0xffffffff, 0xffb9a4ac,
      0xff28151d, 0xff6d505c, 0xffb61e34, 0xffe04a5e, 0xff35212a },
    { "Light gray", false,
      0xffd1c8cb, 0xffded5d8, 0xffe9e1e4, 0xfff8f1f3, 0xffa18a94,
      0xff28151d, 0xff6d505c, 0xffb61e34, 0xffe04a5e, 0xff35212a },
    { "Dark gray", true,
      0xff21191d, 0xff2c2026, 0xff382830, 0xff49343e, 0xff785762,
      0xfff5edef, 0xffcbb5bd, 0xffef4255, 0xffff9aa5, 0xffe7dadd },
    { "Graphite", true,
      0xff0c090b, 0xff171013, 0xff23171c, 0xff35232a, 0xff654650,
      0xfff5edef, 0xffc3adb4, 0xfff04b5d, 0xffff9aa5, 0xffe7dadd },
}};

inline constexpr int numThemes = (int) themeTable.size();

/** The theme of a new window. An index outside the table shows this theme, colours and name. */
inline constexpr int defaultThemeIndex = 1;

/** The theme that an index shows. */
constexpr const ThemeColumn& themeColumn (int index) noexcept
{
    return themeTable[(std::size_t) (index >= 0 && index < numThemes ? index : defaultThemeIndex)];
}
} // namespace korvaneui

#pragma once

#include <cstddef>

namespace korvanetext
{

// True when the bytes are well-formed UTF-8 without a zero byte: every character in its shortest
// form, no UTF-16 surrogate halves, nothing above U+10FFFF, no sequence cut short and no stray
// continuation byte. JUCE's own test lets overlong forms through (and JUCE then decodes C0 B7 as
// '7'), so every byte that reaches us from outside passes this check before it becomes text.
// Reads exactly numBytes bytes; no bytes at all are valid.
bool isStrictUtf8 (const void* data, std::size_t numBytes) noexcept;

} // namespace korvanetext

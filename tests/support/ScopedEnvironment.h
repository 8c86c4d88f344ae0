#pragma once

#include <cstdlib>
#include <string>

namespace zarntest
{

// Sets or clears an environment variable for the length of a test and restores it afterwards.
class ScopedEnvironment
{
public:
    // A null value clears the variable.
    ScopedEnvironment (const char* variableName, const char* value)
        : name (variableName)
    {
        if (const auto* old = std::getenv (name))
        {
            hadValue = true;
            oldValue = old;
        }

        put (value);
    }

    ~ScopedEnvironment()
    {
        put (hadValue ? oldValue.c_str() : nullptr);
    }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    void put (const char* value) const
    {
       #ifdef _WIN32
        // The C runtime passes the change on to the process environment, which JUCE reads. An empty
        // value removes the variable on Windows, so empty and unset are the same there.
        _putenv_s (name, value != nullptr ? value : "");
       #else
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
       #endif
    }

    const char* name;
    bool hadValue = false;
    std::string oldValue;
};

} // namespace zarntest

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

        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (hadValue)
            setenv (name, oldValue.c_str(), 1);
        else
            unsetenv (name);
    }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    const char* name;
    bool hadValue = false;
    std::string oldValue;
};

} // namespace zarntest

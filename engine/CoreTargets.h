#pragma once

// The four amounts handed to the saturation core, each 0 to 1.
struct CoreTargets
{
    float zarn = 0.0f;
    float bite = 0.0f;
    float crush = 0.0f;
    float body = 0.0f;
};

#include "processor/ProcessWideValues.h"

// Constant-initialised, so they are valid before any other static initialiser runs.
std::atomic<float> ProcessWideValues::hissDim { 0.0f };
std::atomic<float> ProcessWideValues::meteringPoint { 1.0f };
std::atomic<float> ProcessWideValues::colourBlindMode { 0.0f };

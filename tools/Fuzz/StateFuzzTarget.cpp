// libFuzzer target: the bytes are a whole state blob, as a host hands it to
// setStateInformation.
#include "tools/Fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzHarness::initialise();
    (void) FuzzHarness::baselineState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzHarness::checkStateBlob (data, size);
    return 0;
}

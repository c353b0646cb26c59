// libFuzzer target: the bytes are the XML text of a state; the blob around it (magic, byte
// count, closing zero) is always valid, so every input reaches the text checks and the parser.
#include "tools/Fuzz/FuzzHarness.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzHarness::initialise();
    (void) FuzzHarness::baselineState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto blob = FuzzHarness::blobWithText (data, size);
    FuzzHarness::checkStateBlob (blob.getData(), blob.getSize());
    return 0;
}

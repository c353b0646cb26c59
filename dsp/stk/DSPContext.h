#pragma once

#include <string>
#include <vector>

namespace stk
{
class DSPClient;

// Sample rate and error policy shared by a group of signal-processing objects.
// The owner holds it by value; its clients keep a pointer, so it must outlive them.
class DSPContext
{
public:
    // Message types understood by handleError.
    static constexpr int warning = 0;
    static constexpr int rangeWarning = 1;
    static constexpr int debugPrint = 2;
    static constexpr int invalidArgument = 5;

    DSPContext() = default;
    DSPContext (const DSPContext&) = delete;
    DSPContext& operator= (const DSPContext&) = delete;

    // Ignores rates <= 0 and the present rate; otherwise stores the rate and tells every
    // registered client (new rate, old rate) in registration order.
    void setSampleRate (double rate);
    double getSampleRate() const noexcept { return sampleRate; }

    // Types 0 and 1 print when showWarnings is set, type 2 is ignored, type 3 and above
    // print when printErrors is set and then throw stk::StkError.
    void handleError (const char* message, int type);
    void handleError (const std::string& message, int type);

    // Returns the client's index; a client already present is not added twice.
    int addClient (DSPClient* client);
    void removeClient (DSPClient* client);

    bool ignoreSampleRateChange = false;
    double sampleRate = 44100.0;
    unsigned int rateDivisor = 1;
    bool showWarnings = true;
    bool printErrors = true;
    std::vector<DSPClient*> clients;
};
} // namespace stk

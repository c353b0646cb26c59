/*
 * Keeps the shared sample rate, passes changes on to registered clients, and turns error reports
 * into prints or exceptions.
 */
#include "dsp/stk/DSPContext.h"

#include "dsp/stk/DSPClient.h"
#include "dsp/stk/StkError.h"

#include <algorithm>
#include <iostream>

namespace stk
{
void DSPContext::setSampleRate (double rate)
{
    // Written as a negation so that NaN is rejected too; rate <= 0 would let it through.
    if (! (rate > 0.0) || rate == sampleRate)
        return;

    const double oldRate = sampleRate;
    sampleRate = rate;

    // The new rate is already stored, so clients can read it from the context; they must not add
    // or remove clients during this loop, which would invalidate its iterators.
    for (auto* client : clients)
        client->sampleRateChanged (rate, oldRate);
}

void DSPContext::handleError (const char* message, int type)
{
    if (message == nullptr)
        message = "";

    if (type == warning || type == rangeWarning)
    {
        if (showWarnings)
            std::cerr << '\n' << message << '\n' << std::endl;
        return;
    }

    if (type == debugPrint)
        return;

    if (printErrors)
        std::cerr << '\n' << message << '\n' << std::endl;

    // Reached even with printing off, so callers cannot continue past these types.
    throw StkError (message, type);
}

void DSPContext::handleError (const std::string& message, int type)
{
    handleError (message.c_str(), type);
}

int DSPContext::addClient (DSPClient* client)
{
    auto it = std::find (clients.begin(), clients.end(), client);
    if (it != clients.end())
        return (int) (it - clients.begin());

    clients.push_back (client);
    return (int) clients.size() - 1;
}

void DSPContext::removeClient (DSPClient* client)
{
    auto it = std::find (clients.begin(), clients.end(), client);
    // Later clients move down one place, so indices addClient returned for them no longer match.
    if (it != clients.end())
        clients.erase (it);
}
} // namespace stk

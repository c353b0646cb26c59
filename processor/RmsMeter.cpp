#include "processor/RmsMeter.h"

void RmsMeter::prepare (int historyLength)
{
    history.clearQuick();
    history.insertMultiple (0, 0.0f, juce::jmax (1, historyLength));
    value = floorDb;
    lastRead = floorDb;
    newValue = false;
}

void RmsMeter::update (double levelDb) noexcept
{
    const int n = history.size();

    if (n == 0)
        return;

    auto* h = history.getRawDataPointer();
    double sum = 0.0;

    for (int j = 0; j < n - 1; ++j)
    {
        h[j] = h[j + 1];
        sum += h[j];
    }

    h[n - 1] = (float) levelDb;
    sum += h[n - 1];

    const double mean = sum / n;

    // Raised only; the reader may put the floor back at any moment.
    auto held = value.load();
    while (held < mean && ! value.compare_exchange_weak (held, mean)) {}

    // Release is enough: the reader takes the flag before it takes the value.
    newValue.store (true, std::memory_order_release);
}

double RmsMeter::read() noexcept
{
    if (newValue.exchange (false))
        lastRead = value.exchange (floorDb);

    return lastRead.load();
}

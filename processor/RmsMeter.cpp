#include "processor/RmsMeter.h"

void RmsMeter::prepare (int historyLength)
{
    history.clearQuick();
    history.insertMultiple (0, 0.0f, juce::jmax (1, historyLength));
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

    if (value.load() < mean)
        value.store (mean);

    newValue.store (true);
}

double RmsMeter::read() noexcept
{
    if (newValue.exchange (false))
    {
        lastRead = value.load();
        value.store (floorDb);
    }

    return lastRead;
}

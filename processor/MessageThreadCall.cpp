#include "processor/MessageThreadCall.h"

MessageThreadCall::MessageThreadCall (std::function<void()> cb)
    : callback (std::move (cb))
{
}

MessageThreadCall::~MessageThreadCall()
{
    cancelPendingUpdate();
}

void MessageThreadCall::trigger()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        cancelPendingUpdate();
        callback();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void MessageThreadCall::flush()
{
    handleUpdateNowIfNeeded();
}

void MessageThreadCall::handleAsyncUpdate()
{
    callback();
}

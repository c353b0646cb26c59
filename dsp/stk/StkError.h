#pragma once

#include <string>

namespace stk
{
// Error thrown by the signal-processing core for invalid arguments.
class StkError
{
public:
    StkError (const std::string& message, int type = 0);
    virtual ~StkError();

    // A newline, the message and two newlines on the standard error stream.
    virtual void print();
    virtual const int& getType();
    virtual const std::string& getMessage();
    virtual const char* getMessageText();

protected:
    std::string message;
    int type;
};
} // namespace stk

/*
 * Holds an error's message and type, and prints the message on request.
 */
#include "dsp/stk/StkError.h"

#include <iostream>

namespace stk
{
StkError::StkError (const std::string& messageToUse, int typeToUse)
    : message (messageToUse), type (typeToUse)
{
}

StkError::~StkError() = default;

void StkError::print()
{
    std::cerr << '\n' << message << "\n\n";
}

const int& StkError::getType() { return type; }

const std::string& StkError::getMessage() { return message; }

// The pointer leads into message, so it must not outlive this object.
const char* StkError::getMessageText() { return message.c_str(); }
} // namespace stk

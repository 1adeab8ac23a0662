// SPDX-License-Identifier: MIT
#pragma once

#include "serial/commerror.h"

// The number of the CommError an operation threw; 0 when it succeeded.
template <typename Operation>
int errorNumber(Operation operation)
{
    try {
        operation();
    } catch (const serial::CommError& error) {
        return error.number();
    }
    return 0;
}

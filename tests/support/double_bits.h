// A double's bits, so that a test compares values exactly: -0.0 is not 0.0,
// and 650.000001 is not 650, where a tolerance or == would let them pass.
#pragma once

#include <cstdint>
#include <cstring>

inline uint64_t bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

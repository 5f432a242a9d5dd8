// memcpy and memset for the modules, which link no C library. GCC emits calls
// to them on its own (block copies, zero-filled records) as well as where the
// code names them. The build compiles this file with loop-pattern detection
// off, or GCC would turn each loop back into a call to the function itself.
#include <stddef.h>

extern "C" void* memcpy(void* destination, const void* source, size_t bytes) {
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    while (bytes--) *to++ = *from++;
    return destination;
}

extern "C" void* memset(void* destination, int value, size_t bytes) {
    auto* to = static_cast<unsigned char*>(destination);
    while (bytes--) *to++ = static_cast<unsigned char>(value);
    return destination;
}

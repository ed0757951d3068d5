// Arbitrary bytes as a stored query text or the upgrade's INSERT ... IN (see QueryTextCheck.h).
#include "fuzz/QueryTextCheck.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!fuzzcheck::QueryTextHolds(bytes)) std::abort();
    return 0;
}

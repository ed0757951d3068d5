// Arbitrary bytes into the reply receiver and through a whole exchange (see ReceiverCheck.h).
#include "fuzz/ReceiverCheck.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

namespace {
fuzzcheck::ReceiverCheck* g_check = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    g_check = new fuzzcheck::ReceiverCheck;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!g_check->holds(bytes)) std::abort();
    return 0;
}

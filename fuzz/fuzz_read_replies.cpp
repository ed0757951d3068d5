// Arbitrary reply texts into the field parsing of every read command (see ReadRepliesCheck.h).
#include "fuzz/ReadRepliesCheck.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>

namespace {
fuzzcheck::ReadRepliesCheck* g_check = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    g_check = new fuzzcheck::ReadRepliesCheck;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!g_check->holds(bytes)) std::abort();
    return 0;
}

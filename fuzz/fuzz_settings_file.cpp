// Arbitrary bytes as the settings file (see ProfileFileCheck.h).
#include "fuzz/ProfileFileCheck.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {
QTemporaryDir* g_dir = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    new QCoreApplication(*argc, *argv);
    // In memory where there is such a folder: every input is written as a file, twice.
    g_dir = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? new QTemporaryDir(QStringLiteral("/dev/shm/kdx-fuzz-XXXXXX"))
                                                               : new QTemporaryDir;
    std::atexit([] { delete g_dir; });   // the fuzzer ends through exit(): the folder goes with it
    return g_dir->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!fuzzcheck::ProfileFileHolds(bytes, g_dir->path())) std::abort();
    return 0;
}

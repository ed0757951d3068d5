// Arbitrary changes to the cells of a parameter file made from the blank template, then the file
// opened and the set saved (see ParamFileCheck.h).
#include "fuzz/ParamFileCheck.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
QTemporaryDir* g_dir = nullptr;
fuzzcheck::ParamFileBench* g_bench = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // A run is bounded to a few hundred inputs (each a file opened and saved): they are given
    // their full length from the first one, where the fuzzer would otherwise start with a few
    // bytes, too short for more than one change. The fuzzer reads its flags after this call.
    static std::vector<char*> args(*argv, *argv + *argc);
    static char lengths[] = "-len_control=0";
    args.insert(args.begin() + 1, lengths);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    new QCoreApplication(*argc, *argv);
    // In memory where there is such a folder: every input is a file, opened and saved.
    g_dir = QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? new QTemporaryDir(QStringLiteral("/dev/shm/kdx-fuzz-XXXXXX"))
                                                               : new QTemporaryDir;
    std::atexit([] {
        DbWorkspaceClose();
        delete g_dir;  // the fuzzer ends through exit(): the folder goes with it
    });
    if (!g_dir->isValid()) return 1;
    g_bench = new fuzzcheck::ParamFileBench(g_dir->path());
    return g_bench->start().isEmpty() ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!fuzzcheck::ParamFileHolds(*g_bench, bytes)) std::abort();
    return 0;
}

// The main of the window's benchmarks: Qt without a display unless one is asked for, then either
// the documentation pictures (--screenshot=DIR, handed to the benchmark's own writer with the
// arguments after it) or the benchmarks.
#pragma once
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstring>
#include <functional>

// screenshots gets the folder and the index of the argument after --screenshot=DIR; its result
// is the exit status.
inline int windowBenchmarkMain(int argc, char** argv,
                               const std::function<int(const char* dir, int next)>& screenshots) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--screenshot=", 13) == 0) return screenshots(argv[i] + 13, i + 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

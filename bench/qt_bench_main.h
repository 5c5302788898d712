#pragma once
// The main() of the benchmarks that need windows: an offscreen application in
// a home of its own, at 96 dpi. atEnd runs before the application goes (the
// windows a benchmark kept must not outlive it).
#include <benchmark/benchmark.h>

#include <functional>

#include <QApplication>
#include <QTemporaryDir>

#include "support_qt/qt_test_main.h"

namespace merivo::bench {

inline int RunQtBenchmarks(int argc, char** argv, const std::function<void()>& atEnd = {}) {
    QTemporaryDir* home = merivo::qtest::PrepareWindowTestEnvironment();
    int rc = 0;
    {
        QApplication app(argc, argv);
        app.setAttribute(Qt::AA_Use96Dpi, true);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            rc = 1;
        else
            benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        if (atEnd) atEnd();
    }
    delete home;
    return rc;
}

}  // namespace merivo::bench

// What the benchmarks of the windows share: their program's main.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <benchmark/benchmark.h>

#include <functional>

namespace bench {

// A window benchmark program's main: offscreen (unless QT_QPA_PLATFORM names another platform),
// the application object, the benchmarks, then beforeExit, which releases the windows the program
// keeps before the application object goes.
inline int RunWindowBenchmarks(int argc, char **argv, const std::function<void()> &beforeExit = {}) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (beforeExit)
    beforeExit();
  return 0;
}

} // namespace bench

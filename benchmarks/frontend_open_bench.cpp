// Opening a 10 MB project in the main window (offscreen): both reads of the
// project, its trees, the settings tree and the settings. Target: under 1 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "frontend_big_project.h"
#include "mainform.h"

namespace {

void OpenFileByName(benchmark::State& state) {
    const QString path = QDir::currentPath() + QLatin1Char('/') + QString::fromLatin1(write_big_project());
    TMainFormQelevand window;
    for (auto _ : state) {
        bool ok = window.OpenFileByName(path);
        if (!ok || window.Summary.sample_names.count != 20) state.SkipWithError("the project did not open");
    }
    std::remove(path.toLocal8Bit().constData());
}
BENCHMARK(OpenFileByName)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The window's side files go to a directory of the benchmark's own.
    std::string dir = (std::filesystem::temp_directory_path() / "qelopenbench.XXXXXX").string();
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) return 2;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QELEVAND_SIDE_DIR", (dir + "/side").c_str(), 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    if (chdir("/") == 0) std::filesystem::remove_all(dir);
    return result;
}

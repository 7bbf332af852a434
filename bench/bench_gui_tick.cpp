// The longest tick of a whole drawing in the real main window (offscreen), against the plain
// loop's time for that same row on one thread: how long the window can stop responding.
//   bench_gui_tick [SIZE] [ITERATIONS]     defaults 1000 and 131072, the boundary view
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/unit1.h"
#include "colour/settings_table.h"
#include "nav/unit4.h"
#include "platform/timer.h"
#include "render/escape.h"
#include "tools/unit2.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

}  // namespace

int main(int argc, char* argv[]) {
    const int size = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int iterations = argc > 2 ? std::atoi(argv[2]) : 131072;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Timer::SetTicksByHand(true);

    TForm1 form;
    TForm2 tools;
    form.show();
    QApplication::processEvents();
    form.resize(size, size + 3 + 48 + form.menuBar()->height());
    QApplication::processEvents();
    TForm4 dialog(&form);
    dialog.Edit1->setText(QStringLiteral("-0.7454296"));
    dialog.Edit2->setText(QStringLiteral("0.113"));
    dialog.Edit3->setText(QStringLiteral("1e-5"));
    dialog.Button1Click();
    form.SeidoSet(kIterationChoices.IndexOf(iterations).value());
    form.Timer2Timer();

    // Two whole drawings; each row's shorter tick, so that a moment of scheduling noise does
    // not pass for the most expensive row.
    std::vector<double> rowTick(static_cast<size_t>(form.Image1->Height()), 1e9);
    std::vector<Extended> rowPy(rowTick.size());
    double total = 0;
    int ticks = 0;
    for (int drawing = 0; drawing < 2; ++drawing) {
        if (drawing > 0) form.Start1Click();
        ticks = 0;
        const auto whole = Clock::now();
        while (form.Timer1->Enabled()) {
            const auto start = Clock::now();
            form.Timer1Timer();
            const double took = Seconds(start);
            ++ticks;
            if (form.ScanY < form.Image1->Height() && form.ScanX >= form.Image1->Width()) {
                auto& best = rowTick[static_cast<size_t>(form.ScanY)];
                best = std::min(best, took);
                rowPy[static_cast<size_t>(form.ScanY)] = form.Py;
            }
        }
        total = Seconds(whole);
    }
    const size_t worst = static_cast<size_t>(
        std::max_element(rowTick.begin(), rowTick.end()) - rowTick.begin());
    const double longest = rowTick[worst];
    const Extended longestPy = rowPy[worst];

    // The plain loop on one thread for the row of the longest tick.
    std::vector<Extended> reals;
    Extended px = form.Cx1;
    for (int x = 0; x < form.Image1->Width(); ++x, px = form.Dot + px) reals.push_back(px);
    const auto plainStart = Clock::now();
    long long sum = 0;
    for (Extended x : reals) sum += EscapeCount(x, longestPy, form.MaxCount);
    const double plain = Seconds(plainStart);

    std::printf("picture %d x %d, iterations %d, %d ticks, whole drawing %.2f s\n",
                form.Image1->Width(), form.Image1->Height(), form.MaxCount, ticks, total);
    std::printf("longest tick %.4f s (row %zu); plain loop for that row %.4f s; ratio %.1f "
                "(checksum %lld)\n", longest, worst, plain, plain / longest, sum);
    return 0;
}

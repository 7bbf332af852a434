// A whole drawing in the real main window (offscreen) with its real timer, as a user sees it:
// how long it takes against the number of ticks times the timer's interval, against the same
// number of ticks of the timer alone and against a batch render of the same picture; and the
// 99th percentile and the longest tick, how long the window stops responding at most. Then,
// optionally, the process's CPU time while idle. --nice N runs the workers that compute the
// rows ahead N steps nicer than the window's thread (without it: the window's own setting).
// The deep view (deep zoom, width 1e-30 at the speed target's centre) is drawn from its
// reference orbit, computed on a worker while the ticks go on, and compared with its batch
// render, reference and all.
//
// ITERATIONS "auto" (deep only) draws in Auto: the limit is chosen on a worker while the ticks
// go on, and the longest tick while it is chosen is told.
//
// --to-minibrot (deep only) asks for Position > To Minibrot as the drawing starts: the search
// runs on its thread while the ticks go on, and the longest tick while it runs is told; the
// drawing then goes on at the minibrot's view.
//
//   bench_gui_drawing WIDTH HEIGHT start-up|boundary|deep ITERATIONS|auto [--interlaced]
//                     [--threads N] [--nice N] [--idle SECONDS] [--to-minibrot]
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/unit1.h"
#include "colour/settings_table.h"
#include "nav/deep_window.h"
#include "numbers/view_numbers.h"
#include "nav/unit4.h"
#include "platform/timer.h"
#include "batch/batch_render.h"
#include "render/rows_ahead.h"
#include "tools/unit2.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

struct Options {
    int width = 1000, height = 1000;
    bool boundary = true;
    bool deep = false;
    int iterations = 8192;
    bool interlaced = false;
    unsigned threads = 0;
    int nice = RowsAhead::kWorkerNice;
    int idleSeconds = 0;
    bool toMinibrot = false;
    bool autoLimit = false;
};

bool Parse(int argc, char* argv[], Options& o) {
    if (argc < 5) return false;
    o.width = std::atoi(argv[1]);
    o.height = std::atoi(argv[2]);
    o.boundary = std::strcmp(argv[3], "boundary") == 0;
    o.deep = std::strcmp(argv[3], "deep") == 0;
    o.autoLimit = std::strcmp(argv[4], "auto") == 0;
    o.iterations = o.autoLimit ? kIterationChoices.Value(0) : std::atoi(argv[4]);
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--interlaced") == 0) {
            o.interlaced = true;
        } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            o.threads = static_cast<unsigned>(std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--nice") == 0 && i + 1 < argc) {
            o.nice = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc) {
            o.idleSeconds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--to-minibrot") == 0) {
            o.toMinibrot = true;
        } else {
            return false;
        }
    }
    if ((o.toMinibrot || o.autoLimit) && !o.deep) return false;
    return o.width > 0 && o.height > 0 &&
           (o.deep ? o.iterations >= 1 && o.iterations <= kDeepMostIterations
                   : kIterationChoices.IndexOf(o.iterations).has_value());
}

// The speed target's view: width 1e-30 about its centre, for a picture of that size.
DeepWindow DeepView(int width, int height) {
    constexpr mpfr_prec_t kBits = 400;
    DeepWindow v;
    const BigFloat range = *BigFloat::FromText("1e-30", kBits);
    v.Dot = Over(range, width);
    v.Cx1 = *BigFloat::FromText("-0.743643887037158704752191506114774", kBits) - Times(width / 2, v.Dot);
    v.Cy1 = *BigFloat::FromText("0.131825904205311970493132056385139", kBits) - Times(height / 2, v.Dot);
    v.Cx2 = v.Cx1 + range;
    v.Cy2 = BottomEdgeOf(v, height);
    SetWindowPrecision(v, PrecisionOfWindow(v));
    return v;
}

// Puts the window in the state the drawing is measured from: its picture size, view,
// limit and mode, and the threads its rows are computed on.
void SetUp(TForm1& form, TForm2& tools, const Options& o) {
    form.show();
    QApplication::processEvents();
    form.resize(o.width, o.height + 3 + 48 + form.menuBar()->height());
    QApplication::processEvents();
    form.Timer2Timer();
    if (o.boundary) {
        TForm4 dialog(&form);
        dialog.Edit1->setText(QStringLiteral("-0.7454296"));
        dialog.Edit2->setText(QStringLiteral("0.113"));
        dialog.Edit3->setText(QStringLiteral("1e-5"));
        dialog.Button1Click();
    }
    form.Ahead = std::make_unique<RowsAhead>(o.threads, 512, size_t{16} << 20, o.nice);
    if (o.deep) {
        RenderSettings settings;
        settings.MaxCount = o.iterations;
        form.StartDeepAt(DeepView(o.width, o.height), settings);
        if (o.autoLimit) form.SetAutoLimit();
    } else {
        form.SeidoSet(static_cast<int32_t>(*kIterationChoices.IndexOf(o.iterations)));
    }
    if (o.interlaced) tools.CheckBox1->click();
}

// What the system did to the window's thread during a tick: where a long tick's time went.
struct TickUsage {
    long involuntarySwitches = 0, waits = 0, pageFaults = 0;
    static TickUsage Now() {
        rusage usage {};
        getrusage(RUSAGE_THREAD, &usage);
        return {usage.ru_nivcsw, usage.ru_nvcsw, usage.ru_minflt + usage.ru_majflt};
    }
};

struct LongestTick {
    double seconds = -1.0;
    int row = 0, tick = 0;
    long involuntarySwitches = 0, waits = 0, pageFaults = 0;
    void Offer(double tickSeconds, int atRow, int index, const TickUsage& before, const TickUsage& after) {
        if (tickSeconds <= seconds) return;
        seconds = tickSeconds;
        row = atRow;
        tick = index;
        involuntarySwitches = after.involuntarySwitches - before.involuntarySwitches;
        waits = after.waits - before.waits;
        pageFaults = after.pageFaults - before.pageFaults;
    }
};

std::string ThreadsText(unsigned threads) {
    if (threads == 0) return "all threads";
    return threads == 1 ? "1 thread" : std::to_string(threads) + " threads";
}

// The same picture rendered to a file on the same threads, for comparison (a deep view as
// the window saves it).
double BatchSeconds(const TForm1& form, const Options& o) {
    QTemporaryDir folder;
    const BatchTarget target{QDir(folder.path()).filePath(QStringLiteral("b.bmp")).toStdString(),
                             form.Image1->Width(), form.Image1->Height(), o.threads};
    std::ostringstream errors;
    const auto start = Clock::now();
    const int status = form.AutoLimit ? RenderDeepViewAutoToFile(*form.Deep, form, target, errors, false, {}, nullptr)
                       : form.Deep    ? RenderDeepViewToFile(*form.Deep, form, target, errors, false)
                                      : RenderViewToFile(form, form, target, errors, false);
    if (status != 0) {
        std::fprintf(stderr, "batch render failed: %s", errors.str().c_str());
        std::exit(1);
    }
    return Seconds(start);
}

// The timer alone, with nothing to do at its ticks: what the event loop and the system give
// for this many ticks, the floor of any drawing.
double BareTimerSeconds(int ticks, int intervalMs) {
    Timer timer(nullptr, intervalMs);
    int fired = 0;
    timer.OnTimer = [&] {
        if (++fired == ticks) QApplication::quit();
    };
    const auto start = Clock::now();
    timer.SetEnabled(true);
    QApplication::exec();
    return Seconds(start);
}

}  // namespace

int main(int argc, char* argv[]) {
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: bench_gui_drawing WIDTH HEIGHT start-up|boundary ITERATIONS "
                             "[--interlaced] [--threads N] [--nice N] [--idle SECONDS]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TForm1 form;
    TForm2 tools;
    SetUp(form, tools, o);
    if (form.Image1->Width() != o.width || form.Image1->Height() != o.height) {
        std::fprintf(stderr, "the picture is %d x %d, not %d x %d\n", form.Image1->Width(),
                     form.Image1->Height(), o.width, o.height);
        return 1;
    }

    // Every tick is timed; the drawing ends with the tick that stops the timer.
    int ticks = 0;
    std::vector<double> tickSeconds;
    const std::function<void()> tick = form.Timer1->OnTimer;
    LongestTick longestTick;
    int seekingTicks = 0;
    double longestSeeking = 0.0;
    int choosingTicks = 0;
    double longestChoosing = 0.0;
    form.Timer1->OnTimer = [&] {
        const TickUsage before = TickUsage::Now();
        const auto start = Clock::now();
        const int row = form.ScanY;
        const bool seeking = form.Seeker->Seeking();
        const bool choosing = form.AutoLimit && form.Ahead->Deep().ChoosingAutoLimit();
        tick();
        tickSeconds.push_back(Seconds(start));
        if (choosing) {
            ++choosingTicks;
            longestChoosing = std::max(longestChoosing, tickSeconds.back());
        }
        if (seeking) {
            ++seekingTicks;
            longestSeeking = std::max(longestSeeking, tickSeconds.back());
        }
        longestTick.Offer(tickSeconds.back(), row, ticks, before, TickUsage::Now());
        ++ticks;
        if (!form.Timer1->Enabled()) QApplication::quit();
    };
    const auto start = Clock::now();
    form.Start1Click();
    if (o.toMinibrot) form.ToMinibrot1Click();
    QApplication::exec();
    const double drawing = Seconds(start);
    const int interval = form.Timer1->Interval();
    const double batch = BatchSeconds(form, o);
    const double bare = BareTimerSeconds(ticks, interval);
    std::sort(tickSeconds.begin(), tickSeconds.end());
    const double longest = tickSeconds.empty() ? 0.0 : tickSeconds.back();
    // The 99th percentile by the nearest rank: 99 % of the ticks took at most this long.
    const double p99 = tickSeconds.empty() ? 0.0 : tickSeconds[(tickSeconds.size() * 99 + 99) / 100 - 1];

    std::printf("window %d x %d, %s view, %d iterations, %s, %s: drawing %.3f s, %d ticks x %d ms "
                "= %.3f s (%.2f x), the timer alone %.3f s (%.2f x), batch render %.3f s (%.2f x), "
                "ticks: 99th percentile %.2f ms, longest %.2f ms (workers nicer by %d)\n",
                o.width, o.height, o.deep ? "deep" : o.boundary ? "boundary" : "start-up", form.MaxCount,
                o.interlaced ? "interlaced" : "plain", ThreadsText(o.threads).c_str(),
                drawing, ticks, interval, ticks * interval * 1e-3,
                drawing / (ticks * interval * 1e-3), bare, drawing / bare, batch, drawing / batch,
                p99 * 1e3, longest * 1e3, o.nice);

    std::printf("the longest tick: tick %d, at row %d; the window's thread was switched out %ld times "
                "against its will, waited %ld times and took %ld page faults in it\n",
                longestTick.tick, longestTick.row, longestTick.involuntarySwitches, longestTick.waits,
                longestTick.pageFaults);

    if (o.autoLimit) {
        std::printf("while the Auto limit (%d) was chosen: %d ticks, the longest %.3f ms\n", form.MaxCount,
                    choosingTicks, longestChoosing * 1e3);
    }
    if (o.toMinibrot) {
        std::printf("while the minibrot was sought: %d ticks, the longest %.2f ms; the minibrot's view %s\n",
                    seekingTicks, longestSeeking * 1e3, form.History.CanGoBack() ? "reached" : "not reached");
    }

    if (o.idleSeconds > 0) {
        const double before = ProcessCpuSeconds();
        QTimer::singleShot(o.idleSeconds * 1000, &app, &QApplication::quit);
        QApplication::exec();
        std::printf("idle after the drawing: %.1f ms of CPU time in %d s\n",
                    (ProcessCpuSeconds() - before) * 1e3, o.idleSeconds);
    }
    return 0;
}

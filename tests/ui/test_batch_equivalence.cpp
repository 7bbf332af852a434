// A batch render writes exactly the file that saving from the window writes after a complete
// drawing of the same view, size, settings and mode.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <sstream>

#include "form_fixture.h"
#include "colour/settings_table.h"
#include "nav/unit4.h"
#include "platform/save_dialog.h"
#include "batch/batch_render.h"

namespace {

class BatchEquivalence : public FormTest {
protected:
    // Draws in the window and saves; returns the file's bytes.
    QByteArray SavedFromWindow(const BatchOptions& o) {
        form->resize(o.target.width, o.target.height + 3 + 48 + form->menuBar()->height());
        QApplication::processEvents();
        EXPECT_EQ(form->Image1->size(), QSize(o.target.width, o.target.height));
        if (o.left) {
            TForm4 dialog(form.get());
            dialog.Edit1->setText(QString::fromStdString(*o.left));
            dialog.Edit2->setText(QString::fromStdString(*o.top));
            dialog.Edit3->setText(QString::fromStdString(*o.range));
            dialog.Button1Click();
        }
        if (o.settings.FirstStep != 1) form2->CheckBox1->click();
        form->SeidoSet(*kIterationChoices.IndexOf(o.settings.MaxCount));
        form->ColSet(o.settings.ColKind);
        form->ThinSet(*kThinChoices.IndexOf(o.settings.Thin));
        StartRenderer();
        TickToCompletion();

        const QString path = folder.filePath(QStringLiteral("window.bmp"));
        hooks.AnswerSave([&](const SaveDialog&) { return std::optional<QString>(path); });
        form->SaveFile();
        return Contents(path);
    }

    // Starts the window as the command line would with these options, draws and saves; returns
    // the file's bytes.
    QByteArray SavedFromStartedWindow(const BatchOptions& o, const QString& name) {
        form->resize(o.target.width, o.target.height + 3 + 48 + form->menuBar()->height());
        QApplication::processEvents();
        EXPECT_EQ(form->Image1->size(), QSize(o.target.width, o.target.height));
        std::string error;
        const auto start = ResolveStartView(o, o.target.width, o.target.height, error);
        EXPECT_TRUE(start) << error;
        if (!start) return {};
        form->StartFrom(*start, o.deep);
        if (o.autoIterations) form->SetAutoLimit();  // as the command line starts it
        StartRenderer();
        TickToCompletion();
        const QString path = folder.filePath(name);
        hooks.AnswerSave([&](const SaveDialog&) { return std::optional<QString>(path); });
        form->SaveFile();
        return Contents(path);
    }

    QByteArray Rendered(BatchOptions o, const QString& name = QStringLiteral("batch.bmp")) {
        o.target.file = folder.filePath(name).toStdString();
        std::ostringstream err;
        EXPECT_EQ(RunBatchRender(o, err, false), 0) << err.str();
        EXPECT_EQ(err.str(), "");
        return Contents(QString::fromStdString(o.target.file));
    }

    static QByteArray Contents(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }

    QTemporaryDir folder;
};

TEST_F(BatchEquivalence, PlainDefaultView) {
    BatchOptions o;
    o.target.width = 203;
    o.target.height = 150;
    const QByteArray window = SavedFromWindow(o);
    ASSERT_EQ(window.size(), 54 + 612 * 150);
    EXPECT_TRUE(window == Rendered(o));
}

// A picture whose first blocks are each counted by one thread and whose last blocks are
// shared among all threads (a low limit, rows of the set among the first): the same bytes on any number.
TEST_F(BatchEquivalence, BlocksOfOneThreadAndSharedAlike) {
    BatchOptions o;
    o.target.width = 700;
    o.target.height = 400;
    o.target.threads = 1;
    const QByteArray one = Rendered(o, QStringLiteral("one.bmp"));
    ASSERT_EQ(one.size(), 54 + 2100 * 400);
    for (const unsigned threads : {2u, 3u, 0u}) {
        o.target.threads = threads;
        EXPECT_TRUE(one == Rendered(o)) << threads << " threads";
    }
}

TEST_F(BatchEquivalence, InterlacedTypedViewAndSettings) {
    BatchOptions o;
    o.target.width = 181;
    o.target.height = 133;
    o.left = "-0.7454296";
    o.top = " 0.113";
    o.range = "1e-5";
    o.settings.MaxCount = 2048;
    o.settings.ColKind = 1;
    o.settings.Thin = 2;
    o.settings.FirstStep = kInterlacedStep;
    const QByteArray window = SavedFromWindow(o);
    ASSERT_FALSE(window.isEmpty());
    // The same bytes on one thread, on a few, and on all: blocks are written in their order.
    for (const unsigned threads : {1u, 3u, 0u}) {
        o.target.threads = threads;
        EXPECT_TRUE(window == Rendered(o)) << threads << " threads";
    }
    o.settings.FirstStep = 1;  // the plain drawing of the same view is a different file
    EXPECT_FALSE(window == Rendered(o));
}

// In deep zoom too, past what 80 bits resolve: the same reference, the same counts, the same
// bytes, with the deep view kept in the PNG file every digit alike.
TEST_F(BatchEquivalence, DeepZoomPastTheExtendedLimit) {
    BatchOptions o;
    o.deep = true;
    o.target.width = 72;
    o.target.height = 54;
    // About i, whose spirals go on at every depth.
    o.left = "-0.0000000000000000000000000000005";
    o.top = "0.9999999999999999999999999999996";
    o.range = "1e-30";
    o.settings.MaxCount = 3000;  // no choice of the menu: deep zoom takes any limit
    o.settings.FirstStep = kInterlacedStep;
    for (const char* extension : {"bmp", "png"}) {
        const QString name = QStringLiteral("deep.") + QLatin1String(extension);
        const QByteArray window = SavedFromStartedWindow(o, name);
        ASSERT_TRUE(form->Deep);
        ASSERT_FALSE(ExtendedResolves(*form->Deep));
        ASSERT_FALSE(window.isEmpty());
        const QImage picture = form->Image1->Picture();
        EXPECT_NE(picture.pixel(0, 0), picture.pixel(71, 53));  // detail, not one colour
        for (const unsigned threads : {1u, 3u, 0u}) {
            o.target.threads = threads;
            EXPECT_TRUE(window == Rendered(o, QStringLiteral("batch.") + QLatin1String(extension)))
                << extension << ", " << threads << " threads";
        }
    }
}

// With Auto, the window chooses the limit the batch chooses, for a view past what 80 bits
// resolve and for one they still draw: the same bytes on any number of threads, and the PNG
// file keeps the limit as the number chosen.
TEST_F(BatchEquivalence, DeepZoomAuto) {
    struct Case {
        const char *left, *top, *range;
        bool centred, deep;  // past what 80 bits resolve
        int32_t firstStep;
        int32_t chosen;  // what the rule chooses for it at this size
    };
    const Case cases[] = {
        {.left = "-0.743643887037158704752191506114774", .top = "0.131825904205311970493132056385139",
         .range = "1e-28", .centred = true, .deep = true, .firstStep = kInterlacedStep, .chosen = 32768},
        {.left = "-0.7454296", .top = "0.113", .range = "1e-5", .centred = false, .deep = false, .firstStep = 1, .chosen = 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        BatchOptions o;
        o.deep = true;
        o.autoIterations = true;
        o.target.width = 72;
        o.target.height = 54;
        o.left = c.left;
        o.top = c.top;
        o.range = c.range;
        o.centred = c.centred;
        o.settings.FirstStep = c.firstStep;
        const QByteArray window = SavedFromStartedWindow(o, QStringLiteral("auto.png"));
        ASSERT_TRUE(form->Deep);
        EXPECT_EQ(ExtendedResolves(*form->Deep), !c.deep);
        EXPECT_TRUE(form->AutoLimit);
        const int32_t chosen = form->MaxCount;
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_TRUE(window.contains(("iterations " + std::to_string(chosen) + "\n").c_str())) << chosen;
        EXPECT_EQ(form->NumofCalicurate1->Items(0)->Caption(), QStringLiteral("Auto (%1)").arg(chosen));
        for (const unsigned threads : {1u, 3u, 0u}) {
            o.target.threads = threads;
            EXPECT_TRUE(window == Rendered(o, QStringLiteral("batch.png"))) << threads << " threads, " << chosen;
        }
        // Not the picture of a limit of its own: the one chosen for the view.
        o.autoIterations = false;
        o.settings.MaxCount = chosen * 2;
        EXPECT_FALSE(window == Rendered(o, QStringLiteral("batch.png")));
    }
}

}  // namespace

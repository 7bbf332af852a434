// Saving, copying, help, About and Exit on a real main window.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QMessageBox>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

#include "form_fixture.h"
#include "numbers/errors.h"
#include "platform/save_dialog.h"
#include "platform/shell.h"
#include "batch/batch_options.h"
#include "batch/batch_render.h"
#include "platform/command_line.h"
#include "tools/png_file.h"
#include "tools/unit3.h"
#include "tools/view_record.h"
#include "tests/support/file_size_limit.h"

namespace {

// The write error's box: the message first, then the system's reason in the user's language.
QString WriteErrorShown(int cause) {
    return QStringLiteral("ｽﾄﾘｰﾑへの書き込みｴﾗｰ.\n") + QString::fromLocal8Bit(std::strerror(cause)) + QStringLiteral(".");
}

class Output : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        hooks.RecordErrors(shown);
        hooks.AnswerSave([this](const SaveDialog& d) -> std::optional<QString> {
            proposed.push_back(d.FileName);
            EXPECT_EQ(d.DefaultExt, QStringLiteral("BMP"));
            EXPECT_EQ(d.FilterDescription, QStringLiteral("ビットマップファイル"));
            EXPECT_EQ(d.FilterPattern, QStringLiteral("*.BMP"));
            if (answer.isEmpty()) return std::nullopt;
            return answer;
        });
        hooks.RecordOpened(opened);
    }

    QString InFolder(const QString& name) const { return folder.filePath(name); }

    // The picture a BMP file holds, read by Qt's own reader.
    static QImage ReadBack(const QString& path) { return QImage(path, "BMP").convertToFormat(QImage::Format_RGB32); }

    QTemporaryDir folder;
    QString answer;
    std::vector<QString> proposed;
    std::vector<QString> shown;
    std::vector<QUrl> opened;
};

// The counter of the proposed name goes up after each complete save, whatever the name.
TEST_F(Output, SavesUnderNumberedNames) {
    StartRenderer();
    TickToCompletion();
    answer = InFolder(QStringLiteral("first.bmp"));
    form->SaveToBMP1->Action()->trigger();
    answer = InFolder(QStringLiteral("Miro002.bmp"));
    form2->SpeedButton7->click();
    answer.clear();  // cancel
    form->SaveFile();
    EXPECT_EQ(proposed, (std::vector<QString>{"Miro001.bmp", "Miro002.bmp", "Miro003.bmp"}));
    EXPECT_EQ(form->SaveNo, 3);
    EXPECT_EQ(ReadBack(InFolder(QStringLiteral("first.bmp"))), form->Image1->Picture());
    EXPECT_TRUE(shown.empty());

    form->SaveNo = 999;
    answer = InFolder(QStringLiteral("x.bmp"));
    form->SaveFile();
    form->SaveFile();
    EXPECT_EQ(proposed.back(), QStringLiteral("Miro1000.bmp"));
}

// A partly drawn picture is saved as it stands; the drawing goes on undisturbed.
TEST_F(Output, SavesAPartlyDrawnPicture) {
    StartRenderer();
    for (int i = 0; i < 60; ++i) form->Timer1Timer();
    answer = InFolder(QStringLiteral("part.bmp"));
    form->SaveFile();
    const QImage saved = ReadBack(answer);
    EXPECT_EQ(saved, form->Image1->Picture());
    EXPECT_EQ(saved.pixel(100, 150), qRgb(0, 0, 128));  // the start-up picture below row 60
    EXPECT_EQ(form->ScanY, 59);
    EXPECT_TRUE(form->Timer1->Enabled());
}

// An odd-width picture after a resize, checked by an independent reader.
TEST_F(Output, IndependentReaderAcceptsTheFile) {
    form->resize(203, 249 + form->menuBar()->height());
    QApplication::processEvents();
    ASSERT_EQ(form->Image1->Picture().width(), 203);
    StartRenderer();
    TickToCompletion();
    answer = InFolder(QStringLiteral("odd.bmp"));
    form->SaveFile();
    QProcess identify;
    identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h %z"), answer});
    ASSERT_TRUE(identify.waitForFinished(20000));
    EXPECT_EQ(identify.exitCode(), 0) << identify.readAllStandardError().toStdString();
    // A Windows 3 BMP of the picture's size, 8 bits per channel.
    EXPECT_EQ(QString::fromLatin1(identify.readAllStandardOutput()).trimmed(),
              QStringLiteral("BMP3 203 198 8"));
    EXPECT_EQ(ReadBack(answer), form->Image1->Picture());
}

TEST_F(Output, AFolderWhereNothingCanBeCreated) {
    answer = QStringLiteral("/proc/Miro001.bmp");
    form->SaveToBMP1->Action()->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("ﾌｧｲﾙ /proc/Miro001.bmp を作成できません."));
    EXPECT_EQ(form->SaveNo, 1);
    answer.clear();
    form->SaveFile();
    EXPECT_EQ(proposed.back(), QStringLiteral("Miro001.bmp"));
}

// A full disk part-way (here a file-size limit): the write message with its cause, no file left, the file being replaced unchanged.
TEST_F(Output, AFullDiskPartWay) {
    const QString path = InFolder(QStringLiteral("keep.bmp"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 'k'));
    }
    answer = path;
    {
        const FileSizeLimit limit(20000);  // less than the 120054 bytes of the picture
        ASSERT_TRUE(limit.Set());
        form2->SpeedButton7->click();
    }

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], WriteErrorShown(EFBIG));
    EXPECT_EQ(form->SaveNo, 1);
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(100, 'k'));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The real box: the message as its text, the system's reason below it.
TEST(RealErrorBox, ShowsTheReasonBelowTheMessage) {
    SetErrorBoxHook({});
    QString text, reason;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        reason = box->informativeText();
        box->accept();
    });
    RunHandler([] { throw EWriteError("ｽﾄﾘｰﾑへの書き込みｴﾗｰ", ENOSPC); });
    TestHooks::FailOnEverySeam();
    EXPECT_EQ(text, QStringLiteral("ｽﾄﾘｰﾑへの書き込みｴﾗｰ."));
    EXPECT_EQ(reason, QString::fromLocal8Bit(std::strerror(ENOSPC)) + QStringLiteral("."));
}

// The targets a save may meet besides a plain new or old file: written through a link,
// into a FIFO, with an existing file's mode kept, and never a file left beside.
TEST_F(Output, SavesThroughLinksIntoSpecialFilesAndKeepsTheMode) {
    StartRenderer();
    TickToCompletion();
    const QByteArray expected = [&] {
        answer = InFolder(QStringLiteral("reference.bmp"));
        form->SaveFile();
        QFile f(answer);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }();
    const auto contents = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString real = InFolder(QStringLiteral("real.bmp"));
    const QString link = InFolder(QStringLiteral("link.bmp"));
    const QString dangling = InFolder(QStringLiteral("dangling.bmp"));
    const QString private_ = InFolder(QStringLiteral("private.bmp"));
    const QString fifo = InFolder(QStringLiteral("fifo"));
    ASSERT_TRUE(QFile(private_).open(QIODevice::WriteOnly));
    ASSERT_EQ(chmod(private_.toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile(real).open(QIODevice::WriteOnly));
    ASSERT_EQ(symlink("real.bmp", link.toLocal8Bit().constData()), 0);
    ASSERT_EQ(symlink("later.bmp", dangling.toLocal8Bit().constData()), 0);
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);

    answer = link;
    form->SaveFile();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(contents(real), expected);
    answer = dangling;
    form->SaveFile();
    EXPECT_TRUE(QFileInfo(dangling).isSymLink());
    EXPECT_EQ(contents(InFolder(QStringLiteral("later.bmp"))), expected);
    answer = private_;
    form->SaveFile();
    EXPECT_EQ(contents(private_), expected);
    struct stat st {};
    ASSERT_EQ(stat(private_.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A FIFO is written into for its reader, not replaced.
    QByteArray read;
    std::thread reader([&] {
        QFile f(fifo);
        if (f.open(QIODevice::ReadOnly)) read = f.readAll();
    });
    answer = fifo;
    form->SaveFile();
    reader.join();
    EXPECT_EQ(read, expected);
    ASSERT_EQ(lstat(fifo.toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(form->SaveNo, 6);

    const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : left) EXPECT_FALSE(name.contains(QStringLiteral("partial"))) << name.toStdString();
}

// A device that is full: the write error, the device stays a device and no file is left
// beside it. Making one needs the right to; without it the test says so.
TEST_F(Output, AFullDeviceStaysADevice) {
    StartRenderer();
    TickToCompletion();
    const QString full = InFolder(QStringLiteral("full"));
    const bool made = mknod(full.toLocal8Bit().constData(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    const int probe = made ? open(full.toLocal8Bit().constData(), O_WRONLY) : -1;  // a container may forbid it
    if (probe < 0) GTEST_SKIP() << "a device node cannot be made or opened here (" << std::strerror(errno) << ")";
    close(probe);
    answer = full;
    form->SaveToBMP1->Action()->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], WriteErrorShown(ENOSPC));
    struct stat st {};
    ASSERT_EQ(lstat(full.toLocal8Bit().constData(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(form->SaveNo, 1);
    const QStringList left = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(left, QStringList{QStringLiteral("full")});
}

// A name ending in .png saves a PNG of the picture as it stands that holds the view exactly;
// the dialog offers PNG after BMP.
TEST_F(Output, SavesAPngThatHoldsTheView) {
    ASSERT_EQ(form->SaveDialog1->MoreFilters.size(), 1u);
    EXPECT_EQ(form->SaveDialog1->MoreFilters[0].extension, QStringLiteral("png"));
    StartRenderer();
    form->Kakudai();
    form->Migi();
    TickToCompletion();
    answer = InFolder(QStringLiteral("view.PNG"));
    form->SaveFile();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(form->SaveNo, 2);
    EXPECT_EQ(QImage(answer, "PNG").convertToFormat(QImage::Format_RGB32), form->Image1->Picture());
    std::string why;
    const auto text = ReadPngText(answer.toStdString(), kViewRecordKey, why);
    ASSERT_TRUE(text) << why;
    const auto record = ParseViewRecord(*text);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->view.Cx1, form->Cx1);
    EXPECT_EQ(record->view.Cy1, form->Cy1);
    EXPECT_EQ(record->view.Cx2, form->Cx2);
    EXPECT_EQ(ViewAtSize(*record, 200, 198).Dot, form->Dot);
    EXPECT_EQ(record->settings.MaxCount, form->MaxCount);
}

// With the splitter at the top there is no picture: nothing is asked and nothing written.
TEST_F(Output, NoPictureNoFile) {
    form->Panel3MouseDown(MouseButton::Left, 0, 5, 1);
    form->Panel3MouseUp(MouseButton::Left, 0, 5, -5000);
    ASSERT_EQ(form->Image1->Height(), 0);
    answer = InFolder(QStringLiteral("empty.bmp"));
    form->SaveToBMP1->Action()->trigger();
    EXPECT_TRUE(proposed.empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("保存する画像がありません."));
    EXPECT_FALSE(QFile::exists(answer));
    EXPECT_EQ(form->SaveNo, 1);
}

TEST_F(Output, CopyPutsThePictureOnTheClipboard) {
    StartRenderer();
    for (int i = 0; i < 30; ++i) form->Timer1Timer();
    form->Image1MouseDown(MouseButton::Left, 0, 10, 10);
    form->Image1MouseMove(0, 90, 90);  // a band in the picture is copied with it
    form->CopytoClipBoard1->Action()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              form->Image1->Picture());
    QGuiApplication::clipboard()->clear();  // so that only the button can fill it
    ASSERT_TRUE(QGuiApplication::clipboard()->image().isNull());
    form2->SpeedButton8->click();
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              form->Image1->Picture());
}

// Help looks in the current folder first, then beside the program, then in the installed
// data folders; without a program to open the page, it says so.
TEST_F(Output, HelpFindsItsPageOrSaysWhy) {
    const QStringList folders = HelpPageFolders();
    ASSERT_GE(folders.size(), 3);
    EXPECT_EQ(folders[0], QDir::currentPath());
    EXPECT_EQ(folders[1], QCoreApplication::applicationDirPath());
    EXPECT_EQ(folders[2], QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/mirokan"));

    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path());
    QFile page(InFolder(QStringLiteral("mkhelp.htm")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    form->Help1Click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(InFolder(QStringLiteral("mkhelp.htm"))));

    std::vector<QUrl> asked;
    hooks.RefuseOpening(asked);
    shown.clear();
    form->Help1->Action()->trigger();
    QDir::setCurrent(before);
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("ﾍﾙﾌﾟ ") + InFolder(QStringLiteral("mkhelp.htm")) +
                            QStringLiteral(" を開くﾌﾟﾛｸﾞﾗﾑがありません."));
}

// Without a page in any of its folders, Help says so and opens nothing. Where a page is
// installed beside the program or in the data folders, the case cannot be had.
TEST_F(Output, HelpWithoutAPageSaysSo) {
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path());
    bool elsewhere = false;
    for (const QString& f : HelpPageFolders()) elsewhere |= f != folder.path() && QFile::exists(f + "/mkhelp.htm");
    if (!elsewhere) form->Help1->Action()->trigger();
    QDir::setCurrent(before);
    if (elsewhere) GTEST_SKIP() << "a help page is installed on this machine";
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("ﾍﾙﾌﾟ mkhelp.htm が見つかりません."));
}

// Help through the desktop's opener, here a stand-in found first on the PATH: one that ends in
// failure (the opener installed with no browser behind it) brings the error box once it has
// ended; one that succeeds brings none. Help returns while the opener still runs.
TEST_F(Output, HelpWaitsForTheOpenersVerdict) {
    hooks.UseDesktopOpener();
    SetErrorBoxHook([this](const QString& text) {  // a box runs its own loop of events
        shown.push_back(text);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    });
    QFile page(InFolder(QStringLiteral("mkhelp.htm")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    const QString bin = InFolder(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkdir(bin));
    const QString go = InFolder(QStringLiteral("go"));
    const QString log = InFolder(QStringLiteral("opened"));
    const QByteArray path = qgetenv("PATH");
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path());
    for (const int status : {3, 0}) {
        SCOPED_TRACE(status);
        QFile script(bin + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Waits (at most a minute) until the test lets it end.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n"
                                    "i=0; while [ ! -e '%2' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
                                    "exit %3\n").arg(log, go).arg(status).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(go);
        shown.clear();
        qputenv("PATH", QFile::encodeName(bin) + ":" + path);
        form->Help1->Action()->trigger();
        qputenv("PATH", path);
        EXPECT_EQ(ShellOpenersRunning(), 1);  // Help did not wait for the opener
        EXPECT_TRUE(shown.empty());
        QFile(go).open(QIODevice::WriteOnly);
        EXPECT_TRUE(QTest::qWaitFor([] { return ShellOpenersRunning() == 0; }, 60000));
        QApplication::processEvents();
        if (status == 0) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], QStringLiteral("ﾍﾙﾌﾟ ") + InFolder(QStringLiteral("mkhelp.htm")) +
                                    QStringLiteral(" を開くﾌﾟﾛｸﾞﾗﾑがありません."));
        }
    }
    QDir::setCurrent(before);
    QFile opened(log);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    const QByteArray page2 = QFile::encodeName(InFolder(QStringLiteral("mkhelp.htm"))) + "\n";
    EXPECT_EQ(opened.readAll(), page2 + page2);
}

// Without a browser, About's button says so and the dialog stays open.
TEST_F(Output, AboutWithoutABrowser) {
    std::vector<QUrl> asked;
    hooks.RefuseOpening(asked);
    bool stillOpen = false;
    QTimer::singleShot(0, form.get(), [&] {
        auto* about = qobject_cast<TForm3*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        about->Button2->click();
        stillOpen = about->isVisible();
        about->Button1->click();
    });
    form->About1->Action()->trigger();
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞを開くﾌﾞﾗｳｻﾞを起動できません."));
}

// About opens modally at the same place each time; its button opens the home page and the
// dialog stays open.
TEST_F(Output, AboutTwiceAtTheSamePlace) {
    std::vector<QPoint> places;
    for (int round = 0; round < 2; ++round) {
        QTimer::singleShot(0, form.get(), [&] {
            auto* about = qobject_cast<TForm3*>(QApplication::activeModalWidget());
            ASSERT_NE(about, nullptr);
            places.push_back(about->pos());
            EXPECT_EQ(about->windowTitle(), QStringLiteral("About MIROKAN"));
            EXPECT_EQ(about->size(), QSize(328, 226));
            about->Button2->click();
            about->Button2->click();
            EXPECT_TRUE(about->isVisible());
            about->Button1->click();
        });
        form->About1->Action()->trigger();
    }
    EXPECT_EQ(places, (std::vector<QPoint>{QPoint(200, 98), QPoint(200, 98)}));
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0], QUrl(QString::fromUtf8(HomePageUrl)));
}

// Enter on the focused browser button opens the page and leaves the dialog open; Enter on
// OK closes it.
TEST_F(Output, EnterOnTheFocusedBrowserButton) {
    bool stillOpen = false;
    QTimer::singleShot(0, form.get(), [&] {
        auto* about = qobject_cast<TForm3*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        about->Button2->setFocus();
        QTest::keyClick(about->Button2, Qt::Key_Return);
        stillOpen = about->isVisible();
        about->Button1->setFocus();
        QTest::keyClick(about->Button1, Qt::Key_Return);
    });
    form->About1->Action()->trigger();
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QString::fromUtf8(HomePageUrl)));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(Output, ExitClosesTheMainWindow) {
    form->Exit1->Action()->trigger();
    EXPECT_FALSE(form->isVisible());
}

// Every view the window can hold, zoomed in to a width of nothing or out beyond the largest
// value, is saved as a PNG that the program reads back to the same view and renders from.
TEST_F(Output, EveryViewItCanHoldIsSavedAsAPngItReadsBack) {
    StartRenderer();
    const auto sameBits = [](Extended a, Extended b) { return std::memcmp(&a, &b, 10) == 0; };
    int saved = 0;
    bool zero = false, infinite = false, undefined = false;
    const auto saveAndReadBack = [&] {
        answer = InFolder(QStringLiteral("view%1.png").arg(++saved));
        form->SaveFile();
        ASSERT_TRUE(shown.empty()) << shown.back().toStdString();
        std::string why;
        const auto text = ReadPngText(answer.toStdString(), kViewRecordKey, why);
        ASSERT_TRUE(text) << why;
        const auto record = ParseViewRecord(*text);
        ASSERT_TRUE(record) << *text;
        EXPECT_TRUE(sameBits(record->view.Cx1, form->Cx1) && sameBits(record->view.Cy1, form->Cy1) &&
                    sameBits(record->view.Cx2, form->Cx2))
            << *text;
        const ParsedBatch from = ParseBatchArguments(
            {InFolder(QStringLiteral("from.bmp")).toStdString(), "--from", answer.toStdString(), "--size", "4x3"});
        ASSERT_TRUE(from.options) << from.error;
        std::ostringstream err;
        EXPECT_EQ(RunBatchRender(*from.options, err, false), 0) << err.str();
        zero |= form->Cx2 - form->Cx1 == 0;
        infinite |= std::isinf(form->Cx1);
        undefined |= std::isnan(form->Cy1);
    };
    for (int i = 0; i < 120; ++i) form->ZoomIn1Click();
    saveAndReadBack();
    // Near the largest value, as --view can start it; each zoom out doubles the width.
    ViewWindow far;
    far.Cx1 = -std::numeric_limits<Extended>::max() / 4;
    far.Cy1 = far.Cx1;
    far.Cx2 = -far.Cx1;
    form->StartAt(ViewAtSize({far, {}}, form->Image1->Width(), form->Image1->Height()), RenderSettings{});
    for (int i = 0; i < 5 && !HasFatalFailure(); ++i) {
        form->ZoomOut1Click();
        saveAndReadBack();
    }
    EXPECT_TRUE(zero && infinite && undefined) << "the zoom did not reach every kind of view";
}

}  // namespace

namespace {

// The real dialog, answered through its widgets: the proposed name, the filter, and the
// default extension appended to a name typed without one.
TEST(RealSaveDialog, AppendsTheDefaultExtension) {
    QTemporaryDir folder;
    TestHooks hooks;
    hooks.UseRealSaveDialog();
    SaveDialog dialog(nullptr);
    dialog.DefaultExt = QStringLiteral("BMP");
    dialog.FilterDescription = QStringLiteral("ビットマップファイル");
    dialog.FilterPattern = QStringLiteral("*.BMP");
    dialog.FileName = folder.filePath(QStringLiteral("Miro001.bmp"));
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->nameFilters(), QStringList{QStringLiteral("ビットマップファイル (*.BMP)")});
        EXPECT_EQ(shown->selectedFiles().value(0), folder.filePath(QStringLiteral("Miro001.bmp")));
        shown->selectFile(folder.filePath(QStringLiteral("picture")));
        QMetaObject::invokeMethod(shown, "accept");
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, folder.filePath(QStringLiteral("picture.BMP")));

    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_FALSE(dialog.Execute());

    // PNG is offered after BMP; a bare name gets the extension of the filter the user picks.
    dialog.MoreFilters = {{QStringLiteral("PNG"), QStringLiteral("png"), {QStringLiteral("png")}}};
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->nameFilters(),
                  (QStringList{QStringLiteral("ビットマップファイル (*.BMP)"), QStringLiteral("PNG (*.png)")}));
        auto* types = shown->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        QTest::keyClick(types, Qt::Key_Down);  // a person's choice in the list: the next filter
        EXPECT_EQ(types->currentIndex(), 1);
        shown->selectFile(folder.filePath(QStringLiteral("view")));
        QMetaObject::invokeMethod(shown, "accept");
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, folder.filePath(QStringLiteral("view.png")));
}

// The name the dialog gives back for a name typed with each filter, as a person picks the
// filter in the list: with PNG, a name is a PNG unless it ends in .bmp or .png; with BMP, a
// bare name gets ".BMP" and any other name is kept as typed. The main window writes a PNG for
// a name ending in .png and a BMP for any other.
TEST(RealSaveDialog, KeepsTheChosenFilter) {
    QTemporaryDir folder;
    TestHooks hooks;
    hooks.UseRealSaveDialog();
    TForm1 form;
    struct Case {
        int filter;  // 0 BMP, 1 PNG
        const char* typed;
        const char* saved;
    };
    const Case cases[] = {
        {1, "pic2.jpg", "pic2.jpg.png"}, {1, "pic2", "pic2.png"},       {1, "pic2.bmp", "pic2.bmp"},
        {1, "pic2.PNG", "pic2.PNG"},     {1, "pic2.Bmp", "pic2.Bmp"},   {1, "a.b.c", "a.b.c.png"},
        {0, "pic2.jpg", "pic2.jpg"},     {0, "pic2", "pic2.BMP"},       {0, "pic2.png", "pic2.png"},
        {0, "pic2.bmp", "pic2.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.filter ? " with PNG" : " with BMP"));
        QTimer::singleShot(0, [&] {
            auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            auto* types = shown->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(types, nullptr);
            while (types->currentIndex() < c.filter) QTest::keyClick(types, Qt::Key_Down);
            auto* name = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            shown->setDirectory(folder.path());
            shown->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(shown));
            name->setFocus();  // as when typed into: the box is then not set from outside
            ASSERT_TRUE(name->hasFocus());
            name->setText(QString::fromUtf8(c.typed));
            QMetaObject::invokeMethod(shown, "accept");
        });
        const int32_t before = form.SaveNo;
        form.SaveFile();
        ASSERT_EQ(form.SaveNo, before + 1);
        const QString saved = folder.filePath(QString::fromUtf8(c.saved));
        EXPECT_EQ(form.SaveDialog1->FileName, saved);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QString::fromUtf8(c.saved)});
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const bool png = QString::fromUtf8(c.saved).endsWith(QStringLiteral(".png"), Qt::CaseInsensitive);
        EXPECT_EQ(file.read(png ? 4 : 2), png ? QByteArray("\x89PNG") : QByteArray("BM"));
        file.remove();
    }
}

}  // namespace

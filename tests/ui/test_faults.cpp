// Faults from outside: saves that cannot be made, and picture sizes that cannot be had. The
// program shows the message, loses no earlier file and goes on working.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <unistd.h>

#include "form_fixture.h"
#include "platform/save_dialog.h"

namespace {

class Faults : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        StartRenderer();
        hooks.RecordErrors(shown);
        hooks.AnswerSave([this](const SaveDialog&) { return std::optional<QString>(answer); });
    }

    // A folder where nothing can be created, also by root: immutable where the file system
    // allows it, else without write permission. Empty when neither is to be had.
    QString LockedFolder() {
        const QString path = folder.filePath(QStringLiteral("locked"));
        QDir().mkpath(path);
        if (geteuid() != 0) {
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            return path;
        }
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) != 0) return {};
        locked = path;
        return path;
    }

    void Unlock() {
        if (!locked.isEmpty()) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), locked});
        QFile::setPermissions(folder.filePath(QStringLiteral("locked")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // A save to `target` fails at its start: the box names the file, the counter stays.
    void ExpectCannotCreate(const QString& target) {
        answer = target;
        shown.clear();
        form->SaveToBMP1->Action()->trigger();
        ASSERT_EQ(shown.size(), 1u) << target.toStdString();
        EXPECT_EQ(shown[0], QStringLiteral("ﾌｧｲﾙ ") + target + QStringLiteral(" を作成できません."));
        EXPECT_EQ(form->SaveNo, 1);
    }

    // The program still works: a tick draws and a save to a good place succeeds.
    void ExpectStillWorking() {
        const int scanY = form->ScanY;
        form->Timer1->SetEnabled(true);
        form->Timer1Timer();
        EXPECT_TRUE(form->ScanY != scanY || form->ScanX != 0 || !form->Timer1->Enabled());
        answer = folder.filePath(QStringLiteral("good.bmp"));
        const int saveNo = form->SaveNo;
        form->SaveToBMP1->Action()->trigger();
        EXPECT_EQ(form->SaveNo, saveNo + 1);
        EXPECT_TRUE(QFile::exists(answer));
    }

    QTemporaryDir folder{QDir::currentPath() + QStringLiteral("/faults-XXXXXX")};
    QString answer;
    QString locked;
    std::vector<QString> shown;
};

TEST_F(Faults, SavesThatCannotBeMade) {
    ASSERT_TRUE(folder.isValid());
    QFile earlier(folder.filePath(QStringLiteral("earlier.bmp")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("kept");
    earlier.close();

    for (const QString& target : {
             folder.filePath(QStringLiteral("missing/Miro001.bmp")),  // a missing folder
             folder.path(),                                          // a name that is a folder
             QStringLiteral("/proc/Miro001.bmp"),                    // a folder of the system
         }) {
        ExpectCannotCreate(target);
    }
    EXPECT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("kept"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    ExpectStillWorking();
}

// A folder where nothing may be created, also for root; where none can be had, the test says so.
TEST_F(Faults, ASaveIntoALockedFolder) {
    ASSERT_TRUE(folder.isValid());
    const QString lockedFolder = LockedFolder();
    if (lockedFolder.isEmpty()) GTEST_SKIP() << "no folder could be locked against root here";
    ExpectCannotCreate(lockedFolder + QStringLiteral("/Miro001.bmp"));
    Unlock();
    EXPECT_TRUE(QDir(lockedFolder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    ExpectStillWorking();
}

// A size whose bitmap cannot be allocated: the picture keeps its size, the control keeps the
// bitmap's, the view stays consistent and drawing goes on.
TEST_F(Faults, APictureSizeThatCannotBeHad) {
    ASSERT_TRUE(folder.isValid());
    form->resize(100000, 100000);
    QApplication::processEvents();
    ASSERT_GT(form->Panel1->Width(), 50000);
    EXPECT_EQ(form->Image1->Picture().size(), QSize(200, 200));
    EXPECT_EQ(form->Image1->size(), QSize(200, 200));
    EXPECT_EQ(form->Dot, (form->Cx2 - form->Cx1) / 200.0L);
    EXPECT_EQ(TickToCompletion(), 202);

    form->resize(300, 300);  // and a size that can be had afterwards
    QApplication::processEvents();
    EXPECT_EQ(form->Image1->size(), form->Panel1->size());
    EXPECT_EQ(form->Image1->Picture().size(), form->Panel1->size());
    ExpectStillWorking();
}

}  // namespace

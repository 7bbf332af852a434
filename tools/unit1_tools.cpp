// The main window's output: saving and copying the picture, help and About.
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <stdexcept>
#include <string>

#include "app/unit1.h"
#include "platform/error_box.h"
#include "platform/shell.h"
#include "numbers/errors.h"
#include "tools/file_output.h"
#include "tools/picture_writer.h"
#include "tools/save_name.h"
#include "tools/unit3.h"

namespace {
constexpr const char* kHelpPage = "mkhelp.htm";
}  // namespace

// Where the help page is looked for, in this order: the current folder, the program's own
// folder, then the installed data folder beside the program's and those of the desktop.
QStringList HelpPageFolders() {
    const QString program = QCoreApplication::applicationDirPath();
    QStringList folders{QDir::currentPath(), program,
                        QDir::cleanPath(program + QStringLiteral("/../share/mirokan"))};
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        folders << QDir(data).filePath(QStringLiteral("mirokan"));
    }
    return folders;
}

// Writes the picture as it stands to a file whose name the user confirms. The counter of the
// proposed name goes up only after a complete write. A picture with no rows (the splitter
// dragged to the top) is no picture: nothing is asked and nothing written.
void TForm1::SaveFile() {
    if (Image1->Picture().width() < 1 || Image1->Picture().height() < 1) {
        throw EWriteError(kNoPictureText);
    }
    SaveDialog1->FileName = QString::fromStdString(DefaultSaveName(SaveNo));
    if (!SaveDialog1->Execute()) return;
    SavePicture(SaveDialog1->FileName);
    SaveNo = SaveNo + 1;
}

// A name ending in .png gets a PNG file that also holds the view and the settings; any other
// name a BMP file. The name reaches the file system in the bytes of the user's locale.
void TForm1::SavePicture(const QString& path) const {
    const QImage& picture = Image1->Picture();
    OutputFile file(QFile::encodeName(path).toStdString());
    const RenderSettings& settings = *this;
    const PictureRows rows = RowsOf(picture.height(), [&](int32_t y) {
        return reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
    });
    // In deep zoom the file keeps the deep view, every digit of it.
    if (Deep) {
        WritePicture(file, picture.width(), picture.height(), rows, *Deep, settings);
    } else {
        WritePicture(file, picture.width(), picture.height(), rows, *this, settings);
    }
}

// Puts the picture on the clipboard as an image.
void TForm1::Copy() { QGuiApplication::clipboard()->setImage(Image1->Picture()); }

// Opens the first help page found in the user's browser; says so when there is none, or no
// program to open it with (then perhaps only once the desktop's opener has given up).
void TForm1::Help1Click() {
    for (const QString& folder : HelpPageFolders()) {
        const QFileInfo page(QDir(folder), QString::fromLatin1(kHelpPage));
        if (!page.isFile()) continue;
        const QString noProgram = QStringLiteral("ﾍﾙﾌﾟ ") + page.absoluteFilePath() +
                                  QStringLiteral(" を開くﾌﾟﾛｸﾞﾗﾑがありません");
        ShellOpen(QUrl::fromLocalFile(page.absoluteFilePath()), [noProgram] { ShowErrorBox(noProgram); });
        return;
    }
    throw std::runtime_error(std::string("ﾍﾙﾌﾟ ") + kHelpPage + " が見つかりません");
}

void TForm1::About1Click() {
    TForm3 dialog(this);
    dialog.exec();
}

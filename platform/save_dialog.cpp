#include "platform/save_dialog.h"

#include <QApplication>
#include <QFileDialog>

namespace {
SaveDialog::Answer& TestAnswer() {
    static SaveDialog::Answer answer;
    return answer;
}
}  // namespace

void SaveDialog::SetTestAnswer(Answer answer) { TestAnswer() = std::move(answer); }

bool SaveDialog::Execute() {
    if (TestAnswer()) {
        const std::optional<QString> chosen = TestAnswer()(*this);
        if (chosen) FileName = *chosen;
        return chosen.has_value();
    }
    // Our own dialog everywhere, so that the filter, the extension and the overwrite prompt
    // behave the same on every desktop.
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(DefaultExt);
    dialog.setNameFilter(FilterDescription + QStringLiteral(" (") + FilterPattern + QStringLiteral(")"));
    dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}

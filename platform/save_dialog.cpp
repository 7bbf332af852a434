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
    const QString first = FilterDescription + QStringLiteral(" (") + FilterPattern + QStringLiteral(")");
    QStringList filters{first};
    for (const Filter& f : MoreFilters) filters << f.description + QStringLiteral(" (*.") + f.extension + QStringLiteral(")");
    dialog.setNameFilters(filters);
    // A bare name gets the extension of the filter chosen.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& chosen) {
        const auto index = filters.indexOf(chosen);
        dialog.setDefaultSuffix(index <= 0 ? DefaultExt : MoreFilters[static_cast<size_t>(index - 1)].extension);
    });
    dialog.selectFile(FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}

#include "platform/save_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace {
SaveDialog::Answer& TestAnswer() {
    static SaveDialog::Answer answer;
    return answer;
}

// The toolkit's dialog, which appends the chosen filter's extension before it checks the
// name, so that the overwrite prompt is about the file that will be written.
class FilterDialog : public QFileDialog {
public:
    FilterDialog(QWidget* parent, const QStringList& filters,
                 const std::vector<SaveDialog::Filter>& more)
        : QFileDialog(parent), filters_(filters), more_(more) {}

    void accept() override {
        const QString typed = selectedFiles().value(0);
        const auto index = filters_.indexOf(selectedNameFilter());
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!typed.isEmpty() && index > 0 && edit != nullptr) {
            const QString named = SaveDialog::NameForFilter(typed, more_[static_cast<size_t>(index - 1)]);
            // The name box holds the name as typed; what is added goes after it.
            if (named.startsWith(typed)) edit->setText(edit->text() + named.mid(typed.size()));
        }
        QFileDialog::accept();
    }

private:
    QStringList filters_;
    const std::vector<SaveDialog::Filter>& more_;
};
}  // namespace

void SaveDialog::SetTestAnswer(Answer answer) { TestAnswer() = std::move(answer); }

QString SaveDialog::NameForFilter(const QString& typed, const Filter& filter) {
    const QString suffix = QFileInfo(typed).suffix();
    for (const QString& kept : filter.kept) {
        if (suffix.compare(kept, Qt::CaseInsensitive) == 0) return typed;
    }
    return typed + QStringLiteral(".") + filter.extension;
}

bool SaveDialog::Execute() {
    if (TestAnswer()) {
        const std::optional<QString> chosen = TestAnswer()(*this);
        if (chosen) FileName = *chosen;
        return chosen.has_value();
    }
    const QString first = FilterDescription + QStringLiteral(" (") + FilterPattern + QStringLiteral(")");
    QStringList filters{first};
    for (const Filter& f : MoreFilters) filters << f.description + QStringLiteral(" (*.") + f.extension + QStringLiteral(")");
    // Our own dialog everywhere, so that the filter, the extension and the overwrite prompt
    // behave the same on every desktop.
    FilterDialog dialog(QApplication::activeWindow(), filters, MoreFilters);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(DefaultExt);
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

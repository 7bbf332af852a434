#pragma once
// The file save dialog: proposes a name, appends the default extension to a name typed
// without one, and asks before an existing file is replaced. With one of the filters after
// the first chosen, a name gets that filter's extension unless it already ends in one the
// filter keeps.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class SaveDialog : public QObject {
    Q_OBJECT
public:
    explicit SaveDialog(QObject* owner) : QObject(owner) {}

    QString FileName;    // the proposed name; after Execute, the full path chosen
    QString DefaultExt;  // without the dot
    QString FilterDescription;
    QString FilterPattern;
    // Filters offered after the first, each with the extension it appends to a name that
    // ends in none of those it keeps (a bare name too).
    struct Filter {
        QString description;
        QString extension;  // without the dot
        QStringList kept;   // without the dot, of any case
    };
    std::vector<Filter> MoreFilters;

    // True when the user confirmed a name.
    bool Execute();

    // The name a file typed as `typed` gets with `filter` chosen.
    static QString NameForFilter(const QString& typed, const Filter& filter);

    // Tests answer the dialog instead of a person: the chosen path, or nothing for Cancel.
    using Answer = std::function<std::optional<QString>(const SaveDialog& dialog)>;
    static void SetTestAnswer(Answer answer);
};

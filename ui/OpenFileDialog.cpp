// SPDX-License-Identifier: Apache-2.0
#include "ui/OpenFileDialog.h"

#include <QDir>
#include <QFileDialog>

namespace waypatch::ui {

QStringList NameFilters(const QString& filter) {
    const QStringList items = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < items.size(); i += 2) {
        const QString& label = items[i];
        if (label.isEmpty())
            break; // the trailing bar
        QStringList patterns = items[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        // Qt reads the patterns from the last parentheses; the label keeps its own.
        filters << label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

void ConfigureOpenFileDialog(QFileDialog& dialog, const OpenFileRequest& request) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The chosen file need not exist: opening it is what reports a missing file.
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog shows each label exactly as given, without the patterns behind it.
    dialog.setOptions(QFileDialog::HideNameFilterDetails | QFileDialog::DontUseNativeDialog);
    dialog.setDefaultSuffix(QString());
    const QStringList filters = NameFilters(request.filter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());
    dialog.setDirectory(request.initialFolder);
}

std::optional<QString> RunOpenFileDialog(QWidget* parent, const OpenFileRequest& request) {
    QFileDialog dialog(parent);
    ConfigureOpenFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(chosen.first());
}

} // namespace waypatch::ui

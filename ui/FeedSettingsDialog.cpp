// SPDX-License-Identifier: Apache-2.0
#include "ui/FeedSettingsDialog.h"

#include "ui/UpdateTexts.h"
#include "update/FeedSource.h"
#include "update/UpdateCauses.h"
#include "update/UpdateState.h"

#include "lang/Language.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace waypatch::ui {

namespace {

QString Words(const char* text) {
    return lang::Tr(text);
}

} // namespace

CFeedSettingsDialog::CFeedSettingsDialog(update::UpdateState& state, QWidget* parent)
    : QDialog(parent), m_state(state) {
    setObjectName(QStringLiteral("feedSettings"));
    setWindowTitle(Words(texts::kSettingsTitle));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(Words(texts::kSettingsAddress), this);
    layout->addWidget(label);
    m_address = new QLineEdit(m_state.FeedSetting(), this);
    m_address->setObjectName(QStringLiteral("feedAddress"));
    m_address->setPlaceholderText(QStringLiteral("https://"));
    m_address->setMinimumWidth(QFontMetrics(font()).horizontalAdvance(QLatin1Char('M')) * 40);
    label->setBuddy(m_address);
    layout->addWidget(m_address);
    auto* hint = new QLabel(Words(texts::kSettingsHint), this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    // Where the feed comes from while the field is empty, or what overrides it.
    const update::FeedLookup fallback = update::FindFeed({}, {});
    if (fallback.source) {
        const char* text = fallback.source->origin == update::FeedOrigin::Environment ? texts::kSettingsFromEnvironment
                                                                                      : texts::kSettingsFromFile;
        auto* origin = new QLabel(Words(text).arg(fallback.source->Shown()), this);
        origin->setObjectName(QStringLiteral("feedOrigin"));
        origin->setTextFormat(Qt::PlainText);
        origin->setWordWrap(true);
        layout->addWidget(origin);
    }

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("feedProblem"));
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    QPalette warning = m_problem->palette();
    warning.setColor(QPalette::WindowText, QColor(0xC6, 0x28, 0x28));
    m_problem->setPalette(warning);
    m_problem->hide();
    layout->addWidget(m_problem);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFeedSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFeedSettingsDialog::reject);
    layout->addWidget(buttons);
    connect(m_address, &QLineEdit::textEdited, m_problem, &QLabel::hide);
}

QString CFeedSettingsDialog::Problem() const {
    const QString address = m_address->text().trimmed();
    if (address.isEmpty())
        return {};
    update::Words why;
    if (update::FeedFolderUrl(address, &why))
        return {};
    update::Problem problem;
    problem.refusal = update::Refusal::BadAddress;
    problem.detail = why;
    return update::UpdateCause(problem, Language::Shown);
}

void CFeedSettingsDialog::accept() {
    const QString problem = Problem();
    if (!problem.isEmpty()) {
        m_problem->setText(problem);
        m_problem->show();
        m_address->setFocus();
        return;
    }
    if (!m_state.SetFeedSetting(m_address->text().trimmed())) {
        m_problem->setText(Words(texts::kSettingsNotSaved).arg(QDir::toNativeSeparators(m_state.Folder())));
        m_problem->show();
        return;
    }
    QDialog::accept();
}

} // namespace waypatch::ui

// SPDX-License-Identifier: Apache-2.0
#pragma once
// 更新设置: the address of the vendor's feed, a URL or a folder, kept in UpdateState so the command
// (waypatch-cli update) uses the same one. An address the feed cannot be at is refused in the
// dialog, before it is kept; an empty one clears the setting.

#include <QDialog>

class QLabel;
class QLineEdit;

namespace waypatch::update {
class UpdateState;
}

namespace waypatch::ui {

class CFeedSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit CFeedSettingsDialog(update::UpdateState& state, QWidget* parent = nullptr);

    QLineEdit* AddressField() const { return m_address; }
    // Why the address typed last cannot be used; empty when it can.
    QString Problem() const;

    // Keeps the address when it can be used (or is empty); otherwise says why and stays open.
    void accept() override;

private:
    update::UpdateState& m_state;
    QLineEdit* m_address = nullptr;
    QLabel* m_problem = nullptr;
};

} // namespace waypatch::ui

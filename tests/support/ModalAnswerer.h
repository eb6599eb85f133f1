// SPDX-License-Identifier: Apache-2.0
#pragma once
// Answers the modal windows a test makes the program open: every message box is recorded and
// closed with its OK button as soon as it is the active modal window.

#include <QMessageBox>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    struct Box {
        QString caption;
        QString text;
        int buttonCount = 0;
        bool modal = false;
    };

    explicit ModalAnswerer(QObject* parent = nullptr);

    // Runs with each box while it is open, before it is answered.
    std::function<void(QMessageBox&)> onBox;

    QList<Box> boxes;
    QStringList Texts() const;

signals:
    void answered(const QString& text);

private:
    void Poll();

    QTimer m_timer;
};

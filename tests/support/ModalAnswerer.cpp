// SPDX-License-Identifier: Apache-2.0
#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>

ModalAnswerer::ModalAnswerer(QObject* parent) : QObject(parent) {
    // The boxes run their own event loop; a timer is what reaches into it.
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::Poll);
    m_timer.start();
}

QStringList ModalAnswerer::Texts() const {
    QStringList texts;
    for (const Box& box : boxes)
        texts << box.text;
    return texts;
}

void ModalAnswerer::Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A box lives on the stack of whoever opened it: the next one may well have the same address.
    if (!box || !box->isVisible() || box->property("answered").toBool())
        return;
    box->setProperty("answered", true);
    Box seen;
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.buttonCount = int(box->buttons().size());
    seen.modal = box->isModal();
    boxes << seen;
    QPointer<QMessageBox> guard(box);
    if (onBox)
        onBox(*box);
    if (guard) {
        if (QAbstractButton* ok = guard->button(QMessageBox::Ok))
            ok->click();
        else
            guard->reject();
    }
    emit answered(seen.text);
}

// SPDX-License-Identifier: Apache-2.0
#include "ui/QuitQuestion.h"
#include "lang/Language.h"

#include "ui/WindowTexts.h"
#include "upgrade/Texts.h"

#include <QMessageBox>
#include <QPushButton>

namespace waypatch::ui {

bool AskQuitDuringTransfer(QWidget* parent) {
    QMessageBox box(QMessageBox::Warning, lang::Tr(texts::kTitle), lang::Tr(texts::kQuitDuringTransfer),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("quitQuestion"));
    QPushButton* keepOn = box.addButton(lang::Tr(kContinueUpgrade), QMessageBox::RejectRole);
    keepOn->setObjectName(QStringLiteral("continueUpgrade"));
    QPushButton* quit = box.addButton(lang::Tr(kQuitAnyway), QMessageBox::DestructiveRole);
    quit->setObjectName(QStringLiteral("quitUpgrade"));
    box.setDefaultButton(keepOn);
    box.setEscapeButton(keepOn);
    box.exec();
    // Closed any other way (the box's own close button, the window system) counts as continuing.
    return box.clickedButton() == quit;
}

} // namespace waypatch::ui

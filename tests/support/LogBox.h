// SPDX-License-Identifier: Apache-2.0
#pragma once
// Reading the window's status log as the user sees it.

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>

// Whether line `block` of the log box lies wholly inside its viewport, by the widget's geometry.
inline bool LineInView(const QPlainTextEdit& box, int block) {
    // A wrapped line is in view when its first and its last piece are.
    QTextCursor cursor(box.document()->findBlockByNumber(block));
    const QRect first = box.cursorRect(cursor);
    cursor.movePosition(QTextCursor::EndOfBlock);
    return box.viewport()->rect().contains(first) && box.viewport()->rect().contains(box.cursorRect(cursor));
}

// The number of the last line that has any text; -1 when there is none.
inline int LastTextLine(const QPlainTextEdit& box) {
    for (QTextBlock b = box.document()->lastBlock(); b.isValid(); b = b.previous())
        if (!b.text().isEmpty())
            return b.blockNumber();
    return -1;
}

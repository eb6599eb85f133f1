// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the signature check said of the chosen package, as both windows show it: 已验证：KEY (the
// trusted comment, the key's id and fingerprint in its tooltip), 未验证来源 in grey while no trusted
// key is installed, 未通过签名验证 in red for a refused file. In a window of fixed layout the text is
// cut to the label's width, with its whole in the tooltip.

#include "package/Trust.h"

#include <QLabel>

namespace waypatch::ui {

class CTrustLabel : public QLabel {
    Q_OBJECT
public:
    explicit CTrustLabel(bool cutToWidth, QWidget* parent = nullptr);

    void Show(const PackageTrust& trust);
    void Clear();
    // The text shown in whole, before it is cut to the width.
    const QString& FullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();

    bool m_cutToWidth;
    QString m_full;
};

} // namespace waypatch::ui

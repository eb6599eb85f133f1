// SPDX-License-Identifier: Apache-2.0
#include "ui/TrustLabel.h"

#include "sysinfo/Causes.h"

namespace waypatch::ui {

CTrustLabel::CTrustLabel(bool cutToWidth, QWidget* parent) : QLabel(parent), m_cutToWidth(cutToWidth) {
    setObjectName(QStringLiteral("packageTrust"));
    setTextFormat(Qt::PlainText);
}

void CTrustLabel::Show(const PackageTrust& trust) {
    m_full = TrustSummary(trust, Language::Shown);
    QPalette colours = palette();
    QString tip;
    if (trust.Verified()) {
        tip = CTrustLabel::tr("%1\n可信注释：%2\n密钥 ID：%3\n密钥指纹（SHA-256）：%4")
                  .arg(m_full, trust.TrustedComment(), QLatin1String(trust.KeyId()),
                       QLatin1String(trust.KeyFingerprint()));
        colours.setColor(QPalette::WindowText, QColor(0x1B, 0x5E, 0x20));
    } else if (trust.Allows()) {
        tip = CTrustLabel::tr("本机没有安装受信任的密钥，不检查升级文件的签名");
        colours.setColor(QPalette::WindowText, Qt::gray);
    } else {
        tip = TrustCause(trust, Language::Shown);
        colours.setColor(QPalette::WindowText, QColor(0xC6, 0x28, 0x28));
    }
    setPalette(colours);
    setToolTip(tip);
    Fit();
}

void CTrustLabel::Clear() {
    m_full.clear();
    setToolTip({});
    setText({});
}

void CTrustLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Fit();
}

void CTrustLabel::Fit() {
    setText(m_cutToWidth ? fontMetrics().elidedText(m_full, Qt::ElideRight, contentsRect().width()) : m_full);
}

} // namespace waypatch::ui

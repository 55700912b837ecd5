/*
 * Shows a frameless picture with the version painted on it and hides it after seven timer ticks.
 * SetTexts chooses the path and marks the loaded picture as stale; LoadPicture decodes it and
 * sizes the window. A language change reloads the picture at once in a visible window, while a
 * hidden one waits for ShowCentredOn.
 */
#include "shell/splash_form.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "platform/app_paths.h"
#include "platform/shared_flags.h"
#include "shell/language.h"
#include "shell/pictures.h"
#include "vexacore/version.h"

namespace {

// The version, written on the picture's bottom line left of the maker's name.
QPixmap WithVersion(const QPixmap& picture) {
    // A picture that did not load stays null, which LoadPicture takes as the sign to use a fixed
    // size.
    if (picture.isNull()) {
        return picture;
    }
    QPixmap out = picture;
    QPainter p(&out);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font = p.font();
    // Sizes and positions scale from a layout of 600 x 360: a picture 360 high gets 14 pixel
    // letters, one 720 high gets 28.
    font.setPixelSize(14 * picture.height() / 360);
    p.setFont(font);
    p.setPen(QColor(200, 220, 240));
    const QString maker = QStringLiteral("Kestrovia");
    // The maker's name is only measured here, not drawn. In a picture 1,200 wide with a name 80
    // wide, the version ends at 1,180 - 80 = 1,100.
    const int right = picture.width() * 590 / 600 - QFontMetrics(font).horizontalAdvance(maker);
    const QRect line(0, picture.height() * 312 / 360, right, picture.height() * 24 / 360);
    p.drawText(line, Qt::AlignRight | Qt::AlignVCenter, SplashVersionText());
    return out;
}

}  // namespace

QString SplashVersionText() {
    return QStringLiteral("ver %1  \u00B7  ").arg(QLatin1String(vexacore::kVersion));
}

SplashForm::SplashForm(QWidget* pParent)
    : QWidget(pParent, Qt::SplashScreen | Qt::FramelessWindowHint), m_pPicture(new QLabel(this)) {
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->addWidget(m_pPicture);
    m_pPicture->setScaledContents(true);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &SplashForm::OnTick);
    SetTexts();
}

void SplashForm::SetTexts() {
    m_szPicture = SplashPicture(g_nLanguage);
    m_bPictureLoaded = false;
    // The picture is decoded when the window shows, not while the main window is being built.
    if (isVisible()) {
        LoadPicture();
    }
}

void SplashForm::LoadPicture() {
    const QPixmap picture = WithVersion(QPixmap(m_szPicture));
    m_pPicture->setPixmap(picture);
    resize(picture.isNull() ? QSize(600, 360) : picture.size());
    m_bPictureLoaded = true;
}

void SplashForm::ShowCentredOn(const QWidget* pOwner) {
    // Loading has to come before centring, because LoadPicture resizes the window and the move
    // below uses its size.
    if (!m_bPictureLoaded) {
        LoadPicture();
    }
    if (pOwner != nullptr) {
        const QRect owner = pOwner->frameGeometry();
        move(owner.center() - rect().center());
    }
    m_nTicks = 0;
    show();
    raise();
    // Starting a running timer begins its interval anew, so together with the count set to 0 a
    // repeated call gives the full seven seconds again.
    m_timer.start();
}

void SplashForm::OnTick() {
    ++m_nTicks;
    if (m_nTicks >= 7) {
        m_timer.stop();
        hide();
    }
}

void SplashForm::changeEvent(QEvent* pEvent) {
    if (pEvent->type() == QEvent::LanguageChange) {
        SetTexts();
    }
    QWidget::changeEvent(pEvent);
}

#include "shell/splash_form.h"

#include <QEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include "platform/app_paths.h"
#include "platform/shared_flags.h"
#include "shell/language.h"
#include "shell/pictures.h"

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
    const QPixmap picture(m_szPicture);
    m_pPicture->setPixmap(picture);
    resize(picture.isNull() ? QSize(600, 360) : picture.size());
}

void SplashForm::ShowCentredOn(const QWidget* pOwner) {
    if (pOwner != nullptr) {
        const QRect owner = pOwner->frameGeometry();
        move(owner.center() - rect().center());
    }
    m_nTicks = 0;
    show();
    raise();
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

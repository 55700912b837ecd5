/*
 * Turns a language number or a background setting into the path of a picture, and shows one of
 * these pictures in a modal help window. Languages pass through EffectiveLanguage first, so the
 * choices work on its result and not on the raw setting.
 */
#include "shell/pictures.h"

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/app_paths.h"
#include "platform/shared_flags.h"
#include "shell/language.h"
#include "shell/shell_messages.h"
#include "shell/string_table.h"

QString SplashPicture(int nLanguage) {
    return AssetPath(EffectiveLanguage(nLanguage) == kLanguageFrench
                         ? QStringLiteral("bmp/splash_fr.png")
                         : QStringLiteral("bmp/splash_en.png"));
}

QString SearchHelpPicture(int nLanguage) {
    // Indexed without a check by what EffectiveLanguage returns, which therefore has to lie in
    // 0-3; 2 gives bmp/search_help_fr.png.
    static const char* const kSuffix[] = {"en", "pl", "fr", "it"};
    return AssetPath(QStringLiteral("bmp/search_help_%1.png")
                         .arg(QLatin1String(kSuffix[EffectiveLanguage(nLanguage)])));
}

QString ViewerBackgroundPicture(int nBackground) {
    switch (nBackground) {
        case 1:
            return AssetPath(QStringLiteral("bmp/background_blue.png"));
        case 2:
            return AssetPath(QStringLiteral("bmp/background_pink.png"));
        default:
            return AssetPath(QStringLiteral("bmp/background_yellow.png"));
    }
}

void ShowSearchHelp(QWidget* pParent) {
    QDialog dialog(pParent);
    dialog.setWindowTitle(Text(229));
    auto* pLayout = new QVBoxLayout(&dialog);
    auto* pPicture = new QLabel(&dialog);
    pPicture->setPixmap(QPixmap(SearchHelpPicture(g_nLanguage)));
    pLayout->addWidget(pPicture);
    const int timeout = ShellDialogTimeoutMs();
    // A timeout of 0 counts as set and closes the dialog as soon as its event loop runs. The timer
    // is started first because exec() blocks until the dialog closes.
    if (timeout >= 0) {
        QTimer::singleShot(timeout, &dialog, &QDialog::accept);
    }
    dialog.exec();
}

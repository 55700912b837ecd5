#include <QApplication>
#include <QTimer>

#include "store/db_form.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kestrovia"));
    QApplication::setApplicationName(QStringLiteral("QuorviPCBase"));

    DBFormBis window;
    window.show();

    // --exit-after MS: close the window after MS milliseconds (smoke tests of start and stop).
    const QStringList args = QApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--exit-after"));
    if (at >= 0 && at + 1 < args.size()) {
        QTimer::singleShot(args.at(at + 1).toInt(), &window, &QWidget::close);
    }
    return QApplication::exec();
}

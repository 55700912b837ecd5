// The baseline of the start-up benchmark: a Qt Widgets program that shows one main window with
// a menu bar and says so on the error output, as quorvi-pc does.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <cstdio>

class CShownWindow : public QMainWindow {
  protected:
    void showEvent(QShowEvent* pEvent) override {
        QMainWindow::showEvent(pEvent);
        std::fputs("quorvi: main window shown\n", stderr);
        std::fflush(stderr);
        QTimer::singleShot(0, this, &QWidget::close);
    }
};

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    CShownWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.resize(1200, 800);
    window.show();
    return QApplication::exec();
}

#include "store/db_form.h"

DBForm::DBForm(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Quorvi PC Base "));
    resize(1200, 800);
}

DBForm::~DBForm() = default;

DBFormBis::DBFormBis(QWidget* parent) : DBForm(parent) {}

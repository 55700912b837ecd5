// The main window: store tabs, the patient list and the selected patient's examinations.
#pragma once

#include <QMainWindow>

class DBForm : public QMainWindow {
    Q_OBJECT
public:
    explicit DBForm(QWidget* parent = nullptr);
    ~DBForm() override;
};

// The window the program builds at start: DBForm with the program's start-up and shutdown.
class DBFormBis : public DBForm {
    Q_OBJECT
public:
    explicit DBFormBis(QWidget* parent = nullptr);
};

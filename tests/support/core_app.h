// The one QCoreApplication of a GoogleTest program whose cases need Qt's event loop (timers,
// queued signals); made on first use and shared by every test file of the program.
#pragma once

#include <QCoreApplication>

inline QCoreApplication& TestCoreApp() {
    static int argc = 1;
    static char name[] = "gtest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

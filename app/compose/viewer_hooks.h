// Where the viewer meets the main window: it fills the main window's Examination Review,
// Examination comparison and Open seams with the viewer window, which is made (hidden, owned by
// the main window) the first time one of them needs it.
#pragma once

#include <functional>

class DBForm;
class CAnalysisService;
class Form1Bis;

// The main window's viewer: made on the first call, the same window on every later call.
using CViewerOf = std::function<Form1Bis*()>;

// Connects the seams and returns the main window's viewer. analysis: the program's analysis
// service (null: the viewer makes its own).
CViewerOf InstallViewer(DBForm* main, CAnalysisService* analysis = nullptr);

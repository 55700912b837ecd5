// Where the viewer meets the main window: it makes the hidden viewer window and fills the main
// window's Examination Review, Examination comparison and Open seams.
#pragma once

class DBForm;
class CAnalysisService;
class Form1Bis;

// Makes the viewer (owned by the main window) and connects the seams. Returns the viewer.
// analysis: the program's analysis service (null: the viewer makes its own).
Form1Bis* InstallViewer(DBForm* main, CAnalysisService* analysis = nullptr);

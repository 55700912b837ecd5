// Where recording meets the main window: the communication thread over the chosen link, the
// online view in a window of its own, the main window's New Examination seam and its
// Communication settings item.
#pragma once

class DBForm;
class Form1Bis;
class QAction;

// Connects New Examination and the Communication settings item (may be null). The link, its
// communication thread and the online window belong to the main window from here on.
void InstallRecording(DBForm* main, Form1Bis* viewer, QAction* communication);

// Where recording meets the main window: the communication thread over the chosen link, the
// online view in a window of its own, the main window's New Examination seam and its
// Communication settings item.
#pragma once

#include "compose/viewer_hooks.h"

class DBForm;
class QAction;

// Connects New Examination and the Communication settings item (may be null). The link, its
// communication thread and the online window belong to the main window from here on. viewerOf:
// the main window's viewer, where "Examination Review" opens the examination just recorded.
void InstallRecording(DBForm* main, CViewerOf viewerOf, QAction* communication);

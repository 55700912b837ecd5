// Where recording meets the main window: the communication thread over the chosen link, the
// online view in a window of its own, the main window's New Examination seam and its
// Communication settings item.
#pragma once

#include "compose/viewer_hooks.h"

class CAcquisitionService;
class CLinkOpener;
class DBForm;
class QAction;

// The program's link: the acquisition service and the opener its stream factory asks (both
// built by the composition root, both outliving the main window). Empty: the recording part
// makes its own pair over the saved communication settings.
struct CRecordingLink {
    CAcquisitionService* pAcquisition = nullptr;
    CLinkOpener* pOpener = nullptr;
};

// Connects New Examination and the Communication settings item (may be null). The online
// window belongs to the main window from here on; the communication thread runs from the first
// use until the main window goes. viewerOf: the main window's viewer, where "Examination
// Review" opens the examination just recorded.
void InstallRecording(DBForm* main, CViewerOf viewerOf, QAction* communication,
                      CRecordingLink link = {});

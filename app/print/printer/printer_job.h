// One print job on a QPrinter: the job's pages through the page layout, each page in its own
// orientation, the printer's margin rectangle as the page frame.
#pragma once

#include <QPrinter>
#include <QString>

#include "print/layout/print_manager.h"

// Prints the pages of one job of the given kind (BeginJob first). false with the reason when
// the printer could not be started or a page failed.
bool PrintJobOnPrinter(QPrinter* printer, CPrintManager& manager, CPrintManager::Kind kind,
                       QString* error, bool bSignal = true);

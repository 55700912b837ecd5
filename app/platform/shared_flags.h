// The shared thread flags live with the GUI-free code (records/shared_flags.h) so that the link
// core and the command-line tool use the same definitions without Qt.
#pragma once

#include "records/shared_flags.h"

// After a crash during a manual recording the examination's record still has the length it got
// at the start (0), while its HES file holds everything written up to the crash. Opening the
// store brings such records up to what their files hold.
#pragma once

#include "vexacore/exam_base.h"

// For every long examination of the base whose record is shorter than its HES file (by the
// file's sample count, never beyond the samples the file really holds), the record takes the
// file's length; the table is written when anything changed. Returns the number of records
// brought up to date, or -1 when the table could not be written.
int RecoverInterruptedRecordings(vexacore::CExamDataBase& base);

// What the viewer does with an open examination's records once the SCP-ECG reader
// (vexacore/scp_reader.h) has filled them: the lead choice for display and printing, and the
// clearing of the record before another examination or another analysis.
#pragma once

#include <cstdint>

#include "vexacore/leads.h"
#include "vexacore/records.h"

// Fills the selection from the examination's group by the selection's lead count (1, 3, 6 or
// 12) and the group number, in display order; anything else leaves it empty.
void SetEcgCanalData(const vexacore::sig_lead_group* examGroup, int groupNumber,
                     vexacore::sig_lead_group* selection);
// Fills the selection with the leads of the examination's group whose flag is non-zero, in
// display order.
void SetEcgCanals_Manual(const vexacore::sig_lead_group* examGroup, const uint8_t flags[12],
                         vexacore::sig_lead_group* selection);

// Empties the record: the four texts, birth date, height, weight and sex, then
// ClearScpAnaData with the spikes.
void ClearScpData(vexacore::ecg_scp_data* scp, vexacore::sig_lead_group* anaGroup);
// Empties the interpretation: the interpretation group's lead count 0, the lead measurements,
// the statements and the QRS blocks (with clearSpikes also the spikes), RR and PP 0, the rates,
// QTc and QTr not computed. anaGroup may be null. Returns 1.
int ClearScpAnaData(vexacore::ecg_scp_data* scp, int clearSpikes,
                    vexacore::sig_lead_group* anaGroup);
// Frees every statement; count 0. Returns 1.
int ClearDiagTextList(vexacore::ecg_scp_data* scp);

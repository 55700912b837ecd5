// A synthetic examination for the page tests: twelve leads in channel order with 1 mV steps one
// second apart (0 mV in even seconds, 1 mV in odd ones, 1 uV per unit at 500 samples/s), a
// patient with Polish letters and, optionally, an analysis with statements and measurements.
#pragma once

#include <memory>
#include <string>

#include "print/layout/print_manager.h"
#include "vexacore/leads.h"
#include "vexacore/records.h"

// Builds signal, patient and analysis records in memory and lends them to the print code. The
// constructor fills the leads and the examination header and calls AddAnalysis when asked to;
// Source then hands out pointers to these members. The object must therefore stay alive and in
// place for as long as a PrintSource taken from it is in use.
struct CPrintTestExam {
    explicit CPrintTestExam(int seconds = 12, bool bAnalysis = false)
        : leads(seconds * 500, 12), beats(500, 12) {
        const int samples = seconds * 500;
        for (int c = 0; c < 12; ++c) {
            vexacore::sig_single_lead* lead = leads.Group()->leads[c];
            for (int n = 0; n < samples; ++n) {
                // Integer division numbers the seconds: sample 499 is in second 0 and stays at 0,
                // sample 500 is in second 1 and rises to 1000 units, sample 1000 drops back to 0.
                lead->samples[n] = static_cast<int16_t>((n / 500) % 2 != 0 ? 1000 : 0);
            }
        }
        leads.Group()->leadCount = 12;
        vexacore::SetLeadNames(leads.Group());
        exam.examDate = {2026, 12, 21, {0, 0}};
        exam.examTime = {9, 41, 7};
        exam.nDuration = seconds * 1000;
        exam.nAmplitudeMultiplier = 1000;
        exam.nSamplingRate = 500;
        // The time between samples in microseconds: 1000000 / 500.
        exam.nSampleInterval = 2000;
        exam.nSamplesPerLead = samples;
        exam.filters = {5, 35, 50};
        vexacore::SetField(patient.szFirstName, u"Zażółć");
        vexacore::SetField(patient.szLastName, u"Gęślą-Jaźń");
        vexacore::SetField(patient.szIdNumber, u"PL/42");
        patient.birthDate = {1960, 5, 17, {0, 0}};
        patient.nSex = 2;
        if (bAnalysis) {
            AddAnalysis();
        }
    }

    // Appends to the vectors in scp but sets their counts to fixed numbers, so a second call on
    // the same object would double the entries while the counts stayed at 12 and 2.
    void AddAnalysis() {
        // Beats: a 1 mV square pulse from 200 to 300 ms in every lead.
        for (int c = 0; c < 12; ++c) {
            vexacore::sig_single_lead* lead = beats.Group()->leads[c];
            for (int n = 0; n < 500; ++n) {
                lead->samples[n] = static_cast<int16_t>(n >= 100 && n < 150 ? 1000 : 0);
            }
        }
        beats.Group()->leadCount = 12;
        vexacore::SetLeadNames(beats.Group());
        scp.refBeatMultiplier = 1000;
        scp.refBeatRate = 500;
        scp.refBeatLength = 500;
        // In milliseconds, this gives a heart rate of 60000 / 800 = 75 per minute.
        scp.globalMeasurements.averageRR = 800;
        scp.globalMeasurements.QTc = 412;
        scp.globalMeasurements.QTr = 98;
        // The intervals follow from the marks and must change with them: PR is 260 - 100 = 160,
        // QRS is 352 - 260 = 92 and QT is 628 - 260 = 368.
        vexacore::qrsMeasurement q;
        q.pOnset = 100;
        q.pOffset = 196;
        q.prInterval = 160;
        q.qrsOnset = 260;
        q.qrsOffset = 352;
        q.qrsDuration = 92;
        q.qtInterval = 368;
        q.tOffset = 628;
        q.pAxis = 45;
        q.qrsAxis = 60;
        q.tAxis = 29999;
        scp.globalMeasurements.qrs.push_back(q);
        const char* names[] = {"I",  "II", "III", "aVR", "aVL", "aVF",
                               "V1", "V2", "V3",  "V4",  "V5",  "V6"};
        for (int i = 0; i < 12; ++i) {
            vexacore::measurement_field f(-i);
            std::snprintf(f.leadName, sizeof f.leadName, "%s", names[i]);
            f.values[4] = 24;
            f.values[9] = -150;
            f.values[10] = 1234 + i;
            f.values[11] = -300;
            f.values[28] = 15;
            scp.leadMeasurements.fields.push_back(f);
        }
        scp.leadMeasurements.count = 12;
        const char* statements[] = {
            "Sinus rhythm",
            "Normal ECG with a statement long enough to be split over two lines of the box"};
        for (const char* s : statements) {
            vexacore::statement_field f;
            f.text = s;
            scp.statements.statements.push_back(f);
        }
        scp.statements.count = 2;
    }

    PrintSource Source() {
        PrintSource s;
        s.exam = &exam;
        s.patient = &patient;
        s.scp = &scp;
        s.leads = leads.Group();
        s.beats = beats.Group();
        // A fixed date instead of the clock keeps results that depend on it the same in each run.
        s.todayYear = 2026;
        s.todayMonth = 12;
        s.language = 1;
        return s;
    }

    vexacore::CLeadStorage leads;
    vexacore::CLeadStorage beats;
    vexacore::ExamData exam;
    vexacore::PatientData patient;
    vexacore::ecg_scp_data scp;
};

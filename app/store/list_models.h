// The patient and examination lists of a store tab: table models over the rows the window
// builds from the store, so that a list of many thousand patients fills and searches at once.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <vector>

#include "vexacore/patient_base.h"
#include "vexacore/records.h"

// Birth date as the lists show it: year, then ".MM" when the month is 1-12, then ".DD" when the
// day is 1-31; blank when the year is nBlankAtOrBelow or less, or nBlankAtOrAbove or more.
// With bDayNeedsMonth the day is shown only after a shown month (the patient's field).
QString FormatBornDate(const vexacore::ARBaseDate& date, int nBlankAtOrBelow = 1880,
                       int nBlankAtOrAbove = 2230, bool bDayNeedsMonth = false);
// The born-date field of the chosen patient: blank when the year is 1890 or less.
QString FormatBornDateField(const vexacore::ARBaseDate& date);
// "2011.05.17  09:04:33"
QString FormatExamDateTime(const vexacore::ExamData& exam);
// "ok - A", "ok-No A", "No QRS", "A-err" or "ok".
QString ExamStateText(int nAnalysisState);
// The duration as CreateTimeLenStr writes it; blank when negative.
QString ExamLengthText(int nDurationMs);

// Patient list columns.
enum EPatientColumn { kColNumber = 0, kColFirstName = 1, kColSurname = 2, kColBornDate = 3 };

struct CPatientRow {
    int nPatientID = 0;
    std::array<QString, 4> aszText;  // number, first name, surname, born date
    // The same, folded for the quick find (FoldForSearch): made by the first search that
    // reads the row.
    mutable std::array<QString, 4> aszLower;
    mutable bool bLowered = false;
};

CPatientRow MakePatientRow(const vexacore::PatientData& patient);
// The same row read from a list entry, without unpacking the whole record.
CPatientRow MakePatientRow(const vexacore::CPatientEntry& entry);

// A text as the quick find compares it: lower-cased and without diacritics, so that "sl" finds
// "Ślęzak" and "e" finds "é" (letters such as ł and ø that have no decomposition included).
QString FoldForSearch(const QString& text);

// The row the quick find chooses: criteria counted in the order surname, number, first name,
// born date; a criterion matches when both texts are non-empty and the row's folded text starts
// with the folded search text. The first row with the highest count wins; -1 when
// no row matches any criterion or all four search texts are empty. The search texts are given
// in column order (number, first name, surname, born date).
int QuickFindRow(const std::vector<CPatientRow>& rows, const std::array<QString, 4>& search);

class CPatientListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit CPatientListModel(QObject* parent = nullptr);

    void SetRows(std::vector<CPatientRow> rows);
    const std::vector<CPatientRow>& Rows() const { return m_rows; }
    // The row of a patient number, -1 when it is not listed.
    int RowOfPatient(int nPatientID) const;
    int PatientAt(int nRow) const;
    void SetHeaders(const std::array<QString, 4>& headers);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<CPatientRow> m_rows;
    std::array<QString, 4> m_aszHeaders;
};

struct CExamRow {
    int nExamID = 0;
    std::array<QString, 4> aszText;  // running number, date and time, state, length
};

class CExamListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit CExamListModel(QObject* parent = nullptr);

    void SetRows(std::vector<CExamRow> rows);
    const std::vector<CExamRow>& Rows() const { return m_rows; }
    int RowOfExam(int nExamID) const;
    int ExamAt(int nRow) const;
    void SetHeaders(const std::array<QString, 4>& headers);
    // The checked row (the current examination), -1 for none.
    void SetCheckedRow(int nRow);
    int CheckedRow() const { return m_nCheckedRow; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<CExamRow> m_rows;
    std::array<QString, 4> m_aszHeaders;
    int m_nCheckedRow = -1;
};

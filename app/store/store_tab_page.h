// The controls of one store tab: the patient list, the chosen patient's fields, the quick find,
// the examination list and the buttons. Every store tab has the same controls.
#pragma once

#include <QWidget>
#include <array>

#include "store/list_models.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

class CStoreTabPage : public QWidget {
    Q_OBJECT
  public:
    explicit CStoreTabPage(int nSlot, QWidget* parent = nullptr);

    void SetTexts();
    // The font of both lists (Database view).
    void SetListFont(const QFont& font);
    // Fills the patient fields; nullptr empties them. bStreetOnly: the first store's tab shows
    // the street without the house number.
    void ShowPatientFields(const vexacore::PatientData* pPatient, bool bStreetOnly);
    // Selects and scrolls to a patient row without choosing it again.
    void SelectPatientRow(int nRow);
    void SelectExamRow(int nRow);
    // The search texts in column order (number, first name, surname, born date).
    std::array<QString, 4> SearchTexts() const;
    // Widens the list columns to their headers and the patient numbers and birth dates listed.
    void FitColumns();

    int m_nSlot;
    CPatientListModel* m_pPatientModel;
    CExamListModel* m_pExamModel;
    QTableView* m_pPatientList;
    QTableView* m_pExamList;

    QLineEdit* m_pNumberField;
    QLineEdit* m_pFirstNameField;
    QLineEdit* m_pSurnameField;
    QLineEdit* m_pBornField;
    QRadioButton* m_pMaleField;
    QRadioButton* m_pFemaleField;
    QLineEdit* m_pHeightField;
    QLineEdit* m_pWeightField;
    QLineEdit* m_pStreetField;
    QLineEdit* m_pCityField;

    QGroupBox* m_pQuickFindGroup;
    std::array<QCheckBox*, 4> m_apFindCheck{};  // number, first name, surname, born date
    std::array<QLineEdit*, 4> m_apFindEdit{};
    QPushButton* m_pFindHelpButton;
    QLabel* m_pFindStatus;  // says when the quick find matched no patient

    QPushButton* m_pNewPatientButton;
    QPushButton* m_pEditPatientButton;
    QPushButton* m_pDeletePatientButton;
    QPushButton* m_pNewExamButton;
    QPushButton* m_pReviewButton;
    QPushButton* m_pRemoveExamButton;
    QPushButton* m_pCopyButton;
    QPushButton* m_pCompareButton;
    QPushButton* m_pRefreshButton;

  Q_SIGNALS:
    void QuickFindChanged(int nSlot);

  private:
    std::array<QLabel*, 10> m_apFieldLabels{};
    QGroupBox* m_pPatientGroup;
    QLabel* m_pSexLabel;
    // The widest patient number and birth date listed (with the padding), per column; measured
    // again after the list was filled or its font changed.
    std::array<int, 4> m_anRowWidths{};
    bool m_bRowWidthsValid = false;
};

// The store service: owns the eight store slots (the list of stores and each open store's
// patient and examination bases), the current selection, and every store operation the windows
// ask for. The windows are its views: they ask it to act and observe its signals; the dialogs
// that gather what to do stay with them. The operations themselves are the GUI-free ones of
// services/store/store_operations.h, shared with the command-line tool.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "services/store/store_operations.h"
#include "services/store/store_slots.h"
#include "vexacore/records.h"

namespace vexacore {
class CExamDataBase;
class CPatientDataBase;
class CSecretProtector;
class CSettingsStore;
}  // namespace vexacore

class CStoreService : public QObject {
    Q_OBJECT
  public:
    explicit CStoreService(QObject* pParent = nullptr);
    ~CStoreService() override;
    CStoreService(const CStoreService&) = delete;
    CStoreService& operator=(const CStoreService&) = delete;

    // Where the list of stores is kept, and what protects the network-store passwords in it.
    void SetSettings(vexacore::CSettingsStore* pSettings, vexacore::CSecretProtector* pProtector);
    vexacore::CSettingsStore* Settings() const { return m_pSettings; }

    // --- The list of stores and the slots ---------------------------------------------------
    CStoreList& Stores() { return m_stores; }
    const CStoreList& Stores() const { return m_stores; }
    // Reads the list of stores from the settings.
    void ReadStoreList();
    void SaveStoreList();
    // The slots opened so far (those in use are contiguous from 0).
    int StoreCount() const { return m_nStoreCount; }
    void SetStoreCount(int nCount) { m_nStoreCount = nCount; }
    // Opens the store of the slot: 1 when its patient table could be opened. bFirstRun creates
    // a folder store whose table does not exist yet; an existing table that could not be read
    // is never overwritten. The first slot that failed is remembered (FailedStore).
    int OpenSlot(int nSlot, int bFirstRun);
    void CloseSlot(int nSlot);
    void CloseAllSlots();
    // Closes and reopens both tables of the slot: 1 when the patient table opened.
    int ReopenSlot(int nSlot);
    vexacore::CPatientDataBase* PatientBase(int nSlot) const;
    vexacore::CExamDataBase* ExamBase(int nSlot) const;
    int FailedStore() const { return m_nFailedStore; }
    void SetFailedStore(int nSlot) { m_nFailedStore = nSlot; }

    // --- The rights of a store ------------------------------------------------------------------
    bool IsNetworkStore(int nSlot) const;
    // A table of the folder store could not be read as a valid table.
    bool IsDamagedStore(int nSlot) const;
    // A read-only store (on a medium that cannot be written), or a damaged one.
    bool IsReadOnlyStore(int nSlot) const;
    // Patients may be deleted (a network store grants it by its rights).
    bool MayDeletePatients(int nSlot) const;
    // Examinations may be removed: not in a read-only store, not by a logged-in user without
    // administrator rights, and in a network store only with its right.
    bool MayRemoveExams(int nSlot) const;
    // The message of a damaged store: each table that could not be read, with the reason.
    QString DamageText(int nSlot) const;

    // --- The selection ----------------------------------------------------------------------
    int CurrentSlot() const { return m_nCurrentSlot; }
    void SetCurrentSlot(int nSlot) { m_nCurrentSlot = nSlot; }
    int CurrentPatientID() const { return m_nCurrPatientID; }
    void SetCurrentPatientID(int nPatientID) { m_nCurrPatientID = nPatientID; }
    // The selected examination is the program-wide g_nCurrExamID that recording reads too;
    // only the store service writes it.
    int CurrentExamID() const;
    void SetCurrentExamID(int nExamID);
    // The examination each slot showed last, and the patient each slot's list shows.
    int RememberedExam(int nSlot) const;
    void SetRememberedExam(int nSlot, int nExamID);
    int TabPatient(int nSlot) const;
    void SetTabPatient(int nSlot, int nPatientID);
    // The selected patient's and examinations' records, as the viewer and printing read them.
    vexacore::PatientData& CurrentPatient() { return m_currPatient; }
    vexacore::ExamData& CurrentExam() { return m_currExam; }
    vexacore::ExamData& SecondExam() { return m_secondExam; }

    // The selected patient of the current store, read into CurrentPatient(); else
    // SelectionRefused(90) and false.
    bool RequirePatient();
    // The selected examination of the current store, read into CurrentExam(); else
    // SelectionRefused(109) and false.
    bool RequireExam();
    // The same reads without the refusal (a window that words the refusal its own way).
    bool ReadSelectedPatient();
    bool ReadSelectedExam();
    // The current store may be changed; else StoreRefused (a damaged store) and false. A
    // read-only store refuses silently (its buttons are off).
    bool RequireChangeableStore(int nSlot);

    // --- Operations on the current store ------------------------------------------------------
    // Each refuses a store that cannot be changed (RequireChangeableStore), and reports a failed
    // table write with WriteFailed and the lists that changed with PatientsChanged / ExamsChanged,
    // in that order. Adds the patient; the selection moves to them.
    CStoreChange AddPatient(const vexacore::PatientData& patient);
    // Overwrites the selected patient; when the names or birth date changed, the patient's
    // standard examination files get the new identification.
    CStoreChange EditPatient(const vexacore::PatientData& edited);
    // Deletes the selected patient with their examinations; the selection moves to the
    // neighbour.
    CStoreChange DeletePatient();
    // Removes the selected examination; the selection moves to the neighbour.
    CStoreChange RemoveExam();
    // Copies the examination of the selected patient into the destination store (folder stores
    // only); the destination's selection moves to the copy.
    CStoreChange CopyExam(const vexacore::ExamData& exam, int nDestination);
    // Writes the patient's identification into these examinations' files of the current store;
    // the number of files written.
    int RewriteSignalFiles(const vexacore::PatientData& patient,
                           const std::vector<vexacore::ExamData>& exams);

  Q_SIGNALS:
    // Nothing is selected where the operation needs it: the window shows the string table's
    // entry (90 no patient, 109 no examination).
    void SelectionRefused(int nEntry);
    // The store cannot be changed (a damaged table): the text says why.
    void StoreRefused(const QString& text);
    // A table could not be written (0) or would not fit its file (kTableTooLarge).
    void WriteFailed(int nResult);
    // The patient or examination list of the slot changed.
    void PatientsChanged(int nSlot);
    void ExamsChanged(int nSlot);

  private:
    void ReportWrite(const CStoreChange& change);

    vexacore::CSettingsStore* m_pSettings = nullptr;
    vexacore::CSecretProtector* m_pProtector = nullptr;
    CStoreList m_stores;
    std::array<std::unique_ptr<vexacore::CPatientDataBase>, kMaxStores> m_apPatientBase;
    std::array<std::unique_ptr<vexacore::CExamDataBase>, kMaxStores> m_apExamBase;
    std::array<int, kMaxStores> m_anRememberedExam{};
    std::array<int, kMaxStores> m_anTabPatient{};
    // One record block per table kind, shared by every folder store. Zeroed by calloc, so that
    // the pages are only touched when a table is read into them.
    struct CFreeBlock {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], CFreeBlock> m_patientBlock;
    std::unique_ptr<uint8_t[], CFreeBlock> m_examBlock;
    int m_nStoreCount = 0;
    int m_nCurrentSlot = 0;
    int m_nCurrPatientID = 0;
    int m_nFailedStore = -1;
    vexacore::PatientData m_currPatient;
    vexacore::ExamData m_currExam;
    vexacore::ExamData m_secondExam;
};

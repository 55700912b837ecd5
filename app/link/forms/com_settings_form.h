// The communication settings window: the serial ports (with the demo's "Simulated ECG unit")
// or the Bluetooth recorders found by a search, a connection test through the communication
// thread, and the stored choice. OK writes the settings and, when the choice changed, makes
// the communication thread drop the link and reconnect; Cancel writes nothing.
#pragma once

#include <QDialog>
#include <atomic>
#include <memory>
#include <thread>

#include "link/bt_devices.h"
#include "link/communication_settings.h"
#include "link/qt/bluetooth_search.h"
#include "link/qt/port_list.h"

class CAcquisitionService;
class CLinkOpener;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;
namespace vexacore {
class CSettingsStore;
}

class ComSettingsForm : public QDialog {
    Q_OBJECT

  public:
    // store: where the choice is kept; opener: the link's opener (its in-memory choice follows
    // the window); acquisition: the acquisition service, asked for tests and resets and
    // observed for the test's answer (may be null).
    ComSettingsForm(vexacore::CSettingsStore& store, CLinkOpener& opener,
                    CAcquisitionService* acquisition, QWidget* parent = nullptr);
    ~ComSettingsForm() override;

    // ShowConnSettingsForm without the modal loop: reload, refresh, texts, search.
    void Open();
    // ShowConnSettingsForm: Open, the modal loop, then the reset when the choice changed.
    int ShowConnSettingsForm();
    // After the window closed: g_nResetConn when the transport, port or address changed.
    void AfterClose();

    // The connection test of the chosen transport, the search again, OK and Cancel.
    void ComTest();
    void BtTest();
    void StartSearch();
    void Ok();
    void Cancel();
    // The search worker's result, as the timer takes it (tests may hand one in directly).
    void ShowSearchingResult(const CBluetoothSearchResult& result);

    QComboBox* PortList() const { return m_pPorts; }
    QCheckBox* ComCheck() const { return m_pComCheck; }
    QCheckBox* BtCheck() const { return m_pBtCheck; }
    QPushButton* ComTestButton() const { return m_pComTest; }
    QPushButton* BtTestButton() const { return m_pBtTest; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* SearchButton() const { return m_pSearch; }
    QString Message() const;
    bool Busy() const;
    const CBtDeviceTable& Devices() const { return m_devices; }
    int ChosenDevice() const { return m_nCurrBTRadio; }
    void ChooseDevice(int index);
    const CCommunicationSettings& Choice() const { return m_choice; }

  private:
    void StartConnectionTest(int nConnectType);
    void RefreshComTable();
    void SetStrings();
    void SetConnectType(int type);
    void OnTimer();
    void ShowMessage(const QString& text);
    void TakePortFromList();
    void RebuildDeviceButtons();

    vexacore::CSettingsStore& m_store;
    CLinkOpener& m_opener;
    CAcquisitionService* m_pCore;
    // The connection test's answer as the service reported it: 0 none yet, 1 answered, -1.
    int m_nTestAnswer = 0;
    CComPortList m_portList;
    CBtDeviceTable m_devices;
    CCommunicationSettings m_choice;
    CCommunicationSettings m_noted;
    int m_nCurrBTRadio = -1;
    int m_nTestConnProgress = 0;
    int m_nSearchBTProgress = 0;
    std::atomic<int> m_nOpenConSettings{0};
    std::atomic<bool> m_bSearchDone{false};
    std::thread m_searchWorker;
    CBluetoothSearchResult m_searchResult;

    QLabel* m_pNote;
    QCheckBox* m_pComCheck;
    QComboBox* m_pPorts;
    QPushButton* m_pComTest;
    QCheckBox* m_pBtCheck;
    QWidget* m_pDeviceArea;
    QGridLayout* m_pDeviceGrid;
    QList<QRadioButton*> m_deviceButtons;
    QPushButton* m_pSearch;
    QPushButton* m_pBtTest;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
    QProgressBar* m_pBar;
    QLabel* m_pMessage;
    QTimer* m_pTimer;
};

/*
 * Lets the user pick a serial port or a Bluetooth recorder, test the connection and store the
 * choice. Open loads the stored settings into m_choice, the working copy that the controls change;
 * a test or Ok hands it to the opener, which the link is opened from. The Bluetooth search runs on
 * a worker thread and the connection test in the acquisition service, while one timer on the
 * window's thread follows both and shows their outcome. After closing, the opener's settings are
 * compared with those noted at opening, and a difference asks the service to reset the connection.
 */
#include "link/forms/com_settings_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "link/qt/link_opener.h"
#include "platform/app_paths.h"
#include "services/acquisition_service.h"
#include "shell/string_table.h"

// The service may be null; the window then still edits settings, but a connection test fails. The
// grid is built on m_pDeviceArea, so that member must be declared before m_pDeviceGrid, since
// members are initialised in the order of their declaration.
ComSettingsForm::ComSettingsForm(vexacore::CSettingsStore& store, CLinkOpener& opener,
                                 CAcquisitionService* core, QWidget* parent)
    : QDialog(parent),
      m_store(store),
      m_opener(opener),
      m_pCore(core),
      m_pNote(new QLabel(this)),
      m_pComCheck(new QCheckBox(this)),
      m_pPorts(new QComboBox(this)),
      m_pComTest(new QPushButton(this)),
      m_pBtCheck(new QCheckBox(this)),
      m_pDeviceArea(new QWidget(this)),
      m_pDeviceGrid(new QGridLayout(m_pDeviceArea)),
      m_pSearch(new QPushButton(this)),
      m_pBtTest(new QPushButton(this)),
      m_pOk(new QPushButton(QStringLiteral("Ok"), this)),
      m_pCancel(new QPushButton(this)),
      m_pBar(new QProgressBar(this)),
      m_pMessage(new QLabel(this)),
      m_pTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("ComSettingsForm"));
    m_pPorts->setMinimumWidth(330);
    m_pMessage->setWordWrap(true);
    m_pMessage->setMinimumHeight(60);
    m_pMessage->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_pDeviceArea->setMinimumHeight(90);
    m_pBar->hide();
    auto* comHelp = new QPushButton(Text(1), this);
    auto* btHelp = new QPushButton(Text(1), this);
    auto* comRow = new QHBoxLayout;
    comRow->addWidget(m_pComCheck);
    comRow->addWidget(m_pPorts, 1);
    comRow->addWidget(m_pComTest);
    comRow->addWidget(comHelp);
    auto* btRow = new QHBoxLayout;
    btRow->addWidget(m_pBtCheck);
    btRow->addStretch();
    btRow->addWidget(m_pSearch);
    btRow->addWidget(m_pBtTest);
    btRow->addWidget(btHelp);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pBar, 1);
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pNote);
    layout->addLayout(comRow);
    layout->addLayout(btRow);
    layout->addWidget(m_pDeviceArea, 1);
    layout->addWidget(m_pMessage);
    layout->addLayout(buttons);
    resize(760, 420);

    connect(comHelp, &QPushButton::clicked, this, [this]() { ShowMessage(Text(248)); });
    connect(btHelp, &QPushButton::clicked, this, [this]() { ShowMessage(Text(247)); });
    // The clicked signal comes from the user and not from setChecked, so SetConnectType can set
    // both boxes without being called again. Clearing one box selects the other type, which keeps
    // exactly one of them checked.
    connect(m_pComCheck, &QCheckBox::clicked, this,
            [this](bool checked) { SetConnectType(checked ? 1 : 0); });
    connect(m_pBtCheck, &QCheckBox::clicked, this,
            [this](bool checked) { SetConnectType(checked ? 0 : 1); });
    connect(m_pComTest, &QPushButton::clicked, this, &ComSettingsForm::ComTest);
    if (m_pCore != nullptr) {
        // With this window as the context object, the lambda runs on the window's thread even when
        // the signal is emitted on another. The answer is only stored here; OnTimer acts on it.
        connect(m_pCore, &CAcquisitionService::connectionTestFinished, this,
                [this](int result) { m_nTestAnswer = result; });
    }
    connect(m_pBtTest, &QPushButton::clicked, this, &ComSettingsForm::BtTest);
    connect(m_pSearch, &QPushButton::clicked, this, &ComSettingsForm::StartSearch);
    connect(m_pOk, &QPushButton::clicked, this, &ComSettingsForm::Ok);
    connect(m_pCancel, &QPushButton::clicked, this, &ComSettingsForm::Cancel);
    connect(m_pPorts, &QComboBox::currentIndexChanged, this, [this](int) {
        m_pOk->setEnabled(m_pComCheck->isChecked() ? m_pPorts->currentIndex() >= 0 : true);
    });
    // One tick is a tenth of a second, the unit in which both progress counters count.
    m_pTimer->setInterval(100);
    connect(m_pTimer, &QTimer::timeout, this, &ComSettingsForm::OnTimer);
}

// The worker uses members of this object, so it has to be joined before they go. Clearing the flag
// first keeps it from starting a second search, but a search already running is waited for.
ComSettingsForm::~ComSettingsForm() {
    m_nOpenConSettings.store(0);
    if (m_searchWorker.joinable()) {
        m_searchWorker.join();
    }
}

void ComSettingsForm::Open() {
    CCommunicationSettings loaded;
    loaded.Load(m_store);  // FindRightComPort
    m_choice = loaded;
    // The settings AfterClose compares with to decide whether the connection must be reset.
    m_noted = loaded;
    m_opener.SetSettings(m_choice);
    // The port list is filled before SetConnectType, which enables Ok according to the selected
    // port.
    RefreshComTable();
    SetStrings();
    // Set before StartSearch, because the worker reads it to decide on a second search.
    m_nOpenConSettings.store(1);
    if (m_choice.m_nConnectType == 1) {
        SetConnectType(1);
    } else {
        SetConnectType(0);
        // Devices remembered from an earlier opening are enough; the user can still search again
        // with the button.
        if (m_devices.Devices().empty()) {
            StartSearch();
        }
    }
}

// exec runs its own event loop, so the timer goes on working while this call blocks. AfterClose
// runs whether the window was accepted or rejected.
int ComSettingsForm::ShowConnSettingsForm() {
    Open();
    const int result = exec();
    AfterClose();
    return result;
}

void ComSettingsForm::AfterClose() {
    m_nOpenConSettings.store(0);
    const CCommunicationSettings now = m_opener.Settings();
    // The opener is compared and not m_choice, so an edit that never reached the opener causes no
    // reset. A change of the port's serial number alone does not count either.
    if (now.m_nConnectType != m_noted.m_nConnectType || now.m_szPortName != m_noted.m_szPortName ||
        now.m_nBluetoothAddr != m_noted.m_nBluetoothAddr) {
        if (m_pCore != nullptr) {
            m_pCore->RequestReset();
        }
        m_noted = now;
    }
}

void ComSettingsForm::RefreshComTable() {
    m_portList.SetCommNameList();
    m_pPorts->clear();
    for (const ComPortStruct& port : m_portList.Ports()) {
        QString text = port.m_szSystemLocation;
        if (!port.m_szDescription.isEmpty()) {
            text += QStringLiteral("  (") + port.m_szDescription + QLatin1Char(')');
        }
        m_pPorts->addItem(text, port.m_szSystemLocation);
    }
    // A combo box selects the first item added to it when empty, so the index is set here even
    // when the stored port was not found.
    m_pPorts->setCurrentIndex(m_portList.FindStoredPort(m_choice));
    // The first port is proposed only when no port name is stored. A stored port that is now
    // absent leaves the list without a selection, so the user is not moved to another device
    // unnoticed.
    if (m_pPorts->currentIndex() < 0 && m_pPorts->count() > 0 && m_choice.m_szPortName.empty()) {
        m_pPorts->setCurrentIndex(0);  // SetToFirstOne
    }
}

void ComSettingsForm::SetStrings() {
    setWindowTitle(Text(12));
    m_pNote->setText(Text(240));
    m_pComCheck->setText(Text(44));
    m_pComTest->setText(Text(241));
    m_pBtCheck->setText(Text(242));
    m_pSearch->setText(Text(244));
    m_pBtTest->setText(Text(241));
    m_pCancel->setText(Text(89));
    m_nTestConnProgress = 0;
    m_nSearchBTProgress = 0;
    // No test of the port while the online view streams from it.
    m_pComTest->setEnabled(m_pCore == nullptr || !m_pCore->Streaming());
}

// Brings the controls in line with the chosen type, 1 for serial and 0 for Bluetooth. Ok needs a
// selected port in the first case and a chosen recorder in the second, where m_nCurrBTRadio is -1
// or lower as long as there is none.
void ComSettingsForm::SetConnectType(int type) {
    m_choice.m_nConnectType = type;
    const bool com = type == 1;
    m_pComCheck->setChecked(com);
    m_pBtCheck->setChecked(!com);
    m_pPorts->setEnabled(com);
    m_pComTest->setEnabled(com);
    m_pSearch->setEnabled(!com);
    m_pDeviceArea->setEnabled(!com);
    m_pBtTest->setEnabled(!com && m_nCurrBTRadio >= 0);
    m_pOk->setEnabled(com ? m_pPorts->currentIndex() >= 0 : m_nCurrBTRadio >= 0);
}

// The row in the combo box is also the index into the port list, because RefreshComTable adds one
// item per port in the same order. Without a selection m_choice keeps the port it had.
void ComSettingsForm::TakePortFromList() {
    const int index = m_pPorts->currentIndex();
    if (index >= 0 && index < m_portList.Ports().size()) {
        const ComPortStruct& port = m_portList.Ports()[index];
        m_choice.m_szPortName = port.m_szSystemLocation.toStdU16String();
        m_choice.m_szPortSerialNumber = port.m_szSerialNumber.toStdU16String();
    }
}

void ComSettingsForm::ComTest() {
    m_pComTest->setEnabled(false);
    // The port must be in m_choice before StartConnectionTest passes that to the opener.
    TakePortFromList();
    StartConnectionTest(1);
}

void ComSettingsForm::BtTest() {
    m_pBtTest->setEnabled(false);
    m_pSearch->setEnabled(false);
    StartConnectionTest(0);
}

// Both tests open the link the way the choice says (1 serial port, 0 Bluetooth) and ask the
// communication thread for one connection test; the timer follows its progress.
void ComSettingsForm::StartConnectionTest(int nConnectType) {
    m_choice.m_nConnectType = nConnectType;
    // The test opens the link from the opener's settings, so they are replaced before the test is
    // requested, without being saved to the store.
    m_opener.SetSettings(m_choice);
    m_nTestConnProgress = 1;
    m_pBar->setValue(0);
    m_pBar->show();
    // Cleared before the request, since 0 means no answer yet; an answer left from an earlier test
    // would end this one at the first tick.
    m_nTestAnswer = 0;
    if (m_pCore != nullptr) {
        m_pCore->RequestConnectionTest();
    }
    m_pTimer->start();
}

void ComSettingsForm::StartSearch() {
    // A finished worker stays joinable until it is joined, and assigning a new thread over a
    // joinable one ends the program. A search still running is left alone and no second one is
    // started.
    if (m_searchWorker.joinable()) {
        if (!m_bSearchDone.load()) {
            return;
        }
        m_searchWorker.join();
    }
    SetConnectType(0);
    // These follow SetConnectType, which enables several of the same controls. The two type boxes
    // stay disabled until the search ends or times out, so the type cannot be switched meanwhile.
    m_pOk->setEnabled(false);
    m_pSearch->setEnabled(false);
    m_pBtTest->setEnabled(false);
    m_pComCheck->setEnabled(false);
    m_pBtCheck->setEnabled(false);
    m_bSearchDone.store(false);
    m_nSearchBTProgress = 1;
    m_pBar->setValue(0);
    m_pBar->show();
    // SearchBluetoothDev: up to two searches in a row while the window is open.
    m_searchWorker = std::thread([this]() {
        // The worker touches no widgets, which belong to the window's thread. It repeats the
        // search once when the first gives -10109 and the window is still open.
        CBluetoothSearchResult result = SearchBTDevices();
        if (m_nOpenConSettings.load() == 1 && result.result == -10109) {
            result = SearchBTDevices();
        }
        // The result is stored before the flag is raised; OnTimer reads it only after seeing the
        // flag, so the two threads never use it at the same time.
        m_searchResult = std::move(result);
        m_bSearchDone.store(true);
    });
    m_pTimer->start();
}

void ComSettingsForm::OnTimer() {
    if (m_nSearchBTProgress > 0) {
        ++m_nSearchBTProgress;
        m_pBar->setValue(std::min(100, m_nSearchBTProgress / 2));
        // The counter starts at 1 and stops the wait at 200, after 199 ticks or about 20 seconds.
        // The bar shows half of it: after 50 ticks the counter is 51 and the bar 25.
        if (!m_bSearchDone.load() && m_nSearchBTProgress < 200) {
            return;
        }
        m_nSearchBTProgress = 0;
        m_pTimer->stop();
        m_pBar->hide();
        m_pSearch->setEnabled(true);
        m_pComCheck->setEnabled(true);
        m_pBtCheck->setEnabled(true);
        // After a time-out the worker may still be running, so it is not joined here, which would
        // freeze the window; StartSearch or the destructor joins it later.
        if (m_bSearchDone.load()) {
            m_searchWorker.join();
            ShowSearchingResult(m_searchResult);
        }
        return;
    }
    if (m_nTestConnProgress > 0) {
        ++m_nTestConnProgress;
        m_pBar->setValue(std::min(100, m_nTestConnProgress / 2));
        // Without a service there is nobody to answer, so the test fails at the first tick.
        const int result = m_pCore != nullptr ? m_nTestAnswer : -1;
        // The same limit of about 20 seconds as for the search; an answer still 0 by then is shown
        // as a failure.
        if (result == 0 && m_nTestConnProgress < 200) {
            return;
        }
        m_nTestConnProgress = 0;
        m_pTimer->stop();
        m_pBar->hide();
        m_pComCheck->setEnabled(true);
        m_pBtCheck->setEnabled(true);
        const bool com = m_choice.m_nConnectType == 1;
        if (result == 1) {
            ShowMessage(Text(243));
            (com ? m_pComTest : m_pBtTest)->setEnabled(false);
        } else {
            ShowMessage(com ? Text(71) : Text(249));
            (com ? m_pComTest : m_pBtTest)->setEnabled(true);
        }
        m_pSearch->setEnabled(!com);
    }
}

// Shows the error text if the result has one; otherwise it merges the devices into the table,
// rebuilds the buttons and selects a recorder.
void ComSettingsForm::ShowSearchingResult(const CBluetoothSearchResult& result) {
    const std::u16string error = SearchResultText(result.result);
    if (!error.empty()) {
        ShowMessage(QString::fromStdU16String(error));
        m_pBtTest->setEnabled(false);
        return;
    }
    m_pMessage->clear();
    m_devices.BeginSearch();
    for (const auto& [name, address] : result.devices) {
        m_devices.Found(name, address);
    }
    // The buttons must exist before ChooseDevice below, which checks the one at the chosen index.
    RebuildDeviceButtons();
    int chosen = m_devices.IndexOf(m_choice.m_nBluetoothAddr);
    // The device stored in the settings is preferred if it is in the table and its name is a
    // recorder's. Otherwise the first recorder is taken: with "Phone" at 0 and "QVRSN0042" at 1,
    // index 1 is chosen.
    if (chosen < 0 || RecorderKind(m_devices.Devices()[static_cast<std::size_t>(chosen)].name) ==
                          CRecorderKind::kOther) {
        chosen = -1;
        for (std::size_t i = 0; i < m_devices.Devices().size() && chosen < 0; ++i) {
            if (RecorderKind(m_devices.Devices()[i].name) != CRecorderKind::kOther) {
                chosen = static_cast<int>(i);
            }
        }
    }
    if (chosen >= 0) {
        ChooseDevice(chosen);
    }
    if (!m_devices.Devices().empty()) {
        m_pBtTest->setEnabled(m_nCurrBTRadio >= 0);
        m_pOk->setEnabled(m_nCurrBTRadio >= 0);
    }
}

// Creates one button per table record in the same order, so an index means the same device in
// both. Devices that the last search missed are shown too, because the table keeps them.
void ComSettingsForm::RebuildDeviceButtons() {
    // Deleting a widget also takes it out of its layout, so the grid is empty again for the new
    // buttons.
    qDeleteAll(m_deviceButtons);
    m_deviceButtons.clear();
    const auto& devices = m_devices.Devices();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const CRecorderKind kind = RecorderKind(devices[i].name);
        auto* radio = new QRadioButton(QString::fromStdU16String(RecorderLabel(devices[i].name)),
                                       m_pDeviceArea);
        const char* picture = kind == CRecorderKind::kNamed          ? "bmp/micro4.png"
                              : kind == CRecorderKind::kSerialNumber ? "bmp/micro2.png"
                                                                     : "bmp/micro3.png";
        radio->setIcon(QIcon(AssetPath(QString::fromLatin1(picture))));
        radio->setIconSize(QSize(36, 36));
        // A device that is not a recorder is listed but cannot be clicked, in line with the check
        // in ChooseDevice.
        radio->setEnabled(kind != CRecorderKind::kOther);
        const int index = static_cast<int>(i);
        connect(radio, &QRadioButton::clicked, this, [this, index]() { ChooseDevice(index); });
        // Six buttons to a row: index 7 goes to row 1, column 1, both counted from 0.
        m_pDeviceGrid->addWidget(radio, index / 6, index % 6);
        radio->show();
        m_deviceButtons.append(radio);
    }
}

// Takes the device at this index as the Bluetooth choice. An index out of range or a device that
// is not a recorder changes nothing, so the earlier choice stays.
void ComSettingsForm::ChooseDevice(int index) {
    if (index < 0 || index >= static_cast<int>(m_devices.Devices().size()) ||
        RecorderKind(m_devices.Devices()[static_cast<std::size_t>(index)].name) ==
            CRecorderKind::kOther) {
        return;
    }
    m_nCurrBTRadio = index;
    m_choice.m_nBluetoothAddr = m_devices.Devices()[static_cast<std::size_t>(index)].address;
    if (index < m_deviceButtons.size()) {
        // Radio buttons with the same parent exclude each other, so checking this one clears the
        // previous one.
        m_deviceButtons[index]->setChecked(true);
    }
    m_pOk->setEnabled(true);
    m_pBtTest->setEnabled(true);
}

void ComSettingsForm::Ok() {
    m_nOpenConSettings.store(0);
    if (m_choice.m_nConnectType == 1) {
        if (m_pPorts->currentIndex() < 0) {
            ShowMessage(QStringLiteral("Invalid COM Number"));
            return;
        }
        TakePortFromList();
    } else if (m_nCurrBTRadio < 0) {
        ShowMessage(QStringLiteral("Error 43233"));
        return;
    }
    // Saved before the opener is told: if a value cannot be written, the window stays open and the
    // opener keeps its settings.
    if (!m_choice.Save(m_store)) {
        ShowMessage(QStringLiteral("Invalid Settings"));
        return;
    }
    m_opener.SetSettings(m_choice);
    // Ends exec in ShowConnSettingsForm; the reset for a changed connection is left to AfterClose.
    accept();
}

void ComSettingsForm::Cancel() {
    // A search still running finishes in the background, but the worker does not repeat it.
    m_nOpenConSettings.store(0);
    reject();
}

void ComSettingsForm::ShowMessage(const QString& text) {
    m_pMessage->setText(text);
}

QString ComSettingsForm::Message() const {
    return m_pMessage->text();
}

// Both counters are 0 when idle; each is set to 1 at the start and back to 0 by OnTimer at the
// end.
bool ComSettingsForm::Busy() const {
    return m_nTestConnProgress > 0 || m_nSearchBTProgress > 0;
}

#include "viewer/form1.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/app_paths.h"
#include "platform/settings_store.h"
#include "platform/shared_flags.h"
#include "print/print_commands.h"
#include "render/screen_layout.h"
#include "services/analysis_service.h"
#include "services/store/store_operations.h"
#include "shell/about_form.h"
#include "shell/field_text.h"
#include "shell/form_messages.h"
#include "shell/patient_data_form.h"
#include "shell/string_table.h"
#include "shell/user_settings.h"
#include "vexacore/conversions.h"
#include "vexacore/exam_base.h"
#include "vexacore/patient_base.h"
#include "vexacore/store_paths.h"
#include "viewer/diagnostic_form.h"
#include "viewer/exam_desc_form.h"
#include "viewer/filter_form.h"
#include "viewer/viewer_analysis.h"
#include "viewer/viewer_state.h"

namespace {

const QString kNotAvailable = QStringLiteral("This function is not available yet.");

QString FromUtf16(const char16_t* text, std::size_t size) {
    std::size_t n = 0;
    while (n < size && text[n] != 0) {
        ++n;
    }
    return QString::fromUtf16(text, static_cast<qsizetype>(n));
}

QString From8Bit(const char* text, std::size_t size) {
    const char16_t* wide = vexacore::ConvertToWChar(std::string(text, strnlen(text, size)).c_str(),
                                                    CurrentStringTableLanguage());
    return wide != nullptr ? QString::fromUtf16(wide) : QString();
}

// The property of a tool button that names its picture until the picture is read.
constexpr char kPictureProperty[] = "quorviPicture";

// The picture is only noted here; LoadButtonPictures reads it (the window is made at start-up,
// long before it shows).
QPushButton* ImageButton(QWidget* parent, const char* picture, const QString& tip) {
    auto* button = new QPushButton(parent);
    button->setProperty(kPictureProperty, AssetPath(QString::fromLatin1(picture)));
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QString LanguageSuffix() {
    switch (CurrentStringTableLanguage()) {
        case 1:
            return QStringLiteral("pl");
        case 2:
            return QStringLiteral("fr");
        case 3:
            return QStringLiteral("it");
        default:
            return QStringLiteral("en");
    }
}

}  // namespace

// --- The drawing surface -----------------------------------------------------------------------

CSignalScreen::CSignalScreen(Form1* owner) : QWidget(owner), m_pOwner(owner) {
    setObjectName(QStringLiteral("signalScreen"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

void CSignalScreen::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    m_pOwner->OnPaintr(painter);
}

void CSignalScreen::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pOwner->Form1_MouseDown(event->position().toPoint().x(), event->position().toPoint().y());
    }
}

void CSignalScreen::mouseMoveEvent(QMouseEvent* event) {
    m_pOwner->Form1_MouseMove(event->position().toPoint().x(), event->position().toPoint().y());
}

void CSignalScreen::mouseReleaseEvent(QMouseEvent* /*event*/) {
    m_pOwner->Form1_MouseUp();
}

void CSignalScreen::resizeEvent(QResizeEvent* /*event*/) {
    m_pOwner->Form1_SizeChanged(width(), height());
}

// The toolbar above the screen: the display controls and the command buttons in one row when
// the window is wide enough for both, else in two rows (the display controls on top), so that
// no label or control is squeezed at the window's smallest width.
class CViewerToolbar : public QWidget {
  public:
    explicit CViewerToolbar(QWidget* parent) : QWidget(parent) {
        m_pRows = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_pRows->setContentsMargins(4, 4, 4, 4);
        m_pRows->setSpacing(4);
        m_pDisplay = new QHBoxLayout;
        m_pDisplay->setSpacing(4);
        m_pCommands = new QHBoxLayout;
        m_pCommands->setSpacing(4);
        m_pRows->addLayout(m_pDisplay);
        m_pRows->addLayout(m_pCommands, 1);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QHBoxLayout* Display() const { return m_pDisplay; }
    QHBoxLayout* Commands() const { return m_pCommands; }
    bool TwoRows() const { return m_pRows->direction() == QBoxLayout::TopToBottom; }
    // One row when both groups fit side by side at this width.
    void Arrange(int width) {
        const QMargins margins = m_pRows->contentsMargins();
        const int needed = m_pDisplay->sizeHint().width() + m_pRows->spacing() +
                           m_pCommands->sizeHint().width() + margins.left() + margins.right();
        const QBoxLayout::Direction direction =
            needed <= width ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (direction != m_pRows->direction()) {
            m_pRows->setDirection(direction);
            m_pRows->setStretch(1, direction == QBoxLayout::LeftToRight ? 1 : 0);
            updateGeometry();
        }
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        Arrange(width());
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        Arrange(width());
    }

  private:
    QBoxLayout* m_pRows;
    QHBoxLayout* m_pDisplay;
    QHBoxLayout* m_pCommands;
};

// --- The window ----------------------------------------------------------------------------------

// The analysis command in flight: the results window waiting for its analysis, and the
// examination's description that the window edits.
struct CPendingViewerAnalysis {
    CAnalysisWindowInput input;
    QPointer<DiagnosticForm> pForm;
    quint64 nTicket = 0;
    bool bPreparing = false;  // PrepareOpen runs (it may wait for the birth-date dialog)
    bool bCancelled = false;  // dropped while preparing: ended once PrepareOpen returns
    bool bStored = false;
    std::u16string descriptionPath;
    std::unique_ptr<vexacore::ExamDescription> pDescription =
        std::make_unique<vexacore::ExamDescription>();
    std::unique_ptr<vexacore::ExamDescription> pBefore;
};

Form1::Form1(QWidget* parent)
    : QMainWindow(parent),
      m_pExam1(std::make_unique<CReviewExamination>()),
      m_pExam2(std::make_unique<CReviewExamination>()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("QuorviPC"));
    // The toolbar stands above the screen (one row or two by the width), the screen below it.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pScreen = new CSignalScreen(this);
    m_pScreen->setParent(central);
    setCentralWidget(central);
    m_pFilterForm = new FilterForm(this);
    // New filter settings: the screen of a long examination is loaded again with them.
    connect(m_pFilterForm, &FilterForm::filtersChanged, this, [this] {
        m_filters = m_pFilterForm->CurrentFilters();
        if (m_bReviewMode && m_pExam1->IsLong()) {
            SetNewSignalBuffer(true);
        }
    });
    m_filters = m_pFilterForm->CurrentFilters();
    BuildMenus();
    BuildToolbar();
    column->addWidget(m_pToolbar);
    column->addWidget(m_pScreen, 1);
    SetUserBackground();
    // Every label and control of the toolbar stays readable down to this width (two rows).
    setMinimumWidth(kMinimumWidth);
    resize(kMinimumWidth, 660);
    m_nCurrXSize = 960;
    m_nCurrYSize = 600;
    SetFormStrings();
    SetDrawSigValues();
    // The tool buttons' pictures are read once the program's event loop runs, or when the
    // window is first shown, whichever comes first.
    QTimer::singleShot(0, this, [this] { LoadButtonPictures(); });
}

void Form1::LoadButtonPictures() {
    for (QPushButton* button : m_pToolbar->findChildren<QPushButton*>()) {
        const QString path = button->property(kPictureProperty).toString();
        if (path.isEmpty()) {
            continue;
        }
        button->setProperty(kPictureProperty, QVariant());
        const QPixmap pixmap(path);
        if (!pixmap.isNull()) {
            button->setIcon(QIcon(pixmap));
            button->setIconSize(pixmap.size().boundedTo(QSize(40, 32)));
        } else {
            button->setText(button->toolTip());
        }
    }
}

void Form1::showEvent(QShowEvent* event) {
    LoadButtonPictures();
    QMainWindow::showEvent(event);
}

Form1::~Form1() {
    // The analysis still running reports to nobody: its window goes with this one.
    CancelAnalysis();
}

void Form1::SetAnalysisService(CAnalysisService* service) {
    if (m_pAnalysisService != nullptr) {
        disconnect(m_pAnalysisService, nullptr, this, nullptr);
    }
    CancelAnalysis();
    m_pAnalysisService = service;
    if (service != nullptr) {
        connect(service, &CAnalysisService::AnalysisFinished, this, &Form1::OnAnalysisFinished);
    }
}

CAnalysisService& Form1::Analyses() {
    if (m_pAnalysisService == nullptr) {
        // A viewer made without the program's service (tests) runs its own.
        m_pOwnedAnalysis = std::make_unique<CAnalysisService>();
        m_pOwnedAnalysis->SetAnalysisFileFolder(AnalysisFileFolder());
        SetAnalysisService(m_pOwnedAnalysis.get());
    }
    return *m_pAnalysisService;
}

QAction* Form1::Action(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name));
}

void Form1::BuildMenus() {
    auto add = [this](QMenu* menu, const char* name, const QString& text, QKeySequence key,
                      auto slot) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            action->setShortcut(key);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    auto seam = [this] { FormMessage(this, kNotAvailable); };
    m_pExamMenu = menuBar()->addMenu(QString());
    add(m_pExamMenu, "description", QString(), QKeySequence(Qt::Key_F1),
        [this] { OnExamDescription(); });
    add(m_pExamMenu, "print", QString(), QKeySequence(Qt::Key_F2),
        [this] { OnPrintSignal(false, 1); });
    add(m_pExamMenu, "email", QString(), QKeySequence(Qt::Key_F3), seam);
    add(m_pExamMenu, "pdf", QString(), QKeySequence(Qt::Key_F4), [this] { OnPdf(); });
    add(m_pExamMenu, "analysis", QString(), QKeySequence(Qt::Key_F5), [this] { OnAnalysis(); });
    add(m_pExamMenu, "open", QString(), QKeySequence(), [] {})->setEnabled(false);
    add(m_pExamMenu, "save", QString(), QKeySequence(), [this] { OnSaveExamination(); });
    add(m_pExamMenu, "sendEmail", QString(), QKeySequence(), seam);
    add(m_pExamMenu, "closeExam", QString(), QKeySequence(), [this] { OnCloseExamination(true); });
    add(m_pExamMenu, "end", QString(), QKeySequence(), [this] {
        OnCloseExamination(false);
        CloseAndShowParent();
    });

    m_pDataMenu = menuBar()->addMenu(QString());
    add(m_pDataMenu, "nextCanalNumber", QString(), QKeySequence(Qt::Key_F7),
        [this] { OnNextCanalNumber(); });
    add(m_pDataMenu, "nextCanalGroup", QString(), QKeySequence(Qt::Key_F8),
        [this] { OnNextCanalGroup(); });
    add(m_pDataMenu, "nextTimeScale", QString(), QKeySequence(Qt::Key_F9),
        [this] { OnNextTimeScale(); });
    add(m_pDataMenu, "nextAmplitude", QString(), QKeySequence(Qt::Key_F10),
        [this] { OnNextAmplitude(); });
    add(m_pDataMenu, "patientData", QString(), QKeySequence(), [this] { OnPatientData(); });
    add(m_pDataMenu, "analysisResults", QString(), QKeySequence(), seam);

    m_pPrintMenu = menuBar()->addMenu(QString());
    add(m_pPrintMenu, "printConfig1", QString(), QKeySequence(),
        [this] { OnPrintSignal(true, 1); });
    add(m_pPrintMenu, "printConfig2", QString(), QKeySequence(),
        [this] { OnPrintSignal(true, 2); });
    add(m_pPrintMenu, "printSignal", QString(), QKeySequence(),
        [this] { OnPrintSignal(false, 1); });
    add(m_pPrintMenu, "printReport", QString(), QKeySequence(),
        [this] { OnPrintAnalysisReport(); });

    m_pViewMenu = menuBar()->addMenu(QString());
    add(m_pViewMenu, "language", QString(), QKeySequence(), [] {})->setEnabled(false);
    m_pBackgroundMenu = m_pViewMenu->addMenu(QString());
    add(m_pBackgroundMenu, "yellow", QString(), QKeySequence(), [this] { OnBackground(0); });
    add(m_pBackgroundMenu, "blue", QString(), QKeySequence(), [this] { OnBackground(1); });
    add(m_pBackgroundMenu, "pink", QString(), QKeySequence(), [this] { OnBackground(2); });

    m_pHelpMenu = menuBar()->addMenu(QString());
    add(m_pHelpMenu, "information", QString(), QKeySequence(), [this] {
        AboutForm about(this);
        const int timeout = qEnvironmentVariableIntValue("QUORVI_MESSAGE_TIMEOUT_MS");
        if (timeout > 0) {
            QTimer::singleShot(timeout, &about, &QDialog::accept);
        }
        about.exec();
    });
}

void Form1::BuildToolbar() {
    auto* toolbar = new CViewerToolbar(m_pScreen->parentWidget());
    m_pToolbar = toolbar;
    m_pToolbar->setObjectName(QStringLiteral("toolbar"));
    m_pChannelsLabel = new QLabel(m_pToolbar);
    m_pCanalNumberBox = new QComboBox(m_pToolbar);
    m_pCanalNumberBox->setObjectName(QStringLiteral("canalNumber"));
    m_pCanalNumberBox->setFixedSize(45, 33);
    for (const int n : kCanalNumberValues) {
        m_pCanalNumberBox->addItem(QString::number(n));
    }
    m_pCanalGroupBox = new QComboBox(m_pToolbar);
    m_pCanalGroupBox->setObjectName(QStringLiteral("canalGroup"));
    m_pCanalGroupBox->setFixedSize(135, 33);
    m_pTimeScaleLabel = new QLabel(m_pToolbar);
    m_pTimeScaleBox = new QComboBox(m_pToolbar);
    m_pTimeScaleBox->setObjectName(QStringLiteral("timeScale"));
    for (const char* text : kTimeScaleTexts) {
        m_pTimeScaleBox->addItem(QString::fromLatin1(text));
    }
    m_pAmplitudeLabel = new QLabel(m_pToolbar);
    m_pAmplitudeBox = new QComboBox(m_pToolbar);
    m_pAmplitudeBox->setObjectName(QStringLiteral("amplitude"));
    for (const char* text : kAmplitudeTexts) {
        m_pAmplitudeBox->addItem(QString::fromLatin1(text));
    }
    m_pFiltersButton = new QPushButton(m_pToolbar);
    m_pFiltersButton->setFocusPolicy(Qt::NoFocus);
    m_pPatientButton = ImageButton(m_pToolbar, "bmp/patie_button.png", Text(8));
    m_pDescButton = ImageButton(m_pToolbar, "bmp/desc_button.png", Text(186));
    m_pPrintButton1 = ImageButton(m_pToolbar, "bmp/printer_button.png", Text(298));
    m_pPrintButton2 = ImageButton(m_pToolbar, "bmp/printer_button2.png", Text(297));
    m_pEmailButton = ImageButton(m_pToolbar, "bmp/email_button.png", Text(260));
    m_pPdfButton = ImageButton(m_pToolbar, "bmp/pdf_button.png", QStringLiteral("PDF"));
    m_pRecordTypeLabel = new QLabel(m_pToolbar);
    m_pRecordTypeBox = new QComboBox(m_pToolbar);
    m_pStartButton = ImageButton(m_pToolbar, "bmp/analysis_en.png", Text(106));
    m_pStartButton->setObjectName(QStringLiteral("startButton"));
    m_pPrevButton = ImageButton(m_pToolbar, "bmp/prev_button.png", Text(216));
    m_pPrevButton->setObjectName(QStringLiteral("prevButton"));
    m_pNextButton = ImageButton(m_pToolbar, "bmp/next_button.png", Text(217));
    m_pNextButton->setObjectName(QStringLiteral("nextButton"));
    m_pNextPageButton = ImageButton(m_pToolbar, "bmp/nextpage_button.png", Text(272));
    m_pNextPageButton->setObjectName(QStringLiteral("nextPageButton"));
    m_pBeginButton = ImageButton(m_pToolbar, "bmp/begin_button.png", Text(219));
    m_pBeginButton->setObjectName(QStringLiteral("beginButton"));
    m_pEndButton = ImageButton(m_pToolbar, "bmp/end_button.png", Text(218));
    m_pEndButton->setObjectName(QStringLiteral("endButton"));
    m_pHeartRateLabel = new QLabel(m_pToolbar);
    m_pDataBaseButton = ImageButton(m_pToolbar, "bmp/data_base_en.png", Text(327));
    m_pDataBaseButton->setObjectName(QStringLiteral("dataBaseButton"));

    for (QWidget* w : std::initializer_list<QWidget*>{
             m_pChannelsLabel, m_pCanalNumberBox, m_pCanalGroupBox, m_pTimeScaleLabel,
             m_pTimeScaleBox, m_pAmplitudeLabel, m_pAmplitudeBox, m_pFiltersButton}) {
        toolbar->Display()->addWidget(w);
        w->installEventFilter(this);
    }
    toolbar->Display()->addStretch();
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_pPatientButton, m_pDescButton, m_pPrintButton1, m_pPrintButton2, m_pEmailButton,
             m_pPdfButton, m_pRecordTypeLabel, m_pRecordTypeBox, m_pStartButton, m_pPrevButton,
             m_pNextButton, m_pNextPageButton, m_pBeginButton, m_pEndButton, m_pHeartRateLabel}) {
        toolbar->Commands()->addWidget(w);
        w->installEventFilter(this);
    }
    toolbar->Commands()->addStretch();
    toolbar->Commands()->addWidget(m_pDataBaseButton);
    m_pDataBaseButton->installEventFilter(this);

    connect(m_pCanalNumberBox, &QComboBox::activated, this,
            [this](int index) { SetCanalNumberData(index); });
    connect(m_pCanalGroupBox, &QComboBox::activated, this,
            [this](int index) { SetCanalNameData(index); });
    connect(m_pTimeScaleBox, &QComboBox::activated, this, [this](int) {
        SetViewSpeedAmplitude();
        if (m_bReviewMode) {
            SetNewSignalBuffer(true);
        } else {
            RestartSweep();
        }
        m_pScreen->update();
    });
    connect(m_pAmplitudeBox, &QComboBox::activated, this, [this](int) {
        RestartSweep();
        SetViewSpeedAmplitude();
        if (m_bReviewMode) {
            SetNewSignalBuffer(true);
        }
        m_pScreen->update();
    });
    auto seam = [this] { FormMessage(this, kNotAvailable); };
    connect(m_pFiltersButton, &QPushButton::clicked, this, [this] { OnFilters(); });
    connect(m_pPatientButton, &QPushButton::clicked, this, [this] { OnPatientData(); });
    connect(m_pDescButton, &QPushButton::clicked, this, [this] { OnExamDescription(); });
    connect(m_pPrintButton1, &QPushButton::clicked, this, [this] { OnPrintSignal(false, 1); });
    connect(m_pPrintButton2, &QPushButton::clicked, this, [this] { OnPrintSignal(false, 2); });
    connect(m_pEmailButton, &QPushButton::clicked, this, seam);
    connect(m_pPdfButton, &QPushButton::clicked, this, [this] { OnPdf(); });
    connect(m_pStartButton, &QPushButton::clicked, this, [this] {
        if (m_bReviewMode) {
            OnAnalysis();
        }
    });
    connect(m_pPrevButton, &QPushButton::clicked, this, [this] { OnPrev(); });
    connect(m_pNextButton, &QPushButton::clicked, this, [this] { OnNext(); });
    connect(m_pNextPageButton, &QPushButton::clicked, this, [this] { OnNextPage(); });
    connect(m_pBeginButton, &QPushButton::clicked, this, [this] { OnBegin(); });
    connect(m_pEndButton, &QPushButton::clicked, this, [this] { OnEnd(); });
    connect(m_pDataBaseButton, &QPushButton::clicked, this, [this] {
        OnCloseExamination(false);
        CloseAndShowParent();
    });
    m_pCanalNumberBox->setCurrentIndex(3);
    m_pTimeScaleBox->setCurrentIndex(3);
    m_pAmplitudeBox->setCurrentIndex(1);
    m_pCanalGroupBox->clear();
    for (const std::string& text : CanalGroupTexts(12)) {
        m_pCanalGroupBox->addItem(QString::fromStdString(text));
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Left ||
            key == Qt::Key_Right || key == Qt::Key_F5) {
            HandleKey(key);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::keyPressEvent(QKeyEvent* event) {
    HandleKey(event->key());
    QMainWindow::keyPressEvent(event);
}

void Form1::HandleKey(int key) {
    if (m_bReviewMode) {
        switch (key) {
            case Qt::Key_PageUp:
                OnPrevPage();
                break;
            case Qt::Key_PageDown:
                OnNextPage();
                break;
            case Qt::Key_Left:
                OnPrev();
                break;
            case Qt::Key_Right:
                OnNext();
                break;
            default:
                break;
        }
    } else if (key == Qt::Key_F5) {
        OnFilters();
    }
    m_pScreen->setFocus();
}

void Form1::closeEvent(QCloseEvent* event) {
    // The close box never closes the window itself: it closes the examination and returns.
    event->ignore();
    if (m_nAllowClose == 0) {
        return;
    }
    OnCloseExamination(false);
    CloseAndShowParent();
}

// --- Texts and modes
// -------------------------------------------------------------------------------

void Form1::SetFormStrings() {
    const bool review = m_bReviewMode != 0;
    m_pExamMenu->setTitle(Text(2));
    Action("description")->setText(review ? Text(186) : QStringLiteral("Auto"));
    Action("print")->setText(review ? Text(185) : Text(86));
    Action("email")->setText(review ? QStringLiteral("E-mail") : QStringLiteral("Start"));
    Action("pdf")->setText(QStringLiteral("PDF"));
    Action("analysis")->setText(Text(106));
    Action("open")->setText(Text(0));
    Action("save")->setText(Text(67));
    Action("sendEmail")->setText(Text(202));
    Action("closeExam")->setText(Text(4));
    Action("end")->setText(Text(5));
    for (const char* name : {"pdf", "analysis", "open", "save", "sendEmail", "closeExam"}) {
        Action(name)->setVisible(review);
    }
    m_pDataMenu->setTitle(Text(7));
    Action("nextCanalNumber")->setText(Text(303));
    Action("nextCanalGroup")->setText(Text(302));
    Action("nextTimeScale")->setText(Text(304));
    Action("nextAmplitude")->setText(Text(305));
    Action("patientData")->setText(Text(8));
    Action("analysisResults")->setText(Text(9));
    m_pPrintMenu->setTitle(Text(125));
    m_pPrintMenu->menuAction()->setVisible(review);
    Action("printConfig1")->setText(Text(295));
    Action("printConfig2")->setText(Text(296));
    Action("printSignal")->setText(Text(6));
    Action("printReport")->setText(Text(3));
    m_pViewMenu->setTitle(Text(14));
    Action("language")->setText(Text(15));
    m_pBackgroundMenu->setTitle(Text(299));
    Action("yellow")->setText(Text(253));
    Action("blue")->setText(Text(254));
    Action("pink")->setText(Text(288));
    m_pHelpMenu->setTitle(Text(1));
    Action("information")->setText(Text(42));

    m_pChannelsLabel->setText(Text(73));
    m_pTimeScaleLabel->setText(Text(17));
    m_pAmplitudeLabel->setText(Text(16));
    m_pFiltersButton->setText(Text(116));
    m_pRecordTypeLabel->setText(Text(180));
    m_pRecordTypeBox->clear();
    m_pRecordTypeBox->addItems({QStringLiteral("Auto"), Text(86)});
    m_pPrevButton->setToolTip(Text(216));
    m_pNextButton->setToolTip(Text(217));
    m_pNextPageButton->setToolTip(Text(272));
    m_pBeginButton->setToolTip(Text(219));
    m_pEndButton->setToolTip(Text(218));
    if (m_nCanalCount == 0) {
        m_nCanalCount = 12;
    }
    // The 12-channel layouts carry the language's names.
    if (m_nCanalCount == 12 && m_pCanalGroupBox->count() == 2) {
        m_pCanalGroupBox->setItemText(0, Text(215));
        m_pCanalGroupBox->setItemText(1, Text(214));
    }
}

void Form1::SetTopPanel(bool bShowPanel) {
    m_nAllowClose = 1;
    // The pictures set below replace the first ones: those are read first.
    LoadButtonPictures();
    SetUserBackground();
    for (const char* name :
         {"description", "print", "email", "pdf", "analysis", "save", "printConfig1",
          "printConfig2", "printSignal", "printReport", "analysisResults"}) {
        Action(name)->setEnabled(true);
    }
    // With logins on, only an administrator may change the print configurations.
    if (g_nLogins.load() == 1 && g_nUserType.load() != 1) {
        Action("printConfig1")->setEnabled(false);
        Action("printConfig2")->setEnabled(false);
    }
    const QString suffix = LanguageSuffix();
    const QPixmap dataBase(AssetPath(QStringLiteral("bmp/data_base_%1.png").arg(suffix)));
    if (!dataBase.isNull()) {
        m_pDataBaseButton->setIcon(QIcon(dataBase));
        m_pDataBaseButton->setIconSize(dataBase.size().boundedTo(QSize(80, 36)));
    }
    const bool review = m_bReviewMode != 0;
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_pEmailButton, m_pPrintButton1, m_pPrintButton2, m_pDescButton, m_pPdfButton,
             m_pPrevButton, m_pNextButton, m_pNextPageButton, m_pBeginButton, m_pEndButton}) {
        w->setVisible(review);
    }
    m_pRecordTypeLabel->setVisible(!review);
    m_pRecordTypeBox->setVisible(!review);
    m_pHeartRateLabel->setVisible(!review);
    QPixmap start(AssetPath(review ? QStringLiteral("bmp/analysis_%1.png").arg(suffix)
                                   : QStringLiteral("bmp/start_button.png")));
    if (start.isNull() && review) {
        start = QPixmap(AssetPath(QStringLiteral("bmp/analysis_en.png")));
    }
    if (!start.isNull()) {
        m_pStartButton->setIcon(QIcon(start));
        m_pStartButton->setIconSize(start.size().boundedTo(QSize(80, 36)));
    }
    m_pStartButton->setToolTip(review ? Text(106) : QString());
    if (!review) {
        m_pFiltersButton->setFixedSize(95, 32);
    }
    m_pToolbar->setVisible(bShowPanel || true);
}

int Form1::EnableMainButttons(bool bEnable, bool bAllowClose) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             m_pCanalNumberBox, m_pCanalGroupBox, m_pTimeScaleBox, m_pAmplitudeBox, m_pBeginButton,
             m_pEndButton, m_pNextPageButton, m_pPrevButton, m_pNextButton, m_pStartButton,
             m_pPdfButton, m_pPrintButton1, m_pPrintButton2, m_pEmailButton, m_pDescButton,
             m_pPatientButton, m_pFiltersButton}) {
        w->setEnabled(bEnable);
    }
    if (AnalysisRunning()) {
        m_pStartButton->setEnabled(false);  // back when the analysis is
    }
    m_nAllowClose = bAllowClose ? 1 : 0;
    return 1;
}

void Form1::SetUserBackground() {
    const int setting = ReadUserSettings(kSettingBackground);
    m_background = QImage();
    m_szBackgroundPath = AssetPath(BackgroundFileName(setting));
    m_pScreen->update();
}

void Form1::OnBackground(int nBackground) {
    SaveUserSettings(kSettingBackground, nBackground);
    SetUserBackground();
}

// --- View state
// --------------------------------------------------------------------------------------

void Form1::SetViewSpeedAmplitude() {
    const int t = m_pTimeScaleBox->currentIndex();
    if (t >= 0 && t < 6) {
        g_nCurrSpeed = kTimeScaleValues[t];
    }
    const int a = m_pAmplitudeBox->currentIndex();
    if (a >= 0 && a < 5) {
        g_nCurrAmplitude = kAmplitudeValues[a];
    }
    m_nScreenLenMS = ScreenSpanMs(m_nCurrXSize, g_nCurrSpeed, TwoColumns());
    g_nCurrSigPos = review_paging::Recentre(g_nCurrSigPos, ExamLengthMS(), m_nCurrXSize,
                                            g_nCurrSpeed, m_pExam1->IsLong());
}

void Form1::SetCanalNumberData(int index) {
    if (index < 0 || index > 3) {
        return;
    }
    m_bChangingCanalNumber = true;
    m_nCanalCount = kCanalNumberValues[index];
    m_nCanalCount2 = m_nCanalCount;
    m_pCanalNumberBox->setCurrentIndex(index);
    m_pCanalGroupBox->clear();
    const std::vector<std::string> texts = CanalGroupTexts(m_nCanalCount);
    for (const std::string& text : texts) {
        m_pCanalGroupBox->addItem(QString::fromStdString(text));
    }
    if (m_nCanalCount == 12) {
        m_pCanalGroupBox->setItemText(0, Text(215));
        m_pCanalGroupBox->setItemText(1, Text(214));
    }
    m_pCanalGroupBox->setCurrentIndex(0);
    m_nCurrSigGroup = 0;
    if (m_bReviewMode) {
        SetNewSignalBuffer(true);
    } else {
        RestartSweep();
    }
    m_bChangingCanalNumber = false;
    SetCanalNameList();
    ShowDividingLine();
    SetDrawSigValues();
    m_pScreen->update();
}

void Form1::SetCanalNameData(int index) {
    if (index < 0 || index >= CanalGroupSize(m_nCanalCount)) {
        return;
    }
    m_nCurrSigGroup = index;
    m_pCanalGroupBox->setCurrentIndex(index);
    if (m_bReviewMode) {
        SetNewSignalBuffer(true);
    } else {
        RestartSweep();
    }
    SetCanalNameList();
    ShowDividingLine();
    SetDrawSigValues();
    if (!m_bChangingCanalNumber) {
        m_pScreen->update();
    }
}

void Form1::SetCanalNameList() {
    // The names are those of the signal view's selection; nothing to keep beyond it here.
}

void Form1::SetDrawSigValues() {
    const LabelRows rows = LabelRowLayout(m_nCanalCount, TwoColumns(), m_nCurrYSize);
    m_nYDiff = rows.spacing;
    m_nYStartPos = rows.firstBaseline;
    std::copy(std::begin(rows.baselines), std::end(rows.baselines), m_pYSigBase.begin());
}

void Form1::ShowDividingLine() {
    m_pScreen->update();
}

int32_t Form1::ExamLengthMS() const {
    return m_pExam1->LengthMs();
}

int Form1::SetNewSignalBuffer(bool /*bUpdateScroll*/) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_nScreenLenMS = ScreenSpanMs(m_nCurrXSize, g_nCurrSpeed, TwoColumns());
    m_bSetNewPoints = true;
    int result = 1;
    const int32_t length = ((m_nCurrXSize / 4) * 10000) / std::max(g_nCurrSpeed, 1);
    if (m_nComparison && m_pExam2->IsLong()) {
        if (m_pExam2->SetScreen(g_nCurrSigPos, length, &m_filters) != 1) {
            FormMessage(this, QStringLiteral("Error 68383b"));
        }
    }
    if (m_pExam1->IsLong()) {
        result = m_pExam1->SetScreen(g_nCurrSigPos, length, &m_filters);
        if (result == 0) {
            FormMessage(this, QStringLiteral("Error 68383"));
        }
    }
    QApplication::restoreOverrideCursor();
    m_pScreen->update();
    return result;
}

void Form1::ClearPointData() {
    m_traces.Clear();
    m_bSetNewPoints = false;
}

// --- Painting and measuring
// ------------------------------------------------------------------------

ReviewScreenState Form1::ScreenState() const {
    ReviewScreenState s;
    s.width = m_nCurrXSize;
    s.height = m_nCurrYSize;
    s.speed = g_nCurrSpeed;
    s.amplitude = g_nCurrAmplitude;
    s.channelCount = m_nCanalCount;
    s.bTwoColumns = TwoColumns();
    s.bComparison = m_nComparison != 0;
    s.bHasSamples = m_pExam1->HasSamples();
    s.position = g_nCurrSigPos;
    if (!m_szBackgroundPath.isEmpty()) {
        m_background.load(m_szBackgroundPath);
        m_szBackgroundPath.clear();
    }
    s.background = &m_background;
    s.bArrow = m_bReviewMode && (m_xStartPos != m_xMouseMove || m_yStartPos != m_yMouseMove);
    s.arrowX1 = m_xStartPos;
    s.arrowY1 = m_yStartPos;
    s.arrowX2 = m_xMouseMove;
    s.arrowY2 = m_yMouseMove;
    return s;
}

void Form1::DrawScreenStrings(ReviewScreenState& state) const {
    // Form1 alone draws no texts over the signal; Form1Bis adds them.
    state.leadNames.clear();
    state.positionText.clear();
}

void Form1::OnPaintr(QPainter& painter) {
    ReviewScreenState state = ScreenState();
    if (m_bReviewMode && m_pExam1->HasSamples() && m_bSetNewPoints) {
        const CSignalView* first = m_pExam1->View(m_nCanalCount, m_nCurrSigGroup);
        const CSignalView* second =
            m_nComparison ? m_pExam2->View(m_nCanalCount2, m_nCurrSigGroup) : nullptr;
        DrawSignalParams p =
            ScreenDrawParams(m_nCurrXSize, m_nCurrYSize, g_nCurrSpeed, g_nCurrAmplitude,
                             m_nCanalCount, TwoColumns(), m_nComparison != 0);
        p.startMs = m_pExam1->IsLong() ? 0 : g_nCurrSigPos;
        p.secondStartMs = m_pExam2->IsLong() ? 0 : g_nCurrSigPos;
        p.spikes = &m_pExam1->SpikeTimes();
        p.spikeStartMs = g_nCurrSigPos;
        m_traces.Prepare(p, first, second);
        m_bSetNewPoints = false;
    }
    DrawScreenStrings(state);
    PaintReviewScreen(painter, state, m_traces);
}

void Form1::Form1_MouseDown(int x, int y) {
    if (!m_bReviewMode) {
        return;
    }
    m_bMouseDown = true;
    m_xStartPos = m_xMouseMove = x;
    m_yStartPos = m_yMouseMove = y;
    m_refresh.fill(QRect(x, y, 1, 1));
    m_pScreen->update();
}

void Form1::Form1_MouseMove(int x, int y) {
    if (!m_bReviewMode || !m_bMouseDown) {
        return;
    }
    m_xMouseMove = x;
    m_yMouseMove = y;
    m_nCurrRefreshPos = (m_nCurrRefreshPos + 1) % 5;
    m_refresh[m_nCurrRefreshPos] =
        QRect(QPoint(m_xStartPos, m_yStartPos), QPoint(x, y)).normalized();
    QRect dirty;
    for (const QRect& r : m_refresh) {
        dirty = dirty.united(r);
    }
    m_pScreen->update(dirty.adjusted(-60, -60, 60, 60));
}

void Form1::Form1_MouseUp() {
    m_bMouseDown = false;
}

void Form1::Form1_SizeChanged(int width, int height) {
    m_nCurrXSize = std::max(width - 20, 40);
    m_nCurrYSize = std::max(height, 100);
    ShowDividingLine();
    SetDrawSigValues();
    // A new width changes the screen's span and its columns: the buffers are prepared again.
    m_nScreenLenMS = ScreenSpanMs(m_nCurrXSize, g_nCurrSpeed, TwoColumns());
    if (m_bReviewMode && m_pExam1->HasSamples()) {
        SetNewSignalBuffer(false);
    }
}

QImage Form1::GrabScreen() const {
    return m_pScreen->grab().toImage();
}

// --- Paging
// --------------------------------------------------------------------------------------------

void Form1::Page(int32_t position) {
    g_nCurrSigPos = position;
    SetNewSignalBuffer(true);
    m_pScreen->update();
}

void Form1::OnPrev() {
    Page(review_paging::Prev(g_nCurrSigPos));
}

void Form1::OnNext() {
    Page(review_paging::Next(g_nCurrSigPos, ExamLengthMS(), m_nScreenLenMS));
}

void Form1::OnNextPage() {
    Page(review_paging::NextPage(g_nCurrSigPos, ExamLengthMS(), m_nScreenLenMS));
}

void Form1::OnPrevPage() {
    Page(review_paging::PrevPage(g_nCurrSigPos, m_nScreenLenMS));
}

void Form1::OnBegin() {
    Page(review_paging::Begin());
}

void Form1::OnEnd() {
    Page(review_paging::End(g_nCurrSigPos, ExamLengthMS(), m_nScreenLenMS));
}

void Form1::OnNextCanalNumber() {
    const int next = (m_pCanalNumberBox->currentIndex() + 1) % 4;
    SetCanalNumberData(next);
}

void Form1::OnNextCanalGroup() {
    const int next = (m_nCurrSigGroup + 1) % CanalGroupSize(m_nCanalCount);
    SetCanalNameData(next);
}

void Form1::OnNextTimeScale() {
    m_pTimeScaleBox->setCurrentIndex((m_pTimeScaleBox->currentIndex() + 1) % 6);
    Q_EMIT m_pTimeScaleBox->activated(m_pTimeScaleBox->currentIndex());
}

void Form1::OnNextAmplitude() {
    m_pAmplitudeBox->setCurrentIndex((m_pAmplitudeBox->currentIndex() + 1) % 5);
    Q_EMIT m_pAmplitudeBox->activated(m_pAmplitudeBox->currentIndex());
}

// --- Opening
// -------------------------------------------------------------------------------------------

QString Form1::ExamFilePath(const vexacore::ExamData& exam, int fileType) const {
    if (m_pExamBase == nullptr) {
        return QString();
    }
    const std::filesystem::path path =
        vexacore::DBFilePath(exam.nPatientID, exam.nExamID, m_pExamBase->m_szLocation, fileType,
                             m_pExamBase->m_nStoreKind);
    return QString::fromStdString(path.string());
}

CReviewExamination::Files Form1::ExamFiles(const vexacore::ExamData& exam) const {
    CReviewExamination::Files files;
    files.scp = ExamFilePath(exam, vexacore::kFileTypeScp).toStdString();
    files.scp2 = ExamFilePath(exam, vexacore::kFileTypeScp2).toStdString();
    files.hes = ExamFilePath(exam, vexacore::kFileTypeHes).toStdString();
    return files;
}

int Form1::OpenExamFile(const vexacore::ExamData& exam, int slot,
                        const vexacore::PatientData* patient, vexacore::CPatientDataBase* patients,
                        vexacore::CExamDataBase* exams) {
    m_pPatientBase = patients;
    m_pExamBase = exams;
    SetDrawSigValues();
    m_pStartButton->setEnabled(true);
    if (exams != nullptr && exams->m_nStoreKind == 8) {
        // The network store's fetch of examination files has its own work still to come.
        FormMessage(this, kNotAvailable);
        return 0;
    }
    const int fileType = exam.nExamType >= 501 && exam.nExamType <= 999 ? exam.nExamType : 1;
    vexacore::PatientData owner;
    int read = 0;
    if (patients != nullptr && patients->SetCurrent(exam.nPatientID) == 1) {
        read = patients->GetCurrent(&owner, exam.nPatientID);
    }
    if (patient != nullptr && patient->nPatientID != exam.nPatientID) {
        FormMessage(this, Text(109));
        return 0;
    }
    if (read == 1) {
        m_currPatient = owner;
        m_bHasPatient = true;
        setWindowTitle(QStringLiteral("Quorvi PC Base      ") +
                       FromUtf16(owner.szFirstName, std::size(owner.szFirstName)) +
                       QStringLiteral("  ") +
                       FromUtf16(owner.szLastName, std::size(owner.szLastName)) + QLatin1Char(' ') +
                       FromUtf16(owner.szSecondLastName, std::size(owner.szSecondLastName)));
    }
    if (fileType == 501) {
        // A photograph: accepted, not shown.
        return read;
    }
    const int result = SetExamData(ExamFilePath(exam, fileType), false, exam, slot, exam.nExamID,
                                   exam.nPatientID, patients);
    return result == 1 ? (read == 1 ? 1 : result) : 0;
}

int Form1::SetExamData(const QString& path, bool bShowName, const vexacore::ExamData& exam,
                       int slot, int examNumber, int patientNumber,
                       vexacore::CPatientDataBase* patients) {
    m_pPatientBase = patients;
    if (patientNumber > 0) {
        m_nCurrPatientID = patientNumber;
    }
    CReviewExamination& target = Exam(slot);
    g_nCurrSigPos = 0;
    int result = 0;
    if (examNumber > 0 || (m_pExamBase != nullptr && patientNumber > 0)) {
        CReviewExamination::Files files = ExamFiles(exam);
        if (!path.isEmpty()) {
            files.scp = path.toStdString();
        }
        result = target.Open(exam, files, &m_filters);
        if (slot == 1) {
            m_exam1ScpPath = files.scp;
        }
    } else {
        result = target.OpenFile(path.toStdString(), &m_filters);
        if (slot == 1) {
            m_exam1ScpPath = path.toStdString();
        }
    }
    if (result != 1) {
        FormMessage(this, Text(55));
        ClearExaminationData();
        return 0;
    }
    if (bShowName) {
        SetTitleFromScp(target.Scp());
    }
    ApplyWindowState();
    if (slot == 2) {
        return 1;
    }
    return FinishSetNewSignalBuffer();
}

void Form1::SetTitleFromScp(const vexacore::ecg_scp_data& scp) {
    setWindowTitle(QStringLiteral("Quorvi PC Base   ") +
                   From8Bit(scp.firstName, sizeof scp.firstName) + QStringLiteral("  ") +
                   From8Bit(scp.lastName, sizeof scp.lastName) + QLatin1Char(' ') +
                   From8Bit(scp.secondLastName, sizeof scp.secondLastName));
}

void Form1::ApplyWindowState() {
    // The current channel number, group and scales again, as if chosen in the selectors.
    const int group = m_nCurrSigGroup;
    m_bChangingCanalNumber = true;
    m_nCanalCount = kCanalNumberValues[std::clamp(m_pCanalNumberBox->currentIndex(), 0, 3)];
    m_nCanalCount2 = m_nCanalCount;
    m_nCurrSigGroup = std::clamp(group, 0, CanalGroupSize(m_nCanalCount) - 1);
    m_bChangingCanalNumber = false;
    SetViewSpeedAmplitude();
    SetCanalNameList();
    ShowDividingLine();
    SetDrawSigValues();
}

int Form1::FinishSetNewSignalBuffer() {
    if (SetNewSignalBuffer(true) == 0) {
        FormMessage(this, Text(55));
        return 0;
    }
    EnableMainButttons(true, true);
    m_pScreen->update();
    return 1;
}

int Form1::ShowExamFile(const QString& path) {
    vexacore::ExamData none;
    none.nExamID = 0;
    return SetExamData(path, true, none, 1, 0, -1, m_pPatientBase);
}

int Form1::OpenExamFileDlg(vexacore::CPatientDataBase* patients, vexacore::CExamDataBase* exams) {
    m_pPatientBase = patients;
    m_pExamBase = exams;
    const QString directory = QDir::currentPath();
    const QString file = QFileDialog::getOpenFileName(
        this, Text(0), directory, QStringLiteral("scp files (*.scp);;All files (*)"));
    QDir::setCurrent(directory);
    if (file.isEmpty()) {
        return 0;
    }
    ClearExaminationData();
    m_bHasPatient = false;
    m_nCurrPatientID = -1;
    m_pExamBase = nullptr;
    return ShowExamFile(file);
}

void Form1::EnableComparisonCommands(bool bEnable) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_pEmailButton, m_pPdfButton, m_pDescButton,
                                         m_pPrintButton1, m_pPrintButton2, m_pStartButton}) {
        w->setEnabled(bEnable);
    }
    for (const char* name :
         {"email", "pdf", "analysis", "printConfig1", "printConfig2", "printSignal", "printReport",
          "save", "analysisResults", "print", "sendEmail"}) {
        Action(name)->setEnabled(bEnable);
    }
}

int Form1::CompareExamFiles(const vexacore::ExamData& main, const vexacore::ExamData& second,
                            vexacore::CPatientDataBase* patients, vexacore::CExamDataBase* exams) {
    m_nComparison = 1;
    m_bHasSecondBuffers = true;
    m_pPatientBase = patients;
    m_pExamBase = exams;
    const int r2 = OpenExamFile(second, 2, nullptr, patients, exams);
    m_nComparison = 1;
    const int r1 = r2 == 1 ? OpenExamFile(main, 1, nullptr, patients, exams) : 0;
    if (r1 == 1 && r2 == 1) {
        m_nComparison = 1;
        setWindowTitle(Text(300) + QStringLiteral("   ") +
                       FromUtf16(m_currPatient.szFirstName, std::size(m_currPatient.szFirstName)) +
                       QStringLiteral("  ") +
                       FromUtf16(m_currPatient.szLastName, std::size(m_currPatient.szLastName)));
        EnableComparisonCommands(false);
        SetNewSignalBuffer(true);
        return 1;
    }
    FormMessage(this, QStringLiteral("Comparison imposible. (DB error 29483)"));
    return 0;
}

// --- Closing
// -------------------------------------------------------------------------------------------

void Form1::ClearExaminationData() {
    // An analysis of the examination that goes is dropped when it reports.
    CancelAnalysis();
    ClearPointData();
    m_nComparison = 0;
    m_pExam1->Clear();
    m_pExam2->Clear();
    m_bHasPatient = false;
    m_nCurrPatientID = -1;
    m_xStartPos = m_xMouseMove = 0;
    m_yStartPos = m_yMouseMove = 0;
    EnableComparisonCommands(true);
    m_pScreen->update();
}

void Form1::OnCloseExamination(bool bFromMenu) {
    ClearExaminationData();
    if (bFromMenu) {
        m_pScreen->update();
    }
}

void Form1::CloseAndShowParent() {
    if (m_bUpdatePatientList && m_fnUpdatePatientList) {
        m_fnUpdatePatientList();
    }
    m_bUpdatePatientList = false;
    if (m_pParentWindow) {
        m_pParentWindow->show();
        m_pParentWindow->activateWindow();
    }
    hide();
}

// --- Commands
// ------------------------------------------------------------------------------------------

void Form1::OnFilters() {
    if (m_pFilterForm->isVisible()) {
        m_pFilterForm->hide();
        return;
    }
    const bool review = m_bReviewMode != 0 && m_pExam1->IsOpen();
    m_pFilterForm->SetFilterStrings(review, review ? &m_pExam1->Exam().filters : nullptr);
    m_pFilterForm->move(mapToGlobal(QPoint(520, 82)));
    m_pFilterForm->show();
}

void Form1::OnSaveExamination() {
    if (!m_pExam1->HasSamples()) {
        FormMessage(this, Text(56));
        return;
    }
    QString file = QFileDialog::getSaveFileName(this, Text(67), QDir::currentPath(),
                                                QStringLiteral("scp files (*.scp);;All files (*)"));
    if (file.isEmpty()) {
        return;
    }
    if (!QFileInfo(file).fileName().contains(QLatin1Char('.'))) {
        file += QStringLiteral(".scp");
    }
    if (SaveExamData(file) != 1) {
        FormMessage(this, Text(144));
    }
}

int Form1::SaveExamData(const QString& file) {
    return m_pExam1->SaveScp(file.toStdString(), m_bHasPatient ? &m_currPatient : nullptr,
                             CurrentStringTableLanguage());
}

void Form1::OnPatientData() {
    PatientDataForm dialog(this);
    vexacore::PatientData copy = m_currPatient;
    dialog.SetComponentPos(m_bHasPatient ? 2 : 0, 0xFFFF);
    dialog.SetTextFields(&copy);
    const int timeout = qEnvironmentVariableIntValue("QUORVI_MESSAGE_TIMEOUT_MS");
    if (timeout > 0) {
        QTimer::singleShot(timeout, &dialog, &QDialog::reject);
    }
    if (dialog.exec() != QDialog::Accepted || !m_bHasPatient || m_pPatientBase == nullptr) {
        return;
    }
    m_currPatient = copy;
    m_bUpdatePatientList = true;
    if (!UpdatePatientInStore(*m_pPatientBase, &m_currPatient).Done()) {
        FormMessage(this, Text(358));
    }
}

void Form1::OnExamDescription() {
    if (!m_pExam1->IsOpen() || m_pExamBase == nullptr) {
        FormMessage(this, Text(56));
        return;
    }
    const vexacore::ExamData& exam = m_pExam1->Exam();
    const std::u16string path = ExamFilePath(exam, vexacore::kFileTypeDescription).toStdU16String();
    vexacore::ExamDescription description;
    m_pExamBase->OpenExamDesc(&description, path);
    ExamDescForm dialog(this);
    dialog.SetFormData(&exam, &description, &m_currPatient, &m_pExam1->Scp(), 0xFFFF, nullptr);
    const int timeout = qEnvironmentVariableIntValue("QUORVI_MESSAGE_TIMEOUT_MS");
    if (timeout > 0) {
        QTimer::singleShot(timeout, &dialog, &QDialog::reject);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.m_nTextChanged == 0) {
        return;
    }
    if (m_nCurrPatientID != exam.nPatientID) {
        FormMessage(this, QStringLiteral("Open examination again please. (DB error 7713)"));
        return;
    }
    m_pExamBase->SaveExamDesc(&description, path);
}

void Form1::OnAnalysis() {
    if (!m_bReviewMode || !m_pExam1->HasSamples()) {
        return;
    }
    if (m_pPendingAnalysis) {
        // One analysis at a time: a second request while one runs is refused.
        return;
    }
    const int32_t length = ExamLengthMS();
    const int start = ChooseViewerAnalysisStart(this, length, m_pExam1->Exam().nAnalysisStart,
                                                g_nCurrSigPos, m_nAnalysisStartChoice);
    if (start < 0) {
        return;
    }
    if (start != g_nCurrSigPos) {
        Page(start);
    }
    auto run = std::make_unique<CPendingViewerAnalysis>();
    // The description box of the results window edits the examination's description.
    const vexacore::ExamData& exam = m_pExam1->Exam();
    run->bStored = m_pExamBase != nullptr && exam.nExamID > 0;
    if (run->bStored) {
        run->descriptionPath = ExamFilePath(exam, vexacore::kFileTypeDescription).toStdU16String();
        m_pExamBase->OpenExamDesc(run->pDescription.get(), run->descriptionPath);
    }
    run->pBefore = std::make_unique<vexacore::ExamDescription>(*run->pDescription);
    CAnalysisService& service = Analyses();
    if (!MakeViewerAnalysisInput(this, *m_pExam1, m_bHasPatient ? &m_currPatient : nullptr, start,
                                 m_exam1ScpPath, m_pExamBase, m_pPatientBase,
                                 run->bStored ? run->pDescription.get() : nullptr, &service,
                                 &run->input)) {
        return;
    }
    run->pForm = new DiagnosticForm(this);
    run->pForm->m_showMessage = [this](const QString& text) { FormMessage(this, text); };
    CPendingViewerAnalysis* pRun = run.get();
    m_pPendingAnalysis = std::move(run);
    // The stored analysis (or an input that could not be made) needs no run: shown at once.
    int shown = 0;
    pRun->bPreparing = true;
    const std::shared_ptr<CHesAnalysis> pAnalysis = pRun->pForm->PrepareOpen(pRun->input, &shown);
    pRun->bPreparing = false;
    if (pRun->bCancelled) {
        CancelAnalysis();  // the examination went while the birth date was asked for
        return;
    }
    if (!pAnalysis) {
        ShowAnalysisResults();
        return;
    }
    pRun->nTicket = service.Analyse(pAnalysis, CurrentStringTableLanguage());
    SetAnalysisBusy(true);
}

void Form1::OnAnalysisFinished(quint64 nTicket, std::shared_ptr<CHesAnalysis> pAnalysis) {
    if (!m_pPendingAnalysis || m_pPendingAnalysis->nTicket != nTicket || !pAnalysis) {
        return;  // another window's, or one whose examination has gone
    }
    SetAnalysisBusy(false);
    if (!m_pPendingAnalysis->pForm) {
        m_pPendingAnalysis.reset();
        return;
    }
    m_pPendingAnalysis->pForm->CompleteOpen(*pAnalysis);
    ShowAnalysisResults();
}

void Form1::ShowAnalysisResults() {
    CPendingViewerAnalysis& run = *m_pPendingAnalysis;
    if (run.input.bNewBeats) {
        m_pExam1->MarkAnalysed();
    }
    // The run stays pending while its window is open: the command stays refused.
    run.nTicket = 0;
    if (run.pForm) {
        ExecAnalysisWindow(this, *run.pForm);
    }
    if (m_pPendingAnalysis.get() != &run) {
        return;  // the examination was closed meanwhile
    }
    const std::unique_ptr<CPendingViewerAnalysis> done = std::move(m_pPendingAnalysis);
    delete done->pForm.data();
    const vexacore::ExamData& exam = m_pExam1->Exam();
    if (done->bStored && m_pExamBase != nullptr &&
        std::memcmp(done->pBefore->szDescription, done->pDescription->szDescription,
                    sizeof(done->pDescription->szDescription)) != 0) {
        done->pDescription->nPatientID = exam.nPatientID;
        done->pDescription->nExamID = exam.nExamID;
        m_pExamBase->SaveExamDesc(done->pDescription.get(), done->descriptionPath);
    }
    update();
}

void Form1::CancelAnalysis() {
    if (!m_pPendingAnalysis) {
        return;
    }
    if (m_pPendingAnalysis->bPreparing) {
        // Its window is still in use further up the stack: ended when it returns.
        m_pPendingAnalysis->bCancelled = true;
        return;
    }
    const std::unique_ptr<CPendingViewerAnalysis> run = std::move(m_pPendingAnalysis);
    if (run->pForm) {
        if (run->pForm->isVisible()) {
            run->pForm->reject();
        }
        run->pForm->deleteLater();
    }
    if (run->nTicket != 0) {
        SetAnalysisBusy(false);
    }
}

void Form1::SetAnalysisBusy(bool bBusy) {
    if (QAction* action = Action("analysis"); action != nullptr) {
        action->setEnabled(!bBusy);
    }
    if (m_pStartButton != nullptr) {
        m_pStartButton->setEnabled(!bBusy);
    }
    if (bBusy) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

bool Form1::AnalysisRunning() const {
    return m_pPendingAnalysis && m_pPendingAnalysis->nTicket != 0;
}

PrintSource Form1::MakePrintSource(vexacore::ExamDescription* description) {
    CReviewExamination& exam = *m_pExam1;
    PrintSource source;
    source.exam = &exam.Exam();
    source.patient = m_bHasPatient ? &m_currPatient : nullptr;
    source.scp = &exam.Scp();
    if (exam.IsLong()) {
        source.longRecord = exam.LongRecord();
    } else {
        source.leads = exam.Leads();
    }
    source.beats = exam.AnalysisBeats();
    if (description != nullptr && m_pExamBase != nullptr) {
        const std::u16string path =
            ExamFilePath(exam.Exam(), vexacore::kFileTypeDescription).toStdU16String();
        m_pExamBase->OpenExamDesc(description, path);
        source.description = description;
    }
    ReadRegUserData(&source.hospital);
    source.currentPositionMs = g_nCurrSigPos;
    source.language = CurrentStringTableLanguage();
    return source;
}

void Form1::OnPrintSignal(bool bFromMenu, int configuration) {
    if (!m_bReviewMode) {
        return;
    }
    vexacore::ExamDescription description;
    const PrintSource source = MakePrintSource(&description);
    if (!m_pPrint) {
        m_pPrint = std::make_unique<CPrintCommands>(this, AppSettingsStore());
    }
    m_pPrint->PrintSignalCommand(source, bFromMenu, configuration);
    // A long record's window was moved page by page: the screen is loaded again.
    if (m_pExam1->IsLong()) {
        SetNewSignalBuffer(true);
        m_pScreen->update();
    }
}

void Form1::OnPrintAnalysisReport() {
    if (!m_bReviewMode) {
        return;
    }
    const vexacore::ecg_scp_data& scp = m_pExam1->Scp();
    if (m_pExam1->HasSamples() && (scp.statements.count == 0 || scp.leadMeasurements.count == 0)) {
        FormMessage(this, Text(54));
        return;
    }
    vexacore::ExamDescription description;
    const PrintSource source = MakePrintSource(&description);
    if (!m_pPrint) {
        m_pPrint = std::make_unique<CPrintCommands>(this, AppSettingsStore());
    }
    m_pPrint->PrintAnalysisReportCommand(source);
}

void Form1::OnPdf() {
    if (!m_bReviewMode) {
        return;
    }
    vexacore::ExamDescription description;
    const PrintSource source = MakePrintSource(&description);
    if (!m_pPrint) {
        m_pPrint = std::make_unique<CPrintCommands>(this, AppSettingsStore());
    }
    bool bEmail = false;
    m_pPrint->PdfCommand(source, &bEmail);
    if (m_pExam1->IsLong()) {
        SetNewSignalBuffer(true);
        m_pScreen->update();
    }
}

Form1Bis::Form1Bis(QWidget* parent) : Form1(parent) {
    setObjectName(QStringLiteral("Form1Bis"));
}

void Form1Bis::DrawScreenStrings(ReviewScreenState& state) const {
    static const char* const kNames[12] = {"I",  "II", "III", "aVR", "aVL", "aVF",
                                           "V1", "V2", "V3",  "V4",  "V5",  "V6"};
    state.leadNames.clear();
    if (!m_pExam1->IsOpen()) {
        return;
    }
    for (const int position : DisplaySelection(ChannelCount(), GroupIndex())) {
        state.leadNames << QString::fromLatin1(kNames[position]);
    }
    const vexacore::ExamData& exam = m_pExam1->Exam();
    state.positionText = CreateSignalPosStr(g_nCurrSigPos, exam);
    state.spikes = &m_pExam1->SpikeTimes();
    if (m_nComparison && m_pExam2->IsOpen()) {
        state.dateText = CreateTimeStr(g_nCurrSigPos, exam);
        state.dateText2 = CreateTimeStr(g_nCurrSigPos, m_pExam2->Exam());
        state.positionText2 = CreateSignalPosStr(g_nCurrSigPos, m_pExam2->Exam());
    }
}

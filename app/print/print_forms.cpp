/*
 * Builds the dialogs in which the user sets up printing and PDF export, and looks up their labels
 * in the language tables. The two that edit print parameters work on their own copy of the record:
 * the constructor fills the controls from it, signals keep controls and record in step, and the
 * caller reads the result after exec() returns. Settings reach the store when a closing button
 * other than Cancel is pressed, except the PDF folder, which is stored the moment it is picked.
 * Connections are made after the controls are first filled, so that filling them triggers no
 * handler. Where handlers set controls themselves, the m_bSetting flag keeps them from calling
 * each other in circles.
 */
#include "print/print_forms.h"

#include <algorithm>
#include <optional>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "render/screen_layout.h"
#include "shell/string_table.h"
#include "vexacore/settings.h"

// Scans table 0 for an exact, case-sensitive match and uses the position found to fetch the text
// to show; the first match wins. An unknown phrase, or one whose entry is empty, comes back in
// English, so a label is not blank for want of a translation. Changing a phrase at the call alone
// silently loses its translation.
QString PrintText(const char* english) {
    const QString wanted = QString::fromUtf8(english);
    for (int n = 0; n < kStringTableSize; ++n) {
        if (TextIn(0, n) == wanted) {
            const QString text = Text(n);
            return text.isEmpty() ? wanted : text;
        }
    }
    return wanted;
}

// --- PrintedGrid ------------------------------------------------------------------------------

PrintedGrid::PrintedGrid(int thickness, QWidget* parent)
    : QDialog(parent), m_nThickness(thickness) {
    setWindowTitle(PrintText("Grid thickness"));
    // A layout constructed on the dialog becomes its top layout. Here and in the other dialogs the
    // widgets are children of the dialog or of one of its group boxes, so Qt deletes them with it
    // and the raw member pointers need no delete.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(PrintText("Grid thickness"), this));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(PrintText("Thin"), this));
    m_pSlider = new QSlider(Qt::Horizontal, this);
    m_pSlider->setRange(0, 20);
    // Integer division maps the thickness to 21 positions in steps of 5. A thickness of 37 gives
    // position 7, and Ok without moving the slider then returns 35; 130 would give 26, is clamped
    // to 20 and comes back as 100.
    m_pSlider->setValue(std::clamp(thickness / 5, 0, 20));
    m_pSlider->setTickPosition(QSlider::TicksBelow);
    row->addWidget(m_pSlider);
    row->addWidget(new QLabel(PrintText("Thick"), this));
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(PrintText("Ok"), this);
    auto* cancel = new QPushButton(PrintText("Cancel"), this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // The member is written on Ok only, so after Cancel Thickness() still gives the exact value
    // passed in, not one rounded to a step of 5.
    connect(ok, &QPushButton::clicked, this, [this] {
        m_nThickness = m_pSlider->value() * 5;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// --- PrintConfigure ---------------------------------------------------------------------------

namespace {

// The order is that of manualSet in the print record: box i, name i and flag i belong together, so
// reordering the names would attach stored choices to other leads.
const char* const kLeadNames[12] = {"I",  "II", "III", "aVR", "aVL", "aVF",
                                    "V1", "V2", "V3",  "V4",  "V5",  "V6"};

// The orientation preview: a landscape and a portrait frame, the chosen one in steel blue.
class COrientationPreview : public QWidget {
  public:
    // The fixed size leaves room for both frames and the 3 pixel pen: the portrait frame ends at x
    // 209 and y 92, inside 220 by 96.
    explicit COrientationPreview(QWidget* parent) : QWidget(parent) { setFixedSize(220, 96); }
    void SetLandscape(bool bLandscape) {
        m_bLandscape = bLandscape;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPen thin(QColor(128, 128, 128), 1);
        const QPen chosen(QColor(70, 130, 180), 3);
        painter.setPen(m_bLandscape ? chosen : thin);
        painter.drawRect(4, 4, 99, 59);
        painter.setPen(m_bLandscape ? thin : chosen);
        painter.drawRect(144, 4, 65, 88);
    }

  private:
    bool m_bLandscape = true;
};

}  // namespace

// Any configuration number other than 2 is taken as 1, so reading and writing always address one
// of the two stored sets. The params given are copied, and the caller's record stays untouched.
PrintConfigure::PrintConfigure(vexacore::CSettingsStore& store, int configuration,
                               const PrintSignalParams& params, bool bSaveOnly, QWidget* parent)
    : QDialog(parent),
      m_store(store),
      m_nConfiguration(configuration == 2 ? 2 : 1),
      m_params(params),
      m_bSaveOnly(bSaveOnly) {
    setWindowTitle(m_nConfiguration == 1 ? PrintText("Printing configuration")
                                         : PrintText("Second printing configuration"));
    auto* layout = new QVBoxLayout(this);
    auto* heading =
        new QLabel(m_nConfiguration == 1 ? PrintText("Main printing configuration")
                                         : PrintText("Second printing configuration") + " - " +
                                               PrintText("Printing for patient"),
                   this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(PrintText("Time scale:"), this), 0, 0);
    m_pSpeed = new QComboBox(this);
    // Items go in table order because the handlers below turn the box index straight back into an
    // entry of the matching values table. Texts and values must therefore keep the same order and
    // length.
    for (const char* text : kTimeScaleTexts) {
        m_pSpeed->addItem(QString::fromUtf8(text));
    }
    top->addWidget(m_pSpeed, 0, 1);
    top->addWidget(new QLabel(PrintText("Amplitude:"), this), 1, 0);
    m_pAmplitude = new QComboBox(this);
    for (const char* text : kAmplitudeTexts) {
        m_pAmplitude->addItem(QString::fromUtf8(text));
    }
    top->addWidget(m_pAmplitude, 1, 1);
    m_pPreview = new COrientationPreview(this);
    top->addWidget(m_pPreview, 0, 2, 3, 1);
    layout->addLayout(top);

    auto* canals = new QGroupBox(PrintText("Canals per page:"), this);
    auto* canalsLayout = new QGridLayout(canals);
    m_pAutomatic = new QRadioButton(PrintText("Automatic"), canals);
    m_pManual = new QRadioButton(PrintText("Manual"), canals);
    m_pChannels = new QComboBox(canals);
    for (int count : kCanalNumberValues) {
        m_pChannels->addItem(QString::number(count));
    }
    canalsLayout->addWidget(m_pAutomatic, 0, 0);
    canalsLayout->addWidget(m_pChannels, 0, 1);
    m_pOneColumn = new QRadioButton(PrintText("1 column"), canals);
    m_pTwoColumns = new QRadioButton(PrintText("2 columns"), canals);
    // All four radio buttons in this box have the same parent, and Qt would let only one of them
    // be checked at a time. Separate button groups make the column pair and the Automatic/Manual
    // pair independent.
    auto* columns = new QButtonGroup(this);
    columns->addButton(m_pOneColumn);
    columns->addButton(m_pTwoColumns);
    canalsLayout->addWidget(m_pOneColumn, 0, 2);
    canalsLayout->addWidget(m_pTwoColumns, 0, 3);
    m_pRhythm = new QCheckBox(PrintText("Print channel II at the bottom"), canals);
    canalsLayout->addWidget(m_pRhythm, 1, 2, 1, 4);
    canalsLayout->addWidget(m_pManual, 2, 0);
    auto* leadRow = new QHBoxLayout;
    for (int i = 0; i < 12; ++i) {
        m_pLeads[i] = new QCheckBox(QString::fromLatin1(kLeadNames[i]), canals);
        leadRow->addWidget(m_pLeads[i]);
    }
    canalsLayout->addLayout(leadRow, 3, 0, 1, 6);
    auto* modes = new QButtonGroup(this);
    modes->addButton(m_pAutomatic);
    modes->addButton(m_pManual);
    layout->addWidget(canals);

    auto* lower = new QHBoxLayout;
    auto* orientation = new QGroupBox(PrintText("Orientation:"), this);
    auto* orientationLayout = new QVBoxLayout(orientation);
    m_pLandscape = new QRadioButton(PrintText("Landscape"), orientation);
    m_pPortrait = new QRadioButton(PrintText("Portrait"), orientation);
    orientationLayout->addWidget(m_pLandscape);
    orientationLayout->addWidget(m_pPortrait);
    lower->addWidget(orientation);

    auto* scope = new QGroupBox(PrintText("Scope:"), this);
    auto* scopeLayout = new QGridLayout(scope);
    m_pOnePage = new QRadioButton(PrintText("One page"), scope);
    m_pMorePages = new QRadioButton(PrintText("More number of pages:"), scope);
    m_pPages = new QLineEdit(scope);
    // The validator limits typing to 0 to 999 but does not apply to setText. It lets 0 through,
    // which UpdateStates then refuses.
    m_pPages->setValidator(new QIntValidator(0, 999, m_pPages));
    m_pPages->setMaximumWidth(60);
    scopeLayout->addWidget(m_pOnePage, 0, 0);
    scopeLayout->addWidget(m_pMorePages, 1, 0);
    scopeLayout->addWidget(m_pPages, 1, 1);
    lower->addWidget(scope);

    auto* begin = new QGroupBox(PrintText("Begin at:"), this);
    auto* beginLayout = new QVBoxLayout(begin);
    m_pCurrent = new QRadioButton(PrintText("Current review position"), begin);
    m_pBeginning = new QRadioButton(PrintText("Beginning of the examination"), begin);
    m_pTime = new QRadioButton(PrintText("Time"), begin);
    m_pTime->setEnabled(false);  // the time choice is never offered
    beginLayout->addWidget(m_pCurrent);
    beginLayout->addWidget(m_pBeginning);
    beginLayout->addWidget(m_pTime);
    lower->addWidget(begin);
    layout->addLayout(lower);

    auto* analysis = new QGroupBox(PrintText("Analysis"), this);
    auto* analysisLayout = new QVBoxLayout(analysis);
    m_pReport = new QCheckBox(PrintText("Print analysis report"), analysis);
    m_pInterpretation = new QCheckBox(PrintText("Print interpretation"), analysis);
    m_pAnalysisLine = new QCheckBox(PrintText("Print analysis parameters with signal"), analysis);
    analysisLayout->addWidget(m_pReport);
    analysisLayout->addWidget(m_pInterpretation);
    analysisLayout->addWidget(m_pAnalysisLine);
    layout->addWidget(analysis);

    auto* buttons = new QHBoxLayout;
    m_pGrid = new QPushButton(PrintText("Grid"), this);
    m_pSave = new QPushButton(PrintText("Save"), this);
    m_pSaveAndPrint = new QPushButton(PrintText("Save and Print"), this);
    // A second button with the same caption stands in for the real one when Manual is chosen
    // without any lead. UpdateStates shows one of the two, so the user sees a single button that
    // either saves or explains what is needed.
    m_pNoLead = new QPushButton(PrintText("Save and Print"), this);
    m_pCancel = new QPushButton(PrintText("Cancel"), this);
    buttons->addWidget(m_pGrid);
    buttons->addStretch();
    buttons->addWidget(m_pSave);
    buttons->addWidget(m_pSaveAndPrint);
    buttons->addWidget(m_pNoLead);
    buttons->addWidget(m_pCancel);
    layout->addLayout(buttons);

    // The start choice and the channel group come from the record given.
    (m_params.startTime == 0 ? m_pBeginning : m_pCurrent)->setChecked(true);
    // Done before the connections below, so none of the handlers runs on half-filled controls.
    SetControlsFromParams();

    // Shared by most controls. While m_bSetting is on, the change comes from the code and not from
    // the user, and is ignored.
    auto changed = [this] {
        if (!m_bSetting) {
            UpdateStates();
        }
    };
    // The index is -1 when a box has no selection, and the check keeps that from indexing the
    // table. These handlers also run while controls are being filled, but then only write back the
    // value that was just matched.
    connect(m_pSpeed, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0) {
            m_params.speed = kTimeScaleValues[i];
        }
    });
    connect(m_pAmplitude, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0) {
            m_params.amplitude = kAmplitudeValues[i];
        }
    });
    // The count has to be in the record before changed() runs, because UpdateStates reads
    // channelCount from there to decide whether two columns are possible.
    connect(m_pChannels, &QComboBox::currentIndexChanged, this, [this, changed](int i) {
        if (i >= 0) {
            m_params.channelCount = kCanalNumberValues[i];
        }
        changed();
    });
    // The user's column choice first, so that the states follow it.
    connect(m_pTwoColumns, &QRadioButton::toggled, this, [this](bool on) {
        // Only a click on the visible button counts as a choice. UpdateStates also switches this
        // pair, and recording that would overwrite the choice it is meant to bring back.
        if (!m_bSetting && m_pTwoColumns->isVisible()) {
            m_nStoredColumns = on ? 1 : 0;
        }
    });
    // Switching a pair fires toggled on both buttons, so UpdateStates runs more than once per
    // click; it derives its results from the current controls and can be repeated freely. The
    // "Begin at" buttons are left out because nothing depends on them until TakeTimeScope reads
    // them.
    for (QRadioButton* b : {m_pAutomatic, m_pManual, m_pLandscape, m_pPortrait, m_pOnePage,
                            m_pMorePages, m_pOneColumn, m_pTwoColumns}) {
        connect(b, &QRadioButton::toggled, this, changed);
    }
    for (QCheckBox* box : m_pLeads) {
        connect(box, &QCheckBox::toggled, this, changed);
    }
    connect(m_pReport, &QCheckBox::toggled, this, [this, changed](bool on) {
        if (!on) {
            m_pInterpretation->setChecked(false);
        }
        changed();
    });
    // Runs after the general handler connected above. With an empty field, that one has just
    // disabled the save buttons; the "2" set here fires textChanged, and the next UpdateStates
    // enables them again. A field already holding 5 keeps it.
    connect(m_pMorePages, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !m_bSetting) {
            // The typed number when it is 1 to 999, otherwise 2.
            bool bOk = false;
            const int n = m_pPages->text().toInt(&bOk);
            if (!bOk || n < 1 || n > 999) {
                m_pPages->setText(QStringLiteral("2"));
            }
        }
    });
    connect(m_pPages, &QLineEdit::textChanged, this, changed);
    // The new thickness goes into the record only. It reaches the store with the Save buttons, and
    // Cancel in the outer dialog drops it.
    connect(m_pGrid, &QPushButton::clicked, this, [this] {
        PrintedGrid grid(m_params.gridThickness, this);
        if (grid.exec() == QDialog::Accepted) {
            m_params.gridThickness = grid.Thickness();
        }
    });
    connect(m_pSave, &QPushButton::clicked, this, &PrintConfigure::OnSave);
    connect(m_pSaveAndPrint, &QPushButton::clicked, this, &PrintConfigure::OnSaveAndPrint);
    // Stores nothing and leaves the dialog open, so the user can tick a lead and go on.
    connect(m_pNoLead, &QPushButton::clicked, this, [this] {
        QMessageBox::warning(this, windowTitle(), PrintText("Choose at least one canal."));
    });
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateStates();
}

// With bOnlyRead the controls keep their earlier state. A later UpdateStates would copy them over
// the values just read, so Params() has to be taken before that.
int PrintConfigure::ReadAndSetPrintParams(bool bOnlyRead) {
    const int found = ReadPrintParams(m_store, &m_params, m_nConfiguration);
    if (bOnlyRead) {
        return found;
    }
    SetControlsFromParams();
    return found;
}

// Writes the record as it stands, so UpdateStates and TakeTimeScope have to run first. The leading
// :: is required, because this method hides the free function of the same name.
void PrintConfigure::SavePrintParams() {
    ::SavePrintParams(m_store, m_params, m_nConfiguration);
}

// The flag stays on until the last control is set. Without it, checking Automatic would already
// run UpdateStates, which would copy the lead boxes, not yet filled, over manualSet and lose the
// stored leads.
void PrintConfigure::SetControlsFromParams() {
    m_bSetting = true;
    // Boxes are matched by value, not by a stored index. The bounds 6, 5 and 4 are written out in
    // these loops and have to follow if the tables change length.
    for (int i = 0; i < 6; ++i) {
        if (kTimeScaleValues[i] == m_params.speed) {
            m_pSpeed->setCurrentIndex(i);
        }
    }
    for (int i = 0; i < 5; ++i) {
        if (kAmplitudeValues[i] == m_params.amplitude) {
            m_pAmplitude->setCurrentIndex(i);
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (kCanalNumberValues[i] == m_params.channelCount) {
            m_pChannels->setCurrentIndex(i);
        }
    }
    (m_params.autoChannels != 0 ? m_pAutomatic : m_pManual)->setChecked(true);
    for (int i = 0; i < 12; ++i) {
        m_pLeads[i]->setChecked(m_params.manualSet[i] != 0);
    }
    // Must be set before the UpdateStates call at the end, which takes twoColumns from this member
    // and not from the record.
    m_nStoredColumns = m_params.twoColumns;
    (m_params.twoColumns != 0 ? m_pTwoColumns : m_pOneColumn)->setChecked(true);
    m_pRhythm->setChecked(m_params.rhythmStrip != 0);
    (m_params.landscape != 0 ? m_pLandscape : m_pPortrait)->setChecked(true);
    // Four pages select "More number of pages" with "4" in the field; 1 or less selects "One page"
    // and leaves the field's text alone.
    if (m_params.pages > 1) {
        m_pMorePages->setChecked(true);
        m_pPages->setText(QString::number(m_params.pages));
    } else {
        m_pOnePage->setChecked(true);
    }
    (m_params.startTime == 0 ? m_pBeginning : m_pCurrent)->setChecked(true);
    m_pReport->setChecked(m_params.printReport != 0);
    m_pInterpretation->setChecked(m_params.printInterpretation != 0);
    m_pAnalysisLine->setChecked(m_params.anaWithSignal != 0);
    m_bSetting = false;
    UpdateStates();
}

bool PrintConfigure::AnyLeadFlagged() const {
    for (QCheckBox* box : m_pLeads) {
        if (box->isChecked()) {
            return true;
        }
    }
    return false;
}

// Brings both sides in step: copies most controls into the record, then enables, hides or corrects
// controls that depend on others. Speed, amplitude, channel count and grid thickness have handlers
// of their own, and start and page count wait for TakeTimeScope. It leaves m_bSetting off whatever
// it was on entry, so calling it in the middle of another guarded fill would lift the guard too
// early.
void PrintConfigure::UpdateStates() {
    m_bSetting = true;
    const bool bAuto = m_pAutomatic->isChecked();
    const bool bLandscape = m_pLandscape->isChecked();
    m_params.autoChannels = bAuto ? 1 : 0;
    m_params.landscape = bLandscape ? 1 : 0;
    m_pChannels->setEnabled(bAuto);
    // In automatic mode the lead boxes are greyed but keep their ticks, and these still go into
    // manualSet. Returning to Manual therefore shows the same selection.
    for (int i = 0; i < 12; ++i) {
        m_pLeads[i]->setEnabled(!bAuto);
        m_params.manualSet[i] = m_pLeads[i]->isChecked() ? 1 : 0;
    }
    // Two columns only with automatic channels, 12 channels and landscape; the stored choice
    // comes back when they apply again.
    const bool bColumns = bAuto && m_params.channelCount == 12 && bLandscape;
    m_pOneColumn->setVisible(bColumns);
    m_pTwoColumns->setVisible(bColumns);
    if (bColumns) {
        (m_nStoredColumns != 0 ? m_pTwoColumns : m_pOneColumn)->setChecked(true);
        m_params.twoColumns = m_nStoredColumns;
    } else {
        // Saving in this state stores 0; the remembered choice lives only as long as the dialog.
        m_params.twoColumns = 0;
    }
    // Read after the column buttons were set above, so it sees the restored choice. With one
    // column the rhythm box is visible but greyed. It is unticked whenever two columns do not
    // apply and is not ticked again when they return.
    const bool bStrip = bColumns && m_pTwoColumns->isChecked();
    m_pRhythm->setVisible(bColumns);
    m_pRhythm->setEnabled(bStrip);
    if (!bStrip) {
        m_pRhythm->setChecked(false);
    }
    m_params.rhythmStrip = m_pRhythm->isChecked() ? 1 : 0;
    // The interpretation goes with the report only (as the stored values are read).
    m_pInterpretation->setEnabled(m_pReport->isChecked());
    if (!m_pReport->isChecked()) {
        m_pInterpretation->setChecked(false);
    }
    m_params.printReport = m_pReport->isChecked() ? 1 : 0;
    m_params.printInterpretation = m_pInterpretation->isChecked() ? 1 : 0;
    m_params.anaWithSignal = m_pAnalysisLine->isChecked() ? 1 : 0;
    // The header holds a plain QWidget pointer because the preview class is local to this source;
    // the constructor puts no other type there, which makes the cast valid.
    static_cast<COrientationPreview*>(m_pPreview)->SetLandscape(bLandscape);

    // More pages wants a number above 0.
    bool bPagesOk = true;
    // "12" passes; "0" fails and is cleared at once, and the save buttons stay disabled until a
    // number above 0 is typed. The textChanged signal from clear() is ignored because m_bSetting
    // is on.
    m_pPages->setEnabled(m_pMorePages->isChecked());
    if (m_pMorePages->isChecked()) {
        bool bOk = false;
        const int n = m_pPages->text().toInt(&bOk);
        bPagesOk = bOk && n > 0;
        if (!bPagesOk && !m_pPages->text().isEmpty()) {
            m_pPages->clear();
        }
    }
    // Ticks count only in manual mode; automatic printing needs none.
    const bool bNoLead = !bAuto && !AnyLeadFlagged();
    m_pSave->setEnabled(bPagesOk);
    m_pSaveAndPrint->setEnabled(bPagesOk);
    m_pNoLead->setEnabled(bPagesOk);
    m_pSaveAndPrint->setVisible(!m_bSaveOnly && !bNoLead);
    m_pNoLead->setVisible(!m_bSaveOnly && bNoLead);
    m_bSetting = false;
}

// Start time is reduced to two values: -1 for the current review position and 0 for the beginning.
// An unreadable page number would give 0, but UpdateStates has disabled the save buttons in that
// case.
void PrintConfigure::TakeTimeScope() {
    m_params.startTime = m_pCurrent->isChecked() ? -1 : 0;
    if (m_pOnePage->isChecked()) {
        m_params.pages = 1;
    } else {
        bool bOk = false;
        const int n = m_pPages->text().toInt(&bOk);
        m_params.pages = bOk ? n : 0;
    }
}

void PrintConfigure::OnSave() {
    // Needed although most changes have already called it: the rhythm, interpretation and analysis
    // line boxes have no handler that copies their ticks, so this call is what brings them into
    // the record. The store is written last, once the record is complete.
    UpdateStates();
    TakeTimeScope();
    SavePrintParams();
    done(kSaved);
}

void PrintConfigure::OnSaveAndPrint() {
    UpdateStates();
    TakeTimeScope();
    SavePrintParams();
    // This code equals QDialog::Accepted, while plain Save closes with 2. A caller that tests
    // exec() for Accepted therefore sees only the wish to print.
    done(kSaveAndPrint);
}

// --- PdfInfoForm ------------------------------------------------------------------------------

PdfInfoForm::PdfInfoForm(vexacore::CSettingsStore& store, const PrintSignalParams& params,
                         bool bAnalysis, QWidget* parent)
    : QDialog(parent), m_store(store), m_params(params) {
    setWindowTitle(QStringLiteral("Export PDF"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(PrintText("PDF file will be created with the following settings:"), this));
    m_pSignal = new QCheckBox(PrintText("Print signal"), this);
    m_pSignal->setChecked(true);
    layout->addWidget(m_pSignal);
    // PrintText matches this phrase letter for letter, so its spelling has to stay the same as in
    // the language table.
    QString reportText = PrintText("Print analisis and interpretation result");
    if (!bAnalysis) {
        reportText += QStringLiteral("   ") + PrintText("No analisis and interpretation data.");
    }
    m_pReport = new QCheckBox(reportText, this);
    // The box starts ticked only if an analysis exists and the record asks for the report; without
    // an analysis it is also locked, so PrintReport() stays false.
    m_pReport->setChecked(bAnalysis && params.printReport != 0);
    m_pReport->setEnabled(bAnalysis);
    layout->addWidget(m_pReport);

    auto* grid = new QGroupBox(this);
    auto* gridLayout = new QVBoxLayout(grid);
    const QString print = PrintText("Print millimetre grid");
    m_pGridMode[0] = new QRadioButton(PrintText("Without millimetre grid"), grid);
    m_pGridMode[1] = new QRadioButton(print + " - " + PrintText("coloured"), grid);
    m_pGridMode[2] = new QRadioButton(print + " - " + PrintText("black and white"), grid);
    for (QRadioButton* b : m_pGridMode) {
        gridLayout->addWidget(b);
    }
    // The stored mode is used as an array index, so it is forced into 0 to 2 first: 5 selects
    // black and white, -1 selects no grid.
    m_pGridMode[std::clamp(params.pdfGrid, 0, 2)]->setChecked(true);
    auto* kind = new QHBoxLayout;
    m_pLines = new QRadioButton(PrintText("Lines"), grid);
    m_pPoints = new QRadioButton(PrintText("Points"), grid);
    // Lines and Points share a parent with the three grid modes; without their own group, picking
    // Lines would uncheck the grid mode. Lines starts checked only when the record asks for lines
    // and also has a grid.
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(m_pLines);
    kinds->addButton(m_pPoints);
    (params.pdfGridLines == 1 && params.pdfGrid != 0 ? m_pLines : m_pPoints)->setChecked(true);
    kind->addWidget(m_pLines);
    kind->addWidget(m_pPoints);
    gridLayout->addLayout(kind);
    layout->addWidget(grid);

    auto* buttons = new QHBoxLayout;
    m_pSaveButton = new QPushButton(PrintText("Save to desktop/folder"), this);
    m_pEmailButton = new QPushButton(PrintText("Send by e-mail"), this);
    auto* cancel = new QPushButton(PrintText("Cancel"), this);
    buttons->addWidget(m_pSaveButton);
    buttons->addWidget(m_pEmailButton);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    for (QCheckBox* box : {m_pSignal, m_pReport}) {
        connect(box, &QCheckBox::toggled, this, &PdfInfoForm::UpdateStates);
    }
    for (QRadioButton* b : m_pGridMode) {
        connect(b, &QRadioButton::toggled, this, &PdfInfoForm::UpdateStates);
    }
    connect(m_pSaveButton, &QPushButton::clicked, this, [this] { Finish(kSaveToFolder); });
    connect(m_pEmailButton, &QPushButton::clicked, this, [this] { Finish(kSendByEmail); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The starting ticks were set before the connections existed, so the dependent controls are
    // brought in line here once.
    UpdateStates();
}

// Grid modes matter only with the signal, and Lines or Points only with a grid. Both finishing
// buttons are disabled when neither signal nor report is chosen, so an empty PDF cannot be asked
// for.
void PdfInfoForm::UpdateStates() {
    const bool bSignal = m_pSignal->isChecked();
    for (QRadioButton* b : m_pGridMode) {
        b->setEnabled(bSignal);
    }
    const bool bGrid = bSignal && !m_pGridMode[0]->isChecked();
    m_pLines->setEnabled(bGrid);
    m_pPoints->setEnabled(bGrid);
    const bool bAny = bSignal || m_pReport->isChecked();
    m_pSaveButton->setEnabled(bAny);
    m_pEmailButton->setEnabled(bAny);
}

bool PdfInfoForm::PrintSignal() const {
    return m_pSignal->isChecked();
}
bool PdfInfoForm::PrintReport() const {
    return m_pReport->isChecked();
}

// Works on a copy, so it can be called repeatedly and m_params keeps the values given. Greyed
// choices are included as they stand. Whether the signal is wanted is not part of the record; the
// caller has to ask PrintSignal() as well.
PrintSignalParams PdfInfoForm::Params() const {
    PrintSignalParams p = m_params;
    for (int mode = 0; mode < 3; ++mode) {
        if (m_pGridMode[mode]->isChecked()) {
            p.pdfGrid = mode;
        }
    }
    p.pdfGridLines = m_pLines->isChecked() ? 1 : 0;
    p.printReport = PrintReport() ? 1 : 0;
    return p;
}

// Shared by the folder and e-mail buttons. The action is set before accept() so that Chosen() is
// right when exec() returns; Cancel does not come through here, so it leaves kCancel and stores no
// grid settings.
void PdfInfoForm::Finish(Action action) {
    m_action = action;
    SavePdfGridSettings(m_store, Params());
    accept();
}

// --- PdfFileName ------------------------------------------------------------------------------

PdfFileName::PdfFileName(vexacore::CSettingsStore& store, const QString& defaultName,
                         QWidget* parent)
    : QDialog(parent), m_store(store) {
    setWindowTitle(QStringLiteral("Export PDF"));
    // A value that is stored but empty is treated like a missing one and also leads to the
    // desktop.
    const std::optional<std::u16string> stored = store.ReadValue(u"Settings", u"pdf_folder");
    m_szFolder = stored && !stored->empty()
                     ? QString::fromStdU16String(*stored)
                     : QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(PrintText("File name"), this), 0, 0);
    m_pName = new QLineEdit(defaultName, this);
    m_pName->setMinimumWidth(320);
    layout->addWidget(m_pName, 0, 1, 1, 2);
    m_pOpen = new QCheckBox(PrintText("Open"), this);
    m_pOpen->setChecked(true);
    layout->addWidget(m_pOpen, 1, 1);
    layout->addWidget(new QLabel(PrintText("Destination folder:"), this), 2, 0);
    m_pFolder = new QLabel(m_szFolder, this);
    layout->addWidget(m_pFolder, 2, 1);
    auto* browse = new QPushButton(PrintText("Browse"), this);
    layout->addWidget(browse, 2, 2);
    auto* ok = new QPushButton(PrintText("Ok"), this);
    auto* cancel = new QPushButton(PrintText("Cancel"), this);
    layout->addWidget(ok, 3, 1);
    layout->addWidget(cancel, 3, 2);
    connect(browse, &QPushButton::clicked, this, [this] {
        // The chooser opens at the folder now shown and returns an empty text when the user
        // cancels, in which case folder and setting stay as they are.
        const QString folder = QFileDialog::getExistingDirectory(
            this, PrintText("Select the directory that you want to use as the default."),
            m_szFolder);
        if (!folder.isEmpty()) {
            ChooseFolder(folder);
        }
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The text exactly as typed; it is neither joined with the folder nor given an extension here.
QString PdfFileName::FileName() const {
    return m_pName->text();
}
bool PdfFileName::OpenAfterwards() const {
    return m_pOpen->isChecked();
}

// The setting is written at once, not on Ok, so a folder picked here stays the default even if the
// dialog is then cancelled. cleanPath removes redundant parts first: "/data/a/../pdf/" is shown
// and stored as "/data/pdf".
void PdfFileName::ChooseFolder(const QString& folder) {
    m_szFolder = QDir::cleanPath(folder);
    m_pFolder->setText(m_szFolder);
    m_store.WriteValue(u"Settings", u"pdf_folder", m_szFolder.toStdU16String());
}

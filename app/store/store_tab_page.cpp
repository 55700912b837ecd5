/*
 * Builds the widgets of one store tab and keeps their texts, column widths and selections up to
 * date. The constructor creates two list models with their views, lays everything out, and ends
 * with SetTexts, which needs every widget to exist. SetTexts, SetListFont and each reset of the
 * patient model lead to FitColumns, which shares the cached row widths and their valid flag with
 * them. Typing in a quick-find field only emits QuickFindChanged with the slot number; a listener
 * then reads the texts through SearchTexts.
 */
#include "store/store_tab_page.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include "shell/field_text.h"
#include "shell/string_table.h"

namespace {

// The widest of one column's texts in the list's font. Shaping every text of a list of many
// thousand patients costs more than filling the list: each width is first summed from the
// advances of its characters (measured once per character), and only the texts with the widest
// sums are measured whole, so that kerning within them is counted. Texts with characters beyond
// the basic plane are always measured whole.
int WidestText(const QFont& font, const std::vector<CPatientRow>& rows, std::size_t nColumn) {
    // Kerning can make the true width differ from the sum, so the text with the largest sum need
    // not be the widest one. Measuring the 16 largest sums covers close rivals at a small fixed
    // cost.
    constexpr std::size_t kMeasuredWhole = 16;
    const QFontMetrics metrics(font);
    // Advances unrounded, so that a sum rounds as the width of the whole text does.
    const QFontMetricsF exact(font);
    // Latin characters use the array without hashing; others go to the map. The mark for "not
    // measured" is -1 because 0 is a possible advance, for instance of a combining character.
    std::array<qreal, 256> latin{};  // advances of U+0000-U+00FF, -1 until measured
    latin.fill(-1);
    std::unordered_map<char16_t, qreal> others;
    const auto advance = [&](QChar c) {
        // try_emplace inserts -1 only when the character is new, so one lookup serves both the
        // first and the later calls. The reference lets the measured advance be stored in place.
        qreal& slot = c.unicode() < latin.size()
                          ? latin[c.unicode()]
                          : others.try_emplace(c.unicode(), -1).first->second;
        if (slot < 0) {
            slot = exact.horizontalAdvance(c);
        }
        return slot;
    };
    // Keeps the row index beside the sum, so that the text can be found again after sorting.
    std::vector<std::pair<int, std::size_t>> sums;  // summed width, row
    sums.reserve(rows.size());
    int nWidest = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QString& text = rows[i].aszText[nColumn];
        qreal sum = 0;
        bool bWhole = false;
        for (const QChar c : text) {
            // Half of a surrogate pair has no advance of its own, so summing stops and the text is
            // measured whole below. Such a text does not enter sums.
            if (c.isSurrogate()) {
                bWhole = true;
                break;
            }
            sum += advance(c);
        }
        if (bWhole) {
            nWidest = std::max(nWidest, metrics.horizontalAdvance(text));
        } else {
            const int nSum = qRound(sum);
            // The sum counts as a candidate too, so the result is at least the largest sum even if
            // kerning makes the whole text narrower.
            nWidest = std::max(nWidest, nSum);
            sums.emplace_back(nSum, i);
        }
    }
    // With fewer than 16 sums the sort must not reach past the end: 5 rows give nWhole 5, and no
    // rows give 0.
    const std::size_t nWhole = std::min(kMeasuredWhole, sums.size());
    // Only the front nWhole places need their order. For 20000 rows the 16 largest sums move to
    // the front and the rest stays unsorted, which is cheaper than a full sort.
    std::partial_sort(sums.begin(), sums.begin() + static_cast<std::ptrdiff_t>(nWhole), sums.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < nWhole; ++i) {
        nWidest =
            std::max(nWidest, metrics.horizontalAdvance(rows[sums[i].second].aszText[nColumn]));
    }
    return nWidest;
}

// Creates a read-only list that selects whole rows, one at a time. Row heights are fixed, so they
// follow the font only when SetListFont sets them, and the last column is not stretched, so that
// the widths from FitColumns stay as set.
QTableView* MakeList(QWidget* parent, QAbstractItemModel* pModel) {
    auto* pView = new QTableView(parent);
    pView->setModel(pModel);
    pView->setSelectionBehavior(QAbstractItemView::SelectRows);
    pView->setSelectionMode(QAbstractItemView::SingleSelection);
    pView->setShowGrid(true);
    pView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pView->setWordWrap(false);
    pView->verticalHeader()->hide();
    pView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    pView->horizontalHeader()->setHighlightSections(false);
    pView->horizontalHeader()->setStretchLastSection(false);
    pView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return pView;
}

// Creates a field that only displays a value. Without focus it is also skipped by the Tab key.
QLineEdit* MakeField(QWidget* parent) {
    auto* pField = new QLineEdit(parent);
    pField->setReadOnly(true);
    pField->setFocusPolicy(Qt::NoFocus);
    return pField;
}
}  // namespace

// The widgets and models are children of this page, so Qt deletes them with it. The member
// pointers have no initial value in the class, so nothing may use them before they are set here.
CStoreTabPage::CStoreTabPage(int nSlot, QWidget* parent) : QWidget(parent), m_nSlot(nSlot) {
    m_pPatientModel = new CPatientListModel(this);
    m_pExamModel = new CExamListModel(this);
    m_pPatientList = MakeList(this, m_pPatientModel);
    m_pExamList = MakeList(this, m_pExamModel);

    // Chosen patient.
    m_pPatientGroup = new QGroupBox(this);
    m_pNumberField = MakeField(this);
    m_pFirstNameField = MakeField(this);
    m_pSurnameField = MakeField(this);
    m_pBornField = MakeField(this);
    m_pHeightField = MakeField(this);
    m_pWeightField = MakeField(this);
    m_pStreetField = MakeField(this);
    m_pCityField = MakeField(this);
    m_pMaleField = new QRadioButton(this);
    m_pFemaleField = new QRadioButton(this);
    for (QRadioButton* pButton : {m_pMaleField, m_pFemaleField}) {
        // An auto-exclusive radio button cannot be unchecked by itself. Switching that off lets
        // ShowPatientFields leave both buttons unchecked for no patient or for a sex value other
        // than 1 and 2.
        pButton->setAutoExclusive(false);
        // Clicks pass through the buttons, so they show the sex without being changeable and
        // without looking greyed out.
        pButton->setAttribute(Qt::WA_TransparentForMouseEvents);
        pButton->setFocusPolicy(Qt::NoFocus);
    }
    m_pSexLabel = new QLabel(this);
    for (QLabel*& pLabel : m_apFieldLabels) {
        pLabel = new QLabel(this);
    }
    auto* pFields = new QGridLayout(m_pPatientGroup);
    // The number is both the grid row and the index into m_apFieldLabels. SetTexts fills the
    // labels in the same order, so a moved field needs the same move in anLabels there.
    const std::pair<int, QLineEdit*> rows[] = {
        {0, m_pNumberField}, {1, m_pFirstNameField}, {2, m_pSurnameField}, {3, m_pBornField},
        {4, m_pHeightField}, {5, m_pWeightField},    {6, m_pStreetField},  {7, m_pCityField}};
    for (const auto& [nRow, pField] : rows) {
        pFields->addWidget(m_apFieldLabels[static_cast<std::size_t>(nRow)], nRow, 0);
        pFields->addWidget(pField, nRow, 1);
    }
    auto* pSex = new QHBoxLayout;
    pSex->addWidget(m_pMaleField);
    pSex->addWidget(m_pFemaleField);
    pSex->addStretch();
    pFields->addWidget(m_pSexLabel, 8, 0);
    pFields->addLayout(pSex, 8, 1);
    pFields->setColumnStretch(1, 1);

    // Quick find.
    m_pQuickFindGroup = new QGroupBox(this);
    auto* pFind = new QGridLayout(m_pQuickFindGroup);
    for (std::size_t i = 0; i < 4; ++i) {
        m_apFindCheck[i] = new QCheckBox(this);
        m_apFindEdit[i] = new QLineEdit(this);
        m_apFindEdit[i]->setMaxLength(49);
        pFind->addWidget(m_apFindCheck[i], static_cast<int>(i), 0);
        pFind->addWidget(m_apFindEdit[i], static_cast<int>(i), 1);
        QCheckBox* pCheck = m_apFindCheck[i];
        QLineEdit* pEdit = m_apFindEdit[i];
        // Switching a box off empties its field, so an unchecked column gives no search text in
        // SearchTexts. If the field held text, clearing it also fires textChanged and so
        // QuickFindChanged.
        connect(pCheck, &QCheckBox::toggled, this, [pEdit](bool bOn) {
            pEdit->setEnabled(bOn);
            if (!bOn) {
                pEdit->clear();
            }
        });
        connect(pEdit, &QLineEdit::textChanged, this, [this] { Q_EMIT QuickFindChanged(m_nSlot); });
        // The box starts unchecked and toggled fires only on a change, so the field has to be
        // disabled here by hand.
        pEdit->setEnabled(false);
    }
    // Checked after the connections are made, so that the toggled handler enables the surname
    // field.
    m_apFindCheck[kColSurname]->setChecked(true);
    m_pFindHelpButton = new QPushButton(QStringLiteral("?"), this);
    m_pFindHelpButton->setFixedWidth(28);
    pFind->addWidget(m_pFindHelpButton, 0, 2);
    m_pFindStatus = new QLabel(this);
    m_pFindStatus->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_pFindStatus->hide();
    // Row 4 lies below the four search rows, and the label spans all three columns, help button
    // included.
    pFind->addWidget(m_pFindStatus, 4, 0, 1, 3);
    pFind->setColumnStretch(1, 1);

    // Buttons.
    m_pNewPatientButton = new QPushButton(this);
    m_pEditPatientButton = new QPushButton(this);
    m_pDeletePatientButton = new QPushButton(this);
    m_pNewExamButton = new QPushButton(this);
    m_pReviewButton = new QPushButton(this);
    m_pRemoveExamButton = new QPushButton(this);
    m_pCopyButton = new QPushButton(this);
    m_pCompareButton = new QPushButton(this);
    m_pRefreshButton = new QPushButton(this);
    m_pRefreshButton->hide();
    // The button's own font is copied and made bold, so family and size stay those of the style.
    QFont bold = m_pNewExamButton->font();
    bold.setBold(true);
    m_pNewExamButton->setFont(bold);
    m_pReviewButton->setFont(bold);
    for (QPushButton* pButton : {m_pNewExamButton, m_pReviewButton}) {
        pButton->setMinimumHeight(40);
    }

    auto* pPatientButtons = new QHBoxLayout;
    pPatientButtons->addWidget(m_pNewPatientButton);
    pPatientButtons->addWidget(m_pEditPatientButton);
    pPatientButtons->addWidget(m_pDeletePatientButton);
    pPatientButtons->addWidget(m_pRefreshButton);
    pPatientButtons->addStretch();

    auto* pLeft = new QVBoxLayout;
    pLeft->addWidget(m_pPatientList, 1);
    pLeft->addLayout(pPatientButtons);

    auto* pExamButtons = new QGridLayout;
    pExamButtons->addWidget(m_pNewExamButton, 0, 0);
    pExamButtons->addWidget(m_pReviewButton, 0, 1);
    pExamButtons->addWidget(m_pRemoveExamButton, 1, 0);
    pExamButtons->addWidget(m_pCopyButton, 1, 1);
    pExamButtons->addWidget(m_pCompareButton, 2, 0, 1, 2);

    auto* pRight = new QVBoxLayout;
    auto* pTop = new QHBoxLayout;
    pTop->addWidget(m_pPatientGroup, 3);
    pTop->addWidget(m_pQuickFindGroup, 2);
    pRight->addLayout(pTop);
    pRight->addWidget(m_pExamList, 1);
    pRight->addLayout(pExamButtons);

    auto* pLayout = new QHBoxLayout(this);
    // Stretch 0 keeps the left side near the minimum width that FitColumns gives the patient list;
    // extra window width goes to the right side.
    pLayout->addLayout(pLeft, 0);
    pLayout->addLayout(pRight, 1);

    // A reset means other rows, so the cached widths no longer hold. The examination model needs
    // no such connection, because its column widths do not depend on its rows.
    connect(m_pPatientModel, &QAbstractItemModel::modelReset, this, [this] {
        m_bRowWidthsValid = false;
        FitColumns();
    });
    // Comes last, as it writes to nearly all widgets made above and fits the columns to the header
    // texts.
    SetTexts();
}

void CStoreTabPage::FitColumns() {
    // Each column is at least its given width, and wide enough for its header in the current
    // language; the number and birth-date columns also fit their longest text.
    static constexpr int anPatientWidths[4] = {68, 100, 135, 86};
    static constexpr int anExamWidths[4] = {35 + 20, 140, 60, 82};  // check mark in column 0
    constexpr int kPadding = 14;
    // Sets each column to the largest of its given width, its padded title and the cell width.
    // With a given width of 100, a title of 120 pixels and cells of 0, the column gets max(100,
    // 134, 0) = 134.
    const auto fit = [](QTableView* pView, const int* anWidths, auto cellWidth) {
        const QFontMetrics header(pView->horizontalHeader()->font());
        int nTotal = 0;
        for (int nColumn = 0; nColumn < 4; ++nColumn) {
            const QString title =
                pView->model()->headerData(nColumn, Qt::Horizontal, Qt::DisplayRole).toString();
            const int nWidth =
                std::max({anWidths[nColumn], header.horizontalAdvance(title) + kPadding,
                          cellWidth(nColumn)});
            pView->setColumnWidth(nColumn, nWidth);
            nTotal += nWidth;
        }
        // The list may not shrink below its columns plus 24 pixels. At the given patient widths
        // that is 68 + 100 + 135 + 86 = 389, so 413.
        pView->setMinimumWidth(nTotal + 24);
    };
    // The rows are measured once per filling of the list (or change of its font), not again for
    // every change of the texts.
    if (!m_bRowWidthsValid) {
        // The other two entries of m_anRowWidths keep their initial 0 and so never decide a
        // column's width.
        for (const int nColumn : {kColNumber, kColBornDate}) {
            const auto column = static_cast<std::size_t>(nColumn);
            m_anRowWidths[column] =
                m_pPatientModel->Rows().empty()
                    ? 0
                    : WidestText(m_pPatientList->font(), m_pPatientModel->Rows(), column) +
                          kPadding;
        }
        m_bRowWidthsValid = true;
    }
    fit(m_pPatientList, anPatientWidths,
        [this](int nColumn) { return m_anRowWidths[static_cast<std::size_t>(nColumn)]; });
    // Examination cells report 0, so only the given widths and the titles count.
    fit(m_pExamList, anExamWidths, [](int) { return 0; });
}

// Sets every caption in the current language, so it has to run again after a language change. The
// cached row widths are kept; only the titles are measured anew.
void CStoreTabPage::SetTexts() {
    m_pPatientModel->SetHeaders({Text(103), Text(45), Text(46), Text(51)});
    m_pExamModel->SetHeaders({QStringLiteral("Id"), Text(18), Text(212), Text(62)});
    // Same order as the grid rows of the constructor: entry 0 labels the number field, entry 7 the
    // city.
    const int anLabels[8] = {103, 45, 46, 51, 100, 101, 102, 105};
    for (std::size_t i = 0; i < 8; ++i) {
        m_apFieldLabels[i]->setText(Text(anLabels[i]));
    }
    m_pSexLabel->setText(Text(48));
    m_pMaleField->setText(Text(49));
    m_pFemaleField->setText(Text(50));
    m_pPatientGroup->setTitle(Text(8));
    m_pQuickFindGroup->setTitle(Text(229));
    // The search boxes use the same text numbers as the patient list's headers, so a box reads
    // like the column it searches.
    m_apFindCheck[kColNumber]->setText(Text(103));
    m_apFindCheck[kColFirstName]->setText(Text(45));
    m_apFindCheck[kColSurname]->setText(Text(46));
    m_apFindCheck[kColBornDate]->setText(Text(51));
    m_pNewPatientButton->setText(Text(110));
    m_pEditPatientButton->setText(Text(111));
    m_pDeletePatientButton->setText(Text(112));
    m_pNewExamButton->setText(Text(114));
    m_pReviewButton->setText(Text(115));
    m_pRemoveExamButton->setText(Text(113));
    m_pCopyButton->setText(Text(162));
    m_pCompareButton->setText(Text(300));
    m_pRefreshButton->setText(Text(342));
    // New titles can be wider than the old ones, so the fit follows after both SetHeaders calls.
    FitColumns();
}

void CStoreTabPage::SetListFont(const QFont& font) {
    for (QTableView* pView : {m_pPatientList, m_pExamList}) {
        pView->setFont(font);
        // The row heights are fixed and do not follow the font, so they are set here: a font
        // height of 16 gives rows of 22 pixels.
        pView->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
    }
    // The cached widths were measured in the old font.
    m_bRowWidthsValid = false;
    FitColumns();
}

// Null empties all the fields and both sex buttons. With a patient, the number, first-name and
// surname fields are not written here and keep what they show.
void CStoreTabPage::ShowPatientFields(const vexacore::PatientData* pPatient, bool bStreetOnly) {
    if (pPatient == nullptr) {
        for (QLineEdit* pField : {m_pNumberField, m_pFirstNameField, m_pSurnameField, m_pBornField,
                                  m_pHeightField, m_pWeightField, m_pStreetField, m_pCityField}) {
            pField->clear();
        }
        m_pMaleField->setChecked(false);
        m_pFemaleField->setChecked(false);
        return;
    }
    const vexacore::PatientData& patient = *pPatient;
    // Weight and height are shown only from 1 to 999: 72 shows as "72", while 0 or 1000 leaves the
    // field empty instead of showing a meaningless number.
    m_pWeightField->setText(patient.nWeight >= 1 && patient.nWeight <= 999
                                ? QString::number(patient.nWeight)
                                : QString());
    m_pHeightField->setText(patient.nHeight >= 1 && patient.nHeight <= 999
                                ? QString::number(patient.nHeight)
                                : QString());
    // Each button is set on its own, so a value other than 1 or 2 leaves both off.
    m_pMaleField->setChecked(patient.nSex == 1);
    m_pFemaleField->setChecked(patient.nSex == 2);
    m_pCityField->setText(FieldQString(patient.szCity));
    QString street = FieldQString(patient.szStreet);
    if (!bStreetOnly) {
        street += QLatin1Char(' ') + FieldQString(patient.szHouseNumber);
    }
    m_pStreetField->setText(street);
    m_pBornField->setText(FormatBornDateField(patient.birthDate));
}

void CStoreTabPage::SelectPatientRow(int nRow) {
    // Any row outside the list, such as -1, means no selection; the list then keeps its scroll
    // position.
    if (nRow < 0 || nRow >= m_pPatientModel->rowCount()) {
        m_pPatientList->clearSelection();
        return;
    }
    const QModelIndex index = m_pPatientModel->index(nRow, 0);
    m_pPatientList->selectRow(nRow);
    m_pPatientList->scrollTo(index);
}

void CStoreTabPage::SelectExamRow(int nRow) {
    // Comes before the range check, so the model is told of an out-of-range row too and the check
    // mark is not left to the selection alone.
    m_pExamModel->SetCheckedRow(nRow);
    if (nRow < 0 || nRow >= m_pExamModel->rowCount()) {
        m_pExamList->clearSelection();
        return;
    }
    m_pExamList->selectRow(nRow);
    m_pExamList->scrollTo(m_pExamModel->index(nRow, 0));
}

// Returns the texts as typed, without trimming. The array index is the column number, as with the
// boxes and fields.
std::array<QString, 4> CStoreTabPage::SearchTexts() const {
    std::array<QString, 4> texts;
    for (std::size_t i = 0; i < 4; ++i) {
        texts[i] = m_apFindEdit[i]->text();
    }
    return texts;
}

/*
 * Turns patient and examination records into ready-made display texts and serves them to Qt views
 * through two read-only table models. Patient rows come from a full record or a packed list entry,
 * and SetRows then hands the finished rows to a model, whose data() only looks texts up. The quick
 * find works on the same patient rows: it folds the row texts and the search texts with one
 * function and compares prefixes. A row's folded texts are made on its first search and kept in
 * the row.
 */
#include "store/list_models.h"

#include <charconv>
#include <limits>

#include "shell/field_text.h"
#include "vexacore/conversions.h"

namespace {
// Pads to a minimum of two digits and cuts nothing: 7 gives "07", 123 stays "123".
QString TwoDigits(int nValue) {
    return QStringLiteral("%1").arg(nValue, 2, 10, QLatin1Char('0'));
}
}  // namespace

QString FormatBornDate(const vexacore::ARBaseDate& date, int nBlankAtOrBelow, int nBlankAtOrAbove,
                       bool bDayNeedsMonth) {
    // Both limits are themselves blank, so the default arguments show years 1881 to 2229.
    if (date.year <= nBlankAtOrBelow || date.year >= nBlankAtOrAbove) {
        return QString();
    }
    // Built in place: the list makes one of these per patient.
    char16_t text[24];
    std::size_t n = 0;
    // Writes the separator and exactly two digits, which holds only for 0 to 99; the range checks
    // before both calls ensure that.
    const auto twoDigits = [&text, &n](int nValue) {
        text[n++] = u'.';
        text[n++] = static_cast<char16_t>(u'0' + nValue / 10);
        text[n++] = static_cast<char16_t>(u'0' + nValue % 10);
    };
    // A 32-bit year needs at most 11 characters with its sign, and the two date parts add three
    // each, so no more than 17 of the 24 units in text are used.
    char digits[12];
    const auto [end, error] = std::to_chars(digits, digits + sizeof(digits), date.year);
    for (const char* p = digits; error == std::errc() && p != end; ++p) {
        text[n++] = static_cast<char16_t>(*p);
    }
    const bool bMonth = date.month >= 1 && date.month <= 12;
    if (bMonth) {
        twoDigits(date.month);
    }
    // With year 1975, month 0 and day 12 the result is "1975.12", or just "1975" when
    // bDayNeedsMonth is set.
    if (date.day >= 1 && date.day <= 31 && (bMonth || !bDayNeedsMonth)) {
        twoDigits(date.day);
    }
    // The length is passed because text has no terminating zero.
    return QString::fromUtf16(text, static_cast<qsizetype>(n));
}

// The upper limit is the largest int, so in practice only the lower one blanks a year.
QString FormatBornDateField(const vexacore::ARBaseDate& date) {
    return FormatBornDate(date, 1890, std::numeric_limits<int>::max(), true);
}

QString FormatExamDateTime(const vexacore::ExamData& exam) {
    return QString::number(exam.examDate.year) + QLatin1Char('.') + TwoDigits(exam.examDate.month) +
           QLatin1Char('.') + TwoDigits(exam.examDate.day) + QStringLiteral("  ") +
           TwoDigits(exam.examTime.hour) + QLatin1Char(':') + TwoDigits(exam.examTime.minute) +
           QLatin1Char(':') + TwoDigits(exam.examTime.second);
}

QString ExamStateText(int nAnalysisState) {
    switch (nAnalysisState) {
        case 1:
            return QStringLiteral("ok - A");
        case 13:
            return QStringLiteral("ok-No A");
        case 110:
            return QStringLiteral("No QRS");
        case 300:
            return QStringLiteral("A-err");
        // Any state not listed above, 0 included, also reads as "ok".
        default:
            return QStringLiteral("ok");
    }
}

QString ExamLengthText(int nDurationMs) {
    if (nDurationMs < 0) {
        return QString();
    }
    // fromUtf16 gets no length below and reads up to the first zero, so the zero fill yields an
    // empty text if nothing is written.
    char16_t szBuffer[64] = {};
    vexacore::CreateTimeLenStr(nDurationMs, szBuffer, static_cast<int>(sizeof(szBuffer)));
    return QString::fromUtf16(szBuffer);
}

CPatientRow MakePatientRow(const vexacore::PatientData& patient) {
    CPatientRow row;
    row.nPatientID = patient.nPatientID;
    row.aszText[kColNumber] = FieldQString(patient.szIdNumber);
    row.aszText[kColFirstName] = FieldQString(patient.szFirstName);
    row.aszText[kColSurname] = FieldQString(patient.szLastName);
    row.aszText[kColBornDate] = FormatBornDate(patient.birthDate);
    return row;
}

namespace {

// Builds the text from UTF-16 units stored low byte first; text.n counts units, not bytes. Joining
// single bytes works at any alignment and on any host byte order: 0x42, 0x01 becomes 0x0142, "ł".
QString EntryText(vexacore::CPatientEntry::Text text) {
    // The characters start out uninitialized, so the loop must write all text.n of them.
    QString out(static_cast<qsizetype>(text.n), Qt::Uninitialized);
    QChar* pOut = out.data();
    for (std::size_t i = 0; i < text.n; ++i) {
        pOut[i] = QChar(static_cast<char16_t>(text.p[2 * i] | (text.p[2 * i + 1] << 8)));
    }
    return out;
}

}  // namespace

CPatientRow MakePatientRow(const vexacore::CPatientEntry& entry) {
    CPatientRow row;
    row.nPatientID = entry.Number();
    row.aszText[kColNumber] = EntryText(entry.IdNumber());
    row.aszText[kColFirstName] = EntryText(entry.FirstName());
    row.aszText[kColSurname] = EntryText(entry.LastName());
    row.aszText[kColBornDate] = FormatBornDate(entry.BirthDate());
    return row;
}

// Lower-casing comes first, so the switch needs only small letters. Decomposition then splits
// accented letters into base and mark, and the marks are dropped: "Łódź" becomes "łódź", then
// "lodz". The result can be longer than the input, as "ß" gives "ss".
QString FoldForSearch(const QString& text) {
    const QString decomposed = text.toLower().normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) {
            continue;
        }
        switch (c.unicode()) {
            case u'ł':
                folded += QLatin1Char('l');
                break;
            case u'ø':
                folded += QLatin1Char('o');
                break;
            case u'đ':
                folded += QLatin1Char('d');
                break;
            case u'ß':
                folded += QStringLiteral("ss");
                break;
            case u'æ':
                folded += QStringLiteral("ae");
                break;
            case u'œ':
                folded += QStringLiteral("oe");
                break;
            default:
                folded += c;
        }
    }
    return folded;
}

int QuickFindRow(const std::vector<CPatientRow>& rows, const std::array<QString, 4>& search) {
    std::array<QString, 4> lower;
    bool bAny = false;
    for (std::size_t i = 0; i < 4; ++i) {
        // Emptiness is tested after folding, since a text made only of combining marks folds to
        // nothing.
        lower[i] = FoldForSearch(search[i]);
        bAny = bAny || !lower[i].isEmpty();
    }
    if (!bAny) {
        return -1;
    }
    // Each matching column adds one to the count, so this order gives no column more weight.
    static constexpr std::size_t kOrder[4] = {kColSurname, kColNumber, kColFirstName, kColBornDate};
    int nBestRow = -1;
    int nBestCount = 0;
    for (std::size_t nRow = 0; nRow < rows.size(); ++nRow) {
        const CPatientRow& row = rows[nRow];
        // Fills the row's cache although the vector is const, so no other thread may use these
        // rows during a search. Code that changes aszText afterwards must clear bLowered, or the
        // old text is still searched.
        if (!row.bLowered) {
            for (std::size_t i = 0; i < 4; ++i) {
                row.aszLower[i] = FoldForSearch(row.aszText[i]);
            }
            row.bLowered = true;
        }
        int nCount = 0;
        for (std::size_t nColumn : kOrder) {
            const QString& key = lower[nColumn];
            const QString& text = row.aszLower[nColumn];
            // An empty key has to be ruled out here because every string starts with the empty
            // string.
            if (!key.isEmpty() && !text.isEmpty() && text.size() >= key.size() &&
                text.startsWith(key, Qt::CaseSensitive)) {
                ++nCount;
            }
        }
        // The strict comparison keeps the earliest of equal rows, and the start value 0 keeps out
        // rows without a match. With counts 1, 2, 2 the result is row 1.
        if (nCount > nBestCount) {
            nBestCount = nCount;
            nBestRow = static_cast<int>(nRow);
        }
    }
    return nBestRow;
}

// --- Patient list ------------------------------------------------------------------------------

CPatientListModel::CPatientListModel(QObject* parent) : QAbstractTableModel(parent) {}

// The swap must stay between the two reset calls: they make attached views drop their old indexes
// and read the model again. Folded texts already in the rows move along with them.
void CPatientListModel::SetRows(std::vector<CPatientRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Scans from the top, so the first row wins if a number occurs twice.
int CPatientListModel::RowOfPatient(int nPatientID) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].nPatientID == nPatientID) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Gives 0 for a row outside the list, including the -1 that RowOfPatient and QuickFindRow return.
int CPatientListModel::PatientAt(int nRow) const {
    return nRow >= 0 && nRow < static_cast<int>(m_rows.size())
               ? m_rows[static_cast<std::size_t>(nRow)].nPatientID
               : 0;
}

void CPatientListModel::SetHeaders(const std::array<QString, 4>& headers) {
    m_aszHeaders = headers;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 3);
}

// A valid parent is a cell, and cells of a table have no children.
int CPatientListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CPatientListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant CPatientListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()) || index.column() > 3) {
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return m_rows[static_cast<std::size_t>(index.row())]
            .aszText[static_cast<std::size_t>(index.column())];
    }
    // The patient number is available from any column of the row.
    if (role == Qt::UserRole) {
        return m_rows[static_cast<std::size_t>(index.row())].nPatientID;
    }
    return {};
}

QVariant CPatientListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4) {
        return m_aszHeaders[static_cast<std::size_t>(section)];
    }
    return {};
}

// --- Examination list --------------------------------------------------------------------------

CExamListModel::CExamListModel(QObject* parent) : QAbstractTableModel(parent) {}

void CExamListModel::SetRows(std::vector<CExamRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    // The check is stored as a position, which means nothing in the new rows, so callers set it
    // again after SetRows. Inside the reset it needs no signal of its own.
    m_nCheckedRow = -1;
    endResetModel();
}

int CExamListModel::RowOfExam(int nExamID) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].nExamID == nExamID) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int CExamListModel::ExamAt(int nRow) const {
    return nRow >= 0 && nRow < static_cast<int>(m_rows.size())
               ? m_rows[static_cast<std::size_t>(nRow)].nExamID
               : 0;
}

void CExamListModel::SetHeaders(const std::array<QString, 4>& headers) {
    m_aszHeaders = headers;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 3);
}

// Moves the single check mark. The new row is stored before the signals because views may call
// data() while handling them. Going from 2 to 5 repaints cell (2, 0) as unchecked and (5, 0) as
// checked. A row outside the list is stored too, but no cell then shows a check.
void CExamListModel::SetCheckedRow(int nRow) {
    const int nOld = m_nCheckedRow;
    m_nCheckedRow = nRow;
    if (nOld >= 0 && nOld < rowCount()) {
        Q_EMIT dataChanged(index(nOld, 0), index(nOld, 0), {Qt::CheckStateRole});
    }
    if (nRow >= 0 && nRow < rowCount()) {
        Q_EMIT dataChanged(index(nRow, 0), index(nRow, 0), {Qt::CheckStateRole});
    }
}

int CExamListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CExamListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant CExamListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()) || index.column() > 3) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return m_rows[static_cast<std::size_t>(index.row())]
            .aszText[static_cast<std::size_t>(index.column())];
    }
    // Answering for column 0 alone puts the box in that column only. flags() is not overridden, so
    // the cells are not user-checkable and a click does not move the mark.
    if (role == Qt::CheckStateRole && index.column() == 0) {
        return index.row() == m_nCheckedRow ? Qt::Checked : Qt::Unchecked;
    }
    if (role == Qt::UserRole) {
        return m_rows[static_cast<std::size_t>(index.row())].nExamID;
    }
    return {};
}

QVariant CExamListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4) {
        return m_aszHeaders[static_cast<std::size_t>(section)];
    }
    return {};
}

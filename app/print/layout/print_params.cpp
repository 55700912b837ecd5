/*
 * Moves print settings between the settings store and a PrintSignalParams record, and picks the
 * leads a page shows. Reading goes value by value: a wrapper bound to one subkey fetches the text,
 * the text is parsed to a number, and a rule for that value decides whether it replaces what the
 * record holds. A caller therefore fills the record with defaults before reading. Writing is split
 * in two, because the PDF grid values are saved apart from the others.
 */
#include "print/layout/print_params.h"

#include <climits>
#include <optional>

#include "services/signal/signal_view.h"
#include "vexacore/settings.h"

namespace {

// The leading whole number of a stored text, as the settings were always read: blanks first,
// an optional sign, digits; anything else reads as 0.
int TextToInt(const std::u16string& text) {
    // Parsing stops at the first character that is not a digit, so "12ab" gives 12 and "-x" gives
    // 0.
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
    bool bNegative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        bNegative = text[i] == u'-';
        ++i;
    }
    int64_t value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i] - u'0');
        // Capping after every digit keeps the 64-bit value from overflowing, however long the
        // text. "99999999999" reads as 2147483647, and with a minus as -2147483647.
        if (value > INT32_MAX) {
            value = INT32_MAX;
        }
        ++i;
    }
    return static_cast<int>(bNegative ? -value : value);
}

std::u16string IntToText(int value) {
    const std::string s = std::to_string(value);
    return std::u16string(s.begin(), s.end());
}

// Binds the store to one subkey and holds it by reference, so it must not outlive the store. Read
// gives nullopt only when the store returns no text; text that is not a number comes back as 0,
// and the rules below depend on that difference.
class CBranch {
  public:
    CBranch(vexacore::CSettingsStore& store, std::u16string subkey)
        : m_store(store), m_subkey(std::move(subkey)) {}
    std::optional<int> Read(const char16_t* name) {
        const std::optional<std::u16string> text = m_store.ReadValue(m_subkey, name);
        if (!text) {
            return std::nullopt;
        }
        return TextToInt(*text);
    }
    std::optional<std::u16string> ReadText(const char16_t* name) {
        return m_store.ReadValue(m_subkey, name);
    }
    void Write(const char16_t* name, int value) {
        m_store.WriteValue(m_subkey, name, IntToText(value));
    }
    void WriteText(const char16_t* name, const std::u16string& value) {
        m_store.WriteValue(m_subkey, name, value);
    }

  private:
    vexacore::CSettingsStore& m_store;
    std::u16string m_subkey;
};

// The bound is exclusive: 0 admits only positive values, -1 admits 0 as well.
void ReadIf(CBranch& branch, const char16_t* name, int32_t* field, int above) {
    const std::optional<int> value = branch.Read(name);
    if (value && *value > above) {
        *field = *value;
    }
}

// There is no lower bound, which startTime needs because its -1 is a meaningful value.
void ReadAlways(CBranch& branch, const char16_t* name, int32_t* field) {
    const std::optional<int> value = branch.Read(name);
    if (value) {
        *field = *value;
    }
}

}  // namespace

std::u16string PrintConfigSubkey(int configuration) {
    // Any number other than 2 selects the main configuration.
    return configuration == 2 ? u"Printing2" : u"Printing";
}

PrintSignalParams DefaultPrintParams() {
    return PrintSignalParams{};
}

int ReadPrintParams(vexacore::CSettingsStore& store, PrintSignalParams* params, int configuration) {
    CBranch branch(store, PrintConfigSubkey(configuration));
    // The speed doubles as the mark of a stored configuration. A stored 0 still counts: the field
    // keeps its value and reading goes on.
    const std::optional<int> speed = branch.Read(u"speed");
    if (!speed) {
        return 0;
    }
    if (*speed > 0) {
        params->speed = *speed;
    }
    ReadIf(branch, u"amplitude", &params->amplitude, 0);
    // Only the counts the channel groups know; any other would print empty pages.
    const std::optional<int> channels = branch.Read(u"canalNo");
    if (channels && (*channels == 1 || *channels == 3 || *channels == 6 || *channels == 12)) {
        params->channelCount = *channels;
    }
    ReadIf(branch, u"2columns", &params->twoColumns, -1);
    ReadIf(branch, u"downIIchannel", &params->rhythmStrip, -1);
    ReadIf(branch, u"anaWithSignal", &params->anaWithSignal, -1);
    ReadIf(branch, u"mm_grid_pdf", &params->pdfGrid, -1);
    // ReadIf has already refused negative values; this handles the upper end, so a stored 7
    // becomes 1.
    if (params->pdfGrid > 2) {
        params->pdfGrid = 1;
    }
    ReadIf(branch, u"pdf_grid_lines", &params->pdfGridLines, -1);
    ReadAlways(branch, u"onePage", &params->pages);
    ReadAlways(branch, u"startTime", &params->startTime);
    ReadIf(branch, u"timeSpan", &params->timeSpan, 0);
    ReadAlways(branch, u"landscape", &params->landscape);
    ReadAlways(branch, u"printReport", &params->printReport);
    ReadAlways(branch, u"printAnaInterpret", &params->printInterpretation);
    // Has to follow both reads: with the report off, it overrules an interpretation flag of 1,
    // whether stored or already in the record.
    if (params->printReport == 0) {
        params->printInterpretation = 0;
    }
    ReadAlways(branch, u"autoCanals", &params->autoChannels);
    ReadAlways(branch, u"gridThickness", &params->gridThickness);
    // The pens grow with the thickness: keep it to the dialog's range.
    if (params->gridThickness < 0) {
        params->gridThickness = 0;
    } else if (params->gridThickness > 100) {
        params->gridThickness = 100;
    }
    if (const std::optional<std::u16string> manual = branch.ReadText(u"manualSet")) {
        for (int i = 0; i < 12; ++i) {
            params->manualSet[i] =
                (i < static_cast<int>(manual->size()) && (*manual)[i] != u'0') ? 1 : 0;
        }
    }
    return 1;
}

void SavePrintParams(vexacore::CSettingsStore& store, const PrintSignalParams& params,
                     int configuration) {
    CBranch branch(store, PrintConfigSubkey(configuration));
    branch.Write(u"speed", params.speed);
    branch.Write(u"amplitude", params.amplitude);
    branch.Write(u"canalNo", params.channelCount);
    branch.Write(u"2columns", params.twoColumns);
    branch.Write(u"downIIchannel", params.rhythmStrip);
    branch.Write(u"anaWithSignal", params.anaWithSignal);
    branch.Write(u"onePage", params.pages);
    branch.Write(u"startTime", params.startTime);
    branch.Write(u"timeSpan", params.timeSpan);
    branch.Write(u"landscape", params.landscape);
    branch.Write(u"printReport", params.printReport);
    branch.Write(u"printAnaInterpret", params.printInterpretation);
    branch.Write(u"autoCanals", params.autoChannels);
    branch.Write(u"gridThickness", params.gridThickness);
    std::u16string manual(12, u'0');
    for (int i = 0; i < 12; ++i) {
        if (params.manualSet[i] != 0) {
            manual[i] = u'1';
        }
    }
    branch.WriteText(u"manualSet", manual);
}

void SavePdfGridSettings(vexacore::CSettingsStore& store, const PrintSignalParams& params) {
    CBranch branch(store, PrintConfigSubkey(1));
    branch.Write(u"mm_grid_pdf", params.pdfGrid);
    branch.Write(u"pdf_grid_lines", params.pdfGridLines);
}

PrintSignalParams AnalysisReportParams(int32_t examLength, int32_t analysisStart) {
    // Fields not assigned here keep the struct's defaults, so manualSet stays zero and
    // PrintPositions returns an empty list for this record.
    PrintSignalParams p;
    p.speed = 250;
    p.amplitude = 10;
    p.channelCount = 6;
    p.pages = 1;
    p.startTime = 0;
    p.landscape = 0;
    p.autoChannels = 0;
    p.printReport = 1;
    p.printInterpretation = 1;
    p.examLength = examLength;
    p.analysisStart = analysisStart;
    return p;
}

std::vector<int> PrintPositions(const PrintSignalParams& params, int groupIndex) {
    if (params.autoChannels != 0) {
        return DisplaySelection(params.channelCount, groupIndex);
    }
    std::vector<int> positions;
    for (int i = 0; i < 12; ++i) {
        if (params.manualSet[i] != 0) {
            positions.push_back(i);
        }
    }
    return positions;
}

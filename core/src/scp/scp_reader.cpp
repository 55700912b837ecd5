/*
 * Reads an SCP file into a fixed buffer, checks its length and CRC, and follows the pointer table
 * in section 0 to the other sections. Each section is copied into a buffer of its own and handed
 * to a parser, which fills the examination, the SCP record and the two lead groups. The sections
 * are taken in ascending order, since the rhythm data of section 6 need the code tables, lead
 * layout, QRS locations and reference beats found before them. Damage to the sections that the
 * signal depends on mostly refuses the file, while damage to the descriptive ones leaves a warning
 * and the part that could be read.
 */
#include "vexacore/scp_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "vexacore/atomic_file.h"
#include "vexacore/byte_io.h"
#include "vexacore/checksums.h"
#include "vexacore/messages.h"
#include "vexacore/scp_reconstruct.h"

namespace vexacore {

namespace {

using Cursor = vexacore::CByteReader;

// Maps the file's lead code to an index into the group's leads: 1 to 8 become 0 to 7, and 61 to 64
// become 8 to 11, so 62 gives 9. Other codes give -1, which makes section 3 refuse the file.
int ChannelOfLeadCode(int code) {
    if (code >= 1 && code <= 8) {
        return code - 1;
    }
    if (code >= 61 && code <= 64) {
        return 8 + (code - 61);
    }
    return -1;
}

void CopyText(const uint8_t* value, std::size_t length, char (&field)[50]) {
    std::memset(field, 0, sizeof(field));
    std::size_t n = 0;
    // Stops at the first zero byte, at the end of the value or after 49 bytes. The field was
    // zeroed first, so the text is terminated even when it was cut.
    while (n < length && n < sizeof(field) - 1 && value[n] != 0) {
        ++n;
    }
    std::memcpy(field, value, n);
}

// Zeroes the samples [from, to), writing only the blocks that hold something. The leads are
// mostly zero already, often as pages that were never written (calloc): reading such pages
// leaves them unallocated, where writing them would take and clear every one.
void ClearSamples(int16_t* from, int16_t* to) {
    constexpr std::ptrdiff_t kBlock = 512;
    for (int16_t* p = from; p < to;) {
        // The remaining distance is compared, so that no pointer past the end of the range is
        // formed. An empty or reversed range never enters the loop.
        int16_t* const end = to - p > kBlock ? p + kBlock : to;
        int16_t any = 0;
        for (const int16_t* q = p; q < end; ++q) {
            any = static_cast<int16_t>(any | *q);
        }
        if (any != 0) {
            std::fill(p, end, int16_t{0});
        }
        p = end;
    }
}

}  // namespace

// The state of one read: what the sections told so far.
struct CEcgScpData::Parse {
    ExamData* exam;
    ecg_scp_data* scp;
    ScpReadReport& report;
    sig_lead_group* group;
    sig_lead_group* anaGroup;  // the interpretation lead group
    int& huffmanTable;
    std::vector<CScpRawBuffer<int16_t>>& decode;
    std::vector<section2HuffmanTable> tables;
    bool bHuffman = false;
    bool bSection3 = false;
    bool bSection6 = false;
    int leadCount = 0;
    int sampleCount = 0;
    ScpLeadLayout layout;        // sections 3 and 4, for the reconstruction
    ScpReferenceBeats refBeats;  // section 5
    bool bSection4 = false;
    bool bSection5 = false;
    int& dirtySamples;  // samples per lead that an earlier read may have left in the leads

    // Returns false so that a parser can leave with "return Fail(...)", which also ends the
    // section loop in ReadLoaded. The parsers take their cursor by value, so none of them moves
    // another's position.
    bool Fail(const std::string& why) {
        report.error = why;
        return false;
    }

    bool Section1(Cursor c);
    bool Section2(Cursor c);
    bool Section3(Cursor c);
    bool Section4(Cursor c);
    bool Section5(Cursor c);
    bool Section6(Cursor c);
    bool Section7(Cursor c);
    bool Section8(Cursor c);
    bool Section10(Cursor c);
};

// Walks a list of fields, each a tag byte, a 16-bit length and the value. Whatever it meets it
// returns true: a broken list costs the remaining fields but does not refuse the file.
bool CEcgScpData::Parse::Section1(Cursor c) {
    for (;;) {
        uint8_t tag = 0;
        uint16_t length = 0;
        if (!c.GetU8(tag) || !c.GetU16(length)) {
            break;  // the section ends without an end tag
        }
        // Ends the list whatever the tag is. It also guarantees at least one byte of value below,
        // which is why the cases that read only v[0] test no length.
        if (length == 0) {
            break;
        }
        if (c.Left() < length) {
            report.warnings.push_back("section 1: tag " + std::to_string(tag) + " length " +
                                      std::to_string(length) + " reaches past the section");
            break;
        }
        const uint8_t* v = c.Here();
        // The cursor moves on before the value is looked at, so a tag that is unknown or too short
        // for its case is passed over and the next field is still found.
        c.Skip(length);
        switch (tag) {
            case 0:
                CopyText(v, length, scp->lastName);
                break;
            case 1:
                CopyText(v, length, scp->firstName);
                break;
            case 2:
                CopyText(v, length, scp->idNumber);
                break;
            case 3:
                CopyText(v, length, scp->secondLastName);
                break;
            case 5:
                std::memcpy(scp->birthDate, v, std::min<std::size_t>(length, 10));
                break;
            case 6:
                if (length >= 2) {
                    scp->height = LoadU16(v);
                }
                if (length >= 3) {
                    scp->heightUnit = v[2];
                }
                break;
            case 7:
                if (length >= 2) {
                    scp->weight = LoadU16(v);
                }
                if (length >= 3) {
                    scp->weightUnit = v[2];
                }
                break;
            case 8:
                scp->sex = v[0];
                break;
            case 14:
                // The analysing program's revision: a length byte at 35, the text from 36.
                if (length > 36) {
                    // The smallest of the stated length, the bytes present and the room less a
                    // terminator. With a field of 40 bytes and a stated length of 10, only 40 - 36
                    // = 4 bytes are looked at, and strnlen then stops at a zero among them.
                    const std::size_t n =
                        std::min<std::size_t>({static_cast<std::size_t>(v[35]), length - 36u,
                                               sizeof(scp->analysisRevision) - 1});
                    std::fill(std::begin(scp->analysisRevision), std::end(scp->analysisRevision),
                              '\0');
                    std::memcpy(scp->analysisRevision, v + 36,
                                ::strnlen(reinterpret_cast<const char*>(v + 36), n));
                }
                break;
            case 25:
                // A date already in the examination is kept. The file's date is used only when the
                // record has no positive exam number, has a negative patient number, or holds a
                // year outside 1900-2200.
                if (length >= 4 && (exam->nExamID <= 0 || exam->nPatientID < 0 ||
                                    exam->examDate.year < 1900 || exam->examDate.year > 2200)) {
                    exam->examDate.year = LoadU16(v);
                    exam->examDate.month = static_cast<int8_t>(v[2]);
                    exam->examDate.day = static_cast<int8_t>(v[3]);
                }
                break;
            case 26:
                // The same rule as for the date, except that here an hour outside 0-24 marks the
                // record's own time as unusable.
                if (length >= 3 && (exam->nExamID <= 0 || exam->nPatientID < 0 ||
                                    exam->examTime.hour < 0 || exam->examTime.hour > 24)) {
                    exam->examTime.hour = static_cast<int8_t>(v[0]);
                    exam->examTime.minute = static_cast<int8_t>(v[1]);
                    exam->examTime.second = static_cast<int8_t>(v[2]);
                }
                break;
            case 27:
                if (length >= 2) {
                    exam->filters.highPass = LoadU16(v);
                }
                break;
            case 28:
                if (length >= 2) {
                    exam->filters.lowPass = LoadU16(v);
                }
                break;
            case 29:
                // Bit 1 is tested first and wins when both bits are set: 3 gives 50, 1 gives 60,
                // and a value with neither bit gives 0.
                exam->filters.mains = (v[0] & 2) ? 50 : ((v[0] & 1) ? 60 : 0);
                break;
            default:
                break;
        }
        // Tested after the switch, because a break inside a case leaves only the switch and not
        // the loop.
        if (tag == 255) {
            break;
        }
    }
    return true;
}

bool CEcgScpData::Parse::Section2(Cursor c) {
    uint16_t count = 0;
    if (!c.GetU16(count)) {
        return Fail("section 2: table count missing");
    }
    // Without tables bHuffman stays false, and sections 5 and 6 then read their data as plain
    // 16-bit values, just as when section 2 is absent.
    if (count == 0) {
        return true;
    }
    std::string error;
    // ParseHuffmanTables reads the table count itself, so it is given the two bytes that the
    // cursor has already passed.
    if (ParseHuffmanTables(c.Here() - 2, c.Left() + 2, &tables, &error) != 1) {
        return Fail(error);
    }
    bHuffman = true;
    huffmanTable = 1;
    // -1 stands for the built-in table, whose mark would otherwise be reported as a very large
    // count.
    report.huffmanTables = count == kDefaultHuffmanTableMark ? -1 : count;
    return true;
}

bool CEcgScpData::Parse::Section3(Cursor c) {
    uint8_t n = 0;
    uint8_t flags = 0;
    if (!c.GetU8(n) || !c.GetU8(flags)) {
        return Fail("section 3: lead count and flags missing");
    }
    group->leadCount = n;
    group->flags = flags;
    anaGroup->leadCount = n;
    anaGroup->flags = flags;
    leadCount = n;
    report.leadCount = n;
    report.bReferenceBeatSubtraction = (flags & 1) != 0;
    layout.bReferenceBeatSubtraction = (flags & 1) != 0;
    // Positions start out with a first sample of 1 until their entry is read. At most 12 entries
    // are read, although leadCount keeps the file's number; section 6 refuses any count other than
    // 8 or 12.
    layout.firstSample.assign(static_cast<std::size_t>(std::min<int>(n, 12)), 1);
    const int entries = std::min<int>(n, 12);
    for (int i = 0; i < entries; ++i) {
        uint32_t first = 0;
        uint32_t last = 0;
        uint8_t code = 0;
        if (!c.GetU32(first) || !c.GetU32(last) || !c.GetU8(code)) {
            return Fail("section 3: lead entry " + std::to_string(i + 1) +
                        " reaches past the section");
        }
        // Both ends are included, so 1 to 5000 is 5000 samples and 1 to 0 is none. The 64-bit
        // arithmetic keeps a last sample below the first negative instead of letting it wrap to a
        // large count.
        const int64_t count = static_cast<int64_t>(last) - static_cast<int64_t>(first) + 1;
        if (count < 0 || count > group->leads[0]->capacity) {
            return Fail("section 3: lead entry " + std::to_string(i + 1) + ": samples " +
                        std::to_string(first) + " to " + std::to_string(last) +
                        ", the examination holds at most " +
                        std::to_string(group->leads[0]->capacity));
        }
        // Each entry overwrites the count, so the value after the loop is the one from the last
        // entry.
        sampleCount = static_cast<int>(count);
        exam->nSamplesPerLead = sampleCount;
        layout.firstSample[static_cast<std::size_t>(i)] = first;
        const int channel = ChannelOfLeadCode(code);
        if (channel < 0) {
            return Fail("section 3: lead entry " + std::to_string(i + 1) + ": lead code " +
                        std::to_string(code) + " is not one of I, II, V1-V6, III, aVR, aVL, aVF");
        }
        // Both groups get the position, as section 5 places its beats by the interpretation group
        // and section 6 its rhythm by the other. When two entries name the same lead, the later
        // position replaces the earlier one, and section 6 then refuses the file because no lead
        // has the earlier position.
        for (sig_lead_group* g : {group, anaGroup}) {
            g->leads[channel]->leadCode = code;
            g->leads[channel]->filePosition = i;
        }
    }
    report.declaredSamples = sampleCount;
    layout.samples = sampleCount;
    bSection3 = true;
    return true;
}

// A section that is too short is only a warning here and leaves bSection4 false. Section 6 turns
// that into a refusal when the rhythm has to be rebuilt; files that hold the plain signal are read
// without it.
bool CEcgScpData::Parse::Section4(Cursor c) {
    uint16_t duration = 0;
    uint16_t fiducial = 0;
    uint16_t qrsCount = 0;
    if (!c.GetU16(duration) || !c.GetU16(fiducial) || !c.GetU16(qrsCount)) {
        report.warnings.push_back("section 4: too short for its header");
        return true;
    }
    layout.referenceDurationMs = duration;
    layout.fiducial = fiducial;
    layout.beats.clear();
    layout.protectedZones.clear();
    for (int i = 0; i < qrsCount; ++i) {
        ScpBeat beat;
        uint16_t type = 0;
        if (!c.GetU16(type) || !c.GetU32(beat.start) || !c.GetU32(beat.fiducial) ||
            !c.GetU32(beat.end)) {
            report.warnings.push_back("section 4: QRS " + std::to_string(i + 1) +
                                      " reaches past the section");
            return true;
        }
        beat.type = type;
        layout.beats.push_back(beat);
    }
    // The zones follow after all the QRS entries, not next to each one. A list that stops early
    // keeps the zones read so far and still counts as a complete section 4.
    for (int i = 0; i < qrsCount; ++i) {
        ScpZone zone;
        if (!c.GetU32(zone.start) || !c.GetU32(zone.end)) {
            break;  // the protected zones are only there in files that need them
        }
        layout.protectedZones.push_back(zone);
    }
    bSection4 = true;
    return true;
}

bool CEcgScpData::Parse::Section5(Cursor c) {
    uint16_t multiplier = 0;
    uint16_t interval = 0;
    uint8_t mode = 0;
    uint8_t reserved = 0;
    if (!c.GetU16(multiplier) || !c.GetU16(interval) || !c.GetU8(mode) || !c.GetU8(reserved)) {
        return Fail("section 5: parameters missing");
    }
    scp->refBeatMultiplier = multiplier;
    scp->refBeatInterval = interval;
    // The interval is in microseconds, so 2000 gives 1000000 / 2000 = 500 samples per second; an
    // interval of 0 gives rate 0 instead of a division by zero.
    scp->refBeatRate = interval > 0 ? 1000000 / interval : 0;
    const int n = std::min(leadCount, 12);
    std::vector<uint16_t> counts(static_cast<std::size_t>(n));
    // The byte counts of all leads come first and the data follow in the same order, so every
    // count must be read before the first lead.
    for (int i = 0; i < n; ++i) {
        if (!c.GetU16(counts[static_cast<std::size_t>(i)])) {
            return Fail("section 5: byte count of lead " + std::to_string(i + 1) + " missing");
        }
    }
    refBeats.multiplier = multiplier;
    refBeats.interval = interval;
    refBeats.leads.assign(static_cast<std::size_t>(n), {});
    int samples = n > 0 ? counts[0] / 2 : 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t bytes = counts[static_cast<std::size_t>(i)];
        if (c.Left() < bytes) {
            return Fail("section 5: lead " + std::to_string(i + 1) + ": " + std::to_string(bytes) +
                        " bytes, " + std::to_string(c.Left()) + " left in the section");
        }
        std::vector<int16_t>& out = refBeats.leads[static_cast<std::size_t>(i)];
        if (bHuffman) {
            // Has to come before decoding, since the decoder answers an unknown mode with 0
            // samples and no flag, which would pass for an empty beat.
            if (mode > 2) {
                return Fail("section 5: difference mode " + std::to_string(mode) +
                            " is not 0, 1 or 2");
            }
            out.assign(kAnaLeadCapacity, 0);
            HuffmanDecodeStatus status;
            const int got = decodeHoffmanTables(c.Here(), static_cast<int>(bytes), out.data(), mode,
                                                kAnaLeadCapacity, tables, &status);
            if (status.bInvalidCode || status.bInvalidSwitch) {
                return Fail("section 5: lead " + std::to_string(i + 1) +
                            ": Huffman data that the tables do not decode");
            }
            out.resize(static_cast<std::size_t>(got));
        } else {
            out.resize(bytes / 2);
            for (std::size_t k = 0; k < bytes / 2; ++k) {
                out[k] = static_cast<int16_t>(LoadU16(c.Here() + 2 * k));
            }
            UndoDifferences(out.data(), static_cast<int>(out.size()), mode);
        }
        // Moves by the stated byte count and not by what was used, so padding or an odd last byte
        // does not shift the start of the next lead.
        c.Skip(bytes);
    }
    if (bHuffman) {
        // Coded beats: the length is the reference beat's duration when section 4 gives it.
        samples = n > 0 ? static_cast<int>(refBeats.leads[0].size()) : 0;
        // A duration of 600 ms at an interval of 2000 gives 600 * 1000 / 2000 = 300 samples. It
        // can only shorten the beat, which removes samples decoded from padding bits.
        if (bSection4 && interval > 0 && layout.referenceDurationMs > 0) {
            const int expected =
                static_cast<int>(int64_t{layout.referenceDurationMs} * 1000 / interval);
            if (expected > 0 && expected < samples) {
                samples = expected;
            }
        }
    }
    // The interpretation group bounds what is kept (kAnaLeadCapacity in a group of its own).
    int room = kAnaLeadCapacity;
    // The shortest channel decides, and a channel without storage brings the length to 0, so the
    // copy below stays inside each lead.
    for (int ch = 0; ch < 12; ++ch) {
        const sig_single_lead* lead = anaGroup->leads[ch];
        room = std::min(room, lead->samples != nullptr ? lead->capacity : 0);
    }
    samples = std::min(samples, room);
    // Brings the beats to one length, cutting long ones and filling short ones with zeros. The
    // copy below reads that many samples from each, and section 6 rebuilds the rhythm from these
    // same trimmed beats.
    for (auto& lead : refBeats.leads) {
        lead.resize(static_cast<std::size_t>(samples), 0);
    }
    scp->refBeatLength = samples;
    // Lead position i of the file goes to the channel that section 3 gave that position.
    for (int ch = 0; ch < 12; ++ch) {
        // Channels that the file does not name have position -1 and end up all zero, so nothing of
        // an earlier file's beats stays behind.
        sig_single_lead* lead = anaGroup->leads[ch];
        ClearSamples(lead->samples, lead->samples + lead->capacity);
        const int pos = lead->filePosition;
        if (pos >= 0 && pos < n) {
            std::copy_n(refBeats.leads[static_cast<std::size_t>(pos)].data(), samples,
                        lead->samples);
        }
    }
    CountRestLeads(anaGroup, samples, 1);
    SetLeadNames(anaGroup);
    bSection5 = true;
    return true;
}

// Works in three steps: decode the leads in file order, rebuild the signal if the file holds
// residuals, then trim the result and place it in the leads. A failure during the first step may
// leave samples in leads that were decoded into directly, which is what dirtySamples keeps track
// of.
bool CEcgScpData::Parse::Section6(Cursor c) {
    if (!bSection3) {
        return Fail("section 6: no lead definition (section 3) before the rhythm data");
    }
    if (leadCount != 8 && leadCount != 12) {
        return Fail("section 3: " + std::to_string(leadCount) +
                    " leads; only files of 8 or 12 leads are read");
    }
    uint16_t multiplier = 0;
    uint16_t interval = 0;
    uint8_t mode = 0;
    uint8_t bimodal = 0;
    if (!c.GetU16(multiplier) || !c.GetU16(interval) || !c.GetU8(mode) || !c.GetU8(bimodal)) {
        return Fail("section 6: parameters missing");
    }
    // The sampling rate divides by the interval.
    if (interval == 0) {
        return Fail("section 6: sample interval 0");
    }
    exam->nAmplitudeMultiplier = multiplier;
    exam->nSampleInterval = interval;
    exam->nSamplingRate = 1000000 / interval;
    report.differenceMode = mode;
    report.bBimodal = bimodal != 0;
    const bool reconstruct = layout.bReferenceBeatSubtraction || bimodal != 0;
    if (reconstruct) {
        // Residuals are never shown as the ECG: without what rebuilds them, refuse.
        std::string why;
        // Subtracted beats need both the beats of section 5 and the locations of section 4.
        // Bimodal data need the same two sections even when no beat was subtracted.
        if (layout.bReferenceBeatSubtraction && !bSection5) {
            why = "section 3 says reference beats were subtracted, but section 5 is missing";
        } else if (!bSection4) {
            why = "section 6 holds residuals but section 4 (QRS locations) is missing";
        } else if (bimodal != 0 && !bSection5) {
            why = "section 6 is bimodally compressed but section 5 is missing";
        }
        if (!why.empty()) {
            return Fail(why);
        }
    }
    std::vector<uint16_t> counts(static_cast<std::size_t>(leadCount));
    for (int p = 0; p < leadCount; ++p) {
        if (!c.GetU16(counts[static_cast<std::size_t>(p)])) {
            return Fail("section 6: byte count of lead " + std::to_string(p + 1) + " missing");
        }
    }
    int available = sampleCount;
    // Taken before the loop raises dirtySamples, so that it holds what earlier reads left; what
    // this read writes is kept per lead in written.
    const int dirty = dirtySamples;
    std::vector<int> produced(static_cast<std::size_t>(leadCount), 0);
    // The leads decoded straight into, and how far.
    std::vector<const int16_t*> directInto(static_cast<std::size_t>(leadCount), nullptr);
    std::vector<int> written(static_cast<std::size_t>(leadCount), 0);
    for (int p = 0; p < leadCount; ++p) {
        sig_single_lead* lead = nullptr;
        // Finds the channel by the file position that section 3 stored, because the order of leads
        // in the file need not be the order of channels.
        for (int ch = 0; ch < 12; ++ch) {
            if (group->leads[ch]->filePosition == p) {
                lead = group->leads[ch];
                break;
            }
        }
        if (lead == nullptr) {
            return Fail("section 6: lead position " + std::to_string(p + 1) +
                        " is not defined in section 3");
        }
        const std::size_t bytes = counts[static_cast<std::size_t>(p)];
        if (c.Left() < bytes) {
            return Fail("section 6: lead " + std::to_string(p + 1) + ": byte count " +
                        std::to_string(bytes) + " reaches past the section (" +
                        std::to_string(c.Left()) + " bytes left)");
        }
        // Samples that are shown as they are decoded go straight into the lead, when it has
        // the decode buffer's room (the same limit on what is decoded): one pass over them and
        // their pages fewer. Residuals go through the decode buffer.
        CScpRawBuffer<int16_t>& buffer = decode[static_cast<std::size_t>(p)];
        // The constructor makes each decode buffer as large as the larger of
        // kScpDecodeBufferSamples and the capacity of lead 0. Leads smaller than that go through
        // the buffer and are copied at the end.
        const bool direct = !reconstruct && lead->capacity > 0 &&
                            static_cast<std::size_t>(lead->capacity) == buffer.size();
        int16_t* const out = direct ? lead->samples : buffer.data();
        const std::size_t room = buffer.size();
        int got = 0;
        if (bHuffman) {
            // As in section 5, the decoder would report an unknown mode only as 0 samples, so it
            // is refused before decoding.
            if (mode > 2) {
                return Fail("section 6: difference mode " + std::to_string(mode) +
                            " is not 0, 1 or 2");
            }
            HuffmanDecodeStatus status;
            got = decodeHoffmanTables(c.Here(), static_cast<int>(bytes), out, mode,
                                      static_cast<int>(room), tables, &status);
            if (direct) {
                // Whatever happens next, the samples written are cleared by a later read.
                dirtySamples = std::max(dirtySamples, got);
            }
            // Only data that cannot be decoded refuse the file. A full output is accepted with the
            // samples that fitted, and data that end early are found by the comparison with the
            // declared count below.
            if (status.bInvalidCode || status.bInvalidSwitch) {
                return Fail("section 6: lead " + std::to_string(p + 1) +
                            ": Huffman data that the tables do not decode");
            }
        } else {
            // An odd last byte makes no sample, and samples beyond the buffer's room are dropped.
            got = static_cast<int>(std::min(bytes / 2, room));
            // Raised before the samples are written, since the check of the mode below can still
            // leave with them in the lead.
            if (direct) {
                dirtySamples = std::max(dirtySamples, got);
            }
            for (int k = 0; k < got; ++k) {
                out[k] = static_cast<int16_t>(LoadU16(c.Here() + 2 * static_cast<std::size_t>(k)));
            }
            if (mode > 2) {
                return Fail("section 6: difference mode " + std::to_string(mode) +
                            " is not 0, 1 or 2");
            }
            UndoDifferences(out, got, mode);
        }
        produced[static_cast<std::size_t>(p)] = got;
        if (direct) {
            directInto[static_cast<std::size_t>(p)] = lead->samples;
            written[static_cast<std::size_t>(p)] = got;
        }
        c.Skip(bytes);
    }
    std::vector<std::vector<int16_t>> signal(static_cast<std::size_t>(leadCount));
    if (reconstruct) {
        ScpRhythm rhythm;
        rhythm.multiplier = multiplier;
        rhythm.interval = interval;
        rhythm.bimodal = bimodal != 0;
        for (int p = 0; p < leadCount; ++p) {
            const int16_t* d = decode[static_cast<std::size_t>(p)].data();
            // The leads are passed in file order, cut to what was decoded, so the rebuilt signal
            // is indexed by file position as well.
            rhythm.leads.emplace_back(d, d + produced[static_cast<std::size_t>(p)]);
        }
        ScpReconstruction rebuilt;
        std::string why;
        if (ReconstructScpRhythm(layout, refBeats, rhythm, &rebuilt, &why) != 1) {
            return Fail(why);
        }
        // The rebuilt signal may have another scale and interval than the residuals, so the values
        // set from the section's header are replaced.
        exam->nAmplitudeMultiplier = rebuilt.multiplier;
        exam->nSampleInterval = rebuilt.interval;
        exam->nSamplingRate = 1000000 / rebuilt.interval;
        signal = std::move(rebuilt.leads);
    }
    // Runs only after all leads were decoded and rebuilt, so samples that went through a buffer do
    // not reach the leads of a refused file.
    for (int p = 0; p < leadCount; ++p) {
        sig_single_lead* lead = nullptr;
        for (int ch = 0; ch < 12; ++ch) {
            if (group->leads[ch]->filePosition == p) {
                lead = group->leads[ch];
            }
        }
        const auto pp = static_cast<std::size_t>(p);
        const int16_t* from = reconstruct                 ? signal[pp].data()
                              : directInto[pp] != nullptr ? directInto[pp]
                                                          : decode[pp].data();
        const int have = reconstruct ? static_cast<int>(signal[pp].size()) : produced[pp];
        // Neither the data, the count from section 3 nor the lead's capacity is exceeded, so
        // padding decoded as samples is cut off here.
        const int n = std::min({have, sampleCount, lead->capacity});
        // For a lead decoded in place, source and target are the same and there is nothing to
        // copy.
        if (from != lead->samples) {
            std::copy_n(from, n, lead->samples);
        }
        // What an earlier, longer file left behind, and what was decoded beyond the samples
        // section 3 declares, is cleared (the rest is zero already).
        ClearSamples(
            lead->samples + n,
            lead->samples + std::max(n, std::min(std::max(dirty, written[pp]), lead->capacity)));
        available = std::min(available, n);
    }
    // The leads taken from the file now hold nothing beyond the declared count, so the mark can
    // fall back to it. A read that fails earlier keeps the higher mark for the next one.
    dirtySamples = sampleCount;
    // All leads share one length, so the shortest decides: 5000 declared and one lead of 4990
    // gives 4990 for the examination, while the report keeps the declared 5000.
    if (available < sampleCount) {
        report.warnings.push_back("section 6: section 3 declares " + std::to_string(sampleCount) +
                                  " samples per lead, the data hold " + std::to_string(available));
        exam->nSamplesPerLead = available;
    }
    // Must follow the correction above, because it is given the final number of samples per lead.
    if (leadCount == 8) {
        CountRestLeads(group, exam->nSamplesPerLead, 0);
    }
    SetLeadNames(group);
    bSection6 = true;
    return true;
}

// Always returns true. A section that ends early keeps the measurements read up to that point,
// with the stored count matching the list.
bool CEcgScpData::Parse::Section7(Cursor c) {
    section7& g = scp->globalMeasurements;
    uint8_t blocks = 0;
    uint8_t spikes = 0;
    if (!c.GetU8(blocks) || !c.GetU8(spikes) || !c.GetU16(g.averageRR) || !c.GetU16(g.averagePP)) {
        report.warnings.push_back("section 7: too short for its counts");
        return true;
    }
    // A count above 127 is taken as none, for the blocks as for the spikes, and reading goes on
    // with what follows.
    if (blocks > 127) {
        blocks = 0;
    }
    if (spikes > 127) {
        spikes = 0;
    }
    for (int b = 0; b < blocks; ++b) {
        // A block is eight signed 16-bit values: five times and then three axes. They are read as
        // a whole first, so a block that is cut off adds no entry.
        int16_t v[8];
        for (auto& x : v) {
            if (!c.GetI16(x)) {
                report.warnings.push_back("section 7: QRS block " + std::to_string(b + 1) +
                                          " reaches past the section");
                g.qrsCount = static_cast<uint8_t>(g.qrs.size());
                return true;
            }
        }
        qrsMeasurement q;
        q.pOnset = v[0];
        q.pOffset = v[1];
        q.qrsOnset = v[2];
        q.qrsOffset = v[3];
        q.tOffset = v[4];
        q.pAxis = v[5];
        q.qrsAxis = v[6];
        q.tAxis = v[7];
        // The durations are not in the file but are differences of its times. With P from 100 to
        // 210, QRS from 260 to 350 and T ending at 640, they are 110, 160 for PR, 90 for QRS and
        // 380 for QT.
        q.pDuration = static_cast<int16_t>(q.pOffset - q.pOnset);
        q.prInterval = static_cast<int16_t>(q.qrsOnset - q.pOnset);
        q.qrsDuration = static_cast<int16_t>(q.qrsOffset - q.qrsOnset);
        q.qtInterval = static_cast<int16_t>(q.tOffset - q.qrsOnset);
        g.qrs.push_back(q);
    }
    g.qrsCount = static_cast<uint8_t>(g.qrs.size());
    const std::size_t spikeStart = c.Position();
    // A spike takes 4 + 6 = 10 bytes. Testing the total once is what allows the reads in the loop
    // to go without checks of their own.
    if (c.Left() < static_cast<std::size_t>(spikes) * 10) {
        report.warnings.push_back("section 7: the spikes reach past the section");
        return true;
    }
    for (int s = 0; s < spikes; ++s) {
        spikeMeasurement m;
        // The time and amplitude pairs of all spikes come first, then their 6-byte records. With 3
        // spikes, the second has its pair at offset 4 and its record at 3 * 4 + 6 = 18 from the
        // start of the spikes.
        c.Seek(spikeStart + 4 * static_cast<std::size_t>(s));
        c.GetU16(m.time);
        c.GetI16(m.amplitude);
        c.Seek(spikeStart + 4 * static_cast<std::size_t>(spikes) + 6 * static_cast<std::size_t>(s));
        c.GetU8(m.type);
        c.GetU8(m.source);
        c.GetU16(m.triggerIndex);
        c.GetU16(m.pulseWidth);
        g.spikes.push_back(m);
    }
    g.spikeCount = static_cast<uint8_t>(g.spikes.size());
    c.Seek(spikeStart + 10 * static_cast<std::size_t>(spikes));
    uint16_t complexes = 0;
    // The rates are taken only when this count is 0 and all three can be read, so they are set
    // together or left as they were.
    if (c.GetU16(complexes) && complexes == 0) {
        uint16_t vr = 0;
        uint16_t ar = 0;
        uint16_t qtc = 0;
        if (c.GetU16(vr) && c.GetU16(ar) && c.GetU16(qtc)) {
            g.ventricularRate = vr;
            g.atrialRate = ar;
            g.QTc = qtc;
        }
    }
    return true;
}

// Always returns true. Statements read before one that is cut off are kept, and the count is taken
// from the list rather than from the file.
bool CEcgScpData::Parse::Section8(Cursor c) {
    textual_diagnostic& d = scp->statements;
    uint8_t count = 0;
    if (!c.GetU8(d.reportType) || !c.GetU16(d.year) || !c.GetU8(d.month) || !c.GetU8(d.day) ||
        !c.GetU8(d.hour) || !c.GetU8(d.minute) || !c.GetU8(d.second) || !c.GetU8(count)) {
        report.warnings.push_back("section 8: too short for its date and count");
        return true;
    }
    for (int i = 0; i < count; ++i) {
        statement_field s;
        uint16_t length = 0;
        if (!c.GetU8(s.sequence) || !c.GetU16(length) || c.Left() < length) {
            report.warnings.push_back("section 8: statement " + std::to_string(i + 1) +
                                      " reaches past the section");
            break;
        }
        // The length counts the terminating zero; a text ends at its first zero in any case.
        const auto* text = reinterpret_cast<const char*>(c.Here());
        // With length 6, "SINUS" and its zero give 5 characters. The last byte is left out even if
        // it is not zero, and a length of 0 gives an empty text.
        std::size_t n = length > 0 ? length - 1u : 0u;
        n = std::min<std::size_t>(n, ::strnlen(text, length));
        s.text.assign(text, n);
        c.Skip(length);
        d.statements.push_back(std::move(s));
    }
    d.count = static_cast<uint8_t>(d.statements.size());
    return true;
}

bool CEcgScpData::Parse::Section10(Cursor c) {
    lead_measurement_table& t = scp->leadMeasurements;
    uint16_t count = 0;
    uint16_t reserved = 0;
    if (!c.GetU16(count) || !c.GetU16(reserved)) {
        report.warnings.push_back("section 10: too short for its count");
        return true;
    }
    // Only the low byte is used, which also keeps the number of records within the 8-bit count
    // stored at the end.
    const int records = count & 0xFF;
    for (int r = 0; r < records; ++r) {
        uint16_t id = 0;
        uint16_t length = 0;
        if (!c.GetU16(id) || !c.GetU16(length)) {
            report.warnings.push_back("section 10: record " + std::to_string(r + 1) +
                                      " reaches past the section");
            break;
        }
        measurement_field f(id & 0xFF);
        // At most 106 bytes, that is 53 values, are taken from a record, so a length of 200 still
        // fills only 53. The limit by what is left in the section lets a record that is cut off
        // keep the values it has.
        const std::size_t usable = std::min<std::size_t>({length, 106, c.Left()});
        f.byteLength = static_cast<uint16_t>(usable);
        for (std::size_t v = 0; v < usable / 2; ++v) {
            int16_t value = static_cast<int16_t>(LoadU16(c.Here() + 2 * v));
            // Three special numbers in the file are folded into one, so that users of the table
            // have a single value to test for.
            if (value == 29999 || value == 29998 || value == 19999) {
                value = kNotMeasured;
            }
            f.values[v] = value;
        }
        t.fields.push_back(f);
        // Skips the full stated length, including what was not taken, to reach the next record.
        // When the section ends first, the field already stored stays and the loop stops.
        if (!c.Skip(length)) {
            break;
        }
    }
    t.count = static_cast<uint8_t>(t.fields.size());
    return true;
}

CEcgScpData::CEcgScpData(sig_lead_group* group, sig_lead_group* anaGroup)
    : m_pGroup(group), m_pAnaGroup(anaGroup) {
    // Without an interpretation group from the caller, the reader makes its own and keeps it as
    // long as it lives. From here on m_pAnaGroup is never null, and the code below relies on that.
    if (m_pAnaGroup == nullptr) {
        m_pOwnAnaLeads = std::make_unique<CLeadStorage>(kAnaLeadCapacity, 0);
        m_pAnaGroup = m_pOwnAnaLeads->Group();
    }
    // The buffers are indexed by section number, and ReadLoaded uses indexes up to 13, so there
    // must be at least 14.
    m_sections.resize(kScpSectionBuffers);
    for (int i = 0; i < kScpSectionBuffers; ++i) {
        // The reserved room lets the same buffers serve file after file without new allocations
        // for sections of usual size; a larger section still makes its buffer grow.
        std::size_t room = 2000;
        if (i == 3 || i == 5 || i == 8 || i == 10) {
            room = 100000;
        } else if (i == 6) {
            room = 1000000;
        }
        m_sections[static_cast<std::size_t>(i)].id = static_cast<uint16_t>(i);
        m_sections[static_cast<std::size_t>(i)].capacity = static_cast<uint32_t>(room + 16);
        m_sections[static_cast<std::size_t>(i)].data.reserve(room + 16);
    }
    int decodeRoom = kScpDecodeBufferSamples;
    if (group != nullptr && group->leads[0] != nullptr) {
        // Section 3 accepts sample counts up to the capacity of lead 0, so the decode buffers must
        // hold at least that many.
        decodeRoom = std::max(decodeRoom, group->leads[0]->capacity);
    }
    m_decode.reserve(12);
    for (int p = 0; p < 12; ++p) {
        m_decode.emplace_back(static_cast<std::size_t>(decodeRoom));
    }
}

CEcgScpData::~CEcgScpData() = default;

int CEcgScpData::ReadScpFile(const std::u16string& path, ExamData* exam, ecg_scp_data* scp) {
    return ReadScpFile(std::filesystem::path(vexacore::ToUtf8(path)), exam, scp);
}

int CEcgScpData::ReadScpFile(const std::filesystem::path& path, ExamData* exam, ecg_scp_data* scp) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Nothing of an earlier read may pass for this one: the report is new, the examination has
        // no samples, and with 0 bytes held SaveToFile has nothing to write.
        m_report = ScpReadReport{};
        m_report.result = kScpReadCannotOpen;
        m_report.error = "cannot open " + path.string();
        m_nFileBytes = 0;
        m_nHuffmanTable = 0;
        m_pAnaGroup->leadCount = 0;
        if (scp != nullptr) {
            scp->Clear();
            scp->sections = &m_sections;
        }
        if (exam != nullptr) {
            exam->nSamplesPerLead = 0;
        }
        return kScpReadCannotOpen;
    }
    // Straight into the buffer, without a stream's own buffer and locale in between: up to
    // kScpFileBufferSize bytes, as many as the file holds.
    std::size_t got = 0;
    uint8_t* const into = m_fileBuffer.data();
    // One call may return fewer bytes than asked for, so reading goes on until the end of the
    // file, an error or a full buffer. A signal that interrupts the call is no error, and the call
    // is repeated.
    while (got < static_cast<std::size_t>(kScpFileBufferSize)) {
        const ssize_t n =
            ::read(fd, into + got, static_cast<std::size_t>(kScpFileBufferSize) - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A read that broke off or a file larger than the buffer is not reported here; ReadLoaded
    // refuses it when the header states more bytes than are held.
    m_nFileBytes = static_cast<int32_t>(got);
    return ReadLoaded(exam, scp);
}

// Copies the data into the buffer that files are read into, so parsing and SaveToFile work the
// same for both. Null data count as 0 bytes and are refused as too short for a header.
int CEcgScpData::ReadScpBytes(const uint8_t* data, std::size_t size, ExamData* exam,
                              ecg_scp_data* scp) {
    const std::size_t n = std::min<std::size_t>(size, kScpFileBufferSize);
    if (n > 0 && data != nullptr) {
        std::memcpy(m_fileBuffer.data(), data, n);
    }
    m_nFileBytes = data != nullptr ? static_cast<int32_t>(n) : 0;
    return ReadLoaded(exam, scp);
}

int CEcgScpData::ReadLoaded(ExamData* exam, ecg_scp_data* scp) {
    m_report = ScpReadReport{};
    m_report.bytesRead = static_cast<uint32_t>(m_nFileBytes);
    if (exam == nullptr || scp == nullptr || m_pGroup == nullptr) {
        m_report.error = "no records to read into";
        return kScpReadRefused;
    }
    // The parsers use all twelve leads of both groups without testing them, so a missing one is
    // refused before anything is touched.
    for (int ch = 0; ch < 12; ++ch) {
        if (m_pGroup->leads[ch] == nullptr || m_pAnaGroup->leads[ch] == nullptr) {
            m_report.error = "the lead group does not hold twelve leads";
            return kScpReadRefused;
        }
    }
    scp->Clear();
    scp->sections = &m_sections;
    exam->nSamplesPerLead = 0;
    m_nHuffmanTable = 0;
    for (auto& s : m_sections) {
        s.data.clear();
    }
    for (int ch = 0; ch < 12; ++ch) {
        for (sig_lead_group* g : {m_pGroup, m_pAnaGroup}) {
            // -1 marks a channel that the file does not name. A position left from an earlier file
            // would otherwise match in section 6 and receive the wrong lead.
            g->leads[ch]->filePosition = -1;
            g->leads[ch]->leadCode = 0;
        }
    }
    m_pAnaGroup->leadCount = 0;

    const uint8_t* file = m_fileBuffer.data();
    const uint32_t bytes = static_cast<uint32_t>(m_nFileBytes);
    // The header is a 2-byte CRC and a 4-byte length.
    if (bytes < 6) {
        m_report.error =
            "file length: " + std::to_string(bytes) + " bytes, too short for the file header";
        return kScpReadRefused;
    }
    const uint32_t length = LoadU32(file + 2);
    m_report.storedLength = length;
    // Up to 255 bytes after the stated length are tolerated: a length of 10000 is accepted with
    // 10000 to 10255 bytes read and refused with 10256. The sum is made in 64 bits so that a huge
    // stated length cannot wrap.
    if (length > bytes || static_cast<uint64_t>(length) + 256 <= bytes) {
        m_report.error = "file length: the header says " + std::to_string(length) + " bytes, " +
                         std::to_string(bytes) + " were read";
        return kScpReadRefused;
    }
    scp->fileLength = static_cast<int32_t>(length);
    if (length >= 2) {
        m_report.storedCrc = LoadU16(file);
        // The CRC covers everything behind itself up to the stated length. A mismatch does not
        // refuse the file; it becomes a warning at the end.
        m_report.computedCrc = crypto_crc16_ymodem(file + 2, length - 2);
        m_report.bFileCrcOk = m_report.storedCrc == m_report.computedCrc;
    }
    // The file header is followed by the 16-byte header of section 0, and the pointer table starts
    // behind both at byte 22.
    if (length < 6 + 16) {
        m_report.error = "section 0: missing";
        return kScpReadRefused;
    }
    const uint32_t section0Length = LoadU16(file + 10);
    // A section 0 of 136 bytes holds (136 - 16) / 10 = 12 entries.
    int entries = section0Length >= 16 ? static_cast<int>((section0Length - 16) / 10) : 0;
    // Only the entries that lie inside the bytes read are taken.
    entries = std::min<int>(entries, static_cast<int>((bytes - 22) / 10));

    Parse parse{exam,     scp, m_report, m_pGroup, m_pAnaGroup, m_nHuffmanTable,
                m_decode, {},  false,    false,    false,       0,
                0,        {},  {},       false,    false,       m_nDirtySamples};
    bool ok = true;
    // Entry 0 is section 0 itself. The position in the table decides which parser runs, and the id
    // in the section's own header is only reported. The ascending order is what gives section 6
    // the results of sections 2 to 5.
    for (int k = 1; k < entries && ok; ++k) {
        const uint8_t* entry = file + 22 + 10 * k;
        ScpSectionReport sr;
        sr.entry = k;
        sr.length = LoadU32(entry + 2);
        sr.index = LoadU32(entry + 6);
        if (sr.length == 0 && sr.index == 0) {
            continue;
        }
        // 16 bytes are the section's header alone, so such a section has no content. It is
        // reported and skipped, and does not by itself refuse the file.
        if (sr.length <= 16 || sr.length >= 1000000 || k >= 14) {
            sr.note = k >= 14 ? "entry beyond the 13th" : "length outside 17-999999";
            m_report.sections.push_back(sr);
            continue;
        }
        // The index counts from 1. Index 143 with length 100 covers bytes 142 to 241 and needs 242
        // bytes. An index of 0 is excluded because subtracting 1 would wrap.
        if (sr.index == 0 || static_cast<uint64_t>(sr.index) - 1 + sr.length > bytes) {
            sr.note = "reaches past the bytes read";
            m_report.sections.push_back(sr);
            continue;
        }
        const uint8_t* section = file + (sr.index - 1);
        sr.id = LoadU16(section + 2);
        sr.storedCrc = LoadU16(section);
        sr.computedCrc = crypto_crc16_ymodem(section + 2, sr.length - 2);
        // Only recorded in the report: a section with a wrong CRC is parsed all the same.
        sr.bCrcOk = sr.storedCrc == sr.computedCrc;
        sr.bPresent = true;
        m_report.sections.push_back(sr);
        section_data& buffer = m_sections[static_cast<std::size_t>(k)];
        // The copy holds the whole section with its header and stays until the next read, as
        // scp->sections points to these buffers.
        buffer.data.assign(section, section + sr.length);
        buffer.capacity = std::max<uint32_t>(buffer.capacity, sr.length);
        Cursor body(buffer.data.data() + 16, sr.length - 16);
        switch (k) {
            case 1:
                ok = parse.Section1(body);
                break;
            case 2:
                ok = parse.Section2(body);
                break;
            case 3:
                ok = parse.Section3(body);
                break;
            case 4:
                ok = parse.Section4(body);
                break;
            case 5:
                ok = parse.Section5(body);
                break;
            case 6:
                ok = parse.Section6(body);
                break;
            case 7:
                ok = parse.Section7(body);
                break;
            case 8:
                ok = parse.Section8(body);
                break;
            case 10:
                ok = parse.Section10(body);
                break;
            // The other sections up to 13 have no parser but are still available as bytes in their
            // buffers.
            default:
                break;
        }
    }
    // Set only when no parser failed, so that the reason given by Fail is not replaced.
    if (ok && !parse.bSection3) {
        m_report.error = "section 3: missing";
    } else if (ok && !parse.bSection6) {
        m_report.error = "section 6: missing";
    }
    m_report.result = (ok && parse.bSection3 && parse.bSection6) ? kScpReadOk : kScpReadRefused;
    if (!m_report.bFileCrcOk) {
        m_report.warnings.push_back("file CRC: stored " + std::to_string(m_report.storedCrc) +
                                    ", computed " + std::to_string(m_report.computedCrc));
    }
    return m_report.result;
}

// Writes the bytes as they were read, including those behind the stated length, so it also works
// for a file whose content was refused. Returns 1 on success, and 0 when nothing is held or the
// write fails.
int CEcgScpData::SaveToFile(const std::filesystem::path& path) const {
    if (m_nFileBytes <= 0) {
        return 0;
    }
    std::string error;
    if (!vexacore::WriteFileAtomically(
            path,
            std::span<const uint8_t>(m_fileBuffer.data(), static_cast<std::size_t>(m_nFileBytes)),
            &error)) {
        vexacore::Trace("SaveToFile: " + error);
        return 0;
    }
    return 1;
}

int CEcgScpData::SaveToFile(const std::u16string& path) const {
    return SaveToFile(std::filesystem::path(vexacore::ToUtf8(path)));
}

}  // namespace vexacore

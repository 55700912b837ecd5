// Fixed UTF-16 record fields to and from QString.
#pragma once

#include <QString>
#include <string>

#include "vexacore/records.h"

// Clears the field and copies at most its length of the text.
template <std::size_t N>
void SetFieldText(char16_t (&field)[N], const QString& text) {
    vexacore::SetField(field, std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                  static_cast<std::size_t>(text.size())));
}
// The field's text: units up to the first zero or the field's end.
template <std::size_t N>
QString FieldQString(const char16_t (&field)[N]) {
    return QString::fromUtf16(field, static_cast<qsizetype>(vexacore::FieldLength(field)));
}
inline QString ToQString(const std::u16string& text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::u16string ToU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

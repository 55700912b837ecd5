/*
 * Passes user messages and trace lines to callbacks set by the host, and converts text between
 * UTF-16 and UTF-8. ShowMessage and Trace copy their callback under the mutex that the setters
 * also take, then call the copy. With no callback set, a message goes to stderr by way of ToUtf8,
 * while a trace line is dropped.
 */
#include "vexacore/messages.h"

#include <cstdio>
#include <mutex>

namespace vexacore {

namespace {

std::mutex g_callbackMutex;
MessageCallback g_messageCallback;
TraceCallback g_traceCallback;

}  // namespace

void SetMessageCallback(MessageCallback callback) {
    std::lock_guard lock(g_callbackMutex);
    g_messageCallback = std::move(callback);
}

void SetTraceCallback(TraceCallback callback) {
    std::lock_guard lock(g_callbackMutex);
    g_traceCallback = std::move(callback);
}

void ShowMessage(const std::u16string& text, const std::u16string& caption) {
    // The copy is called after the lock is released: the mutex is not recursive, so a callback
    // that itself called ShowMessage or SetMessageCallback would deadlock under it. A callback
    // just replaced may therefore still run on another thread.
    MessageCallback callback;
    {
        std::lock_guard lock(g_callbackMutex);
        callback = g_messageCallback;
    }
    if (callback) {
        callback(text, caption);
        return;
    }
    if (caption.empty()) {
        std::fprintf(stderr, "%s\n", ToUtf8(text).c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
    }
}

void Trace(const std::string& line) {
    TraceCallback callback;
    {
        std::lock_guard lock(g_callbackMutex);
        callback = g_traceCallback;
    }
    if (callback) {
        callback(line);
    }
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Example: the pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the
            // extra ++i skips its second half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form; it goes out as U+FFFD, three
            // bytes.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::u16string FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0xFFFD;
        std::size_t extra = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
        }
        // A stray continuation byte or one from 0xF8 up leaves extra at 0 and fails here, as does
        // a sequence that the end of the text cuts off.
        bool ok = (b < 0x80 || extra > 0) && i + extra < text.size();
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) {
                ok = false;
            } else {
                cp = (cp << 6) | (c & 0x3F);
            }
        }
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += u'\uFFFD';
            // Only the lead byte is skipped, so what follows is decoded afresh: C3 41 gives U+FFFD
            // and then A.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Example: 0x1F600 leaves 0xF600, which splits into 0x3D and 0x200, the pair D83D
            // DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += extra + 1;
    }
    return out;
}

}  // namespace vexacore

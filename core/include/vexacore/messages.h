// Message boxes and traces that the library produces. The library has no windows: a message it
// must show to the user goes to a callback that the program sets (the default writes to the
// error output), and diagnostic traces go to a second one (default: nothing).
#pragma once

#include <functional>
#include <string>

namespace vexacore {

// text: the message ("DB error 7219"); caption: the box's title, may be empty.
using MessageCallback =
    std::function<void(const std::u16string& text, const std::u16string& caption)>;
using TraceCallback = std::function<void(const std::string& line)>;

// Sets the callbacks; an empty function restores the default. Set them before other threads
// use the library.
void SetMessageCallback(MessageCallback callback);
void SetTraceCallback(TraceCallback callback);

void ShowMessage(const std::u16string& text, const std::u16string& caption = {});
void Trace(const std::string& line);

// UTF-16 text to UTF-8, for traces and the error output.
std::string ToUtf8(std::u16string_view text);
// UTF-8 text to UTF-16 (invalid bytes become U+FFFD).
std::u16string FromUtf8(std::string_view text);

}  // namespace vexacore

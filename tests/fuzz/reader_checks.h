// What the fuzz targets of the host's readers hold every input to.
//
// A reader given bad input answers with one line that names the file, the
// line and the fault, "FILE:LINE: fault" (or "FILE: fault" for a fault of
// the whole file), printable: no byte of the input that would end the line
// or move a terminal's cursor (is_printable()).  And nothing else happens:
// no crash, no sanitizer report, no hang (the fuzzer's time limit) and no
// unbounded memory (its memory limit).  check_fault() holds a message to
// that; a failed check prints what failed and aborts, so the fuzzer keeps
// the input.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

[[gnu::format(printf, 1, 2)]] [[noreturn]] inline void reader_failed(const char *format, ...)
{
    std::fprintf(stderr, "\ncheck failed: ");
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fprintf(stderr, "\n");
    std::abort();
}

/* The lines of a text as the readers count them: each ends at a newline,
 * and a last one without its newline counts too. */
inline size_t line_count(std::string_view text)
{
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n + (!text.empty() && text.back() != '\n');
}

/* Two words the same but for the case of ASCII letters. */
inline bool same_but_case(std::string_view a, std::string_view b)
{
    auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (low(a[i]) != low(b[i]))
            return false;
    return true;
}

/* A message holds no control character (bytes 0 to 31, 127): no line end,
 * tab, escape sequence or carriage return.  Bytes above 127 may be a
 * user's letters. */
inline bool is_printable(std::string_view message)
{
    for (char c : message)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

/* `error` is "FILE:LINE: fault" with LINE from 1 to `lines`, or "FILE:
 * fault"; the fault is not empty, and the whole is one printable line of at
 * most `most` bytes. */
inline void check_fault(const std::string &error, const std::string &file, size_t lines, size_t most)
{
    const char *shown = error.c_str();
    if (error.size() > most)
        reader_failed("a message of %zu bytes, beyond %zu: %.200s...", error.size(), most, shown);
    if (!is_printable(error))
        reader_failed("a message with a control character: %s", shown);
    if (error.compare(0, file.size() + 1, file + ":") != 0)
        reader_failed("a message that does not start with the file's name: %s", shown);
    size_t at = file.size() + 1, digits = at;
    size_t line = 0;
    while (digits < error.size() && error[digits] >= '0' && error[digits] <= '9' && digits - at < 12)
        line = line * 10 + static_cast<size_t>(error[digits++] - '0');
    if (digits > at) {
        if (line == 0 || line > lines || digits >= error.size() || error[digits] != ':')
            reader_failed("a message naming line %zu of %zu: %s", line, lines, shown);
        at = digits + 1;
    }
    if (error.compare(at, 1, " ") != 0 || error.size() <= at + 1)
        reader_failed("a message without its fault: %s", shown);
}

[[gnu::format(printf, 2, 3)]] inline void check(bool holds, const char *format, ...)
{
    if (holds)
        return;
    char what[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    reader_failed("%s", what);
}

}

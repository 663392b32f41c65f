/*
 * Words and numbers: how every text the host reads (scripts, panel files,
 * flights, the live host's input line) is split into words, how a word is
 * written back so that it reads the same, and how a word is read as a
 * number.
 *
 * A line's words are separated by spaces and tabs.  A word that holds a
 * space, a tab, a '"' or a '#', or that is empty, is written between
 * double quotes, a '"' or a '\' inside them written \" and \\; any other
 * byte stands as it is, so a name in any script (UTF-8) is read back
 * exactly, quoted or not.  Outside quotes a backslash is an ordinary byte
 * (a Windows path reads as written), and a '"' may only open a word.  A
 * file's text may start with a UTF-8 byte order mark, which the readers
 * skip (skip_bom).
 *
 * Portable C++ with no system calls.
 */
#ifndef KX_HOST_WORDS_H
#define KX_HOST_WORDS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace kx {

/* One word of a line: its text (unquoted) and where it stood, from its
 * first byte (its opening quote) to just past its last. */
struct Word {
    std::string text;
    size_t at = 0, end = 0;
    bool quoted = false;
};

/* What a '#' outside quotes is: the start of a comment to the end of the
 * line wherever it stands (scripts, flights), or a byte of a word that the
 * reader itself takes as a comment where a word starts one (panel files,
 * whose colours start with '#'). */
enum class Hash { comment, letter };

/* Splits `line` (no line end) into words; false, with why (and the column,
 * from 1), for a quote that is not closed, a '"' inside an unquoted word,
 * a quoted word run into the next, or an escape other than \" and \\. */
bool split_words(std::string_view line, Hash hash, std::vector<Word> &out, std::string &why);

/* The words' texts alone, as the readers above the line keep them. */
std::vector<std::string> texts(const std::vector<Word> &words);

/* The word as a line writes it: as it stands when it reads back so,
 * else quoted. */
std::string quote_word(std::string_view word);
/* The words joined by single spaces, each written by quote_word. */
std::string join_words(const std::vector<std::string> &words);

/* The text without the UTF-8 byte order mark it starts with, if any. */
std::string_view skip_bom(std::string_view text);

/* An integer as the host's input writes one: decimal or 0x hex with an
 * optional sign, at most 16 digits and at most 0xFFFFFFFF either side of
 * zero. */
bool read_integer(std::string_view s, long long &out);
/* A token, count or rate: read_integer's, not negative (only -0 is). */
bool read_token(std::string_view s, uint32_t &out);
/* A value: a double, read_integer's integers exactly; nan, inf and -inf
 * too; -0 and -0x0 are negative zero. */
bool read_value(std::string_view s, double &out);
/* A whole number lo..hi in plain decimal digits (no sign, no hex), as the
 * panel files write their places and sizes. */
bool read_decimal(std::string_view s, int32_t lo, int32_t hi, int32_t &out);
/* A finite decimal number: digits with an optional sign, point and
 * exponent; no hex, no infinity, no NaN (the flights' times and values). */
bool read_finite(std::string_view s, double &out);

}

#endif

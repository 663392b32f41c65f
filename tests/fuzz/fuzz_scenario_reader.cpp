// The scenario reader under the fuzzer, as a run reads a script before
// running any of it.  The input is a script's text.  A text the reader
// takes has no more command lines than lines; one it refuses gives one line
// naming the file, the line and the fault (reader_checks.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "reader_checks.h"
#include "scenario.h"

namespace {

using fuzz::check;

const std::string FILE_NAME = "fuzz.txt";
// bytes in a message: a word is quoted by its start, a command by its usage
constexpr size_t MOST = 300;

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    size_t commands = 0;
    std::string error;
    if (!kx::check_script(text, FILE_NAME, commands, error)) {
        fuzz::check_fault(error, FILE_NAME, fuzz::line_count(text), MOST);
        check(error.find(": cannot read: ") != std::string::npos, "a message without 'cannot read': %s",
              error.c_str());
        return 0;
    }
    check(error.empty(), "a message for a script taken: %s", error.c_str());
    check(commands <= fuzz::line_count(text), "%zu commands in %zu lines", commands, fuzz::line_count(text));
    return 0;
}

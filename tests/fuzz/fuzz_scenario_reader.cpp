// The scenario reader as a run reads a script before running any of it:
// whatever the bytes, it counts the command lines of a script it takes,
// or refuses it with one line that names the file, a line the text has
// and the fault; never a crash, a hang or memory beyond the text's own.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "process.h"
#include "scenario.h"

// The reader runs no command: what the commands would ask of the host's
// process (Win32 only) is never called here.
namespace kx {
bool process_state(ProcessState &, std::string &) { abort(); }
bool choose_sound(Sound, std::string &) { abort(); }
bool sound_loaded() { abort(); }
bool take_sound(std::string &) { abort(); }
bool give_sound(std::string &) { abort(); }
uint32_t terminate_calls() { abort(); }
}

namespace {

void require(bool ok, const char *what, const std::string &error)
{
    if (!ok) {
        fprintf(stderr, "scenario reader: %s: %s\n", what, error.c_str());
        abort();
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    size_t commands = 0;
    std::string error;
    if (kx::check_script(text, "fuzz.txt", commands, error)) {
        require(error.empty(), "a script it takes has an error", error);
        require(commands <= lines, "more commands than lines", std::to_string(commands));
        return 0;
    }
    const std::string head = "fuzz.txt:";
    require(error.compare(0, head.size(), head) == 0, "the error does not name the file", error);
    size_t end = head.size();
    while (end < error.size() && error[end] >= '0' && error[end] <= '9')
        end++;
    require(end > head.size() && end - head.size() <= 10, "the error names no line", error);
    unsigned long line = std::stoul(error.substr(head.size(), end - head.size()));
    require(line >= 1 && line <= lines, "the error names a line the text does not have", error);
    require(error.compare(end, 15, ": cannot read: ") == 0 && error.size() > end + 15, "the error names no fault",
            error);
    require(error.find('\n') == std::string::npos, "the error is more than one line", error);
    // the fault quotes a word by its start, never the whole of a long one
    require(error.size() <= 200, "the error is longer than a line", error);
    return 0;
}

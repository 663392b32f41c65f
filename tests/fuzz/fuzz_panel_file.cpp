// The panel file reader and its rewrite under the fuzzer.  The input is a
// panel file's text.  A text the reader refuses gives one line naming the
// file, the line and the fault, and leaves the panel it was to fill alone.
// A text it takes is kept byte for byte, its gauges' fields stand where
// the reader says, and every module is on the panel once.  Then every gauge
// is moved a few ways, some of them out of bounds: a move within bounds is
// made (unless the line or file would grow past its limit), one outside is
// refused with the panel unchanged, and a move made rewrites the gauge's
// line alone, keeping everything before its x and after its last field
// (spacing, comment, line end) and every other line as it was.
#include <cstdint>
#include <string>
#include <string_view>

#include "panel_file.h"
#include "reader_checks.h"

namespace {

using fuzz::check;

const std::string FILE_NAME = "fuzz.panel";
constexpr size_t MOST = 400;    // bytes in a message: quoted words are cut at 40

/* The plain decimal number at [at, end) of a line, or -1. */
int64_t number_at(const std::string &line, size_t at, size_t end)
{
    if (at >= end || end > line.size())
        return -1;
    int64_t v = 0;
    for (size_t i = at; i < end; i++) {
        if (line[i] < '0' || line[i] > '9' || v > 1'000'000'000)
            return -1;
        v = v * 10 + (line[i] - '0');
    }
    return v;
}

bool same_gauge(const kx::PanelGauge &a, const kx::PanelGauge &b)
{
    return a.module == b.module && a.x == b.x && a.y == b.y && a.width == b.width && a.line == b.line;
}

void check_parsed(const kx::PanelFile &panel, std::string_view text)
{
    check(kx::panel_text(panel) == text, "the panel's text differs from the file's");
    check(panel.lines.size() == fuzz::line_count(text), "%zu lines kept of %zu", panel.lines.size(),
          fuzz::line_count(text));
    check(!panel.gauges.empty() && panel.gauges.size() <= kx::PANEL_MAX_GAUGES, "%zu gauges",
          panel.gauges.size());
    for (size_t i = 0; i < panel.gauges.size(); i++) {
        const kx::PanelGauge &g = panel.gauges[i];
        check(g.line < panel.lines.size(), "gauge %zu on line %zu of %zu", i, g.line, panel.lines.size());
        const std::string &line = panel.lines[g.line];
        check(number_at(line, g.x_at, g.x_end) == g.x && number_at(line, g.y_at, g.y_end) == g.y,
              "gauge %zu: its x or y field is not where the reader says", i);
        check(g.width == 0 ? g.width_at == 0 && g.width_end == 0
                           : number_at(line, g.width_at, g.width_end) == g.width,
              "gauge %zu: its width field is not where the reader says", i);
        check(g.x >= 0 && g.y >= 0 && g.x < kx::PANEL_MAX_SIZE && g.y < kx::PANEL_MAX_SIZE &&
                  g.width >= 0 && g.width <= kx::GAUGE_MAX_WIDTH,
              "gauge %zu at %d %d width %d", i, g.x, g.y, g.width);
        check(!panel.has_size || (g.x < panel.width && g.y < panel.height), "gauge %zu off the panel", i);
        for (size_t j = 0; j < i; j++)
            check(!fuzz::same_but_case(g.module, panel.gauges[j].module), "%s on the panel twice",
                  g.module.c_str());
    }
}

void check_move(const kx::PanelFile &panel, size_t index, int32_t x, int32_t y, int32_t width)
{
    kx::PanelFile moved = panel;
    std::string error;
    bool made = kx::place_gauge(moved, index, x, y, width, error);
    int32_t right = panel.has_size ? panel.width : kx::PANEL_MAX_SIZE;
    int32_t bottom = panel.has_size ? panel.height : kx::PANEL_MAX_SIZE;
    bool within = index < panel.gauges.size() && x >= 0 && x < right && y >= 0 && y < bottom && width >= 0 &&
                  width <= kx::GAUGE_MAX_WIDTH;
    if (!made) {
        check(kx::panel_text(moved) == kx::panel_text(panel) && moved.gauges.size() == panel.gauges.size(),
              "a refused move changed the panel");
        fuzz::check_fault(error, FILE_NAME, panel.lines.size(), MOST);
        check(!within || error.find("longer than") != std::string::npos ||
                  error.find("larger than") != std::string::npos,
              "gauge %zu to %d %d width %d refused: %s", index, x, y, width, error.c_str());
        return;
    }
    check(within, "gauge %zu moved to %d %d width %d, out of bounds", index, x, y, width);
    check_parsed(moved, kx::panel_text(moved));
    const kx::PanelGauge &was = panel.gauges[index], &now = moved.gauges[index];
    check(now.x == x && now.y == y && now.width == width && now.module == was.module && now.line == was.line,
          "gauge %zu is at %d %d width %d, asked %d %d width %d", index, now.x, now.y, now.width, x, y, width);
    check(moved.lines.size() == panel.lines.size() && moved.gauges.size() == panel.gauges.size(),
          "the move changed the number of lines or gauges");
    for (size_t j = 0; j < panel.lines.size(); j++)
        check(j == was.line || moved.lines[j] == panel.lines[j], "the move of gauge %zu changed line %zu", index,
              j + 1);
    for (size_t j = 0; j < panel.gauges.size(); j++)
        check(j == index || same_gauge(moved.gauges[j], panel.gauges[j]), "the move changed gauge %zu", j);
    const std::string &old = panel.lines[was.line], &line = moved.lines[was.line];
    std::string before = old.substr(0, was.x_at), after = old.substr(was.width_end ? was.width_end : was.y_end);
    check(line.compare(0, before.size(), before) == 0 && line.size() >= after.size() &&
              line.compare(line.size() - after.size(), after.size(), after) == 0,
          "the move of gauge %zu did not keep the rest of its line", index);
    check(moved.has_size == panel.has_size && moved.width == panel.width && moved.height == panel.height &&
              moved.background == panel.background,
          "the move changed the panel's size or background");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    kx::PanelFile panel;
    panel.name = "left alone";
    std::string error;
    if (!kx::parse_panel(text, FILE_NAME, panel, error)) {
        check(panel.name == "left alone" && panel.lines.empty() && panel.gauges.empty(),
              "a refused file changed the panel");
        fuzz::check_fault(error, FILE_NAME, fuzz::line_count(text), MOST);
        return 0;
    }
    check(error.empty(), "a message for a file taken: %s", error.c_str());
    check(panel.name == FILE_NAME, "the panel is named %s", panel.name.c_str());
    check_parsed(panel, text);

    const int32_t LAST = kx::PANEL_MAX_SIZE - 1;
    for (size_t i = 0; i < panel.gauges.size(); i++) {
        const kx::PanelGauge &g = panel.gauges[i];
        const int32_t moves[][3] = {
            {0, 0, 0},
            {g.x + 1, g.y + 1, g.width == 0 ? 100 : 0},         // a width added or taken out
            {g.y, g.x, g.width == 0 ? 0 : kx::GAUGE_MAX_WIDTH},  // a width changed
            {LAST, LAST, kx::GAUGE_MAX_WIDTH},
            {panel.width, panel.height, 1},                     // just off a sized panel
            {-1, 0, 0},
            {0, kx::PANEL_MAX_SIZE, 0},
            {0, 0, kx::GAUGE_MAX_WIDTH + 1},
            {0, 0, -1},
        };
        for (const auto &m : moves)
            check_move(panel, i, m[0], m[1], m[2]);
    }
    check_move(panel, panel.gauges.size(), 0, 0, 0);
    return 0;
}

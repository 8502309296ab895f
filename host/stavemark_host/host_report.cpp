/*
 * Builds what a run prints and writes from the instance reports: a text table aligned by terminal
 * columns, one notice per track left out of the group, and the JSON report document. Each table
 * row reads the status record and the "stavemark" object of the state document. The source and
 * loudness cells show "-" until that object says it is ready.
 */
#include "host/stavemark_host/host_report.h"

#include "host/stavemark_host/display_width.h"
#include "plugin/stavemark_types.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace
{
// Learned tracks are normalised to this loudness before their bands are measured.
constexpr double kNormalisedLUFS = -24.0;

std::string SourceName(const nlohmann::json& learn, const char* key)
{
  // A missing key, or an index outside the source names, shows as "-".
  const int source = learn.value(key, -1);
  return source >= 0 && source < kNumSources ? std::string(kSourceNames[source]) : "-";
}

std::string Format(const char* format, double value)
{
  std::array<char, 32> text{};
  // snprintf always ends the text within the 32-byte buffer, cutting off anything longer than 31
  // characters.
  std::snprintf(text.data(), text.size(), format, value);
  return text.data();
}

std::vector<std::string> Row(const InstanceReport& report)
{
  const nlohmann::json& status = report.status;
  // A state that is not an object, or one without the key, gives an empty object, so every value()
  // below falls back to its default.
  const nlohmann::json learn = report.state.is_object() ? report.state.value("stavemark", nlohmann::json::object())
                                                        : nlohmann::json::object();
  const bool learned = learn.value("ready", false);
  // The instance's own track name wins; report.name is used when the status has none or an empty
  // one.
  const std::string name = status.value("trackName", report.name);
  return {
    name.empty() ? report.name : name,
    learned ? SourceName(learn, "detectedSource") : "-",
    learned ? SourceName(learn, "source") : "-",
    learned ? Format("%.1f", kNormalisedLUFS - learn.value("inputNormalizationDB", 0.0)) : "-",
    Format("%+.1f", status.value("targetGain", 0.0)),
    report.noReferenceBand            ? "no reference band"
    : status.value("applied", false) ? "applied"
                                      : status.value("learnState", "-"),
  };
}
} // namespace

std::string FormatBalanceTable(std::span<const InstanceReport> reports)
{
  const std::vector<std::string> header = {"track", "detected", "chosen", "LUFS", "gain dB", "state"};
  // Text columns line up on the left, numbers on the right, by the columns a terminal gives each
  // cell: a CJK name takes two a character.
  const std::array<bool, 6> alignRight = {false, false, false, true, true, false};
  std::vector<std::vector<std::string>> rows = {header};
  for (const InstanceReport& report : reports)
    rows.push_back(Row(report));

  // The header row takes part, so a column is never narrower than its title.
  std::vector<std::size_t> widths(header.size(), 0);
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));

  std::string table;
  for (const auto& row : rows)
  {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c)
    {
      // Padding is counted in terminal columns, not bytes; each width is the largest over all
      // rows, so the subtraction cannot go below zero.
      const std::string padding(widths[c] - DisplayWidth(row[c]), ' ');
      line += alignRight[c] ? padding + row[c] : row[c] + padding;
      line += c + 1 < row.size() ? "  " : "";
    }
    // Cuts the trailing spaces a left-aligned last cell leaves; a line of only spaces becomes
    // empty, since npos plus one is zero.
    line.erase(line.find_last_not_of(' ') + 1);
    table += line + "\n";
  }
  return table;
}

std::vector<std::string> UnlearnedTrackNotices(std::span<const InstanceReport> reports)
{
  // The clause about the other tracks is added only when at least one track stayed in the group;
  // with no reports at all, no notices come out.
  const bool othersBalanced = std::any_of(reports.begin(), reports.end(), [](const auto& report) {
    return !report.noReferenceBand;
  });
  std::vector<std::string> notices;
  for (const InstanceReport& report : reports)
    if (report.noReferenceBand)
      notices.push_back((report.file.empty() ? report.name : report.file) +
                        ": left at its own level: its sound lies above 6.4 kHz, the highest band "
                        "the analysis learns from, so it has no reference band" +
                        (othersBalanced ? "; the other tracks are balanced without it" : ""));
  return notices;
}

nlohmann::json ReportDocument(std::span<const InstanceReport> reports)
{
  nlohmann::json instances = nlohmann::json::array();
  for (const InstanceReport& report : reports)
    instances.push_back({{"file", report.file.empty() ? nlohmann::json() : nlohmann::json(report.file)},
                         {"name", report.name},
                         {"status", report.status},
                         {"state", report.state}});
  return {{"instances", instances}};
}

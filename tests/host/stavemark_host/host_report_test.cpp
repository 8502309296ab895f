/*
 * Checks FormatBalanceTable and ReportDocument. Learned builds a learned InstanceReport with the
 * status and state fields the table reads. Lines splits the table into rows, and Cells finds where
 * each cell starts and ends on a terminal. Together they check the exact rows, the column
 * alignment for names in several scripts, and that the document keeps each status and state
 * unchanged.
 */
#include "host/stavemark_host/host_report.h"

#include "host/stavemark_host/display_width.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{
InstanceReport Learned(const std::string& name, int detected, int chosen, double normalisation,
                       double gain, bool applied)
{
  InstanceReport report;
  report.file = "/music/" + name + ".wav";
  report.name = name;
  report.status = {{"trackName", name}, {"targetGain", gain}, {"applied", applied},
                   {"learnState", "ready"}, {"analysisLUFS", -20.0}};
  report.state = {{"stavemark",
                   {{"ready", true}, {"detectedSource", detected}, {"source", chosen},
                    {"inputNormalizationDB", normalisation}}}};
  return report;
}

// getline drops each newline and yields no empty line after a final one, so a header and three
// rows give four lines.
std::vector<std::string> Lines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

// Columns on a terminal, from DisplayWidth; start is where the cell begins, end is just past its
// last column.
struct Cell
{
  std::size_t start;
  std::size_t end;
};

// Where each cell of a table line starts and ends on a terminal; cells are apart by two spaces
// or more.
std::vector<Cell> Cells(const std::string& line)
{
  std::vector<Cell> cells;
  for (std::size_t at = 0; at < line.size();)
  {
    // A single space stays inside a cell, so "lead vox" is one cell.
    const std::size_t gap = line.find("  ", at);
    const std::size_t end = gap == std::string::npos ? line.size() : gap;
    // Widths are measured on the prefix before each point, so wide and combining characters count
    // as the terminal shows them, not as bytes.
    cells.push_back({DisplayWidth(line.substr(0, at)), DisplayWidth(line.substr(0, end))});
    // This skips the whole gap; when only spaces or nothing remain it returns npos, which ends the
    // loop.
    at = line.find_first_not_of(' ', end);
  }
  return cells;
}
} // namespace

TEST(HostReport, TableHasOneAlignedRowPerTrack)
{
  InstanceReport learning;
  learning.name = "pad";
  learning.status = {{"trackName", "pad"}, {"targetGain", 0.0}, {"applied", false},
                     {"learnState", "learning"}};
  learning.state = {{"stavemark", {{"ready", false}}}};
  const std::vector<InstanceReport> reports = {Learned("kick", 1, 1, 6.0, -3.25, true),
                                               Learned("lead vox", 4, 5, -2.5, 11.0, true),
                                               learning};

  const auto lines = Lines(FormatBalanceTable(reports));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "track     detected    chosen           LUFS  gain dB  state");
  // The gain is shown to one decimal with a sign: -3.25 appears as -3.2 and 11 as +11.0.
  EXPECT_EQ(lines[1], "kick      Kick        Kick            -30.0     -3.2  applied");
  EXPECT_EQ(lines[2], "lead vox  Lead Vocal  Backing Vocals  -21.5    +11.0  applied");
  // A report whose state is not ready shows "-" for detected, chosen and LUFS, and its learnState
  // as the state.
  EXPECT_EQ(lines[3], "pad       -           -                   -     +0.0  learning");
}

TEST(HostReport, ColumnsLineUpOnATerminalWhateverTheScript)
{
  const std::vector<InstanceReport> reports = {
    Learned("\xE9\xBC\x93\xE3\x81\xAE\xE9\x9F\xB3 take 2", 1, 1, 6.0, -3.25, true), // 鼓の音
    Learned("e\xCC\x81tude pad", 4, 5, -2.5, 11.0, true), // a combining acute
    Learned("\xEB\x93\x9C\xEB\x9F\xBC", 2, 2, 0.0, 1.0, false), // 드럼
    Learned("kick", 1, 1, 6.0, -3.25, true),
  };
  // Text columns line up where their header starts, numbers where it ends.
  const std::vector<bool> alignRight = {false, false, false, true, true, false};

  const auto lines = Lines(FormatBalanceTable(reports));
  ASSERT_EQ(lines.size(), reports.size() + 1);
  const std::vector<Cell> header = Cells(lines[0]);
  ASSERT_EQ(header.size(), alignRight.size());
  for (std::size_t row = 1; row < lines.size(); ++row)
  {
    const std::vector<Cell> cells = Cells(lines[row]);
    ASSERT_EQ(cells.size(), header.size()) << lines[row];
    for (std::size_t c = 0; c < cells.size(); ++c)
    {
      // Number columns are compared at their right edge and text columns at their left edge, as
      // the header places them.
      if (alignRight[c])
        EXPECT_EQ(cells[c].end, header[c].end) << "column " << c << " of\n" << lines[row];
      else
        EXPECT_EQ(cells[c].start, header[c].start) << "column " << c << " of\n" << lines[row];
    }
  }
}

TEST(HostReport, DocumentCarriesStatusAndStateAsWritten)
{
  InstanceReport demo = Learned("snare", 2, 2, 0.0, 1.0, true);
  demo.file.clear();
  demo.status["analysisLUFS"] = nullptr;
  const std::vector<InstanceReport> reports = {Learned("kick", 1, 1, 6.0, -3.0, true), demo};

  const nlohmann::json document = ReportDocument(reports);
  // The document's only key is "instances".
  ASSERT_EQ(document.size(), 1u);
  const auto& instances = document.at("instances");
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_EQ(instances[0].at("file"), "/music/kick.wav");
  EXPECT_EQ(instances[0].at("name"), "kick");
  EXPECT_EQ(instances[0].at("status"), reports[0].status);
  EXPECT_EQ(instances[0].at("state"), reports[0].state);
  EXPECT_TRUE(instances[1].at("file").is_null());
  // Each instance holds just file, name, status and state.
  EXPECT_EQ(instances[1].size(), 4u);
}

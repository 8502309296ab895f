/*
 * Builds the command-line help: the usage, a paragraph wrapped at kHelpColumns, then each option's
 * syntax padded to a shared column with its description and choices wrapped under that column.
 * AddWords splits text at spaces and hands each word to a ColumnWriter, which appends to the one
 * shared string and starts an indented line before a unit that would pass the width.
 */
#include "host/system/option_help.h"

#include <algorithm>

namespace
{

// Words and names to set in a column from indent to kHelpColumns, each unit kept whole.
class ColumnWriter
{
public:
  // The text's last line already reaches the indent.
  ColumnWriter(std::string& text, std::size_t indent)
      : mText(text), mIndent(indent), mLineLength(indent)
  {
  }

  void Add(std::string_view unit)
  {
    // A line is broken only when it already holds a unit, so a unit wider than the column goes on
    // whole, past the limit. With indent 20, a line at 95 and a 5-byte unit: 95 + 1 + 5 = 101 >
    // 100, so a new line.
    if (mLineLength > mIndent && mLineLength + 1 + unit.size() > kHelpColumns)
      NewLine();
    if (mLineLength > mIndent)
    {
      mText += ' ';
      ++mLineLength;
    }
    mText += unit;
    mLineLength += unit.size();
  }

  void NewLine()
  {
    mText += '\n' + std::string(mIndent, ' ');
    mLineLength = mIndent;
  }

private:
  std::string& mText;
  std::size_t mIndent;
  std::size_t mLineLength;
};

void AddWords(ColumnWriter& column, std::string_view text)
{
  for (std::size_t start = 0; start < text.size();)
  {
    // find gives npos for the last word, clamped to the end; repeated spaces yield empty pieces,
    // which are skipped.
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start)
      column.Add(text.substr(start, end - start));
    start = end + 1;
  }
}

} // namespace

std::string FormatHelp(std::string_view usage, std::string_view about,
                       std::span<const OptionHelp> options)
{
  constexpr std::size_t kMargin = 2;
  std::size_t syntaxWidth = 0;
  for (const OptionHelp& option : options)
    syntaxWidth = std::max(syntaxWidth, option.syntax.size());
  // Two spaces of margin, the longest syntax, two spaces of gap: syntaxes of 10 and 14 characters
  // give 18.
  const std::size_t indent = kMargin + syntaxWidth + 2;

  std::string text(usage);
  text += '\n';
  // The paragraph wraps from the line's start, at indent 0.
  ColumnWriter paragraph(text, 0);
  AddWords(paragraph, about);
  text += "\n\n";
  for (const OptionHelp& option : options)
  {
    // Padding brings every syntax to the same column; syntaxWidth is the maximum, so the count
    // never goes negative.
    text += std::string(kMargin, ' ') + option.syntax +
            std::string(indent - kMargin - option.syntax.size(), ' ');
    ColumnWriter column(text, indent);
    AddWords(column, option.description);
    if (!option.choices.empty())
      column.NewLine();
    for (std::size_t index = 0; index < option.choices.size(); ++index)
      column.Add(option.choices[index] + (index + 1 < option.choices.size() ? "," : ""));
    text += '\n';
  }
  return text;
}

std::vector<std::string> NumberedNames(std::span<const std::string_view> names)
{
  std::vector<std::string> numbered;
  for (std::size_t index = 0; index < names.size(); ++index)
    numbered.push_back(std::to_string(index) + " " + std::string(names[index]));
  return numbered;
}

/*
 * Decides whether an existing file at the report's path may be overwritten. CheckReportReplaces
 * gets the path's kind and the file's text through LookAtExistingFile. IsReportText then runs a
 * SAX parse with ReportOutline, which tracks only nesting depth and two flags. A missing path, a
 * folder, an empty file or a JSON object with a top-level "instances" key passes; anything else
 * throws HostInputError.
 */
#include "host/stavemark_host/report_destination.h"

#include "host/system/existing_file.h"
#include "host/system/host_error.h"
#include "host/system/utf8_text.h"

#include <cstring>
#include <nlohmann/json.hpp>

namespace
{
using nlohmann::json;

// Follows the document's outline only as far as telling whether its top level is an object with
// an "instances" key; no value is kept, so a deep or long document costs no memory.
class ReportOutline
{
public:
  bool found() const { return mObject && mInstances; }

  bool null() { return value(); }
  bool boolean(bool) { return value(); }
  bool number_integer(json::number_integer_t) { return value(); }
  bool number_unsigned(json::number_unsigned_t) { return value(); }
  bool number_float(json::number_float_t, const json::string_t&) { return value(); }
  bool string(json::string_t&) { return value(); }
  bool binary(json::binary_t&) { return value(); }
  bool start_object(std::size_t)
  {
    // Only an object opened at depth 0, the document's top value, sets the flag; an object nested
    // inside a top-level array does not.
    mObject = mObject || mDepth == 0;
    return open();
  }
  bool key(json::string_t& name)
  {
    // Depth is already 1 inside the top object, so for {"instances":[]} this key counts, while
    // {"a":{"instances":1}} reaches it at depth 2 and does not.
    mInstances = mInstances || (mDepth == 1 && name == "instances");
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
  {
    // Returning false ends the parse, so sax_parse returns false for malformed text.
    return false;
  }

private:
  // A scalar at depth 0 is a whole document that is not an object: returning false stops the parse
  // there.
  bool value() { return mDepth > 0; }
  bool open()
  {
    ++mDepth;
    return true;
  }
  bool close()
  {
    --mDepth;
    return true;
  }

  std::size_t mDepth = 0;
  bool mObject = false;
  bool mInstances = false;
};

std::string Refusal(const std::string& reportPath, const std::string& detail = {})
{
  return ValidUTF8(reportPath) + ": would replace a file that is not a report" + detail;
}

} // namespace

bool IsReportText(std::string_view text)
{
  // The parser takes a NUL byte for the end of its input; a report holds none.
  if (text.find('\0') != std::string_view::npos)
    return false;
  ReportOutline outline;
  // The text must parse completely and also have the outline found, so a valid array or a
  // truncated report both fail.
  return json::sax_parse(text.begin(), text.end(), &outline) && outline.found();
}

void CheckReportReplaces(const std::string& reportPath)
{
  const ExistingFile existing = LookAtExistingFile(reportPath, kMaxReportBytes);
  switch (existing.kind)
  {
  case ExistingFile::Kind::kNone:
  case ExistingFile::Kind::kFolder:
    return;
  // A standard stream or a device is refused, with a hint on how to send the report to standard
  // output.
  case ExistingFile::Kind::kStream:
  case ExistingFile::Kind::kOther:
    throw HostInputError(Refusal(reportPath, " (for standard output, give --report -)"));
  case ExistingFile::Kind::kFile:
    // An unreadable file is refused rather than overwritten blind.
    if (existing.error != 0)
      throw HostInputError(Refusal(reportPath, " (it cannot be read: " +
                                                   std::string(std::strerror(existing.error)) +
                                                   ")"));
    // An empty file passes; a head longer than the limit shows the file cannot be a report,
    // without parsing it.
    if (!existing.head.empty() &&
        (existing.head.size() > kMaxReportBytes || !IsReportText(existing.head)))
      throw HostInputError(Refusal(reportPath));
  }
}

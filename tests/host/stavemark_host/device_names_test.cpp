/*
 * Checks IsWindowsDeviceName against a table of names: reserved device names count in any case and
 * with an extension, trailing dots, spaces or a colon after them, while names that only contain
 * one, start with a space, or use COM0 or LPT10 do not.
 */
#include "host/stavemark_host/device_names.h"

#include <gtest/gtest.h>

TEST(DeviceNames, WindowsDevicesWhateverTheirCaseAndExtension)
{
  const struct
  {
    const char* name;
    bool device;
  } cases[] = {
    {"CON", true},
    {"con", true},
    {"Con.wav", true},
    {"PRN", true},
    {"aux.json", true},
    {"NUL", true},
    {"Nul.txt", true},
    {"nul.tar.gz", true},
    {"nul.", true},
    {"NUL:", true},
    {"nul  .json", true},
    {"con ", true},
    {"COM1", true},
    {"com9.wav", true},
    {"LPT1", true},
    {"lpt9.txt", true},
    {"COM\xC2\xB9", true},
    {"lpt\xC2\xB3.wav", true},
    {"COM0", false},
    {"LPT10", false},
    {"COM", false},
    {"console.wav", false},
    {"nullify.json", false},
    {" nul.json", false},
    {"my con.wav", false},
    {"con-1.wav", false},
    {"report.json", false},
    {"", false},
  };
  // Quoting the name in the failure message makes a case's leading or trailing spaces visible.
  for (const auto& c : cases)
    EXPECT_EQ(IsWindowsDeviceName(c.name), c.device) << '"' << c.name << '"';
}

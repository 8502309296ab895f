/*
 * Turns a key event a web page reports into the framework's key record: the key code is mapped to
 * a virtual-key code, and the text and modifiers are copied.
 */
#include "platform/webview/key_press.h"

#include <cstring>

namespace iplug
{

int VirtualKeyFromPageKeyCode(int keyCode)
{
  const auto within = [keyCode](int low, int high) { return keyCode >= low && keyCode <= high; };
  if (keyCode == 8 || keyCode == 9 || keyCode == 13 || within(16, 20) || keyCode == 27 ||
      within(32, 40) || keyCode == 45 || keyCode == 46 || within(48, 57) || within(65, 90) ||
      within(112, 123))
    return keyCode;
  // Keypad digits shift onto the digit range, so 97 becomes 97 - 96 + 48 = 49.
  if (within(96, 105))
    return keyCode - 96 + 48;
  return 0;
}

IKeyPress MakeKeyPress(int pageKeyCode, const char* utf8, bool shift, bool control, bool alt)
{
  IKeyPress key;
  key.VK = VirtualKeyFromPageKeyCode(pageKeyCode);
  if (utf8)
    std::strncpy(key.utf8, utf8, sizeof(key.utf8) - 1);
  key.S = shift;
  key.C = control;
  key.A = alt;
  return key;
}

} // namespace iplug

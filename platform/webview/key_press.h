#pragma once

namespace iplug
{

// The framework's key record: a Windows virtual-key code, up to 4 bytes of UTF-8 text and the
// modifier flags.
struct IKeyPress
{
  int VK = 0;
  char utf8[5] = {};
  bool S = false;
  bool C = false;
  bool A = false;
};

// The virtual-key code for a key code the page reports: control keys, digits, letters and
// function keys keep their value, keypad digits become digits, anything else becomes 0.
int VirtualKeyFromPageKeyCode(int keyCode);

// Builds the record; utf8 keeps at most its first 4 bytes.
IKeyPress MakeKeyPress(int pageKeyCode, const char* utf8, bool shift, bool control, bool alt);

} // namespace iplug

#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

// Runs what the calling thread's message queue holds, as a Windows host's main thread does
// between its calls (its timers tick there). Elsewhere the plug-in's timers need no pumping.
inline void PumpThisThreadsMessages()
{
#ifdef _WIN32
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
  {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
#endif
}

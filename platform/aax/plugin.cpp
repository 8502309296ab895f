/*
 * Wraps one plug-in instance in the AAX parameters and editor objects and keeps exceptions from
 * reaching the host. The editor records in mOpen whether it has opened the plug-in's window.
 * Re-initialising, changing the container and destruction therefore all close only a window the
 * editor itself opened.
 */
#include "platform/aax/plugin.h"

namespace iplug
{

void IPlugAAX::TimerWakeup(std::int64_t steadyNanoseconds)
{
  try
  {
    mPlug->OnIdleTimer(steadyNanoseconds);
  }
  catch (...)
  {
  }
}

AAX_CEffectGUI_IPLUG::~AAX_CEffectGUI_IPLUG()
{
  CloseEditor();
}

aax::AAX_Result AAX_CEffectGUI_IPLUG::Initialize(aax::AAX_IEffectParameters* effect)
{
  auto* plug = dynamic_cast<IPlugAAX*>(effect);
  if (!plug)
    return aax::AAX_ERROR_NULL_OBJECT;
  CloseEditor();
  mEffect = plug;
  return aax::AAX_SUCCESS;
}

aax::AAX_Result AAX_CEffectGUI_IPLUG::SetViewContainer(HostWindow* container)
{
  if (!mEffect)
    return aax::AAX_ERROR_NULL_OBJECT;
  try
  {
    CloseEditor();
    if (container)
    {
      mEffect->GetPlug().OpenWindow(container);
      mOpen = true;
    }
    return aax::AAX_SUCCESS;
  }
  catch (...)
  {
    return aax::AAX_ERROR_UNKNOWN_EXCEPTION;
  }
}

void AAX_CEffectGUI_IPLUG::CloseEditor()
{
  if (!mOpen)
    return;
  // mOpen is cleared before the window is closed, so a CloseWindow that throws is not tried again.
  mOpen = false;
  try
  {
    mEffect->GetPlug().CloseWindow();
  }
  catch (...)
  {
  }
}

} // namespace iplug

#pragma once

#include "platform/iparam.h"
#include "platform/webview/key_press.h"

#include <string_view>
#include <vector>

class HostWindow;

namespace iplug
{

// A short MIDI message: sample offset, status and two data bytes.
struct IMidiMsg
{
  int offset = 0;
  unsigned char status = 0;
  unsigned char data1 = 0;
  unsigned char data2 = 0;
};

// The framework's editor delegate: the parameters an editor shows, the editor's size, the
// editor's notifications and the two send families (to the page, from the page's controls).
// Main thread.
class IEditorDelegate
{
public:
  IEditorDelegate(int nParams, int editorWidth, int editorHeight);
  virtual ~IEditorDelegate();

  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  int NParams() const { return static_cast<int>(mParams.size()); }
  IParam* GetParam(int paramIdx) { return &mParams.at(paramIdx); }
  const IParam* GetParam(int paramIdx) const { return &mParams.at(paramIdx); }
  int GetEditorWidth() const { return mEditorWidth; }
  int GetEditorHeight() const { return mEditorHeight; }

  virtual HostWindow* OpenWindow(HostWindow* /*parent*/) { return nullptr; }
  virtual void CloseWindow() {}
  virtual void OnParentWindowResize(int /*width*/, int /*height*/) {}
  virtual void OnUIOpen() {}
  virtual void OnUIClose() {}
  virtual bool OnMessage(int /*msgTag*/, int /*ctrlTag*/, int /*dataSize*/, const void* /*data*/)
  {
    return false;
  }
  virtual bool OnKeyDown(const IKeyPress& /*key*/) { return false; }
  virtual bool OnKeyUp(const IKeyPress& /*key*/) { return false; }

  // --- To the page
  virtual void SendControlValueFromDelegate(int /*ctrlTag*/, double /*value*/) {}
  virtual void SendControlMsgFromDelegate(int /*ctrlTag*/, int /*msgTag*/, int /*dataSize*/,
                                          const void* /*data*/)
  {
  }
  virtual void SendArbitraryMsgFromDelegate(int /*msgTag*/, int /*dataSize*/, const void* /*data*/)
  {
  }
  virtual void SendMidiMsgFromDelegate(const IMidiMsg& /*msg*/) {}
  virtual void SendParameterValueFromDelegate(int /*paramIdx*/, double /*value*/,
                                              bool /*normalized*/)
  {
  }

  // --- From the page's controls
  virtual void BeginInformHostOfParamChangeFromUI(int /*paramIdx*/) {}
  virtual void SendParameterValueFromUI(int /*paramIdx*/, double /*normalizedValue*/) {}
  virtual void EndInformHostOfParamChangeFromUI(int /*paramIdx*/) {}
  // Records the editor's new size; with needsPlatformResize the host window follows.
  virtual bool EditorResizeFromUI(int width, int height, bool needsPlatformResize);
  virtual void SendMidiMsgFromUI(const IMidiMsg& /*msg*/) {}
  virtual void SendArbitraryMsgFromUI(int msgTag, int ctrlTag, int dataSize, const void* data);

protected:
  // Where a platform resize goes; null while no window is open.
  virtual HostWindow* ResizeTarget() { return nullptr; }

private:
  std::vector<IParam> mParams;
  int mEditorWidth;
  int mEditorHeight;
};

} // namespace iplug

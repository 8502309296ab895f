/*
 * Holds the parameter list and the editor size, and gives the two UI-side defaults that act. A
 * resize is recorded and, when asked, passed on to the window from ResizeTarget; an arbitrary
 * message from the page is handed to OnMessage.
 */
#include "platform/editor/delegate.h"

#include "platform/webview/host_window.h"

#include <algorithm>

namespace iplug
{

IEditorDelegate::IEditorDelegate(int nParams, int editorWidth, int editorHeight)
    : mParams(static_cast<std::size_t>(std::max(nParams, 0))), mEditorWidth(editorWidth),
      mEditorHeight(editorHeight)
{
}

IEditorDelegate::~IEditorDelegate() = default;

bool IEditorDelegate::EditorResizeFromUI(int width, int height, bool needsPlatformResize)
{
  mEditorWidth = width;
  mEditorHeight = height;
  // When ResizeTarget gives null, as it does by default, only the stored size changes. The call
  // returns true either way.
  if (needsPlatformResize)
    if (HostWindow* window = ResizeTarget())
      window->Resize(width, height);
  return true;
}

void IEditorDelegate::SendArbitraryMsgFromUI(int msgTag, int ctrlTag, int dataSize,
                                             const void* data)
{
  // The control tag and data pass through unchanged. OnMessage's result is dropped.
  OnMessage(msgTag, ctrlTag, dataSize, data);
}

} // namespace iplug

// Platform file: macOS only, not built on Linux. Compiled with ARC.
#pragma once

#include "editor/macos/editor_helper_view.h"
#include "editor/macos/glue/webkit_port_cocoa.h"

#include <memory>

#ifdef __OBJC__
@class NSView;
@class IPlugWkWebViewEditorDelegateHelper_vBrimelStavemark_aax;
#else
typedef struct objc_object NSView;
typedef struct objc_object IPlugWkWebViewEditorDelegateHelper_vBrimelStavemark_aax;
#endif

// A host window that is an AppKit view: the view the editor's helper view joins.
class CocoaParentWindow
{
public:
  virtual NSView* ParentView() = 0;

protected:
  ~CocoaParentWindow() = default;
};

// The helper view model behind its NSView: the view shows what the model says and passes the
// host's removal and the copy button to it.
class CocoaEditorHelperView final : public EditorHelperView
{
public:
  CocoaEditorHelperView(MacEditorHost& host, HostWindow* window);
  ~CocoaEditorHelperView() override;

  void AddToWindow() override;
  void RemoveFromSuperview() override;
  IPlugWkWebViewEditorDelegateHelper_vBrimelStavemark_aax* View() const { return mView; }
  // The web view opens inside this view.
  iplug::WebKitPort* GetWebKitPort() override { return mWebKit.get(); }

private:
  void OverlayChanged() override;

  NSView* mParentView;
  IPlugWkWebViewEditorDelegateHelper_vBrimelStavemark_aax* mView;
  std::unique_ptr<CocoaWebKitPort> mWebKit;
};

// The helper views of the macOS build (MacEditorHost::HelperViewFactory).
std::unique_ptr<EditorHelperView> MakeCocoaHelperView(MacEditorHost& host, HostWindow* window);

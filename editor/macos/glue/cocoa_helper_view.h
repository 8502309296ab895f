// Platform file: macOS only, not built on Linux. Compiled with ARC.
#pragma once

#include "editor/macos/editor_helper_view.h"

#include <memory>

// The helper views of the macOS build (MacEditorHost::HelperViewFactory).
std::unique_ptr<EditorHelperView> MakeCocoaHelperView(MacEditorHost& host, HostWindow* window);

// The classes hold Objective-C objects under ARC: only Objective-C++ sees them.
#ifdef __OBJC__
#include "editor/macos/glue/cocoa_overlay_services.h"
#include "editor/macos/glue/webkit_port_cocoa.h"

@class NSView;
@class IPlugWkWebViewEditorDelegateHelper_vBrimelStavemark_aax;

// A host window that is an AppKit view: the view the editor's helper view joins.
class CocoaParentWindow
{
public:
  virtual NSView* ParentView() = 0;

protected:
  ~CocoaParentWindow() = default;
};

// The host's view (the AAX view container's NSView) as the window the editor opens in. The
// helper view brings the web view and the overlay's services itself.
class CocoaHostWindow final : public HostWindow, public CocoaParentWindow
{
public:
  explicit CocoaHostWindow(NSView* view) : mView(view) {}

  NSView* ParentView() override { return mView; }
  unsigned GetDpi() override { return 0; }
  HostWindow* GetRootOwner() override { return nullptr; }
  bool PostMessage(unsigned, std::uintptr_t, std::intptr_t) override { return false; }
  void Resize(int, int) override {}
  iplug::WebViewBackend* GetWebViewBackend() override { return nullptr; }

private:
  NSView* mView;
};

// The helper view model behind its NSView: the view shows what the model says and passes the
// host's removal and the copy button to it. It owns the overlay's timer, pasteboard and process
// facts, and is in a window when its NSView is.
class CocoaEditorHelperView final : public EditorHelperView
{
public:
  CocoaEditorHelperView(MacEditorHost& host, HostWindow* window);
  ~CocoaEditorHelperView() override;

  void AddToWindow() override;
  void RemoveFromSuperview() override;
  bool InWindow() const override;
  IPlugWkWebViewEditorDelegateHelper_vBrimelStavemark_aax* View() const { return mView; }
  // The web view opens inside this view.
  iplug::WebKitPort* GetWebKitPort() override { return mWebKit.get(); }
  const EditorOverlayServices* GetEditorOverlayServices() override { return &mServices.services; }

private:
  void OverlayChanged() override;

  CocoaOverlayServices mServices;
  NSView* mParentView;
  IPlugWkWebViewEditorDelegateHelper_vBrimelStavemark_aax* mView;
  std::unique_ptr<CocoaWebKitPort> mWebKit;
};
#endif

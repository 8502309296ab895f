// Platform file: macOS only, not built on Linux. Compiled with ARC.
#import <AppKit/AppKit.h>

#include "editor/macos/glue/cocoa_helper_view.h"
#include "editor/macos/loading_overlay_look.h"
#include "editor/macos/mac_editor_host.h"
#include "editor/macos/native_loading.h"

namespace
{

NSString* ToNSString(std::string_view text)
{
  return [[NSString alloc] initWithBytes:text.data()
                                  length:text.size()
                                encoding:NSUTF8StringEncoding]
             ?: @"";
}

NSColor* ToNSColor(const OverlayColour& colour)
{
  return [NSColor colorWithCalibratedRed:colour.red
                                   green:colour.green
                                    blue:colour.blue
                                   alpha:colour.alpha];
}

NSColor* ToNSColor(const OverlayGrey& grey)
{
  return [NSColor colorWithCalibratedWhite:grey.white alpha:grey.alpha];
}

NSRect ToNSRect(const ViewRect& rect)
{
  return NSMakeRect(rect.x, rect.y, rect.width, rect.height);
}

ViewRect FromNSRect(NSRect rect)
{
  return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}

NSTextField* MakeLabel(const OverlayGrey& colour, NSFont* font)
{
  NSTextField* label = [[NSTextField alloc] initWithFrame:NSZeroRect];
  label.bezeled = NO;
  label.drawsBackground = NO;
  label.editable = NO;
  label.selectable = NO;
  label.alignment = NSTextAlignmentCenter;
  label.textColor = ToNSColor(colour);
  label.font = font;
  return label;
}

} // namespace

@interface IPlugWkWebViewEditorDelegateHelper_vBrimelStavemark_aax : NSView
{
  CocoaEditorHelperView* mModel;
  NSView* mLoadingOverlay;
  NSProgressIndicator* mLoadingSpinner;
  NSTextField* mLoadingTitle;
  NSTextField* mLoadingMessage;
  NSScrollView* mLoadingDebugScroll;
  NSTextView* mLoadingDebugText;
  NSButton* mCopyDebugButton;
}
- (instancetype)initWithModel:(CocoaEditorHelperView*)model frame:(NSRect)frame;
- (void)forgetModel;
- (void)showModel;
- (void)leaveSuperview;
@end

@implementation IPlugWkWebViewEditorDelegateHelper_vBrimelStavemark_aax

- (instancetype)initWithModel:(CocoaEditorHelperView*)model frame:(NSRect)frame
{
  self = [super initWithFrame:frame];
  mModel = model;
  return self;
}

- (void)forgetModel
{
  mModel = nullptr;
}

- (void)ensureLoadingOverlay
{
  if (mLoadingOverlay)
    return;
  const LoadingOverlayAppearance& look = kLoadingOverlayAppearance;
  mLoadingOverlay = [[NSView alloc] initWithFrame:self.bounds];
  mLoadingOverlay.wantsLayer = YES;
  mLoadingOverlay.layer.backgroundColor = ToNSColor(look.background).CGColor;
  mLoadingOverlay.autoresizingMask = NSViewWidthSizable | NSViewHeightSizable;
  mLoadingOverlay.hidden = YES;

  mLoadingSpinner = [[NSProgressIndicator alloc] initWithFrame:NSZeroRect];
  mLoadingSpinner.style = NSProgressIndicatorStyleSpinning;
  mLoadingSpinner.controlSize = NSControlSizeRegular;
  mLoadingSpinner.displayedWhenStopped = NO;

  mLoadingTitle = MakeLabel(look.titleColour, [NSFont systemFontOfSize:look.titleFontSize
                                                                weight:NSFontWeightMedium]);
  mLoadingMessage = MakeLabel(look.messageColour, [NSFont systemFontOfSize:look.messageFontSize]);
  mLoadingMessage.lineBreakMode = NSLineBreakByWordWrapping;
  mLoadingMessage.usesSingleLineMode = NO;

  mLoadingDebugScroll = [[NSScrollView alloc] initWithFrame:NSZeroRect];
  mLoadingDebugScroll.hasVerticalScroller = YES;
  mLoadingDebugScroll.borderType = NSBezelBorder;
  mLoadingDebugScroll.drawsBackground = YES;
  mLoadingDebugText = [[NSTextView alloc] initWithFrame:NSZeroRect];
  mLoadingDebugText.editable = NO;
  mLoadingDebugText.selectable = YES;
  mLoadingDebugText.font = [NSFont userFixedPitchFontOfSize:look.reportFontSize];
  mLoadingDebugText.textColor = ToNSColor(look.reportTextColour);
  mLoadingDebugText.backgroundColor = ToNSColor(look.reportBackground);
  mLoadingDebugScroll.documentView = mLoadingDebugText;

  mCopyDebugButton = [NSButton buttonWithTitle:ToNSString(kCopyDebugInfoTitle)
                                        target:self
                                        action:@selector(copyDebugInfo:)];
  mCopyDebugButton.bezelStyle = NSBezelStyleRounded;

  for (NSView* part in @[
         mLoadingSpinner, mLoadingTitle, mLoadingMessage, mLoadingDebugScroll, mCopyDebugButton
       ])
    [mLoadingOverlay addSubview:part];
  [self addSubview:mLoadingOverlay positioned:NSWindowAbove relativeTo:nil];
  self.needsLayout = YES;
}

- (void)showModel
{
  if (!mModel || !mModel->HasOverlay())
    return;
  [self ensureLoadingOverlay];
  const LoadingOverlayContent& content = mModel->Content();
  const bool waiting = mModel->LoadingState() == kNativeLoadingWaiting;
  mLoadingOverlay.hidden = !content.shown;
  mLoadingTitle.stringValue = ToNSString(content.title);
  mLoadingMessage.stringValue = ToNSString(content.message);
  mLoadingDebugText.string = ToNSString(content.report);
  mLoadingMessage.hidden = waiting;
  mLoadingDebugScroll.hidden = waiting;
  mCopyDebugButton.hidden = waiting;
  if (content.spinning)
  {
    mLoadingSpinner.hidden = NO;
    [mLoadingSpinner startAnimation:nil];
  }
  else
  {
    [mLoadingSpinner stopAnimation:nil];
    mLoadingSpinner.hidden = YES;
  }
  self.needsLayout = YES;
  [self layoutSubtreeIfNeeded];
}

- (void)layout
{
  [super layout];
  if (!mLoadingOverlay || !mModel)
    return;
  const LoadingOverlayLayout layout =
      LayOutLoadingOverlay(FromNSRect(self.bounds), mModel->LoadingState());
  mLoadingOverlay.frame = self.bounds;
  mLoadingSpinner.frame = ToNSRect(layout.spinner);
  mLoadingTitle.frame = ToNSRect(layout.title);
  mLoadingMessage.frame = ToNSRect(layout.message);
  mLoadingDebugScroll.frame = ToNSRect(layout.reportScroll);
  mLoadingDebugText.frame = ToNSRect(layout.reportText);
  mCopyDebugButton.frame = ToNSRect(layout.button);
}

- (void)copyDebugInfo:(id)sender
{
  if (mModel)
    mModel->CopyDebugInfo();
}

- (void)removeFromSuperview
{
  if (mModel)
    mModel->RemoveFromSuperview();
  else
    [super removeFromSuperview];
}

- (void)leaveSuperview
{
  [super removeFromSuperview];
}

@end

CocoaEditorHelperView::CocoaEditorHelperView(MacEditorHost& host, HostWindow* window)
    : EditorHelperView(host, window)
{
  auto* parent = dynamic_cast<CocoaParentWindow*>(window);
  mParentView = parent ? parent->ParentView() : nil;
  mView = [[IPlugWkWebViewEditorDelegateHelper_vBrimelStavemark_aax alloc]
      initWithModel:this
              frame:ToNSRect(Frame())];
  mWebKit = std::make_unique<CocoaWebKitPort>(mView);
}

CocoaEditorHelperView::~CocoaEditorHelperView()
{
  [mView forgetModel];
  [mView leaveSuperview];
}

void CocoaEditorHelperView::AddToWindow()
{
  EditorHelperView::AddToWindow();
  if (mParentView)
    [mParentView addSubview:mView];
  mView.frame = ToNSRect(Frame());
}

void CocoaEditorHelperView::RemoveFromSuperview()
{
  EditorHelperView::RemoveFromSuperview();
  [mView leaveSuperview];
}

bool CocoaEditorHelperView::InWindow() const
{
  return mView.window != nil;
}

void CocoaEditorHelperView::OverlayChanged()
{
  [mView showModel];
}

std::unique_ptr<EditorHelperView> MakeCocoaHelperView(MacEditorHost& host, HostWindow* window)
{
  return std::make_unique<CocoaEditorHelperView>(host, window);
}

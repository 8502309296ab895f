/*
 * Places the overlay's parts in the helper view's bounds: a centred spinner and title while
 * waiting, and for every other state a failure panel stacked in a centred column.
 */
#include "editor/macos/loading_overlay_layout.h"

#include "editor/macos/native_loading.h"

#include <algorithm>

LoadingOverlayLayout LayOutLoadingOverlay(const ViewRect& bounds, int state)
{
  LoadingOverlayLayout layout;
  layout.overlay = bounds;
  // Example: an 800-point-wide view gives 736, clamped to 680; a 300-point-wide view gives 236,
  // raised to 300.
  const double columnWidth = std::clamp(bounds.width - 64.0, 300.0, 680.0);
  const double centreX = bounds.x + bounds.width / 2.0;
  const double left = centreX - columnWidth / 2.0;
  if (state == kNativeLoadingWaiting)
  {
    layout.waiting = true;
    const double centreY = bounds.y + bounds.height / 2.0;
    layout.spinner = {centreX - 12.0, centreY + 8.0, 24.0, 24.0};
    layout.title = {left, centreY - 32.0, columnWidth, 26.0};
    return layout;
  }
  // Bottom-up coordinates, so the title and message hang from the top edge while the report grows
  // upward from y 72.
  const double reportHeight = std::max(bounds.height - 230.0, 90.0);
  layout.title = {left, bounds.height - 78.0, columnWidth, 28.0};
  layout.message = {left, bounds.height - 126.0, columnWidth, 42.0};
  layout.reportScroll = {left, 72.0, columnWidth, reportHeight};
  layout.reportText = {0.0, 0.0, columnWidth - 20.0, reportHeight};
  layout.button = {centreX - 70.0, 28.0, 140.0, 32.0};
  return layout;
}

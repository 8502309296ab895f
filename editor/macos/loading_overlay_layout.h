#pragma once

// A rectangle in a view's bottom-up coordinates (AppKit's, points).
struct ViewRect
{
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;

  bool operator==(const ViewRect&) const = default;
};

// Where the overlay's parts go and which of them are shown. The overlay itself always covers
// the helper view's bounds.
struct LoadingOverlayLayout
{
  ViewRect overlay;
  bool waiting = false; // spinner and title shown; otherwise title, message, report, button
  ViewRect spinner;
  ViewRect title;
  ViewRect message;
  ViewRect reportScroll;
  ViewRect reportText; // inside the scroll view
  ViewRect button;
};

// The overlay's layout for the helper view's bounds in a loading state (NativeLoadingState):
// a centred column of 300 to 680 points; in the failure panel the report takes the height
// left, at least 90 points.
LoadingOverlayLayout LayOutLoadingOverlay(const ViewRect& bounds, int state);

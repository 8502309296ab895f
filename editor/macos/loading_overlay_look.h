#pragma once

#include <string_view>

// What the macOS editor's loading overlay says and how it looks; the Cocoa view applies these.

inline constexpr std::string_view kLoadingTitle = "Loading UI\u2026";
inline constexpr std::string_view kLoadFailedTitle = "UI failed to load";
inline constexpr std::string_view kCopyDebugInfoTitle = "Copy debug info";

struct OverlayColour
{
  double red;
  double green;
  double blue;
  double alpha;
};

// A calibrated grey: white 0 is black, 1 is white.
struct OverlayGrey
{
  double white;
  double alpha;
};

// Fonts are the system font (title and message) and the user's fixed-pitch font (report).
struct LoadingOverlayAppearance
{
  OverlayColour background;
  OverlayGrey titleColour;
  double titleFontSize; // medium weight
  OverlayGrey messageColour;
  double messageFontSize; // wrapping
  OverlayGrey reportTextColour;
  OverlayColour reportBackground;
  double reportFontSize;
};

inline constexpr LoadingOverlayAppearance kLoadingOverlayAppearance{
    .background = {0.13, 0.14, 0.16, 1.0},
    .titleColour = {1.0, 1.0},
    .titleFontSize = 16.0,
    .messageColour = {0.78, 1.0},
    .messageFontSize = 12.0,
    .reportTextColour = {0.88, 1.0},
    .reportBackground = {0.10, 0.11, 0.12, 1.0},
    .reportFontSize = 10.0,
};

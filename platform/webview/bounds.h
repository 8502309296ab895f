#pragma once

namespace iplug
{

// A web view's frame in its parent, and the scale it draws at.
struct WebViewBounds
{
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float scale = 1.0f;

  bool operator==(const WebViewBounds&) const = default;
};

} // namespace iplug

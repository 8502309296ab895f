#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace iplug
{

// Keeps the web view on the editor's own document: the navigation that loading the document
// started is allowed, and later ones to the same address (a reload, whatever the fragment);
// every other address is refused.
class DocumentNavigationGuard
{
public:
  // A document is being loaded: the next navigation is its own.
  void ExpectDocument();
  // The web view is gone: nothing is allowed until the next document.
  void Forget();
  bool Allows(std::string_view url);

private:
  bool mExpecting = false;
  std::optional<std::string> mAddress;
};

} // namespace iplug

/*
 * Grants the first navigation after ExpectDocument and remembers its address; later navigations
 * pass only when they match that address.
 */
#include "platform/webview/webview2/navigation_guard.h"

namespace iplug
{

void DocumentNavigationGuard::ExpectDocument()
{
  mExpecting = true;
  mAddress.reset();
}

void DocumentNavigationGuard::Forget()
{
  mExpecting = false;
  mAddress.reset();
}

bool DocumentNavigationGuard::Allows(std::string_view url)
{
  // The fragment is dropped, so "a#x" and "a#y" both compare as "a".
  const std::string_view address = url.substr(0, url.find('#'));
  if (mExpecting)
  {
    mExpecting = false;
    mAddress = std::string(address);
    return true;
  }
  return mAddress && *mAddress == address;
}

} // namespace iplug

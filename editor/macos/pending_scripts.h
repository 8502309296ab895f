#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

// Scripts for a page that is not ready to take them, oldest first. While the page is not
// ready only the newest value of a parameter ("SPVFD") and the newest message of a tag
// ("SAMFD") matter: a newer one replaces the older, taking its place at the end. At most
// kCapacity are held; beyond that the oldest is dropped. Not thread-safe: the owner guards it.
class PendingScripts
{
public:
  static constexpr std::size_t kCapacity = 1024;

  // Appends script; with replaceSameTarget the queued scripts for the same parameter or tag
  // leave the queue first.
  void Push(std::string_view script, bool replaceSameTarget);
  // Takes every script out, oldest first.
  std::deque<std::string> TakeAll();
  void Clear() { mScripts.clear(); }
  std::size_t Size() const { return mScripts.size(); }

private:
  std::deque<std::string> mScripts;
};

/*
 * Converts paths to and from UTF-8 through std::u8string, checks that a HeldFolder's path still
 * leads to it, and removes the old entry a placement set aside.
 */
#include "host/system/system_calls.h"

std::filesystem::path PathFromUTF8(const std::string& text)
{
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string PathToUTF8(const std::filesystem::path& path)
{
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool HeldFolder::stillAtPath() const
{
  // False too when the path no longer leads anywhere; links are followed, unlike IdentityIn.
  FileIdentity now;
  return IdentityOf(mPath, now) == 0 && now == mIdentity;
}

std::filesystem::path HeldFolder::pathOf(const std::string& name) const
{
  return mPath / PathFromUTF8(name);
}

int DiscardSetAside(const HeldFolder& folder, const Placement& placement)
{
  // Only SetAside leaves an old entry; Pending and Moved have nothing to discard.
  if (placement.kind != Placement::Kind::SetAside)
    return 0;
  // An entry of its own: a link goes, its target stays.
  return RemoveFile(folder, placement.aside);
}

#include "editor/macos/pending_scripts.h"

namespace
{

// "SPVFD(3," or "SAMFD(-1,": the call and its first argument, which name what the script
// sets; empty for scripts that do not replace older ones.
std::string_view ReplacementKey(std::string_view script)
{
  if (!script.starts_with("SPVFD(") && !script.starts_with("SAMFD("))
    return {};
  const std::size_t comma = script.find(',');
  return comma == std::string_view::npos ? std::string_view{} : script.substr(0, comma + 1);
}

} // namespace

void PendingScripts::Push(std::string_view script, bool replaceSameTarget)
{
  if (const std::string_view key = ReplacementKey(script); replaceSameTarget && !key.empty())
    std::erase_if(mScripts, [key](const std::string& queued)
                  { return std::string_view(queued).starts_with(key); });
  mScripts.emplace_back(script);
  if (mScripts.size() > kCapacity)
    mScripts.pop_front();
}

std::deque<std::string> PendingScripts::TakeAll()
{
  std::deque<std::string> taken;
  taken.swap(mScripts);
  return taken;
}

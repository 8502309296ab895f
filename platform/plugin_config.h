#pragma once

#include <string_view>

#include "config/build_identity.h"

namespace iplug
{

// The plug-in's description, filled once before the plug-in base is built.
struct Config
{
  int nParams = 0;
  int nPresets = 0;
  std::string_view channelIOStr;
  std::string_view pluginName;
  std::string_view productName;
  std::string_view mfrName;
  int vendorVersion = 0;
  unsigned uniqueID = 0;
  unsigned mfrID = 0;
  int latency = 0;
  bool plugDoesMidiIn = false;
  bool plugDoesMidiOut = false;
  bool plugDoesMPE = false;
  bool plugDoesChunks = false;
  int plugType = 0;
  bool plugHasUI = false;
  int editorWidth = 0;
  int editorHeight = 0;
  bool hostResize = false;
  int minWidth = 0;
  int maxWidth = 0;
  int minHeight = 0;
  int maxHeight = 0;
  std::string_view bundleID;
  std::string_view appGroupID;
  const BuildIdentity* identity = &kVST3Identity;
};

// What an instance learns when it is created: which deliverable loaded it and, where the
// format reports it, the host's name.
struct InstanceInfo
{
  const BuildIdentity* identity = &kVST3Identity;
  std::string_view hostName;
};

} // namespace iplug

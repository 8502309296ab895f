#pragma once

#include "config/vst3_identity.h"

#include <cstdint>
#include <string_view>

// The product, the same in every deliverable: its names, codes ('Brml', 'wQwk') and version
// come with the VST 3 identity.
inline constexpr std::string_view kChannelIO = "1-1 2-2";

// The AAX description, the same in both AAX deliverables. Type ids by channel configuration
// (0 mono, 1 stereo).
inline constexpr std::uint32_t kAAXNativeIDs[] = {0x49454631, 0x49454632};      // 'IEF1' 'IEF2'
inline constexpr std::uint32_t kAAXAudioSuiteIDs[] = {0x49454131, 0x49454132};  // 'IEA1' 'IEA2'
inline constexpr std::string_view kAAXMidiNodeName = "BrimelStavemark Midi";
inline constexpr std::string_view kAAXEffectID = "com.Brimel.aax.BrimelStavemark";

// What sets one deliverable apart from the others, fixed when it is built. The system's code
// reads these flags instead of compiling per deliverable, so one test program can exercise
// all three.
struct BuildIdentity
{
  std::string_view deliverable;  // for people: which build this is
  std::string_view versionText;  // written into the state chunk and the editor information
  std::uint32_t aaxPackageVersion;
  std::string_view bundleID;
  std::string_view appGroupID;
  bool hidesReservedParams;      // the VST 3 controller lists only the visible parameters
  bool classifiesTrackNames;     // the host reports the track name through channel context
  bool hostContextMenu;
  bool windowsWebView;           // Space forwarding, window scale, key scripts
  bool macEditorHost;            // script queue, readiness ping, loading overlay
  bool aaxDescription;           // AAX description and the dormant classes
};

inline constexpr BuildIdentity kVST3Identity{
  .deliverable = "BrimelStavemark.vst3",
  .versionText = kVst3Class.version,
  .aaxPackageVersion = 0x00010000,
  .bundleID = "",
  .appGroupID = "",
  .hidesReservedParams = true,
  .classifiesTrackNames = true,
  .hostContextMenu = true,
  .windowsWebView = true,
  .macEditorHost = false,
  .aaxDescription = false,
};

inline constexpr BuildIdentity kAAXMacIdentity{
  .deliverable = "BrimelStavemark.aaxplugin (macOS)",
  .versionText = "1.0.0",
  .aaxPackageVersion = 0x00010000,
  .bundleID = "com.Brimel.aax.BrimelStavemark",
  .appGroupID = "group.com.Brimel.BrimelStavemark",
  .hidesReservedParams = false,
  .classifiesTrackNames = false,
  .hostContextMenu = false,
  .windowsWebView = false,
  .macEditorHost = true,
  .aaxDescription = true,
};

inline constexpr BuildIdentity kAAXWindowsIdentity{
  .deliverable = "BrimelStavemark.aaxplugin (Windows)",
  .versionText = "1.0.2",
  .aaxPackageVersion = 0x00010002,
  .bundleID = "",
  .appGroupID = "",
  .hidesReservedParams = false,
  .classifiesTrackNames = false,
  .hostContextMenu = false,
  .windowsWebView = true,
  .macEditorHost = false,
  .aaxDescription = true,
};

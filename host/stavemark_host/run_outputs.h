#pragma once

#include "host/system/system_calls.h"
#include "host/tracks/audio_file.h"
#include "host/tracks/audio_track.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The files one run writes, which appear whole and together or not at all. The constructor
// checks every destination before anything is played, creating the output folder when it is
// missing and proving by a test write that the folders take files; it holds the folders it
// checked, and every file of the run is made, moved and removed in them. Each file is written
// under a temporary name; commit() moves them all into place. Until then, and when commit()
// fails, destruction removes everything this run created (the folders it made too) and leaves
// what was there before as it was.
class RunOutputs
{
public:
  // outDir: empty for no tracks, else each track goes to outDir/NAME.wav. reportPath: empty or
  // "-" for no report file. Throws HostInputError naming the destination at fault.
  RunOutputs(const std::string& outDir, const std::vector<std::string>& trackNames,
             const std::string& reportPath);
  ~RunOutputs();
  RunOutputs(const RunOutputs&) = delete;
  RunOutputs& operator=(const RunOutputs&) = delete;

  // Write the track of trackNames[index], and the report. Throw HostRunError (a full disk).
  void writeTrack(std::size_t index, const AudioTrack& track);
  // A writer of the track of trackNames[index], for its frames as they come.
  std::unique_ptr<WaveWriter> openTrack(std::size_t index, double sampleRate,
                                        std::size_t channels);
  void writeReport(const std::string& text);

  // Moves every written file into place, replacing files of the same names, and proves that
  // each destination is then the file written for it. Throws HostRunError (a folder moved or
  // replaced since it was checked: nothing is moved), or HostInputError when two destinations
  // turn out to be one file, with every destination as it was before.
  void commit();

private:
  struct Folder
  {
    HeldFolder held;
    std::string moved; // the line when its path no longer leads to it
  };
  struct File
  {
    std::string destination;
    std::string role; // what the run writes there, as a refusal names it
    const Folder* folder = nullptr;
    std::string name;      // in the folder
    std::string temporary; // in the folder; empty until made
    FileIdentity written;  // the temporary's
  };
  struct MadeFolder
  {
    HeldFolder parent;
    std::string name;
    FileIdentity identity;
  };

  HeldFolder holdFolder(const std::filesystem::path& path, const std::string& refusal);
  void removeCreatedFolders();
  static void checkInPlace(const Folder& folder);
  const std::string& makeTemporary(File& file);
  void checkEveryFileInPlace(const std::vector<File*>& files) const;

  std::vector<MadeFolder> mCreatedFolders; // deepest last
  Folder mOutFolder;
  Folder mReportFolder;
  std::vector<File> mTracks;
  File mReport;
  bool mCommitted = false;
};

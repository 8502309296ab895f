#pragma once

#include "host/audio_file.h"
#include "host/audio_track.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The files one run writes, which appear whole and together or not at all. The constructor
// checks every destination before anything is played, creating the output folder when it is
// missing and proving by a test write that the folders take files. Each file is written under
// a temporary name; commit() moves them all into place. Until then, and when commit() fails,
// destruction removes everything this run created (the folders it made too) and leaves what was
// there before as it was.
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

  // Moves every written file into place, replacing files of the same names. Throws
  // HostRunError, with every destination as it was before.
  void commit();

private:
  struct File
  {
    std::string destination;
    std::string temporary; // empty until written
  };

  std::string writeTemporary(File& file);

  std::vector<std::filesystem::path> mCreatedFolders; // deepest first
  std::vector<File> mTracks;
  File mReport;
  bool mCommitted = false;
};

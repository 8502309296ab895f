/*
 * Checks the text helpers for learn captures. Each reason code must map to a reason text and a
 * completion word, and the learn-line state text depends on learned, reason, playback and captured
 * seconds.
 */
#include "group/capture_texts.h"

#include <gtest/gtest.h>

#include <string>

TEST(CaptureTexts, ReasonsAndCompletionWordsByReason)
{
  struct Case
  {
    int reason;
    const char* reasonText;
    const char* completion;
  };
  // Code 9 is not a known reason and is expected to fall back to the texts of reason 0.
  const Case cases[] = {
    {0, "capturing whole track; awaiting Stop", "none"},
    {1, "normal stability", "stability"},
    {2, "30 s capture buffer full", "buffer-full"},
    {3, "playback fallback (reduced confidence)", "playback-fallback"},
    {4, "transport Stop; offline analysis", "transport-stop"},
    {5, "Analysis timeout (30 s). Reset Learn to retry.", "capture-failed"},
    {9, "capturing whole track; awaiting Stop", "none"},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.reason);
    EXPECT_STREQ(CaptureReasonText(c.reason, 4), c.reasonText);
    EXPECT_STREQ(CaptureCompletionWord(c.reason), c.completion);
  }
  // With 0 as the second argument, reason 5 reads as a general capture failure instead of the 30 s
  // timeout.
  EXPECT_STREQ(CaptureReasonText(5, 0), "Capture/analysis failed. Reset Learn to retry.");
}

TEST(CaptureTexts, LearnLineStateNeedsAMinuteOfPlaybackBeforeCallingTheAudioInsufficient)
{
  struct Case
  {
    bool learned;
    int reason;
    double playback;
    double captured;
    std::string text;
  };
  // Learned always reads READY. Unlearned, reason 4 reads as pending analysis. Reason 0 reads as
  // insufficient audio only with at least 60 s of playback and under 0.5 s captured, so 59.9 s or
  // exactly 0.5 s still read LEARNING.
  const Case cases[] = {
    {true, 4, 120.0, 0.0, "READY"},
    {false, 4, 10.0, 3.0, "analysis pending / awaiting valid band"},
    {false, 0, 60.0, 0.4, "waiting: insufficient valid audio (need >=0.5 s)"},
    {false, 0, 59.9, 0.4, "LEARNING"},
    {false, 0, 90.0, 0.5, "LEARNING"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LearnLineStateText(c.learned, c.reason, c.playback, c.captured), c.text);
}

// Composer settings files: loading, then the model's sample arithmetic on
// what was accepted.
#include "composer/composersetup.h"
#include "tests/fuzz/fuzzworkspace.h"

// Each run writes the input as a settings file, loads it, and only exercises the model's
// arithmetic when loading succeeds; every result is discarded, because a crash or a sanitizer
// report is the finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
  // Static, so the temporary directory and its input file are made once and rewritten on every
  // run.
  static FuzzWorkspace ws(".cms");
  if (!ws.write(bytes, size))
    return 0;
  ComposerSetup setup;
  if (!setup.loadSettings(ws.path))
    return 0;
  for (int t = 0; t < setup.trackCount(); ++t) {
    for (int i = 0; i < setup.segmentCount(t); ++i) {
      const ComposerSegment* seg = setup.segment(t, i);
      // Both start at 0, so snapPosition gets a defined value whatever segmentBorders writes.
      qint64 first = 0, last = 0;
      setup.segmentBorders(seg, &first, &last);
      ComposerSetup::isCutAtEnd(seg);
      setup.snapPosition(first);
    }
  }
  setup.longestTrackEnd();
  setup.highestClock();
  return 0;
}

#ifndef IOFAULT_H
#define IOFAULT_H

// Fails one chosen I/O call of the process, as a failing or full disk would,
// or ends the process there, as a kill would. The library that holds these
// functions also defines the C library's write, seek, sync, truncate, close,
// rename, link, symlink and unlink entry points: linked
// before the C library, they stand in for them in the whole process (in Qt
// too) and pass every call on unchanged until armed. Armed with a folder and
// a call number N, they count the calls that touch a file under that folder
// (a descriptor's file, or a path named) and make the N-th fail.
namespace IoFault {

enum class Kind {
  Eio,     // the call fails with EIO
  NoSpace, // the call fails with ENOSPC
  Short,   // a write puts out only part of its bytes; other calls fail with EIO
  Full,    // as a full disk: every write from the armed call on fails with ENOSPC, other calls pass
  FillsUp, // as a disk that fills up: the armed write puts out part of its bytes, every later write
           // fails with ENOSPC, other calls pass
  Dies     // the process ends at the armed call, before making it, with DiedExitCode
};

// The exit code of a process that Kind::Dies ended.
const int DiedExitCode = 86;

// Starts counting calls under folder (an absolute path); call `failing`
// (from 1) fails as kind says.
void arm(const char* folder, long failing, Kind kind);
// Stops counting and failing; returns the number of calls counted.
long disarm();
// Calls counted since arm.
long calls();

} // namespace IoFault

#endif

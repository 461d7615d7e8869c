/*
 * Stands in for the C library's write, seek, sync, truncate, close, rename, link, symlink and
 * unlink calls, finding the real ones through dlsym(RTLD_NEXT) and passing calls on unchanged
 * while disarmed. arm records the resolved folder, the call number that is to fail and the fault
 * kind, then sets the armed flag. Each wrapper asks fdVerdict or pathVerdict whether the call
 * touches the folder. verdict then numbers the call on the shared counter and chooses pass, fail
 * or short. disarm clears the flag and returns the count.
 */
#include "tests/support/iofault.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// arm sets this flag last with release order, and the wrappers read it with acquire, so a thread
// that sees it armed also sees the folder, kind and failing number written before it.
std::atomic<bool> g_armed{false};
std::atomic<long> g_calls{0};
long g_failing = 0;
IoFault::Kind g_kind = IoFault::Kind::Eio;
char g_folder[PATH_MAX];
size_t g_folderLength = 0;

bool startsWithFolder(const char* path)
{
  // The boundary check keeps sibling names out: with folder /tmp/a, both /tmp/a and /tmp/a/x
  // match, but /tmp/ab does not.
  return strncmp(path, g_folder, g_folderLength) == 0 &&
         (path[g_folderLength] == '/' || path[g_folderLength] == '\0');
}

// The path a descriptor stands for; an unnamed file (O_TMPFILE) reads as
// "<folder>/#<inode> (deleted)", so it counts as under its folder too.
bool fdUnderFolder(int fd)
{
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  // readlink adds no terminator, so one byte is kept free for it. A descriptor with no readable
  // /proc entry gives n <= 0 and counts as outside the folder.
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0)
    return false;
  path[n] = '\0';
  return startsWithFolder(path);
}

bool pathUnderFolder(int dirfd, const char* path)
{
  if (!path)
    return false;
  if (path[0] == '/')
    return startsWithFolder(path);
  // A relative path is judged only by the directory it is resolved against, either the
  // descriptor's or the working directory, not by its own parts.
  if (dirfd != AT_FDCWD)
    return fdUnderFolder(dirfd);
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd))
    return false;
  return startsWithFolder(cwd);
}

enum class Verdict { Pass, Fail, Short };

// Counts a call that touches the folder; the armed one is told to fail, or
// for a full disk every write from the armed one on.
Verdict verdict(bool touches, bool writes)
{
  if (!g_armed.load(std::memory_order_acquire) || !touches)
    return Verdict::Pass;
  // Every call that touches the folder is counted, whether or not it writes, so the numbering
  // matches what disarm returns.
  const long call = g_calls.fetch_add(1) + 1;
  // With failing 3, calls 1 and 2 pass; from call 3 on, every write fails while seeks, syncs and
  // renames pass.
  if (g_kind == IoFault::Kind::Full)
    return writes && call >= g_failing ? Verdict::Fail : Verdict::Pass;
  // With failing 3, writes before call 3 pass, a write at call 3 is shortened and later writes
  // fail. A non-write at call 3 passes, and then no short write happens at all.
  if (g_kind == IoFault::Kind::FillsUp)
    return !writes || call < g_failing ? Verdict::Pass
           : call == g_failing         ? Verdict::Short
                                       : Verdict::Fail;
  if (call != g_failing)
    return Verdict::Pass;
  if (g_kind == IoFault::Kind::Dies)
    _exit(IoFault::DiedExitCode);
  if (g_kind == IoFault::Kind::Short)
    return Verdict::Short;
  return Verdict::Fail;
}

Verdict fdVerdict(int fd, bool writes = false)
{
  return g_armed.load(std::memory_order_acquire) ? verdict(fdUnderFolder(fd), writes)
                                                 : Verdict::Pass;
}

Verdict pathVerdict(int dirfd, const char* path)
{
  return g_armed.load(std::memory_order_acquire) ? verdict(pathUnderFolder(dirfd, path), false)
                                                 : Verdict::Pass;
}

int failCall()
{
  // Short gives EIO for the calls that cannot be shortened; NoSpace, Full and FillsUp give ENOSPC.
  errno = g_kind == IoFault::Kind::Eio || g_kind == IoFault::Kind::Short ? EIO : ENOSPC;
  return -1;
}

// A short write puts out half, at least one byte less than asked; a single
// byte cannot be cut, so it meets a full disk.
size_t shortened(size_t count)
{
  // 10 bytes give 5 and 3 give 1. Callers refuse any count below 2, where half would be zero.
  return count / 2;
}

template <typename F> F real(const char* name)
{
  // RTLD_NEXT skips this library and finds the next definition, the C library's, so a wrapper
  // reaches the real call rather than itself.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// A function-local static, so each wrapper looks up its real function once, on its first call.
#define REAL(name) static const auto real_##name = real<decltype(&::name)>(#name)

} // namespace

namespace IoFault {

void arm(const char* folder, long failing, Kind kind)
{
  char resolved[PATH_MAX];
  // Links are resolved because /proc/self/fd gives resolved paths. A folder that realpath cannot
  // resolve is kept as given.
  const char* path = realpath(folder, resolved) ? resolved : folder;
  snprintf(g_folder, sizeof g_folder, "%s", path);
  g_folderLength = strlen(g_folder);
  // Trailing slashes are dropped so the boundary check in startsWithFolder holds; "/" keeps its
  // single character.
  while (g_folderLength > 1 && g_folder[g_folderLength - 1] == '/')
    g_folder[--g_folderLength] = '\0';
  g_failing = failing;
  g_kind = kind;
  g_calls.store(0);
  g_armed.store(true, std::memory_order_release);
}

long disarm()
{
  g_armed.store(false, std::memory_order_release);
  // FaultSweep compares this count with the armed number to learn whether a run reached the call
  // that was to fail.
  return g_calls.load();
}

long calls()
{
  return g_calls.load();
}

} // namespace IoFault

extern "C" {

ssize_t write(int fd, const void* data, size_t count)
{
  REAL(write);
  switch (fdVerdict(fd, true)) {
  case Verdict::Fail:
    return failCall();
  case Verdict::Short:
    if (count < 2)
      return errno = ENOSPC, -1;
    return real_write(fd, data, shortened(count));
  case Verdict::Pass:
    break;
  }
  return real_write(fd, data, count);
}

ssize_t pwrite(int fd, const void* data, size_t count, off_t offset)
{
  REAL(pwrite);
  switch (fdVerdict(fd, true)) {
  case Verdict::Fail:
    return failCall();
  case Verdict::Short:
    if (count < 2)
      return errno = ENOSPC, -1;
    return real_pwrite(fd, data, shortened(count), offset);
  case Verdict::Pass:
    break;
  }
  return real_pwrite(fd, data, count, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t count, off64_t offset)
{
  REAL(pwrite64);
  switch (fdVerdict(fd, true)) {
  case Verdict::Fail:
    return failCall();
  case Verdict::Short:
    if (count < 2)
      return errno = ENOSPC, -1;
    return real_pwrite64(fd, data, shortened(count), offset);
  case Verdict::Pass:
    break;
  }
  return real_pwrite64(fd, data, count, offset);
}

ssize_t writev(int fd, const struct iovec* iov, int iovcnt)
{
  REAL(writev);
  REAL(write);
  switch (fdVerdict(fd, true)) {
  case Verdict::Fail:
    return failCall();
  case Verdict::Short: {
    // Only part of the first non-empty piece goes out.
    for (int k = 0; k < iovcnt; ++k)
      if (iov[k].iov_len > 0)
        return iov[k].iov_len < 2 ? (errno = ENOSPC, -1)
                                  : real_write(fd, iov[k].iov_base, shortened(iov[k].iov_len));
    // If every piece is empty, control leaves the loop and the call goes on to the real writev.
    break;
  }
  case Verdict::Pass:
    break;
  }
  return real_writev(fd, iov, iovcnt);
}

off_t lseek(int fd, off_t offset, int whence)
{
  REAL(lseek);
  // Short counts as a failure here, so these calls get EIO, as the header gives for calls that are
  // not writes.
  if (fdVerdict(fd) != Verdict::Pass)
    return failCall();
  return real_lseek(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence)
{
  REAL(lseek64);
  if (fdVerdict(fd) != Verdict::Pass)
    return failCall();
  return real_lseek64(fd, offset, whence);
}

int fsync(int fd)
{
  REAL(fsync);
  if (fdVerdict(fd) != Verdict::Pass)
    return failCall();
  return real_fsync(fd);
}

int fdatasync(int fd)
{
  REAL(fdatasync);
  if (fdVerdict(fd) != Verdict::Pass)
    return failCall();
  return real_fdatasync(fd);
}

int sync_file_range(int fd, off64_t offset, off64_t count, unsigned int flags)
{
  REAL(sync_file_range);
  if (fdVerdict(fd) != Verdict::Pass)
    return failCall();
  return real_sync_file_range(fd, offset, count, flags);
}

int ftruncate(int fd, off_t length)
{
  REAL(ftruncate);
  if (fdVerdict(fd) != Verdict::Pass)
    return failCall();
  return real_ftruncate(fd, length);
}

int ftruncate64(int fd, off64_t length)
{
  REAL(ftruncate64);
  if (fdVerdict(fd) != Verdict::Pass)
    return failCall();
  return real_ftruncate64(fd, length);
}

int close(int fd)
{
  REAL(close);
  // A failed close on Linux still releases the descriptor.
  const Verdict v = fdVerdict(fd);
  // The verdict is taken before the real close, because afterwards the descriptor no longer names
  // the file under /proc.
  const int result = real_close(fd);
  if (v != Verdict::Pass)
    return failCall();
  return result;
}

int rename(const char* from, const char* to)
{
  REAL(rename);
  // Only the destination path decides whether a rename is counted; a rename out of the folder to
  // somewhere else is not seen.
  if (pathVerdict(AT_FDCWD, to) != Verdict::Pass)
    return failCall();
  return real_rename(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
  REAL(renameat);
  if (pathVerdict(toDir, to) != Verdict::Pass)
    return failCall();
  return real_renameat(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags)
{
  REAL(renameat2);
  if (pathVerdict(toDir, to) != Verdict::Pass)
    return failCall();
  return real_renameat2(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to)
{
  REAL(link);
  // As with rename, only the new name is judged.
  if (pathVerdict(AT_FDCWD, to) != Verdict::Pass)
    return failCall();
  return real_link(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
  REAL(linkat);
  if (pathVerdict(toDir, to) != Verdict::Pass)
    return failCall();
  return real_linkat(fromDir, from, toDir, to, flags);
}

int symlink(const char* target, const char* path)
{
  REAL(symlink);
  if (pathVerdict(AT_FDCWD, path) != Verdict::Pass)
    return failCall();
  return real_symlink(target, path);
}

int symlinkat(const char* target, int dir, const char* path)
{
  REAL(symlinkat);
  if (pathVerdict(dir, path) != Verdict::Pass)
    return failCall();
  return real_symlinkat(target, dir, path);
}

int unlink(const char* path)
{
  REAL(unlink);
  if (pathVerdict(AT_FDCWD, path) != Verdict::Pass)
    return failCall();
  return real_unlink(path);
}

int unlinkat(int dir, const char* path, int flags)
{
  REAL(unlinkat);
  if (pathVerdict(dir, path) != Verdict::Pass)
    return failCall();
  return real_unlinkat(dir, path, flags);
}

} // extern "C"

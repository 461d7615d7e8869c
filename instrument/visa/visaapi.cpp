// The exported C functions: a table of open handles (resource managers,
// sessions, search lists) around the sessions of each protocol.

#include "instrument/visa/aliastable.h"
#include "instrument/visa/resourcename.h"
#include "instrument/visa/session.h"
#include "instrument/visa/usbtmcdirectory.h"
#include "instrument/visa/visapattern.h"
#include "instrument/visa/zvisa.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A status description has room for 256 characters at least.
const size_t DescriptionSize = 256;

// The names of one search; viFindRsrc hands out the first itself, so next starts at 1.
struct FindList
{
  std::vector<std::string> names;
  size_t next = 0;
};

// The kind of handle is told by which pointer is set: a session, a search list, or neither for a
// resource manager.
struct Object
{
  ViSession owner = 0; // the resource manager of a session or search list; 0 for a manager
  std::shared_ptr<Session> session;
  std::shared_ptr<FindList> find;
};

// Guards the table, lastHandle and the last open failure; sessions themselves are used outside it.
std::mutex tableMutex;
std::map<ViObject, Object> table;
ViObject lastHandle = 0;
// Why the last open failed, for the status description of a session that
// never came to be.
ViStatus lastOpenFailure = VI_SUCCESS;
std::string lastOpenDetail;

// The caller holds tableMutex. Handles count up, skipping 0, which is written to *vi on failure,
// and any still in use once the counter wraps.
ViObject addObject(const Object& o)
{
  do
    ++lastHandle;
  while (lastHandle == 0 || table.count(lastHandle));
  table[lastHandle] = o;
  return lastHandle;
}

// A resource name is handed out and kept whole in a buffer of the
// standard's size: a longer one is no name of ours.
bool fitsName(const std::string& name)
{
  // VI_FIND_BUFLEN counts the terminating null, so a name must be strictly shorter to be kept
  // whole.
  return name.size() < VI_FIND_BUFLEN;
}

// The caller holds tableMutex.
bool isManager(ViObject vi)
{
  const auto it = table.find(vi);
  return it != table.end() && !it->second.session && !it->second.find;
}

// Sessions are used outside the table lock; the shared pointer keeps one
// alive while another thread closes its handle.
std::shared_ptr<Session> sessionOf(ViObject vi)
{
  std::lock_guard<std::mutex> lock(tableMutex);
  const auto it = table.find(vi);
  return it == table.end() ? nullptr : it->second.session;
}

void copyName(ViChar* to, const std::string& name)
{
  if (!to)
    return;
  // With names checked by fitsName nothing is cut here; a null buffer is left alone.
  const size_t n = std::min<size_t>(name.size(), VI_FIND_BUFLEN - 1);
  std::memcpy(to, name.data(), n);
  to[n] = '\0';
}

// The link a manager's open or parse of a name leads to.
ViStatus parseName(ViSession manager, ViConstRsrc name, ResourceName& resource)
{
  {
    // Only the manager check is made under the lock; loading aliases and parsing run without it.
    std::lock_guard<std::mutex> lock(tableMutex);
    if (!isManager(manager))
      return VI_ERROR_INV_OBJECT;
  }
  if (!name || !fitsName(name))
    return VI_ERROR_INV_RSRC_NAME;
  AliasTable aliases;
  aliases.load();
  switch (ResourceName::parse(name, aliases, resource)) {
  case ResourceName::Invalid:
    return VI_ERROR_INV_RSRC_NAME;
  case ResourceName::NotFound:
    return VI_ERROR_RSRC_NFOUND;
  case ResourceName::Valid:
    break;
  }
  return VI_SUCCESS;
}

// Null for a code not listed; viStatusDesc then writes the code as a number.
const char* statusText(ViStatus status)
{
  switch (status) {
  case VI_SUCCESS:
    return "Operation completed successfully.";
  case VI_SUCCESS_TERM_CHAR:
    return "The specified termination character was read.";
  case VI_SUCCESS_MAX_CNT:
    return "The number of bytes read is equal to the requested count.";
  case VI_ERROR_SYSTEM_ERROR:
    return "Unknown system error.";
  case VI_ERROR_INV_OBJECT:
    return "The given session or object reference is invalid.";
  case VI_ERROR_RSRC_LOCKED:
    return "The resource is locked by another session.";
  case VI_ERROR_INV_EXPR:
    return "The search expression is invalid.";
  case VI_ERROR_RSRC_NFOUND:
    return "Insufficient location information, or the resource is not present.";
  case VI_ERROR_INV_RSRC_NAME:
    return "Invalid resource name.";
  case VI_ERROR_TMO:
    return "The time-out expired before the operation completed.";
  case VI_ERROR_NSUP_ATTR:
    return "The attribute is not supported by this resource.";
  case VI_ERROR_NSUP_ATTR_STATE:
    return "The attribute value is not supported by this resource.";
  case VI_ERROR_ATTR_READONLY:
    return "The attribute is read-only.";
  case VI_ERROR_INV_SETUP:
    return "The setup is invalid: the resource alias table cannot be read.";
  case VI_ERROR_ALLOC:
    return "Insufficient system resources.";
  case VI_ERROR_IO:
    return "An unknown input/output error occurred.";
  case VI_ERROR_INV_MASK:
    return "The buffer mask is invalid.";
  case VI_ERROR_NSUP_OPER:
    return "The operation is not supported by this session.";
  case VI_ERROR_ABORT:
    return "User abort occurred during transfer.";
  case VI_ERROR_INV_PARAMETER:
    return "A parameter is invalid.";
  case VI_ERROR_CONN_LOST:
    return "The connection to the instrument was lost.";
  default:
    return nullptr;
  }
}

} // namespace

ViStatus viOpenDefaultRM(ViPSession vi)
{
  if (!vi)
    return VI_ERROR_INV_PARAMETER;
  *vi = 0;
  AliasTable aliases;
  // A manager is handed out only when the alias table loads; otherwise *vi stays 0.
  if (!aliases.load())
    return VI_ERROR_INV_SETUP;
  std::lock_guard<std::mutex> lock(tableMutex);
  *vi = addObject(Object());
  return VI_SUCCESS;
}

// The access mode and open time-out are not used. connect runs outside the lock, as it can take a
// while; the manager is checked again afterwards, and a session whose manager was closed meanwhile
// is dropped.
ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode, ViUInt32, ViPSession vi)
{
  if (!vi)
    return VI_ERROR_INV_PARAMETER;
  *vi = 0;
  ResourceName resource;
  const ViStatus parsed = parseName(sesn, name, resource);
  if (parsed != VI_SUCCESS)
    return parsed;
  auto session = Session::create(resource);
  // Null when no session kind serves the parsed resource.
  if (!session)
    return VI_ERROR_RSRC_NFOUND;
  const ViStatus status = session->connect();
  std::lock_guard<std::mutex> lock(tableMutex);
  if (status != VI_SUCCESS) {
    // Kept for viStatusDesc on a handle that is no session.
    lastOpenFailure = status;
    lastOpenDetail = session->failureDetail(status);
    return status;
  }
  if (!isManager(sesn))
    return VI_ERROR_INV_OBJECT;
  Object o;
  o.owner = sesn;
  o.session = session;
  *vi = addObject(o);
  return VI_SUCCESS;
}

ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViUInt16* intfType, ViUInt16* intfNum)
{
  ResourceName resource;
  const ViStatus status = parseName(rmSesn, rsrcName, resource);
  // The out values are written only on success, and a null pointer is skipped.
  if (status == VI_SUCCESS && intfType)
    *intfType = resource.interfaceType;
  if (status == VI_SUCCESS && intfNum)
    *intfNum = resource.interfaceNumber;
  return status;
}

ViStatus zviParseRsrcEndpoint(ViSession rmSesn, ViConstRsrc rsrcName, ViChar host[], ViUInt16* port)
{
  ResourceName resource;
  const ViStatus status = parseName(rmSesn, rsrcName, resource);
  // On failure the host is emptied and the port set to 0, so the caller never reads stale values.
  copyName(host, status == VI_SUCCESS ? resource.host : std::string());
  if (port)
    *port = status == VI_SUCCESS ? resource.port : 0;
  return status;
}

ViStatus viClose(ViObject vi)
{
  // Released after the lock: a session says goodbye to its instrument.
  std::vector<Object> closed;
  // closed is declared before the lock, so it is destroyed after the lock is released: the last
  // references to the sessions go, and their shutdown runs, outside the lock.
  std::lock_guard<std::mutex> lock(tableMutex);
  const auto it = table.find(vi);
  if (it == table.end())
    return VI_ERROR_INV_OBJECT;
  // A manager takes its sessions and search lists with it: manager 3 owning 4 and 5 has 4 and 5
  // erased here, then 3 below. The manager itself has owner 0, which no handle is, so the loop
  // never erases it.
  if (isManager(vi)) {
    for (auto o = table.begin(); o != table.end();) {
      if (o->second.owner != vi) {
        ++o;
        continue;
      }
      closed.push_back(o->second);
      o = table.erase(o);
    }
  }
  closed.push_back(table[vi]);
  table.erase(vi);
  return VI_SUCCESS;
}

ViStatus viClear(ViSession vi)
{
  const auto s = sessionOf(vi);
  return s ? s->run([&] { return s->clear(); }) : VI_ERROR_INV_OBJECT;
}

ViStatus viRead(ViSession vi, ViBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
  ViUInt32 got = 0;
  const auto s = sessionOf(vi);
  // A null buffer is refused; the count is written even on failure, so a partial read reports what
  // arrived.
  const ViStatus status = !s     ? VI_ERROR_INV_OBJECT
                          : !buf ? VI_ERROR_INV_PARAMETER
                                 : s->run([&] { return s->read(buf, cnt, got); });
  if (retCnt)
    *retCnt = got;
  return status;
}

ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt)
{
  ViUInt32 sent = 0;
  const auto s = sessionOf(vi);
  // A null buffer is allowed only with a count of 0.
  const ViStatus status =
      !s ? VI_ERROR_INV_OBJECT
      : !buf && cnt
          ? VI_ERROR_INV_PARAMETER
          : s->run([&] { return s->write(reinterpret_cast<const char*>(buf), cnt, sent); });
  if (retCnt)
    *retCnt = sent;
  return status;
}

ViStatus viPrintf(ViSession vi, ViConstString writeFmt, ...)
{
  const auto s = sessionOf(vi);
  if (!s)
    return VI_ERROR_INV_OBJECT;
  if (!writeFmt)
    return VI_ERROR_INV_PARAMETER;
  va_list args;
  va_start(args, writeFmt);
  va_list again;
  va_copy(again, args);
  // The first pass only measures and uses up args, hence the copy for the second. "VOLT %d" with 5
  // gives n = 6, a buffer of 7, and 6 bytes written without the null.
  const int n = std::vsnprintf(nullptr, 0, writeFmt, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return VI_ERROR_INV_PARAMETER;
  }
  std::vector<char> text(size_t(n) + 1);
  std::vsnprintf(text.data(), text.size(), writeFmt, again);
  va_end(again);
  ViUInt32 sent = 0;
  return s->run([&] { return s->write(text.data(), size_t(n), sent); });
}

ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue)
{
  const auto s = sessionOf(vi);
  // Attributes belong to sessions only; a manager or search list that exists gets
  // VI_ERROR_NSUP_ATTR.
  if (s)
    return s->setAttribute(attrName, attrValue);
  std::lock_guard<std::mutex> lock(tableMutex);
  return table.count(vi) ? VI_ERROR_NSUP_ATTR : VI_ERROR_INV_OBJECT;
}

ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue)
{
  const auto s = sessionOf(vi);
  if (s)
    return s->getAttribute(attrName, attrValue);
  std::lock_guard<std::mutex> lock(tableMutex);
  return table.count(vi) ? VI_ERROR_NSUP_ATTR : VI_ERROR_INV_OBJECT;
}

ViStatus viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32)
{
  // Reads and writes go straight to the socket; the sizes need no storage.
  if (!sessionOf(vi))
    return VI_ERROR_INV_OBJECT;
  // The size is not used; the mask must be nonzero and hold no bits but the read and write buffer
  // ones.
  if (mask == 0 || (mask & ~(VI_READ_BUF | VI_WRITE_BUF)))
    return VI_ERROR_INV_MASK;
  return VI_SUCCESS;
}

ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt,
                    ViChar desc[])
{
  // Outputs are reset first, so any failure leaves 0 and an empty name.
  if (vi)
    *vi = 0;
  if (retCnt)
    *retCnt = 0;
  copyName(desc, std::string());
  {
    std::lock_guard<std::mutex> lock(tableMutex);
    if (!isManager(sesn))
      return VI_ERROR_INV_OBJECT;
  }
  VisaPattern pattern;
  if (!expr || !pattern.compile(expr))
    return VI_ERROR_INV_EXPR;
  AliasTable aliases;
  aliases.load();
  auto list = std::make_shared<FindList>();
  std::vector<std::string> names;
  // Alias names come first, then USB-TMC devices; a name listed twice is kept once, in its first
  // place.
  for (const auto& e : aliases.entries())
    names.push_back(e.first);
  for (const UsbTmcDevice& d : UsbTmcDirectory::devices())
    names.push_back(d.resourceName());
  for (const std::string& name : names)
    if (fitsName(name) && pattern.matches(name) &&
        std::find(list->names.begin(), list->names.end(), name) == list->names.end())
      list->names.push_back(name);
  if (list->names.empty())
    return VI_ERROR_RSRC_NFOUND;
  if (retCnt)
    *retCnt = ViUInt32(list->names.size());
  copyName(desc, list->names[0]);
  list->next = 1;
  // Without a list handle the count and first name are still returned, but the rest cannot be
  // fetched.
  if (vi) {
    std::lock_guard<std::mutex> lock(tableMutex);
    Object o;
    o.owner = sesn;
    o.find = list;
    *vi = addObject(o);
  }
  return VI_SUCCESS;
}

ViStatus viFindNext(ViFindList vi, ViChar desc[])
{
  std::lock_guard<std::mutex> lock(tableMutex);
  const auto it = table.find(vi);
  if (it == table.end() || !it->second.find)
    return VI_ERROR_INV_OBJECT;
  FindList& list = *it->second.find;
  // Past the end every call empties desc and returns VI_ERROR_RSRC_NFOUND.
  if (list.next >= list.names.size()) {
    copyName(desc, std::string());
    return VI_ERROR_RSRC_NFOUND;
  }
  copyName(desc, list.names[list.next++]);
  return VI_SUCCESS;
}

// The standard text, and what went wrong in the session's (or the last
// open's) failure of that status, so that a closed link says why.
ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[])
{
  // desc must hold DescriptionSize characters; the text is cut to 255 plus the null.
  if (!desc)
    return VI_ERROR_INV_PARAMETER;
  const char* text = statusText(status);
  char unknown[64];
  if (!text) {
    // For example a status of -1 gives "Unknown status code 0xFFFFFFFF."
    std::snprintf(unknown, sizeof unknown, "Unknown status code 0x%08X.", unsigned(status));
    text = unknown;
  }
  std::string detail;
  if (const auto s = sessionOf(vi)) {
    detail = s->failureDetail(status);
  } else {
    std::lock_guard<std::mutex> lock(tableMutex);
    // A handle that is no session gets the last failed open's detail, and only when the status is
    // the one that open returned.
    if (status == lastOpenFailure)
      detail = lastOpenDetail;
  }
  std::string full = text;
  if (!detail.empty())
    full += " (" + detail + ")";
  const size_t n = std::min<size_t>(full.size(), DescriptionSize - 1);
  std::memcpy(desc, full.data(), n);
  desc[n] = '\0';
  return VI_SUCCESS;
}

ViStatus viReadSTB(ViSession vi, ViUInt16* status)
{
  const auto s = sessionOf(vi);
  if (!s)
    return VI_ERROR_INV_OBJECT;
  if (!status)
    return VI_ERROR_INV_PARAMETER;
  // readStatusByte writes *status only on success.
  return s->run([&] { return s->readStatusByte(*status); });
}

ViStatus viTerminate(ViObject vi, ViUInt16, ViJobId jobId)
{
  const auto s = sessionOf(vi);
  if (!s)
    return VI_ERROR_INV_OBJECT;
  // Only the calls in progress are ended: there are no jobs of our own.
  if (jobId != VI_NULL)
    return VI_ERROR_INV_PARAMETER;
  // Ends the session's calls in progress; the degree argument is not used.
  s->terminate();
  return VI_SUCCESS;
}

ViStatus viGpibControlREN(ViSession vi, ViUInt16 mode)
{
  const auto s = sessionOf(vi);
  if (!s)
    return VI_ERROR_INV_OBJECT;
  // Modes 0 to 6 are accepted; only a GPIB-type session succeeds, and without doing anything.
  if (mode > 6)
    return VI_ERROR_INV_PARAMETER;
  // An aliased GPIB instrument sits behind a socket: there is no REN line.
  return s->interfaceType() == VI_INTF_GPIB ? VI_SUCCESS : VI_ERROR_NSUP_OPER;
}

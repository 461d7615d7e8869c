/*
 * Opens a node by what the path is: a socket becomes a simulator node connected to it, anything
 * else the driver's character device opened read-write. On failure, status says why and null comes
 * back.
 */
#include "instrument/visa/usbtmcnode.h"

#include "instrument/visa/usbtmcdrivernode.h"
#include "instrument/visa/usbtmcsimnode.h"

#include <fcntl.h>
#include <sys/stat.h>

std::unique_ptr<UsbTmcNode> UsbTmcNode::open(const std::string& path, ViStatus& status)
{
  struct stat info
  {
  };
  if (::stat(path.c_str(), &info) != 0) {
    status = VI_ERROR_RSRC_NFOUND;
    return nullptr;
  }
  if (S_ISSOCK(info.st_mode)) {
    auto node = std::make_unique<UsbTmcSimNode>();
    status = node->connect(path);
    return status == VI_SUCCESS ? std::move(node) : nullptr;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    status = VI_ERROR_RSRC_NFOUND;
    return nullptr;
  }
  status = VI_SUCCESS;
  return std::make_unique<UsbTmcDriverNode>(fd);
}

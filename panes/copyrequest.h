#ifndef COPYREQUEST_H
#define COPYREQUEST_H

#include <QString>

class VisaDevice;

// What a drop asks for: the file or folder (its path ends with '/') of one
// pane, copied into a folder of the other. A null device is the local disk.
struct CopyRequest
{
  QString sourcePath;
  VisaDevice* sourceDevice = nullptr;
  QString targetFolder;
  VisaDevice* targetDevice = nullptr;
};

#endif

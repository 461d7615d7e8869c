#ifndef UNNAMEDFILE_H
#define UNNAMEDFILE_H

#include <QString>

// A file in a folder without a name from the start: nothing is left in the
// folder whatever fails, even the process.
class UnnamedFile
{
public:
  // An open descriptor for reading and writing, or -1 with errno telling why.
  static int create(const QString& folder);
};

#endif

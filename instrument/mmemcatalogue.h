#ifndef MMEMCATALOGUE_H
#define MMEMCATALOGUE_H

#include "instrument/remotefileentry.h"

#include <QList>
#include <QStringList>

// Reads the reply of ":MMEM:CAT?": the used and free byte counts, then one
// double-quoted "name,type,size" text per entry. The reply is taken raw (only
// its terminator removed) so that blanks inside names survive.
class MmemCatalogue
{
public:
  // The listed entries in catalogue order; the folders "." and ".." are
  // left out, and so are entries without name or type or with a size that
  // is not a non-negative decimal number (one warning counts them). A name
  // with a separator or a control character, or any other entry named "."
  // or "..", is left out with a message. False, as soon as it is seen, when the reply lists more
  // than maxEntries entries: a hostile reply costs no more than its own size.
  static bool entries(const QString& reply, int maxEntries, QList<RemoteFileEntry>& list);

  // Every file name the reply lists, hidden ones included, folders left out
  // (used to check that a file exists before it is deleted).
  static QStringList fileNames(const QString& reply);
};

#endif

#ifndef OUTPUTNAME_H
#define OUTPUTNAME_H

#include <QString>

// Names of the files a tool writes, derived from its source.
class OutputName
{
public:
  // The suffix goes before the extension of the file-name part only, so a
  // dot in a folder name is never taken for one; a name without an
  // extension gets the suffix at its end, so the output never takes the
  // source's name.
  static QString withSuffix(const QString& path, const QString& suffix);
  // A ".wv" ending of any case is dropped and the ending appended, so x.Wv
  // gives x_mkr.wv and a.dat gives a.dat_mkr.wv.
  static QString withWvEnding(const QString& path, const QString& ending);
  // The extension of the file-name part replaced by `extension` (given with
  // its dot); a name without one, or whose only dot starts it (a hidden
  // file), keeps its whole name, so a dot in a folder name never cuts it.
  static QString withExtension(const QString& path, const QString& extension);
  // Whether two names reach one file (links and relative parts resolved).
  static bool sameFile(const QString& a, const QString& b);
  // The file that a name given for a waveform output writes: the blanks
  // around it dropped, a name without a folder placed in folder (when none
  // is given it stays without one, for the output check to refuse), and a
  // new file's name given ".wv" unless it ends so in any case, as the other
  // writers add their endings, so that the tools offer the file they wrote.
  // A name of something that exists stays as given: the output check asks
  // before a file is replaced, and refuses a folder or a source.
  static QString waveformFile(const QString& given, const QString& folder);
};

#endif

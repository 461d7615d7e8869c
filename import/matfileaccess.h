#ifndef MATFILEACCESS_H
#define MATFILEACCESS_H

#include "import/importfileaccess.h"

#include <QList>

class SampleStore;
class QDataStream;

// One top-level data element of a MAT file. For a compressed element the
// value positions count from the start of the inflated element.
struct MatVariable
{
  qint64 dataPos = 0;       // behind the tag; compressed: first compressed byte
  quint32 byteCount = 0;    // compressed: the compressed size
  quint32 dataType = 0;     // 14 matrix
  quint32 elementCount = 0; // values of a non-matrix element
  bool compressed = false;
  bool smallElement = false;
  quint32 arrayClass = 0;
  bool isGlobal = false;
  bool isComplex = false;
  bool isLogical = false;
  QString name;
  QList<int> dimensions;
  qint64 realPos = 0;
  qint64 imagPos = 0;
  quint32 realCount = 0;
  quint32 imagCount = 0;
  quint32 realType = 0;
  quint32 imagType = 0;
  qint64 afterRealPos = 0; // the sub-element behind the real part
};

// The directory of a MAT file; it owns its entries.
struct MatDirectory
{
  MatDirectory() = default;
  MatDirectory(const MatDirectory& other);
  MatDirectory& operator=(const MatDirectory& other);
  ~MatDirectory();
  void clear();

  QString text;
  int level = 0;
  QList<MatVariable*> variables;
};

// Reads MATLAB level-5 files: lists their variables and converts one
// complex numeric vector into the temporary I/Q stream, each part as its
// values (those of an integer class as codes, placed on 16-bit words). The
// listing reports progress and can be cancelled.
class MatFileAccess : public ImportFileAccess
{
  Q_OBJECT
public:
  MatFileAccess();

  bool open(const QString& name);
  bool readDirectory();
  MatDirectory& variables();
  static QString className(int arrayClass);
  // Why the listing shows that a variable cannot be converted (not complex,
  // not numeric, not a vector); empty when it can.
  static QString refusal(const MatVariable& v);
  // A *count above 0 and below the variable's length limits the samples;
  // *count receives the number converted.
  bool readComplexVariable(const QString& name, SampleStore* out, quint32* count);
  // Whether the named variable's values are integer codes, which a file
  // written from them unscaled lands on their own words.
  bool holdsCodes(const QString& name) const;
  // The samples of the named variable; 0 when there is none.
  quint32 length(const QString& name) const;

  // The bytes of one value of a data type (0 for none): for the element
  // parsing beside the class.
  static int dataTypeSize(int dataType);

private:
  // Whether a variable of the class converts: double, single and integers.
  static bool isNumericClass(quint32 arrayClass);
  bool readHeader(QDataStream& s);
  bool readSmallElement(QDataStream& s, quint32 tag);
  bool readRegularElement(QDataStream& s, quint32 type);
  bool readMatrixElement(QDataStream& s, bool headerOnly = false);
  bool readCompressedElement(QDataStream& s);
  // Warns that the file ends inside the last element, which is left out.
  static bool endsCutOff();
  const MatVariable* findVariable(const QString& name) const;
  bool checkVariable(const MatVariable& v, bool imaginaryKnown) const;
  // Reads the values from the file itself or from an inflated element.
  bool convertValues(const MatVariable& v, QIODevice* source, quint32 samples, SampleStore* out);
  static bool readImaginaryTag(QIODevice* inflated, MatVariable& v);

  // Inflates at most inBytes of input into out, and stops once keepBytes
  // (rounded up to a window) are out; output in [skipFrom, skipTo) is not
  // written. Output beyond the size the element's own tag declares is refused.
  static bool decompress(QDataStream& in, quint32 inBytes, QIODevice* out, qint64* outBytes,
                         qint64 keepBytes, qint64 skipFrom = -1, qint64 skipTo = -1);
  static quint32 elementCount(quint32 bytes, int dataType);
  static void hexDump(QDataStream& s);

  MatDirectory directory;
  bool valid = false;
};

#endif

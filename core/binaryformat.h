#ifndef BINARYFORMAT_H
#define BINARYFORMAT_H

#include "core/fullscale.h"

#include <QtGlobal>

struct ImportSettings;

// The values of a binary data file's samples at full scale: integer codes
// placed on the waveform file's 16-bit words, or floats and doubles as
// stored, in either byte order. Whole runs are decoded in one loop per format.
class BinaryFormat
{
public:
  explicit BinaryFormat(const ImportSettings& settings);

  // Whether the importer reads this combination of format, precision and
  // signedness; a precision beyond the table has no size either.
  bool known() const { return m_kind != Kind::None; }
  int size() const { return m_size; }
  // Integers are always finite and within full scale.
  bool floating() const { return m_kind == Kind::Float || m_kind == Kind::Double; }

  // count values from raw into values, stride places apart.
  void decode(const char* raw, qint64 count, double* values, int stride) const;

private:
  enum class Kind {
    None,
    Signed8,
    Unsigned8,
    Unsigned14,
    Signed16,
    Unsigned16,
    Signed32,
    Unsigned32,
    Float,
    Double
  };
  template <bool Big>
  void decodeIn(const char* raw, qint64 count, double* values, int stride) const;

  Kind m_kind = Kind::None;
  int m_size = 0;
  bool m_bigEndian;
  FullScale::Codes m_codes;
};

#endif

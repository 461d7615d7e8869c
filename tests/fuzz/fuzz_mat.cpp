// MATLAB level-5 files: listing, then converting every variable (a preview
// and in full). Compressed elements come from the input, so inflation must
// stay bounded.
#include "import/matfileaccess.h"
#include "tests/fuzz/fuzzworkspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
  static FuzzWorkspace ws(".mat");
  if (!ws.write(bytes, size))
    return 0;
  MatFileAccess mat;
  if (!mat.open(ws.path))
    return 0;
  mat.readDirectory();
  QStringList names;
  for (const MatVariable* v : mat.variables().variables)
    names << v->name;
  for (const QString& name : names) {
    quint32 preview = 1000;
    mat.readComplexVariable(name, ws.freshStream(), &preview);
    quint32 all = 0;
    mat.readComplexVariable(name, ws.freshStream(), &all);
  }
  return 0;
}

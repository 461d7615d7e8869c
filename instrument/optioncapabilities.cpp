#include "instrument/optioncapabilities.h"

#include <QList>
#include <algorithm>

namespace {

// Rows of the supported-instrument table that carry options.
enum Row { HEW7 = 0, KVR9 = 1, CORVI9 = 2, TLD7 = 4, UXT9 = 6, TLD8 = 10, JOLT7 = 11 };

struct RfOption
{
  QList<int> rows;
  int path;
  const char* token;
  double fMin;
  double fMax;
};

const RfOption rfOptions[] = {
    {{HEW7, KVR9, CORVI9}, 1, "-FA,", 100e3, 2.2e9},
    {{HEW7, KVR9, CORVI9}, 1, "-FB,", 100e3, 3e9},
    {{HEW7, KVR9, CORVI9}, 1, "-FC,", 100e3, 4e9},
    {{HEW7, KVR9, CORVI9}, 1, "-FD,", 100e3, 6e9},
    {{KVR9, CORVI9}, 2, "-GA,", 100e3, 2.2e9},
    {{KVR9, CORVI9}, 2, "-GB,", 100e3, 3e9},
    {{KVR9, CORVI9}, 2, "-GD,", 100e3, 6e9},
    {{JOLT7}, 1, "-FB,", 9e3, 3e9},
    {{JOLT7}, 1, "-FD,", 9e3, 6e9},
};

struct BasebandOption
{
  const char* token;
  int code;
};

const BasebandOption basebandOptions[] = {
    {"KVR-MA,", 2},  {"KVR-MB,", 1},   {"KVR-MC,", 3},   {"HEW-MA,", 2},   {"HEW-MB,", 1},
    {"HEW-MC,", 3},  {"CORVI-MA,", 2}, {"CORVI-MB,", 1}, {"CORVI-MC,", 3}, {"TLD-MA,", 4},
    {"TLD-MB,", 5},  {"TLD-MC,", 6},   {"UXT-MA,", 2},   {"UXT-MB,", 1},   {"UXT-MC,", 3},
    {"JOLT-MA,", 7}, {"JOLT-XA,", 8},  {"JOLT-XB", 9},   {"JOLT-XC", 10},  {"HEW-XA,", 11},
    {"HEW-XB", 12},
};

struct FoundOption
{
  int position;
  int code;
};

// Tokens end in a comma so that one cannot match the start of a longer
// option name; the reply's last option has none, so one is added here.
QString terminated(const QString& options)
{
  return options + QLatin1Char(',');
}

// Up to two baseband options, in the order the reply lists them; the first
// one found is cut out so that a second one of the same kind is seen.
QList<FoundOption> findBasebands(const QString& options)
{
  QString rest = terminated(options);
  QList<FoundOption> found;
  for (int round = 0; round < 2; ++round) {
    for (const BasebandOption& option : basebandOptions) {
      const QString token = QLatin1String(option.token);
      const int at = rest.indexOf(token);
      if (at >= 0) {
        found << FoundOption{at, option.code};
        rest.remove(at, token.size());
        break;
      }
    }
  }
  // A second option after the cut moves up by the token's length, which can
  // tie it with the first: the stable sort then keeps the first one first.
  std::stable_sort(found.begin(), found.end(), [](const FoundOption& a, const FoundOption& b) {
    return a.position < b.position;
  });
  return found;
}

// Memory size in samples by option code, for the two memory families.
uint standardMemory(int code)
{
  switch (code) {
  case 1:
    return 16777216u;
  case 2:
    return 67108864u;
  case 3:
    return 134217728u;
  default:
    return 0;
  }
}

uint largeMemory(int code)
{
  switch (code) {
  case 4:
    return 268435456u;
  case 5:
    return 1073741824u;
  case 6:
    return 536870912u;
  default:
    return 0;
  }
}

struct BasebandRow
{
  int row;
  uint bandwidth;
  uint maxClock;
  uint (*memory)(int code);
};

const BasebandRow basebandRows[] = {
    {HEW7, 40000000u, 100000000u, &standardMemory},
    {KVR9, 40000000u, 100000000u, &standardMemory},
    {CORVI9, 40000000u, 100000000u, &standardMemory},
    {UXT9, 40000000u, 100000000u, &standardMemory},
    {TLD7, 100000000u, 300000000u, &largeMemory},
    {TLD8, 264000000u, 600000000u, &largeMemory},
};

// JOLT7 has one baseband; a second option of code 10 widens its memory.
bool joltCapabilities(const QList<FoundOption>& found, int iPath, uint& samples, uint& bandwidth,
                      uint& maxClock)
{
  if (iPath > 1)
    return false;
  const int code = found.at(0).code;
  samples = 0;
  bandwidth = 60000000u;
  maxClock = 90000000u;
  if (code == 7 || code == 8) {
    samples = 33554432u;
    bandwidth = 120000000u;
    maxClock = 150000000u;
  } else if (code == 9) {
    samples = 33554432u;
  }
  if (found.size() == 2 && found.at(1).code == 10)
    samples = 268435456u;
  return true;
}

} // namespace

bool OptionCapabilities::rfRange(int row, const QString& options, double& fMin, double& fMax,
                                 int iPath)
{
  const QString reply = terminated(options);
  for (const RfOption& option : rfOptions) {
    if (option.path != iPath || !option.rows.contains(row) ||
        !reply.contains(QLatin1String(option.token)))
      continue;
    fMin = option.fMin;
    fMax = option.fMax;
    return true;
  }
  return false;
}

bool OptionCapabilities::basebandCapabilities(int row, const QString& options, uint& samples,
                                              uint& bandwidth, uint& maxClock, int iPath)
{
  const QList<FoundOption> found = findBasebands(options);
  if (iPath < 1 || iPath > found.size())
    return false;
  if (row == JOLT7)
    return joltCapabilities(found, iPath, samples, bandwidth, maxClock);
  for (const BasebandRow& r : basebandRows) {
    if (r.row != row)
      continue;
    samples = r.memory(found.at(iPath - 1).code);
    bandwidth = r.bandwidth;
    maxClock = r.maxClock;
    return true;
  }
  return false;
}

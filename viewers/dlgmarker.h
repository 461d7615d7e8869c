#ifndef DLGMARKER_H
#define DLGMARKER_H

#include "markercursorpair.h"
#include "pageddialog.h"

#include <QByteArray>

#include <memory>

class QCloseEvent;
class QtNumericEdit;
class Ui_DlgMarker;

// The "Edit Markers" tool: pages through a local .wv waveform, sets, clears,
// toggles or patterns the chosen marker signals between two marker cursors,
// and writes the result as a new file whose samples stay those of the source.
class DlgMarker : public PagedDialog
{
  Q_OBJECT
public:
  enum Action { High = 0, Low = 1, Toggle = 2, Pattern = 3 };

  explicit DlgMarker(QWidget* parent = nullptr);
  ~DlgMarker() override;

  bool init(const QString& path) override;

  // The file Run writes for a source.
  static QString outputName(const QString& source);
  // Edits count marker bytes; offset is the first byte's distance from the
  // lower cursor, which sets the toggle phase and the pattern position.
  static void editMarkers(char* bytes, qint64 count, quint8 mask, Action action,
                          const QByteArray& pattern, qint64 offset);

protected:
  void closeEvent(QCloseEvent* event) override;

private slots:
  void slot_view_mode(int iIndex);
  void slot_maction(int iIndex);
  void slot_mtraces(int iIndex);
  void slot_mapply();
  void slot_create();

private:
  void showPage() override;
  bool editBetween(qint64 lo, qint64 hi, quint8 mask, Action action, const QByteArray& pattern);
  bool save();

  std::unique_ptr<Ui_DlgMarker> m_ui;
  MarkerCursorPair* m_cursors;
  bool m_writing = false;
};

#endif

#ifndef DLGMARKER_H
#define DLGMARKER_H

#include "core/vhfileio.h"
#include "viewers/markercursorpair.h"
#include "viewers/markeredits.h"
#include "viewers/pageddialog.h"

#include <QByteArray>

#include <memory>

class QtNumericEdit;

class Ui_DlgMarker;

// The "Edit Markers" tool: pages through a local .wv waveform, sets, clears,
// toggles or patterns the chosen marker signals between two marker cursors,
// and writes the result as a new file whose samples stay those of the source.
class DlgMarker : public PagedDialog
{
  Q_OBJECT
public:
  explicit DlgMarker(QWidget* parent = nullptr);
  ~DlgMarker() override;

  bool init(const QString& path) override;

  // The file Run writes for a source.
  static QString outputName(const QString& source);

protected:
  bool leave() override;

private slots:
  void slot_view_mode(int iIndex);
  void slot_maction(int iIndex);
  void slot_mtraces(int iIndex);
  void slot_mapply();
  void slot_create();

private:
  void showPage() override;
  bool save();
  // The save itself; *reload names the file to load again afterwards when
  // the user chose so.
  bool saveEdits(QString* reload);
  // Whether the source may be written from: unchanged, or changed under its
  // name while this window still holds it as loaded and the user chooses
  // to save onto that (then *check reads as read). A refusal keeps the
  // edits, which a load of the same file again lays over it as it now is:
  // the user may have it loaded at once (*reload names it).
  bool sourceAccepted(VhFileIO::SourceCheck* check, QString* reload);
  static bool sameName(const QString& a, const QString& b);
  // The file can be loaded again, told over the dialog when not.
  bool loadable(const QString& path);
  // After the same file was loaded again: the edits that fit go onto it.
  void keepEdits();
  // Where Run writes: asked on the first Run of each file, then kept.
  QString outputFile();
  // With unsaved edits, asks whether to save them first: false keeps them.
  bool mayDropEdits();

  std::unique_ptr<Ui_DlgMarker> m_ui;
  MarkerEdits m_edits;
  MarkerCursorPair* m_cursors;
  QString m_output;
};

#endif

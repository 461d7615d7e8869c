#ifndef DLGWVFROMMAT_H
#define DLGWVFROMMAT_H

#include "core/sourcestamp.h"
#include "import/importtreewizard.h"

// Turns one complex double vector of a MATLAB level-5 file into a waveform:
// the file, the variable from its directory, the preview, the output, the
// status. Every step opens the file anew; the form holds all state.
class DlgWvFromMat : public ImportTreeWizard
{
  Q_OBJECT
public:
  explicit DlgWvFromMat(QWidget* parent = nullptr);

private slots:
  void slot_infile1();
  void slot_create() override;

private:
  QString settingsGroup() const override;
  bool createPreview() override;
  void readContent() override;
  QString selectedVariable() const;
  QString inputName() const;
  // Whether the file still is the one listed, whose variable was chosen.
  // Otherwise false, logged.
  bool listedFileUnchanged() const;

  SourceStamp m_listed;
};

#endif

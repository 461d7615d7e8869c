#ifndef DLGWVFROMMAT_H
#define DLGWVFROMMAT_H

#include "importwizard.h"

class QTreeWidget;
class QTreeWidgetItem;

// Turns one complex double vector of a MATLAB level-5 file into a waveform:
// the file, the variable from its directory, the preview, the output, the
// status. Every step opens the file anew; the form holds all state.
class DlgWvFromMat : public ImportWizard
{
  Q_OBJECT
public:
  explicit DlgWvFromMat(QWidget* parent = nullptr);

  bool init(const QString& path) override;
  QString title() override;
  QString menuPath() override;
  bool isAvailable(bool local) override;
  bool acceptsSelection(bool isFile) override;
  bool acceptsType(QString type) override;

public slots:
  void writeSettings(QSettings& settings) override;
  void readSettings(QSettings& settings) override;

private slots:
  void slot_next1() override;
  void slot_next2() override;
  void slot_infile1();
  void slot_create() override;
  void slot_updateTree(QTreeWidgetItem* item, int column);

private:
  void createPreview() override;
  void readContent();
  void addRefusal(const QString& text);
  QString selectedVariable() const;
  QString inputName() const;

  QLabel* l_infilename;
  QTreeWidget* tw_content;
};

#endif

#ifndef DLGBASE_H
#define DLGBASE_H

#include <QDialog>
#include <QList>
#include <QSettings>
#include <QString>

class InstrRecord;

// The base of every tool dialog: what the frame needs to know of a tool.
// The defaults make a tool that is never offered anywhere.
class DlgBase : public QDialog
{
  Q_OBJECT
public:
  explicit DlgBase(QWidget* parent = nullptr);
  ~DlgBase() override;

  // Prepares the tool for the selected path (a file, or a folder ending in
  // "/"); true means the caller shows and raises the dialog.
  virtual bool init(const QString& path);
  virtual QString title();
  virtual QString menuPath();
  virtual bool isAvailable(bool local);
  virtual bool acceptsSelection(bool isFile);
  // The upper-cased text after the last "." of the selected path.
  virtual bool acceptsType(QString type);
  virtual void setInstrumentList(const QList<InstrRecord*>& list);

public slots:
  virtual void writeSettings(QSettings& settings);
  virtual void readSettings(QSettings& settings);
};

#endif

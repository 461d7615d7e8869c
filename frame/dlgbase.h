#ifndef DLGBASE_H
#define DLGBASE_H

#include <QDialog>
#include <QList>
#include <QSettings>
#include <QString>

class InstrRecord;

// What the frame knows of a tool: its name, its place in the menu bar and
// the selections of a local pane it is offered for. The default describes
// a tool offered nowhere.
struct ToolDescriptor
{
  enum Selection { NoSelection, Files, FilesAndFolders };

  ToolDescriptor() = default;
  // An empty type takes every type.
  ToolDescriptor(const QString& title, const QString& menuPath, Selection selection,
                 const QString& type = QString())
    : title(title), menuPath(menuPath), selection(selection), type(type)
  {
  }

  QString title;
  // A slash, the menu title, a slash and the entry ("/Import/From WAV");
  // empty gives no menu-bar action.
  QString menuPath;
  Selection selection = NoSelection;
  // The upper-case file type taken; empty takes every type.
  QString type;
};

// The base of every tool dialog: what the frame needs to know of a tool.
// A tool describes itself once; the questions the registry and the panes
// ask are answered from that record.
class DlgBase : public QDialog
{
  Q_OBJECT
public:
  explicit DlgBase(QWidget* parent = nullptr);
  ~DlgBase() override;

  // Prepares the tool for the selected path (a file, or a folder ending in
  // "/"); true means the caller shows and raises the dialog.
  virtual bool init(const QString& path);
  const ToolDescriptor& descriptor() const { return m_descriptor; }
  QString title() const { return m_descriptor.title; }
  QString menuPath() const { return m_descriptor.menuPath; }
  // No tool works on an instrument's files: a described tool is offered in
  // local panes only.
  bool isAvailable(bool local) const;
  bool acceptsSelection(bool isFile) const;
  // The upper-cased text after the last "." of the selected path.
  bool acceptsType(const QString& type) const;
  // What the panes must select for the tool to be offered, for a tool tip;
  // empty for a tool offered nowhere.
  QString selectionHint() const;
  virtual void setInstrumentList(const QList<InstrRecord*>& list);

public slots:
  virtual void writeSettings(QSettings& settings);
  virtual void readSettings(QSettings& settings);

protected:
  void describe(const ToolDescriptor& descriptor) { m_descriptor = descriptor; }

private:
  ToolDescriptor m_descriptor;
};

#endif

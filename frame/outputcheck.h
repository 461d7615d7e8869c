#ifndef OUTPUTCHECK_H
#define OUTPUTCHECK_H

#include <QCoreApplication>
#include <QList>
#include <QMessageBox>
#include <QString>

class QTextEdit;
class QWidget;

// The one check before a tool writes a file: the name must be given and
// name no folder, the file must be none that the tool reads (links and
// relative parts resolved), and a file already there is replaced only when
// the user agrees. Every refusal is traced with its reason; those the user
// did not answer are also told in a box over the dialog.
class OutputCheck
{
  Q_DECLARE_TR_FUNCTIONS(OutputCheck)
public:
  // `what` names the output in the refusals; "Output file" when empty.
  explicit OutputCheck(const QString& output, const QString& what = QString());
  // A file the output must not reach; `name` calls it so in the refusal,
  // "the source file" when empty.
  OutputCheck& keep(const QString& path, const QString& name = QString());

  bool accepts(QWidget* parent) const;
  // The same; a refused output that has a name also ends the tool's status
  // pane with the failure line, so the user sees why nothing was written
  // (an empty name is told by the log alone).
  bool accepts(QWidget* parent, QTextEdit* status, const QString& failure) const;

  // The question before a file already there is replaced: Yes or No, and
  // for one of several files also Yes to All and No to All; a given path
  // tells which file is meant.
  static QMessageBox::StandardButton askOverwrite(QWidget* parent, bool several = false,
                                                  const QString& path = QString());

private:
  struct Kept
  {
    QString path;
    QString name;
  };

  QString m_output;
  QString m_what;
  QList<Kept> m_kept;
};

#endif

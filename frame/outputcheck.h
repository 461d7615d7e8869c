#ifndef OUTPUTCHECK_H
#define OUTPUTCHECK_H

#include <QCoreApplication>
#include <QList>
#include <QMessageBox>
#include <QString>

class QTextEdit;
class QWidget;

// The one check before a tool writes a file: the name must be given, hold
// the folder it goes into and name no folder itself, the file must be none
// that the tool reads (links and
// relative parts resolved), its folder must take a new file, a file already
// there must not be write-protected, and it is replaced only when the user
// agrees to the question that names it. Every refusal is traced with its
// reason; those the user did not answer are also told in a box over the dialog.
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
  // (an empty name is told by the log alone, a "No" by nothing: it is the
  // user's own choice, no failure).
  bool accepts(QWidget* parent, QTextEdit* status, const QString& failure) const;
  // The last accepts ended on the user's "No" to the question.
  bool declined() const { return m_declined; }

  // The question before the file at path is replaced: Yes or No, and for
  // one of several files also Yes to All and No to All. It names the file,
  // the file a link leads to, and other names (hard links) that keep the old content.
  static QMessageBox::StandardButton askOverwrite(QWidget* parent, const QString& path,
                                                  bool several = false);
  // Why a file may not be written at path although the system would allow
  // it: "Cannot write <path>: the file is write-protected." for a file
  // there (a link followed) that its mode protects, "Cannot write into the
  // folder <folder>: the folder is write-protected." for a folder so
  // protected; else empty.
  static QString protection(const QString& path);

private:
  struct Kept
  {
    QString path;
    QString name;
  };

  QString m_output;
  QString m_what;
  QList<Kept> m_kept;
  mutable bool m_declined = false;
};

#endif

#include "tools/sourcetool.h"

#include "core/siprefix.h"
#include "core/vhfileio.h"
#include "core/wvinfo.h"
#include "frame/outputname.h"
#include "frame/tracer.h"
#include "frame/userprompt.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTextEdit>

void SourceTool::showPage(int page)
{
  m_form.pages->setCurrentIndex(page);
}

QString SourceTool::propose(const QString& selected)
{
  const QString source = QDir::toNativeSeparators(selected);
  showPage(0);
  m_form.source->setText(source);
  proposeOutput(source);
  return source;
}

void SourceTool::proposeOutput(const QString& source)
{
  m_form.output->setText(OutputName::withSuffix(QDir::toNativeSeparators(source), m_form.suffix));
}

bool SourceTool::readInformation(const QString& path, WvInfo* info, QLabel* clock, QLabel* samples)
{
  if (!VhFileIO::readInformation(path, info)) {
    trace(TraceError, tr("Cannot read waveform information."));
    return false;
  }
  clock->setText(formatWithSiPrefix(info->dClock, "Hz"));
  samples->setText(formatWithSiPrefix(double(info->llSamples), ""));
  showTexts(info->sComment, info->sCopyright);
  return true;
}

void SourceTool::showTexts(const QString& comment, const QString& copyright)
{
  m_form.comment->setPlainText(comment);
  m_form.copyright->setText(copyright);
}

void SourceTool::chooseSource(const QString& caption)
{
  const QString name =
      UserPrompt::openFileName(this, caption, m_form.source->text(), tr("Waveform File (*.wv)"));
  if (!name.isEmpty())
    init(name);
}

void SourceTool::chooseOutput(QLineEdit* field, const QString& caption)
{
  const QString name =
      UserPrompt::outputFileName(this, caption, field->text(), tr("Waveform File (*.wv)"));
  if (!name.isEmpty())
    field->setText(name);
}

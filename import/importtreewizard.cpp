#include "import/importtreewizard.h"

#include "frame/stepnotice.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

bool isCheckable(const QTreeWidgetItem* item)
{
  return item->flags() & Qt::ItemIsUserCheckable;
}

// Warnings the page shows in full; the log holds the rest.
const int ShownWarnings = 5;

} // namespace

ImportTreeWizard::ImportTreeWizard(QWidget* parent)
    : ImportWizard(true, parent)
{
  QWidget* area = pageContent(1);
  auto* layout = new QVBoxLayout(area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(namedLabel("label_17", tr("   Select Content For Conversion"), area));
  l_infilename = namedLabel("l_infilename", "...", area);
  layout->addWidget(l_infilename);
  tw_content = new QTreeWidget(area);
  tw_content->setObjectName("tw_content");
  tw_content->setColumnCount(2);
  tw_content->setHeaderHidden(true);
  tw_content->setAlternatingRowColors(true);
  tw_content->setAllColumnsShowFocus(true);
  tw_content->setDropIndicatorShown(false);
  layout->addWidget(tw_content, 1);
  // What the listing left out or took in part, where the user looks.
  l_listingNotice = namedLabel("l_listingNotice", QString(), area);
  l_listingNotice->setWordWrap(true);
  l_listingNotice->setTextFormat(Qt::PlainText);
  l_listingNotice->hide();
  layout->addWidget(l_listingNotice);
  // A check by the pointer or by Space on the current entry alike.
  connect(tw_content, &QTreeWidget::itemChanged, this, &ImportTreeWizard::slot_updateTree);
}

bool ImportTreeWizard::init(const QString& path)
{
  ImportWizard::init(path);
  setFileNames(path);
  pb_next_2->setEnabled(false);
  return true;
}

void ImportTreeWizard::slot_next1()
{
  const StepNotice notice(this);
  const StepNotice warnings(this, TraceWarning);
  {
    // Each entry added or checked would run the one-check rule over the
    // whole list (hours for a file of a million names); the listing runs
    // it once when it is done.
    const QSignalBlocker quiet(tw_content);
    readContent();
  }
  // A file that lists nothing says so, with the reader's reasons below.
  if (!m_refusal && tw_content->topLevelItemCount() == 0)
    addRefusal(tr("The file holds nothing that can be converted."));
  showListingNotice(m_refusal ? QStringList() : warnings.errors());
  // The refusal names the reader's reasons on the page, not only in the log.
  if (m_refusal) {
    for (const QString& reason : notice.errors() + warnings.errors())
      new QTreeWidgetItem(m_refusal, QStringList{reason});
    m_refusal->setExpanded(true);
    resizeColumns();
  }
  showPage1();
}

void ImportTreeWizard::showListingNotice(const QStringList& lines)
{
  QStringList shown = lines.mid(0, ShownWarnings);
  if (lines.size() > ShownWarnings)
    shown << tr("(%1 more warnings in the log.)").arg(lines.size() - ShownWarnings);
  l_listingNotice->setText(shown.join('\n'));
  l_listingNotice->setVisible(!shown.isEmpty());
}

void ImportTreeWizard::beginContent()
{
  tw_content->clear();
  m_refusal = nullptr;
  pb_next_2->setEnabled(false);
  l_infilename->setText(le_infile1->text());
}

void ImportTreeWizard::addRefusal(const QString& text)
{
  m_refusal = new QTreeWidgetItem(tw_content, QStringList{text});
  m_refusal->setFlags(Qt::ItemIsEnabled);
  m_refusal->setIcon(0, refusedIcon());
  resizeColumns();
}

QIcon ImportTreeWizard::refusedIcon()
{
  return QIcon(":/icons16/Resources/cancel.png");
}

void ImportTreeWizard::resizeColumns()
{
  tw_content->resizeColumnToContents(0);
  tw_content->resizeColumnToContents(1);
}

void ImportTreeWizard::slot_updateTree(QTreeWidgetItem* item, int column)
{
  Q_UNUSED(column);
  // Unchecking the others changes them too.
  if (m_updating)
    return;
  const QScopedValueRollback<bool> updating(m_updating, true);
  bool anyChecked = false;
  for (int k = 0; k < tw_content->topLevelItemCount(); ++k) {
    QTreeWidgetItem* other = tw_content->topLevelItem(k);
    if (!isCheckable(other))
      continue;
    if (item && item != other && item->checkState(0) == Qt::Checked)
      other->setCheckState(0, Qt::Unchecked);
    anyChecked = anyChecked || other->checkState(0) == Qt::Checked;
  }
  pb_next_2->setEnabled(anyChecked);
}

QTreeWidgetItem* ImportTreeWizard::checkedItem() const
{
  QTreeWidgetItem* checked = nullptr;
  for (int k = 0; k < tw_content->topLevelItemCount(); ++k) {
    QTreeWidgetItem* item = tw_content->topLevelItem(k);
    if (isCheckable(item) && item->checkState(0) == Qt::Checked)
      checked = item;
  }
  return checked;
}

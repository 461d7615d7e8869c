#ifndef IMPORTTREEWIZARD_H
#define IMPORTTREEWIZARD_H

#include "import/importwizard.h"

class QTreeWidget;
class QTreeWidgetItem;

// An import wizard whose content page lists what the file holds (variables,
// packets) in a tree: one top-level entry is checked for the conversion.
class ImportTreeWizard : public ImportWizard
{
  Q_OBJECT
public:
  explicit ImportTreeWizard(QWidget* parent = nullptr);

  // Page 0 with the selected file and its output name; the list is read
  // when the user goes on.
  bool init(const QString& path) override;

protected slots:
  // Lists the file's content, then shows page 1 whatever it found.
  void slot_next1() override;
  // One checked entry at most, the one the user checked last; ">>" is
  // enabled while one is checked.
  void slot_updateTree(QTreeWidgetItem* item, int column);

protected:
  virtual void readContent() = 0;
  // Empties the list, disables ">>" and shows the input field's text.
  void beginContent();
  // The single entry that says why nothing is listed.
  void addRefusal(const QString& text);
  // The mark of an entry that cannot be converted.
  static QIcon refusedIcon();
  void resizeColumns();
  // The checked entry (the last one, should several be), or null.
  QTreeWidgetItem* checkedItem() const;

  QLabel* l_infilename;
  QTreeWidget* tw_content;
  // The listing's warnings: what it left out or took in part.
  QLabel* l_listingNotice;

private:
  void showListingNotice(const QStringList& lines);
  QTreeWidgetItem* m_refusal = nullptr;
  bool m_updating = false;
};

#endif

#ifndef PANEFIXTURE_H
#define PANEFIXTURE_H

#include "panes/localfilemodel.h"
#include "panes/qcustomtreeview.h"
#include "panes/remotedirmodel.h"
#include "tests/support/scriptedprompts.h"

#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QVariantList>

// A pane on an instrument or on the local disk.
struct Pane
{
  QCustomTreeView view;
  RemoteDirModel remote;
  LocalFileModel local;

  explicit Pane(VisaDevice* device)
  {
    if (device) {
      remote.setDevice(device);
      remote.refresh();
      view.setModel(&remote);
    } else {
      local.setRootPath("/");
      view.setModel(&local);
    }
  }

  QModelIndex at(const QString& path)
  {
    if (view.model() == &local)
      return local.index(path);
    remote.readPath(QCustomTreeView::folderOf(path));
    return remote.indexOfPath(path);
  }

  // The user drags path from the other pane onto the row of target and
  // picks "Copy to", then answers what the copy asks.
  bool drop(Pane& from, const QString& path, const QString& target,
            const QVariantList& answers = {})
  {
    ScriptedPrompts::current()->answer("Copy to");
    for (const QVariant& a : answers)
      ScriptedPrompts::current()->answer(a);
    const QModelIndex index = at(target);
    return index.isValid() && view.handleDrop(&from.view, path, index, QPoint());
  }

  // The path the pane gives for the row of path, as a drag carries it.
  QString pathAt(const QString& path)
  {
    QString shown;
    view.pathOf(at(path), shown);
    return shown;
  }

  // A context-menu command on path, with the answers its prompts need.
  bool command(const QString& path, const QString& entry, const QVariantList& answers = {})
  {
    const QModelIndex index = at(path);
    if (!index.isValid())
      return false;
    ScriptedPrompts::current()->answer(entry);
    for (const QVariant& a : answers)
      ScriptedPrompts::current()->answer(a);
    view.openContextMenu(index, QPoint());
    return true;
  }
};

#endif

#ifndef TOOLOFFER_H
#define TOOLOFFER_H

// True when a tool is offered for a selection of local files and for
// nothing else: not for instrument files, not for a folder.
template <class Tool> bool offeredForLocalFiles(Tool& tool)
{
  return tool.isAvailable(true) && !tool.isAvailable(false) && tool.acceptsSelection(true) &&
         !tool.acceptsSelection(false);
}

#endif

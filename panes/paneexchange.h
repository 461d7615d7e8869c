#ifndef PANEEXCHANGE_H
#define PANEEXCHANGE_H

#include <QString>

#include <functional>

class QWidget;
class VisaDevice;

// A pane command's exchanges with an instrument (a listing, a rename, a new
// folder, a delete), run as one operation under the progress window every
// long pane road shows: it appears only once they take more than a moment,
// and its Cancel ends the call under way. Meanwhile the command counts as a
// pane job, so that nothing the user reaches starts another one into the
// session. Whether the Cancel ended them: VisaDevice::cancelTaken().
class PaneExchange
{
public:
  static bool run(QWidget* window, VisaDevice& device, const QString& title,
                  const std::function<bool()>& steps);
};

#endif

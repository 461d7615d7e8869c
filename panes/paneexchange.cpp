#include "panes/paneexchange.h"

#include "frame/qtprogressdialog.h"
#include "instrument/visadevice.h"
#include "panes/panejob.h"

bool PaneExchange::run(QWidget* window, VisaDevice& device, const QString& title,
                       const std::function<bool()>& steps)
{
  const PaneJob::Running job;
  // One operation for all the steps: a Cancel given between two of them is
  // taken by the next, not dropped at the end of the one before.
  const VisaDevice::Operation operation(device);
  QtProgressDialog progress(window);
  progress.setWindowTitle(title);
  progress.start(title + "...");
  const bool done = progress.drive(&device, steps);
  progress.finish();
  return done;
}

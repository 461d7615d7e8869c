#ifndef DLGINFO_H
#define DLGINFO_H

#include "frame/dlgbase.h"

#include <memory>

class Ui_DlgInfo;

// The "Waveform Information" tool: lays out what the header tags of a .wv
// file (or a multi-segment waveform file) say, as an HTML report.
class DlgInfo : public DlgBase
{
  Q_OBJECT
public:
  explicit DlgInfo(QWidget* parent = nullptr);
  ~DlgInfo() override;

  // Replaces the report with the one of the file at path; false, keeping the
  // previous report, when the file cannot be read (the reader logs why).
  bool init(const QString& path) override;

private:
  std::unique_ptr<Ui_DlgInfo> m_ui;
};

#endif

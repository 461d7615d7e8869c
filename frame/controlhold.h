#ifndef CONTROLHOLD_H
#define CONTROLHOLD_H

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

// Holds a window's controls disabled while its work runs, and gives them
// back as the work left them. The largest parts of the window with nothing
// live in them are held whole, so that Qt keeps what the work enables or
// disables inside them; a single control is held without its own enabled
// state, so that a control the work enables or disables meanwhile ends in
// that state. Child windows (the progress window, a question) and live
// widgets (a read-only log, the window's own Cancel of the work) stay usable.
class ControlHold
{
public:
  ControlHold(QWidget* window, const QList<QPointer<QWidget>>& live);
  ~ControlHold();
  ControlHold(const ControlHold&) = delete;
  ControlHold& operator=(const ControlHold&) = delete;

private:
  struct Held
  {
    QPointer<QWidget> widget;
    // A part held whole: the state it had, for the end of the hold.
    bool part;
    bool wasEnabled;
  };

  void holdChildren(QWidget* parent);
  void hold(QWidget* widget);
  bool isLive(const QWidget* widget) const;
  bool holdsLive(const QWidget* widget) const;

  QWidget* m_window;
  QList<const QWidget*> m_live;
  std::vector<Held> m_held;
  QPointer<QWidget> m_focus;
  // Keeps a single control held when the work enables it meanwhile.
  std::unique_ptr<QObject> m_keeper;
};

#endif

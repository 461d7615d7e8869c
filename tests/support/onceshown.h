#ifndef ONCESHOWN_H
#define ONCESHOWN_H

#include <QObject>
#include <QTextEdit>

#include <functional>

// Runs a step once, when a status pane first shows a text: a step taken in
// the middle of a run that lets events through, at the stage the pane names
// rather than after some time.
class OnceShown
{
public:
  OnceShown(QTextEdit* pane, const QString& text, std::function<void()> step)
  {
    m_connection = QObject::connect(pane, &QTextEdit::textChanged, pane, [this, pane, text, step] {
      if (m_done || !pane->toPlainText().contains(text))
        return;
      m_done = true;
      step();
    });
  }
  ~OnceShown() { QObject::disconnect(m_connection); }
  OnceShown(const OnceShown&) = delete;
  OnceShown& operator=(const OnceShown&) = delete;

  bool happened() const { return m_done; }

private:
  QMetaObject::Connection m_connection;
  bool m_done = false;
};

#endif

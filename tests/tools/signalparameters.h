#ifndef SIGNALPARAMETERS_H
#define SIGNALPARAMETERS_H

#include "core/createsignal.h"

#include <QHash>
#include <QString>

#include <cmath>
#include <functional>

// The parameter of the engine's last setup record that a Create Signal
// field reaches, read by the member's name; not a number when the last
// setup was of another kind.
using ReachedParameter = std::function<double(const CreateSignal::Setup&)>;

template <class Record, class Member> ReachedParameter reached(Member Record::*member)
{
  return [member](const CreateSignal::Setup& setup) {
    const Record* record = std::get_if<Record>(&setup);
    return record ? double(record->*member) : std::nan("");
  };
}

// The Next button of each kind's settings page in Create Signal, by the
// form's name of the page.
inline const char* nextOn(const QString& page)
{
  static const QHash<QString, const char*> next = {
      {"page_function", "pb_next_2_1"}, {"page_pulse", "pb_next_2_2"},
      {"page_chirp", "pb_next_2_9"},    {"page_fm", "pb_next_2_3"},
      {"page_fmsweep", "pb_next_2_4"},  {"page_am", "pb_next_2_5"},
      {"page_mc", "pb_next_2_6"},       {"page_pm", "pb_next_2_7"},
      {"page_noise", "pb_next_2_8"}};
  return next.value(page);
}

#endif

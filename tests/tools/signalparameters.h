#ifndef SIGNALPARAMETERS_H
#define SIGNALPARAMETERS_H

#include "core/createsignal.h"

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

#endif

#ifndef SIMBLOCKSINK_H
#define SIMBLOCKSINK_H

#include "tests/siminstr/simcommand.h"

#include <functional>
#include <memory>

// Where a command that takes a definite-length block puts the block: its
// bytes come in order as the link receives them, so that a block of any
// size passes without being held whole; finish() runs once the message
// that carries it has ended. A sink destroyed without finish() was
// abandoned (a device clear, a dropped link, a malformed message) and
// leaves nothing behind.
class SimBlockSink
{
public:
  virtual ~SimBlockSink() = default;
  // A part of the block as it arrives. A sink keeps a failure to itself
  // and tells it in finish(), as the command's error, once the block is in.
  virtual void write(const char* data, qint64 n) = 0;
  virtual void finish() = 0;
};

// Opens the sink of a block command (always one, which may refuse the
// block once it is in), given the command with its parameters before the
// block and the block's size.
typedef std::function<std::unique_ptr<SimBlockSink>(SimInstrument& instrument,
                                                    const SimCommand& command, qint64 size)>
    SimBlockHandler;

#endif

#ifndef HISLIPSESSION_H
#define HISLIPSESSION_H

#include "instrument/visa/hislipheader.h"
#include "instrument/visa/session.h"
#include "instrument/visa/streamsocket.h"

#include <array>

// A session over HiSLIP in synchronized mode: the synchronous channel
// carries the messages (Data, DataEnd, numbered), the asynchronous one the
// device clear and the status query. Payloads pass straight between the
// socket and the caller; a reply to an earlier message is dropped by its
// message id.
class HislipSession : public Session
{
public:
  explicit HislipSession(const ResourceName& resource)
      : Session(resource)
  {
    m_sync.followTimeout(m_timeout);
    m_sync.followInterrupt(m_interrupt);
    m_sync.pace();
    m_async.followInterrupt(m_interrupt);
  }

  ViStatus connect() override;
  ViStatus clear() override;
  ViStatus read(ViBuf buf, ViUInt32 count, ViUInt32& returned) override;
  ViStatus write(const char* data, size_t count, ViUInt32& returned) override;
  ViStatus readStatusByte(ViUInt16& status) override;

private:
  ViStatus initialize(long long until);
  ViStatus clearSequence(long long until);
  ViStatus send(StreamSocket& channel, uint8_t type, uint8_t control, uint32_t parameter,
                const char* payload, uint64_t n, long long until);
  // moving: each byte of the header moves the deadline on by the time-out.
  ViStatus receiveHeader(StreamSocket& channel, HislipHeader& header, long long until,
                         bool moving = false);
  // Keeps at most a short text of the payload, passes over the rest.
  ViStatus receivePayload(StreamSocket& channel, uint64_t n, std::string& text, long long until);
  ViStatus awaitAsync(uint8_t type, HislipHeader& header, std::string& payload, long long until);
  bool passLateAnswer(uint8_t type);
  ViStatus nonDataMessage(const HislipHeader& header, long long until);
  ViStatus nextMessage(long long until);
  ViStatus skipPayload(long long until);
  ViStatus serverError(StreamSocket& channel, const HislipHeader& header, long long until);
  ViStatus fatal(const std::string& why);
  ViStatus lost(StreamSocket& channel, ViStatus status);
  ViStatus notOpen();
  void resetMessages();
  bool replyUnderWay() const;

  StreamSocket m_sync;
  StreamSocket m_async;
  uint64_t m_maxPayload = 1; // what one message of ours may carry
  uint32_t m_messageId = 0;
  uint32_t m_replyId = 0;   // the message id a reply carries
  bool m_delivered = false; // a whole reply went to the caller since our last message
  bool m_inMessage = false; // of the message being read:
  bool m_messageEnds = false;
  bool m_stale = false;        // an earlier message's reply, dropped
  bool m_replyStarted = false; // bytes of the reply came, not yet its end
  uint64_t m_payloadLeft = 0;
  std::string m_resetWhy; // why the link was closed under its caller
  // Of each type, the asynchronous answers still owed to requests whose
  // wait ran out.
  std::array<uint32_t, 1 << 8> m_lateAnswers{};
};

#endif

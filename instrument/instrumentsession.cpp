/*
 * Sorts VISA call statuses into read successes, Cancels, errors and plain successes, and brackets
 * an Operation's lifetime with the link's begin and end of an operation.
 */
#include "instrument/instrumentsession.h"

#include "instrument/visaentrypoints.h"
#include "instrument/visalink.h"

InstrumentSession::Operation::Operation(InstrumentSession& session)
    : m_link(session.link())
{
  m_link.beginOperation();
}

InstrumentSession::Operation::~Operation()
{
  m_link.endOperation();
}

bool InstrumentSession::acceptedRead(int s)
{
  return s == VI_SUCCESS || s == VI_SUCCESS_TERM_CHAR || s == VI_SUCCESS_MAX_CNT;
}

bool InstrumentSession::cancelledCall(int status)
{
  return status == VI_ERROR_ABORT;
}

bool InstrumentSession::failed(int status)
{
  // VISA errors are negative, so success codes with a note, such as a read ended by its
  // terminator, do not count as failed.
  return status < VI_SUCCESS;
}

bool InstrumentSession::succeeded(int status)
{
  return status == VI_SUCCESS;
}

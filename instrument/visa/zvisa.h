#ifndef ZVISA_H
#define ZVISA_H

/* Our instrument I/O library: the VISA calls the application resolves at run
   time, served over raw SCPI sockets, VXI-11, HiSLIP and USB-TMC. Types, status codes and
   attribute values carry their standard names and values, so the
   application can load a platform VISA library in its place. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int ViUInt32;
typedef int ViInt32;
typedef unsigned short ViUInt16;
typedef short ViInt16;
typedef unsigned char ViUInt8;
typedef char ViChar;
typedef unsigned char ViByte;
typedef ViUInt16 ViBoolean;
typedef ViInt32 ViStatus;
typedef ViUInt32 ViObject;
typedef ViObject ViSession;
typedef ViObject ViFindList;
typedef ViUInt32 ViAttr;
typedef ViUInt32 ViAccessMode;
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViString ViRsrc;
typedef ViConstString ViConstRsrc;
typedef ViByte* ViBuf;
typedef const ViByte* ViConstBuf;
typedef ViUInt32* ViPUInt32;
typedef ViSession* ViPSession;
typedef ViFindList* ViPFindList;
typedef ViUInt32 ViJobId;
typedef ViChar* ViPChar;
typedef void* ViAddr;
/* Attribute values are as wide as a pointer, as on every 64-bit platform. */
typedef unsigned long long ViAttrState;

#define VI_NULL 0
#define VI_TRUE 1
#define VI_FALSE 0
#define VI_FIND_BUFLEN 256
#define VI_TMO_IMMEDIATE 0UL
#define VI_TMO_INFINITE 0xFFFFFFFFUL
#define VI_NO_LOCK 0

#define VI_SUCCESS ((ViStatus)0)
#define VI_SUCCESS_TERM_CHAR ((ViStatus)0x3FFF0005L)
#define VI_SUCCESS_MAX_CNT ((ViStatus)0x3FFF0006L)

#define VI_ERROR_SYSTEM_ERROR ((ViStatus)0xBFFF0000L)
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000EL)
#define VI_ERROR_RSRC_LOCKED ((ViStatus)0xBFFF000FL)
#define VI_ERROR_INV_EXPR ((ViStatus)0xBFFF0010L)
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011L)
#define VI_ERROR_INV_RSRC_NAME ((ViStatus)0xBFFF0012L)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015L)
#define VI_ERROR_NSUP_ATTR ((ViStatus)0xBFFF001DL)
#define VI_ERROR_NSUP_ATTR_STATE ((ViStatus)0xBFFF001EL)
#define VI_ERROR_ATTR_READONLY ((ViStatus)0xBFFF001FL)
#define VI_ERROR_INV_SETUP ((ViStatus)0xBFFF003AL)
#define VI_ERROR_ALLOC ((ViStatus)0xBFFF003CL)
#define VI_ERROR_IO ((ViStatus)0xBFFF003EL)
#define VI_ERROR_INV_MASK ((ViStatus)0xBFFF0061L)
#define VI_ERROR_NSUP_OPER ((ViStatus)0xBFFF0067L)
#define VI_ERROR_ABORT ((ViStatus)0xBFFF0072L)
#define VI_ERROR_INV_PARAMETER ((ViStatus)0xBFFF0078L)
#define VI_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6L)

#define VI_ATTR_RSRC_NAME 0xBFFF0002UL
#define VI_ATTR_SEND_END_EN 0x3FFF0016UL
#define VI_ATTR_TERMCHAR 0x3FFF0018UL
#define VI_ATTR_TMO_VALUE 0x3FFF001AUL
#define VI_ATTR_RD_BUF_OPER_MODE 0x3FFF002AUL
#define VI_ATTR_WR_BUF_OPER_MODE 0x3FFF002DUL
#define VI_ATTR_TERMCHAR_EN 0x3FFF0038UL
#define VI_ATTR_INTF_TYPE 0x3FFF0171UL
#define VI_ATTR_INTF_NUM 0x3FFF0176UL
#define VI_ATTR_TCPIP_NODELAY 0x3FFF019AUL

#define VI_INTF_GPIB 1
#define VI_INTF_ASRL 4
#define VI_INTF_TCPIP 6
#define VI_INTF_USB 7

#define VI_FLUSH_ON_ACCESS 1
#define VI_FLUSH_WHEN_FULL 2
#define VI_READ_BUF 1
#define VI_WRITE_BUF 2

#define VI_GPIB_REN_DEASSERT 0
#define VI_GPIB_REN_ASSERT 1
#define VI_GPIB_REN_DEASSERT_GTL 2

#define ZVISA_API __attribute__((visibility("default")))

ZVISA_API ViStatus viOpenDefaultRM(ViPSession vi);
ZVISA_API ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                          ViPSession vi);
ZVISA_API ViStatus viClose(ViObject vi);
ZVISA_API ViStatus viClear(ViSession vi);
ZVISA_API ViStatus viRead(ViSession vi, ViBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ZVISA_API ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
ZVISA_API ViStatus viPrintf(ViSession vi, ViConstString writeFmt, ...);
ZVISA_API ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);
ZVISA_API ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue);
ZVISA_API ViStatus viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size);
/* The interface type and board number of a resource name (an alias's own),
   without opening it. */
ZVISA_API ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViUInt16* intfType,
                               ViUInt16* intfNum);
/* Ours, beside it: where the name's link connects (an alias's, that of the
   name it stands for): the host, in a buffer of VI_FIND_BUFLEN, and the TCP
   port; port 0 when the link asks the host's port mapper for it (VXI-11),
   and an empty host for a link that is no TCP connection (USB-TMC). */
ZVISA_API ViStatus zviParseRsrcEndpoint(ViSession rmSesn, ViConstRsrc rsrcName, ViChar host[],
                                        ViUInt16* port);
ZVISA_API ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi, ViPUInt32 retCnt,
                              ViChar desc[]);
ZVISA_API ViStatus viFindNext(ViFindList vi, ViChar desc[]);
ZVISA_API ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[]);
ZVISA_API ViStatus viGpibControlREN(ViSession vi, ViUInt16 mode);
ZVISA_API ViStatus viReadSTB(ViSession vi, ViUInt16* status);
/* With job id VI_NULL: ends the calls in progress on the session, from
   another thread; each returns VI_ERROR_ABORT. */
ZVISA_API ViStatus viTerminate(ViObject vi, ViUInt16 degree, ViJobId jobId);

#ifdef __cplusplus
}
#endif

#endif

// Our own declarations of the Wintab tablet interface, as far as the
// pressure reader uses it: the byte-string ("A") entry points bound at run
// time from Wintab32.dll, the information categories and indices it asks,
// the context record, and the packet of its packet-data mask.
//
// Windows' base types appear as the fixed-width types they are on 64-bit
// Windows (UINT, DWORD, WTPKT and FIX32 32-bit unsigned, LONG, int and BOOL
// 32-bit signed), so the records have the same layout on every platform.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define WINTAB_API_CALL __stdcall
#else
#define WINTAB_API_CALL
#endif

extern "C" {

struct HWND__;  // a window handle, as the Windows headers name it
struct HCTX__;
typedef struct HCTX__* HCTX;  // an open tablet context

typedef std::uint32_t WTPKT;  // a packet-data mask of PK_ bits
typedef std::uint32_t FIX32;  // 16.16 fixed point

// Information categories (WTInfoA's first argument) and their indices.
enum : std::uint32_t {
    WTI_INTERFACE = 1,
    IFC_NDEVICES = 4,  // UINT: number of devices

    WTI_DEFSYSCTX = 4,  // LOGCONTEXTA: the default system context (index 0)

    WTI_DEVICES = 100,   // + device index
    DVC_NCSRTYPES = 3,   // UINT: number of cursor types of the device
    DVC_FIRSTCSR = 4,    // UINT: the device's first cursor index
    DVC_NPRESSURE = 15,  // AXIS: normal pressure range

    WTI_CURSORS = 200,  // + cursor index
    CSR_PKTDATA = 3,    // WTPKT: the packet data the cursor reports
    CSR_BUTTONMAP = 7,  // BYTE[32]: logical button of each physical button
    CSR_NPBUTTON = 9,   // BYTE: the physical button of normal pressure (the tip)
};

// Context options and status bits.
enum : std::uint32_t {
    CXO_SYSTEM = 0x0001,
    CXO_MESSAGES = 0x0004,
    CXO_CSRMESSAGES = 0x0008,

    CXS_DISABLED = 0x0001,
    CXS_OBSCURED = 0x0002,
};

// Packet fields, in the order they appear in a packet.
enum : WTPKT {
    PK_STATUS = 0x0002,
    PK_TIME = 0x0004,
    PK_SERIAL_NUMBER = 0x0010,
    PK_CURSOR = 0x0020,
    PK_BUTTONS = 0x0040,
    PK_X = 0x0080,
    PK_Y = 0x0100,
    PK_NORMAL_PRESSURE = 0x0400,
};

// Packet status bits.
enum : std::uint32_t {
    TPS_PROXIMITY = 0x0001,  // the cursor is out of the context's proximity
    TPS_QUEUE_ERR = 0x0002,  // the queue overflowed: packets were lost
};

enum : int { LCNAMELEN = 40 };

typedef struct tagLOGCONTEXTA {
    char lcName[LCNAMELEN];
    std::uint32_t lcOptions;
    std::uint32_t lcStatus;
    std::uint32_t lcLocks;
    std::uint32_t lcMsgBase;
    std::uint32_t lcDevice;
    std::uint32_t lcPktRate;
    WTPKT lcPktData;
    WTPKT lcPktMode;  // bits of fields reported relative to the previous packet
    WTPKT lcMoveMask;
    std::uint32_t lcBtnDnMask;
    std::uint32_t lcBtnUpMask;
    std::int32_t lcInOrgX;
    std::int32_t lcInOrgY;
    std::int32_t lcInOrgZ;
    std::int32_t lcInExtX;
    std::int32_t lcInExtY;
    std::int32_t lcInExtZ;
    std::int32_t lcOutOrgX;
    std::int32_t lcOutOrgY;
    std::int32_t lcOutOrgZ;
    std::int32_t lcOutExtX;
    std::int32_t lcOutExtY;
    std::int32_t lcOutExtZ;
    FIX32 lcSensX;
    FIX32 lcSensY;
    FIX32 lcSensZ;
    std::int32_t lcSysMode;  // BOOL: the cursor moves relative to its last position
    std::int32_t lcSysOrgX;
    std::int32_t lcSysOrgY;
    std::int32_t lcSysExtX;
    std::int32_t lcSysExtY;
    FIX32 lcSysSensX;
    FIX32 lcSysSensY;
} LOGCONTEXTA;

typedef struct tagAXIS {
    std::int32_t axMin;
    std::int32_t axMax;
    std::uint32_t axUnits;
    FIX32 axResolution;
} AXIS;

// The entry points, by their exported names.
typedef std::uint32_t(WINTAB_API_CALL* WTInfoAFunc)(std::uint32_t category, std::uint32_t index,
                                                    void* output);
typedef HCTX(WINTAB_API_CALL* WTOpenAFunc)(HWND__* window, LOGCONTEXTA* context,
                                           std::int32_t enable);
typedef std::int32_t(WINTAB_API_CALL* WTCloseFunc)(HCTX context);
typedef int(WINTAB_API_CALL* WTPacketsGetFunc)(HCTX context, int maxPackets, void* packets);
typedef std::int32_t(WINTAB_API_CALL* WTGetAFunc)(HCTX context, LOGCONTEXTA* record);
typedef int(WINTAB_API_CALL* WTQueueSizeGetFunc)(HCTX context);
typedef std::int32_t(WINTAB_API_CALL* WTQueueSizeSetFunc)(HCTX context, int packets);
typedef std::int32_t(WINTAB_API_CALL* WTQueuePacketsExFunc)(HCTX context, std::uint32_t* oldest,
                                                            std::uint32_t* newest);
typedef int(WINTAB_API_CALL* WTDataPeekFunc)(HCTX context, std::uint32_t begin, std::uint32_t end,
                                             int maxPackets, void* packets, int* copied);

}  // extern "C"

static_assert(sizeof(LOGCONTEXTA) == 172, "LOGCONTEXTA is the driver's 172-byte record");
static_assert(sizeof(AXIS) == 16, "AXIS is the driver's 16-byte record");

namespace brenvallis {

// The packet data the pressure context asks for, and the 32-byte packet it
// yields (fields in the order of their PK_ bits, little-endian).
inline constexpr WTPKT kTabletPacketData = PK_STATUS | PK_TIME | PK_SERIAL_NUMBER | PK_CURSOR |
                                           PK_BUTTONS | PK_X | PK_Y | PK_NORMAL_PRESSURE;
static_assert(kTabletPacketData == 0x5F6);

struct TabletPacket {
    std::uint32_t status = 0;  // TPS_ bits
    std::uint32_t time = 0;    // milliseconds, the system tick clock
    std::uint32_t serial = 0;  // one higher per packet
    std::uint32_t cursor = 0;
    std::uint32_t buttons = 0;  // one bit per logical button
    std::int32_t x = 0;         // context output units
    std::int32_t y = 0;
    std::uint32_t pressure = 0;  // normal pressure, driver units
};
static_assert(sizeof(TabletPacket) == 32, "one packet of kTabletPacketData is 32 bytes");

}  // namespace brenvallis
